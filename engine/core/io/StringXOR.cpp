/*
 * Enciphers and deciphers blobs by XORing their bytes with a stream made from a repeating text key
 * and a seeded generator. create makes and registers the object, and setKey must succeed before
 * transform gives any output. The generator is made on the first transform and kept until
 * destruction.
 */
#include "engine/core/io/StringXOR.h"

#include <cstring>
#include <new>

#include "engine/core/math/TScRandom.h"

StringXOR* StringXOR::create(TScFilterRegistry* registry) {
    if (!registry)
        return nullptr;
    StringXOR* f = new (std::nothrow) StringXOR();
    if (f)
        registry->registerFilter(f);
    return f;
}

StringXOR::~StringXOR() {
    if (key)
        std::memset(key, 0, keyLength);
    delete[] key;
    if (generator) {
        generator->destroy();
        delete generator;
    }
}

bool StringXOR::setKey(const char* text) {
    if (!text)
        return false;
    const size_t n = std::strlen(text);
    // The seed takes the first four bytes: a shorter key would be read past its end.
    if (n < 4)
        return false;
    char* copy = new (std::nothrow) char[n + 1];
    if (!copy)
        return false;
    std::memcpy(copy, text, n + 1);
    // The old key is released only once the copy exists, so a failed allocation leaves it in use.
    delete[] key;
    key = copy;
    keyLength = n;
    return true;
}

void StringXOR::transform(const uint8_t* input, uint8_t** output, uint32_t inputSize, uint32_t* outputSize) {
    *output = nullptr;
    *outputSize = 0;
    if (!generator && !(generator = TScRandom::create(0)))
        return;
    if (!key || !input || inputSize == 0)
        return;
    uint8_t* out = new (std::nothrow) uint8_t[inputSize];
    if (!out)
        return;
    std::memcpy(out, input, inputSize);
    const uint8_t* k = reinterpret_cast<const uint8_t*>(key);
    // Reseeding makes the stream depend on the key alone, so a second pass restores the input. Key
    // bytes 01 02 03 04 give seed 0x04030201.
    generator->seed(static_cast<uint32_t>(k[0]) | (static_cast<uint32_t>(k[1]) << 8) |
                    (static_cast<uint32_t>(k[2]) << 16) | (static_cast<uint32_t>(k[3]) << 24));
    size_t kp = 0;
    for (uint32_t i = 0; i < inputSize; ++i) {
        const uint32_t r = generator->next();
        out[i] ^= static_cast<uint8_t>(r + k[kp]);
        // With a five-byte key, input byte 5 meets k[0] again, but with a new r.
        if (++kp == keyLength)
            kp = 0;
    }
    *output = out;
    *outputSize = inputSize;
}
