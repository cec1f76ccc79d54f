/*
 * Builds libraries with chosen filters, loads their entries back as byte vectors, and reads or
 * overwrites raw 32-bit fields in such vectors. One filter registry serves the writing helper,
 * which takes a filter for each entry and another for the directory.
 */
#pragma once
// A filter registry as the game sets it up, and helpers that build libraries in a scratch folder.

#include <string>
#include <vector>

#include "engine/core/io/StringXOR.h"
#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScCflWriter.h"
#include "engine/core/io/TScFilter.h"
#include "engine/core/io/TScZlibCompressor.h"
#include "tests/engine/core/FileTestSupport.h"

namespace tsc_test {

struct GameFilters {
    TScFilterRegistry filters;
    GameFilters() {
        TScNullCompressor::create(&filters);
        TScZlibCompressor::create(&filters);
        StringXOR::create(&filters);
        filters.setKey(0x3000000u, "a test key, not the game's");
    }
};

struct CflInput {
    std::string name;
    Bytes data;
    uint32_t filterId;
};

inline Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Writes a library through TScCflWriter; true when finish succeeded.
inline bool writeLibrary(const TScFilterRegistry& filters, const std::string& name,
                         const std::vector<CflInput>& inputs, uint32_t directoryFilterId) {
    TScCflWriter* w = TScCflWriter::create(&filters, name.c_str());
    if (!w)
        return false;
    for (const CflInput& in : inputs) {
        if (w->addFile(in.name.c_str(), in.data.data(), static_cast<uint32_t>(in.data.size()), in.filterId) ==
            0) {
            // A zero from addFile gives up the whole library; entries added before it are not
            // finished.
            w->abort();
            return false;
        }
    }
    return w->finish(directoryFilterId);
}

inline Bytes loadEntry(const TScCflSet& set, const char* name, bool* ok = nullptr) {
    uint32_t size = 0;
    uint8_t* data = set.load(name, &size);
    // Reported separately because an empty vector alone doesn't tell whether load returned a
    // buffer.
    if (ok)
        *ok = data != nullptr;
    Bytes out(data, data + size);
    delete[] data;
    return out;
}

// Lowest byte first: 78 56 34 12 reads as 0x12345678. The caller must make sure that at + 3 is
// inside the vector.
inline uint32_t le32At(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Overwrites four existing bytes and doesn't grow the vector.
inline void putLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace tsc_test
