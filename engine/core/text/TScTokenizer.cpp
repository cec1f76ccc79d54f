/*
 * Cuts a text into an owned array of separately allocated, trimmed strings. tokenize() drops the
 * old tokens, counts the pieces, copies each one and hands the finished array to the members only
 * when every copy succeeded. The lookup methods go through getToken(), so a bad index reaches them
 * as null.
 */
#include "engine/core/text/TScTokenizer.h"

#include <cstring>
#include <new>

#include "engine/core/text/TScString.h"

namespace {

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

char* trimmedCopy(const char* begin, const char* end) {
    while (begin < end && isBlank(*begin)) ++begin;
    while (end > begin && isBlank(end[-1])) --end;
    const size_t n = static_cast<size_t>(end - begin);
    char* out = new (std::nothrow) char[n + 1];
    if (!out)
        return nullptr;
    std::memcpy(out, begin, n);
    out[n] = 0;
    return out;
}

}  // namespace

bool TScTokenizer::tokenize(const char* text, const char* delimiters) {
    // Runs first, so the text must not point into this object's own tokens.
    free();
    if (!text)
        return true;
    if (!delimiters)
        delimiters = "";
    // strchr also finds the terminator, hence the test for 0.
    auto isDelimiter = [delimiters](char c) { return c != 0 && std::strchr(delimiters, c) != nullptr; };

    // One piece more than there are delimiters: "a, b," has two and yields "a", "b" and "".
    int32_t n = 1;
    for (const char* p = text; *p; ++p) {
        if (isDelimiter(*p))
            ++n;
    }
    char** list = new (std::nothrow) char*[static_cast<size_t>(n)]();
    if (!list)
        return false;

    const char* start = text;
    int32_t made = 0;
    for (const char* p = text;; ++p) {
        if (*p && !isDelimiter(*p))
            continue;
        char* token = trimmedCopy(start, p);
        if (!token) {
            for (int32_t i = 0; i < made; ++i) delete[] list[i];
            delete[] list;
            return false;
        }
        list[made++] = token;
        if (!*p)
            break;
        start = p + 1;
    }
    tokens = list;
    count = made;
    return true;
}

const char* TScTokenizer::getToken(int32_t index) const {
    return (index >= 0 && index < count) ? tokens[index] : nullptr;
}

char* TScTokenizer::copyToken(int32_t index) const {
    return tscStrdup(getToken(index));
}

bool TScTokenizer::tokenEquals(int32_t index, const char* text) const {
    const char* token = getToken(index);
    // The null checks come first because tscStrcmp counts two nulls as equal.
    return token && text && tscStrcmp(token, text) == 0;
}

bool TScTokenizer::tokenEqualsNoCase(int32_t index, const char* text) const {
    const char* token = getToken(index);
    return token && text && tscStricmp(token, text) == 0;
}

void TScTokenizer::free() {
    for (int32_t i = 0; i < count; ++i) delete[] tokens[i];
    delete[] tokens;
    tokens = nullptr;
    count = 0;
}
