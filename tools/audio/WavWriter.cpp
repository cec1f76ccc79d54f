/*
 * Builds the file in one growing byte buffer, writing each header number low byte first whatever
 * the host's byte order. The constructor lays down a 12-byte header with a zero size word, the
 * chunk calls append in the order they are made, and finish() fills in the size on a copy. The
 * one-call PCM forms run that same sequence.
 */
#include "tools/audio/WavWriter.h"

#include <cstdio>
#include <cstring>

namespace {
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
}  // namespace

WavWriter::WavWriter() {
    m_bytes.insert(m_bytes.end(), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
}

void WavWriter::formatChunk(const Format& f, uint32_t extraBytes) {
    std::vector<uint8_t> body;
    put16(body, f.tag);
    put16(body, f.channels);
    put32(body, f.rate);
    // Bytes per frame: 2 channels of 16 bits give 4, so 22050 Hz stores a byte rate of 88200.
    const uint32_t align = uint32_t(f.channels) * f.bits / 8;
    put32(body, f.rate * align);
    put16(body, align);
    put16(body, f.bits);
    body.resize(body.size() + extraBytes, 0);
    chunk("fmt ", body.data(), uint32_t(body.size()));
}

void WavWriter::chunk(const char* id, const void* data, uint32_t size, bool pad) {
    m_bytes.insert(m_bytes.end(), id, id + 4);
    put32(m_bytes, size);
    append(data, size);
    // The pad byte keeps the next chunk on an even offset and is not counted in the size word.
    if (pad && (size & 1))
        m_bytes.push_back(0);
}

void WavWriter::dataChunk(const void* data, uint32_t bytes) {
    chunk("data", data, bytes);
}

void WavWriter::dataChunk(const void* data, uint32_t bytes, uint32_t statedSize) {
    m_bytes.insert(m_bytes.end(), {'d', 'a', 't', 'a'});
    put32(m_bytes, statedSize);
    append(data, bytes);
}

void WavWriter::append(const void* data, uint32_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // With nothing to add, `data` may be null.
    if (size)
        m_bytes.insert(m_bytes.end(), p, p + size);
}

std::vector<uint8_t> WavWriter::finish() const {
    std::vector<uint8_t> out = m_bytes;
    // The size leaves out the 8 bytes of "RIFF" and the size word itself: a 144-byte file states
    // 136.
    const uint32_t riff = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(riff >> (8 * i));
    return out;
}

std::vector<uint8_t> WavWriter::pcm(const Format& format, const void* samples, uint32_t bytes) {
    WavWriter w;
    w.formatChunk(format);
    w.dataChunk(samples, bytes);
    return w.finish();
}

std::vector<uint8_t> WavWriter::pcm16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int16_t s : samples) put16(bytes, uint16_t(s));
    return pcm(Format{1, channels, rate, 16}, bytes.data(), uint32_t(bytes.size()));
}

std::vector<uint8_t> WavWriter::pcm8(uint16_t channels, uint32_t rate, const std::vector<uint8_t>& samples) {
    return pcm(Format{1, channels, rate, 8}, samples.data(), uint32_t(samples.size()));
}

bool WavWriter::save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write; it also flushes, so its
    // failure counts.
    return std::fclose(f) == 0 && ok;
}
