#pragma once
// Hash and equality for each key type of TScHashTable. A traits type has two static functions,
// hashOf(key) -> uint32_t and equals(a, b) -> bool; the table takes the bucket as hash mod 128.
// Hashes are computed in unsigned 32-bit arithmetic so that wrapping is defined.

#include <cstdint>

#include "engine/core/containers/TScHashString.h"
#include "engine/core/text/TScString.h"

struct TScHashTraitsU8 {
    static uint32_t hashOf(uint8_t key) { return key; }
    static bool equals(uint8_t a, uint8_t b) { return a == b; }
};

struct TScHashTraitsS8 {
    static uint32_t hashOf(int8_t key) { return static_cast<uint32_t>(static_cast<int32_t>(key)); }
    static bool equals(int8_t a, int8_t b) { return a == b; }
};

struct TScHashTraitsU16 {
    static uint32_t hashOf(uint16_t key) { return key; }
    static bool equals(uint16_t a, uint16_t b) { return a == b; }
};

struct TScHashTraitsS16 {
    static uint32_t hashOf(int16_t key) { return static_cast<uint32_t>(static_cast<int32_t>(key)); }
    static bool equals(int16_t a, int16_t b) { return a == b; }
};

struct TScHashTraitsInt {
    static uint32_t hashOf(int32_t key) { return static_cast<uint32_t>(key); }
    static bool equals(int32_t a, int32_t b) { return a == b; }
};

struct TScHashTraitsUInt {
    static uint32_t hashOf(uint32_t key) { return key; }
    static bool equals(uint32_t a, uint32_t b) { return a == b; }
};

// C-string keys: the table copies the pointer, not the text, so the texts must outlive it.
struct TScHashTraitsString {
    // Sum of c[i] * 31^(n - i) over the n characters (signed bytes), i.e. h = (h + c) * 31.
    static uint32_t hashOf(const char* key) {
        uint32_t h = 0;
        if (key) {
            for (const char* p = key; *p; ++p) {
                h = (h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)))) * 31u;
            }
        }
        return h;
    }
    static bool equals(const char* a, const char* b) { return tscStrcmp(a, b) == 0; }
};

// The traits a table uses when none are named.
template <typename Key>
struct TScDefaultHashTraits;
template <>
struct TScDefaultHashTraits<uint8_t> {
    using Type = TScHashTraitsU8;
};
template <>
struct TScDefaultHashTraits<int8_t> {
    using Type = TScHashTraitsS8;
};
template <>
struct TScDefaultHashTraits<char> {
    using Type = TScHashTraitsS8;
};
template <>
struct TScDefaultHashTraits<uint16_t> {
    using Type = TScHashTraitsU16;
};
template <>
struct TScDefaultHashTraits<int16_t> {
    using Type = TScHashTraitsS16;
};
template <>
struct TScDefaultHashTraits<int32_t> {
    using Type = TScHashTraitsInt;
};
template <>
struct TScDefaultHashTraits<uint32_t> {
    using Type = TScHashTraitsUInt;
};
template <>
struct TScDefaultHashTraits<const char*> {
    using Type = TScHashTraitsString;
};
template <>
struct TScDefaultHashTraits<TScHashString> {
    using Type = TScHashString;
};
