#pragma once
// "StringXOR" (id 0x3000000): a key-stream cipher, its own inverse. Every call reseeds the
// generator from the key's first four bytes, so each blob is enciphered independently. The key
// is configuration set by the game; it is never logged.

#include <cstddef>

#include "engine/core/io/TScFilter.h"

class TScRandom;

class StringXOR : public TScFilter {
public:
    static StringXOR* create(TScFilterRegistry* registry);
    StringXOR() : TScFilter(0x3000000u, "StringXOR", "String-based XOR encryption") {}
    ~StringXOR() override;

    void encode(const uint8_t* input, uint8_t** output, uint32_t inputSize, uint32_t* outputSize) override {
        transform(input, output, inputSize, outputSize);
    }
    void decode(const uint8_t* input, uint8_t** output, uint32_t inputSize, uint32_t* outputSize) override {
        transform(input, output, inputSize, outputSize);
    }
    // Keeps a copy; a key shorter than four characters is refused and the previous key stays.
    bool setKey(const char* text) override;

    void transform(const uint8_t* input, uint8_t** output, uint32_t inputSize, uint32_t* outputSize);

private:
    char* key = nullptr;
    size_t keyLength = 0;
    TScRandom* generator = nullptr;
};
