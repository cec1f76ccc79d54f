#pragma once
// Bytes and host files for the content tools: little-endian appends for the file writers, whole
// file reads, and writes that replace their target only once every byte is on disk, so a failed
// or interrupted build step never leaves a half-written output that looks up to date.

#include <cstdint>
#include <string>
#include <vector>

namespace tsc_tools {

using Bytes = std::vector<uint8_t>;

inline void putLe16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void putLe32(Bytes& out, uint32_t v) {
    putLe16(out, v);
    putLe16(out, v >> 16);
}

// The whole file; false with a line naming the path and the reason in *error.
bool readHostFile(const std::string& path, Bytes* out, std::string* error);
// Writes `bytes` to a temporary file beside `path` (its folders made first), then renames it over
// `path`; false with *error, and nothing left behind, on failure.
bool writeHostFile(const std::string& path, const Bytes& bytes, std::string* error);
// writeHostFile for an encoded image of `source`; an empty encoding (a picture the format cannot
// hold) is an error naming the source.
bool writeEncodedImage(const std::string& source, const std::string& path, const Bytes& bytes,
                       std::string* error);

}  // namespace tsc_tools
