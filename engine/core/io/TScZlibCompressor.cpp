#include "engine/core/io/TScZlibCompressor.h"

#include <zlib.h>

#include <cstring>
#include <new>

namespace {

uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

TScZlibCompressor::TScZlibCompressor()
    : TScFilter(1, "ZLIB", "ZLIB data compression library (C) 1995-1998 Jean-loup Gailly and Mark Adler") {}

TScZlibCompressor* TScZlibCompressor::create(TScFilterRegistry* registry) {
    if (!registry)
        return nullptr;
    TScZlibCompressor* f = new (std::nothrow) TScZlibCompressor();
    if (f)
        registry->registerFilter(f);
    return f;
}

void TScZlibCompressor::encode(const uint8_t* input, uint8_t** output, uint32_t inputSize,
                               uint32_t* outputSize) {
    *output = nullptr;
    *outputSize = 0;
    if (!input || inputSize == 0)
        return;
    // 12 + 1.01 x size in single precision; compressBound guards sizes where rounding would
    // leave too little room.
    uLong capacity = static_cast<uLong>(12.0f + static_cast<float>(inputSize) * 1.01f);
    const uLong bound = compressBound(inputSize);
    if (capacity < bound)
        capacity = bound;
    uint8_t* scratch = new (std::nothrow) uint8_t[capacity];
    if (!scratch)
        return;
    uLongf compressedLength = capacity;
    if (compress(scratch, &compressedLength, input, inputSize) != Z_OK || compressedLength < 4 ||
        compressedLength > 0xFFFFFFFFu - 4u) {
        delete[] scratch;
        return;
    }
    uint8_t* out = new (std::nothrow) uint8_t[compressedLength + 4];
    if (out) {
        out[0] = static_cast<uint8_t>(inputSize);
        out[1] = static_cast<uint8_t>(inputSize >> 8);
        out[2] = static_cast<uint8_t>(inputSize >> 16);
        out[3] = static_cast<uint8_t>(inputSize >> 24);
        std::memcpy(out + 4, scratch, compressedLength);
        *output = out;
        // The size word counts; the stream's four-byte check value is dropped.
        *outputSize = static_cast<uint32_t>(compressedLength);
    }
    delete[] scratch;
}

void TScZlibCompressor::decode(const uint8_t* input, uint8_t** output, uint32_t inputSize,
                               uint32_t* outputSize) {
    *output = nullptr;
    *outputSize = 0;
    if (!input || inputSize < 4)
        return;
    const uint32_t declared = readLe32(input);
    const uint32_t streamSize = inputSize - 4;
    // Deflate cannot expand beyond about 1032:1, so a larger claim is corrupt.
    if (declared == 0 || declared > kMaxDecodedSize ||
        static_cast<uint64_t>(declared) > static_cast<uint64_t>(streamSize) * 1032u + 64u)
        return;
    uint8_t* out = new (std::nothrow) uint8_t[declared];
    if (!out)
        return;
    if (!tscZlibUncompress(out, declared, input + 4, streamSize)) {
        delete[] out;
        return;
    }
    *output = out;
    *outputSize = declared;
}

bool tscZlibUncompress(uint8_t* output, uint32_t outputSize, const uint8_t* input, uint32_t inputSize) {
    z_stream zs;
    std::memset(&zs, 0, sizeof(zs));
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = const_cast<Bytef*>(input);
    zs.avail_in = inputSize;
    zs.next_out = output;
    zs.avail_out = outputSize;
    const int rc = inflate(&zs, Z_FINISH);
    const bool full = zs.total_out == outputSize;
    // Z_BUF_ERROR is what a stream cut before its check value gives; accept it only when the
    // whole declared size came out and no input was left over, so cut-off data is refused.
    const bool ok = full && (rc == Z_STREAM_END || (rc == Z_BUF_ERROR && zs.avail_in == 0));
    inflateEnd(&zs);
    return ok;
}
