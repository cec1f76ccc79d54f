#include "engine/core/containers/TScHashString.h"

#include <cstring>
#include <new>

#include "engine/core/text/TScString.h"

int32_t TScHashString::computeHash(const char* text) {
    uint32_t h = 0;
    if (text) {
        for (const char* p = text; *p; ++p) {
            h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p))) + h * 7u;
        }
    }
    return static_cast<int32_t>(h);
}

bool TScHashString::equals(const TScHashString& a, const TScHashString& b) {
    // Equal texts always have equal hashes, so the cached hash settles most mismatches cheaply.
    return a.hash == b.hash && tscStrcmp(a.text, b.text) == 0;
}

void TScHashString::release() {
    if (!inlineStored)
        delete[] text;
    text = nullptr;
    hash = 0;
    inlineStored = false;
}

void TScHashString::set(const char* source) {
    if (source == text)
        return;
    // The source may live inside this key's own storage: copy before letting go of it.
    char* heap = nullptr;
    size_t n = 0;
    if (source) {
        n = std::strlen(source);
        if (n >= kInlineSize - 1) {
            heap = new (std::nothrow) char[n + 1];
            if (heap)
                std::memcpy(heap, source, n + 1);
        }
    }
    const bool fitsInline = source && n < kInlineSize - 1;
    char tmp[kInlineSize];
    if (fitsInline)
        std::memcpy(tmp, source, n + 1);
    release();
    if (fitsInline) {
        std::memcpy(inlineBuffer, tmp, n + 1);
        text = inlineBuffer;
        inlineStored = true;
    } else {
        text = heap;  // null when there was no text or no memory
    }
    hash = computeHash(text);
}

TScHashString& TScHashString::operator=(const TScHashString& other) {
    if (this != &other)
        set(other.text);
    return *this;
}

TScHashString& TScHashString::operator=(const char* source) {
    set(source);
    return *this;
}
