#pragma once
// "ZLIB" (id 1). Encoded form: the input size as a little-endian u32, then the zlib stream; the
// reported size leaves out the stream's last four bytes (its check value), so stored blobs carry
// the stream without it. Decoding accepts that stored form and a complete stream alike.

#include "engine/core/io/TScFilter.h"

class TScZlibCompressor : public TScFilter {
public:
    // Declared sizes above this are refused before any allocation.
    static constexpr uint32_t kMaxDecodedSize = 256u << 20;

    static TScZlibCompressor* create(TScFilterRegistry* registry);
    TScZlibCompressor();
    void encode(const uint8_t* input, uint8_t** output, uint32_t inputSize, uint32_t* outputSize) override;
    void decode(const uint8_t* input, uint8_t** output, uint32_t inputSize, uint32_t* outputSize) override;
};

// Inflates `inputSize` bytes into exactly `outputSize` bytes; true only when all of them were
// produced from all of the input (a stream cut before its check value counts as complete).
bool tscZlibUncompress(uint8_t* output, uint32_t outputSize, const uint8_t* input, uint32_t inputSize);
