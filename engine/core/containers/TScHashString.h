#pragma once
// A string key with its hash computed once. Keys shorter than 63 characters live in an inline
// buffer and need no heap copy; longer ones get a heap copy. A null or unallocatable text gives
// the empty key (null text, hash 0). The class also serves as its own hash traits.

#include <cstdint>

class TScHashString {
public:
    TScHashString() {}
    TScHashString(const char* text) { set(text); }  // NOLINT: implicit on purpose, keys read naturally
    TScHashString(const TScHashString& other) { set(other.text); }
    TScHashString& operator=(const TScHashString& other);
    TScHashString& operator=(const char* text);
    virtual ~TScHashString() { release(); }

    void set(const char* text);
    const char* getText() const { return text; }
    int32_t getHash() const { return hash; }
    bool isInline() const { return inlineStored; }

    // Hash traits of the key type.
    static uint32_t hashOf(const TScHashString& key) { return static_cast<uint32_t>(key.hash); }
    static bool equals(const TScHashString& a, const TScHashString& b);

    // h = h * 7 + c over the characters taken as signed bytes, wrapping at 32 bits.
    static int32_t computeHash(const char* text);

    static constexpr int32_t kInlineSize = 64;

private:
    void release();

    char* text = nullptr;
    int32_t hash = 0;
    char inlineBuffer[kInlineSize];
    bool inlineStored = false;
};
