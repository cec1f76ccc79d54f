#pragma once
// Writes WAV files: a plain PCM file in one call, or chunk by chunk in any order (a "LIST" before
// "data", "fmt " not first, odd sizes with or without their pad byte, a stated size that does not
// match the data), which is how tests make the files a reader has to cope with.
//
//   WavWriter w;
//   w.formatChunk(WavWriter::Format{1, 2, 22050, 16});
//   w.chunk("LIST", "INFO", 4);
//   w.dataChunk(frames, bytes);
//   std::vector<uint8_t> file = w.finish();

#include <cstdint>
#include <string>
#include <vector>

class WavWriter {
public:
    struct Format {
        uint16_t tag;  // 1 = PCM
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
    };

    // A whole file: "RIFF", "WAVE", "fmt " (16 bytes), "data" with `bytes` of little-endian samples.
    static std::vector<uint8_t> pcm(const Format& format, const void* samples, uint32_t bytes);
    static std::vector<uint8_t> pcm16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples);
    static std::vector<uint8_t> pcm8(uint16_t channels, uint32_t rate, const std::vector<uint8_t>& samples);

    WavWriter();
    // A "fmt " chunk of 16 bytes plus `extraBytes` zero bytes (odd counts get the pad byte).
    void formatChunk(const Format& format, uint32_t extraBytes = 0);
    // A chunk of any id; the pad byte after an odd size is written unless `pad` is false.
    void chunk(const char* id, const void* data, uint32_t size, bool pad = true);
    // A "data" chunk whose size word says `statedSize` (default: the bytes given).
    void dataChunk(const void* data, uint32_t bytes);
    void dataChunk(const void* data, uint32_t bytes, uint32_t statedSize);
    // Raw bytes at the end of the file.
    void append(const void* data, uint32_t size);
    // The file with its RIFF size filled in.
    std::vector<uint8_t> finish() const;

    // Writes bytes to a host path; false on any error.
    static bool save(const std::string& path, const std::vector<uint8_t>& bytes);

private:
    std::vector<uint8_t> m_bytes;
};
