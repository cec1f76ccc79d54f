/*
 * Null-tolerant helpers for C strings: length, copy, join, compare, search, count, case change,
 * wildcard match and number parsing. Exact and case-blind variants of counting and matching share
 * one template each and differ in the comparison type passed in. Case folding is plain ASCII and
 * independent of the locale, so bytes from 0x80 up keep their value. Functions that build a text
 * return a new[] block that the caller owns, or null when memory runs out. The number parsers must
 * consume the whole text and report success through an optional flag, because 0 is also a valid
 * result.
 */
#include "engine/core/text/TScString.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace {

inline bool isUpperAscii(char c) {
    return c >= 'A' && c <= 'Z';
}
inline bool isLowerAscii(char c) {
    return c >= 'a' && c <= 'z';
}
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Byte difference the way the engine always compared: as signed 8-bit values.
inline int32_t signedDiff(char a, char b) {
    // Bytes from 0x80 up count as negative and sort before ASCII: 0xE9 against 'a' gives -23 - 97
    // = -120.
    return static_cast<int32_t>(static_cast<int8_t>(a)) - static_cast<int32_t>(static_cast<int8_t>(b));
}

struct ExactCase {
    static bool eq(char a, char b) { return a == b; }
};
struct NoCase {
    static bool eq(char a, char b) { return tscToUpper(a) == tscToUpper(b); }
};

template <typename Cmp>
bool startsWith(const char* text, const char* prefix) {
    for (; *prefix; ++prefix, ++text) {
        if (!*text || !Cmp::eq(*text, *prefix))
            return false;
    }
    return true;
}

template <typename Cmp>
int32_t countOccurrences(const char* needle, const char* text) {
    // An empty needle is refused because it would match everywhere with length 0 and the loop
    // would never advance.
    if (!needle || !text || !*needle)
        return 0;
    const int32_t len = tscStrlen(needle);
    int32_t n = 0;
    while (*text) {
        if (startsWith<Cmp>(text, needle)) {
            ++n;
            // Skipping the whole match counts without overlap: "aa" occurs twice in "aaaa" and
            // once in "aaa".
            text += len;
        } else {
            ++text;
        }
    }
    return n;
}

// A '*' followed by '*' or '?' is dropped, so afterwards every star is followed by an ordinary
// character or the end. With that, remembering only the last star gives the same answer as trying
// every position after every star, in linear space and without recursion on hostile patterns.
template <typename Cmp>
bool wildcardMatch(const char* p, const char* n) {
    if (!p || !n)
        return !p && !n;
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n) {
        if (*p == '*') {
            // Dropping the star makes "*?" mean exactly one character: "a*?" matches "ab" but not
            // "abc".
            if (p[1] == '*' || p[1] == '?') {
                ++p;
                continue;
            }
            if (p[1] == 0)
                return true;
            starP = ++p;
            starN = n;
            continue;
        }
        if (*p && (*p == '?' || Cmp::eq(*p, *n))) {
            ++p;
            ++n;
            continue;
        }
        if (!starP)
            return false;
        // On a mismatch the last star takes one more character and the rest is tried again: "*ab"
        // on "aab" fails at the second 'a', then matches from there.
        p = starP;
        n = ++starN;
    }
    // The name is used up: only stars that do not stand for '?' may remain.
    while (*p == '*') {
        if (p[1] == '?')
            return false;
        ++p;
    }
    return *p == 0;
}

int digitValue(char c, uint32_t base) {
    int d;
    if (isDigit(c))
        d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    else
        return -1;
    return static_cast<uint32_t>(d) < base ? d : -1;
}

inline void setOk(bool* ok, bool value) {
    if (ok)
        *ok = value;
}

const float kPow10f[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

}  // namespace

int32_t tscStrlen(const char* text) {
    return text ? static_cast<int32_t>(std::strlen(text)) : 0;
}

char* tscStrdup(const char* text) {
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[n];
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

char* tscConcat(const char* first, const char* second, char separator) {
    // A null part counts as empty, but a nonzero separator is written regardless: null and "b"
    // with '/' give "/b".
    const size_t a = first ? std::strlen(first) : 0;
    const size_t b = second ? std::strlen(second) : 0;
    const size_t s = separator ? 1 : 0;
    char* out = new (std::nothrow) char[a + s + b + 1];
    if (!out)
        return nullptr;
    if (a)
        std::memcpy(out, first, a);
    if (s)
        out[a] = separator;
    if (b)
        std::memcpy(out + a + s, second, b);
    out[a + s + b] = 0;
    return out;
}

int32_t tscStrcmp(const char* a, const char* b) {
    // Also covers two nulls. A single null sorts after any text, the empty one included.
    if (a == b)
        return 0;
    if (!a)
        return 1;
    if (!b)
        return -1;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return signedDiff(*a, *b);
}

int32_t tscStricmp(const char* a, const char* b) {
    if (a == b)
        return 0;
    if (!a)
        return 1;
    if (!b)
        return -1;
    while (*a && tscToUpper(*a) == tscToUpper(*b)) {
        ++a;
        ++b;
    }
    // Folding to upper case decides the order around the letters: '_' (95) comes after 'Z' (90),
    // and so after "z" as well.
    return signedDiff(tscToUpper(*a), tscToUpper(*b));
}

const char* tscStrstr(const char* haystack, const char* needle) {
    if (!haystack)
        return nullptr;
    // Differs from std::strstr at the edges: a null needle returns the haystack, an empty needle
    // returns null.
    if (!needle)
        return haystack;
    if (!*needle || !*haystack)
        return nullptr;
    return std::strstr(haystack, needle);
}

char* tscStrstr(char* haystack, const char* needle) {
    // The cast to const selects the other overload; without it the function would call itself.
    return const_cast<char*>(tscStrstr(static_cast<const char*>(haystack), needle));
}

const char* tscStrrchr(const char* text, char c) {
    return text ? std::strrchr(text, c) : nullptr;
}

char* tscStrrchr(char* text, char c) {
    return const_cast<char*>(tscStrrchr(static_cast<const char*>(text), c));
}

int32_t tscCountOccurrences(const char* needle, const char* text) {
    return countOccurrences<ExactCase>(needle, text);
}

int32_t tscCountOccurrencesNoCase(const char* needle, const char* text) {
    return countOccurrences<NoCase>(needle, text);
}

int32_t tscCountAscii(const char* text) {
    int32_t n = 0;
    if (text) {
        for (; *text; ++text) {
            // The cast matters where char is signed: 0xC3 would be -61 and count as ASCII. In
            // UTF-8 text the bytes of a multi-byte character are thus not counted.
            if (static_cast<unsigned char>(*text) < 0x80)
                ++n;
        }
    }
    return n;
}

char tscToUpper(char c) {
    return isLowerAscii(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
char tscToLower(char c) {
    return isUpperAscii(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

char* tscStrlwr(char* text) {
    if (text) {
        for (char* p = text; *p; ++p) *p = tscToLower(*p);
    }
    return text;
}

char* tscStrupr(char* text) {
    if (text) {
        for (char* p = text; *p; ++p) *p = tscToUpper(*p);
    }
    return text;
}

char* tscUnescapeNewlines(const char* text) {
    if (!text)
        return nullptr;
    char* out = new (std::nothrow) char[std::strlen(text) + 1];
    if (!out)
        return nullptr;
    char* w = out;
    for (const char* p = text; *p; ++p) {
        if (*p != '\\') {
            *w++ = *p;
            continue;
        }
        ++p;
        // A lone backslash at the end is dropped; one before any character but 'n' just yields
        // that character, so a double backslash gives one.
        if (!*p)
            break;
        *w++ = (*p == 'n') ? '\n' : *p;
    }
    *w = 0;
    return out;
}

bool tscWildcardMatch(const char* pattern, const char* name) {
    return wildcardMatch<ExactCase>(pattern, name);
}

bool tscWildcardMatchNoCase(const char* pattern, const char* name) {
    return wildcardMatch<NoCase>(pattern, name);
}

int32_t tscParseInt(const char* text, bool* ok) {
    // Set to false up front, so the early returns below need not report failure themselves.
    setOk(ok, false);
    if (!text || !*text)
        return 0;
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (*p++ == '-');

    // A leading zero alone does not mean octal: "010" is ten, "0o10" is eight.
    uint32_t base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0' && (p[1] == 'o' || p[1] == 'O')) {
        base = 8;
        p += 2;
    } else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
        base = 2;
        p += 2;
    } else if (p[0] == '#') {
        base = 16;
        p += 1;
    }

    uint32_t value = 0;  // wraps at 32 bits by design
    for (; *p; ++p) {
        const int d = digitValue(*p, base);
        // One foreign character rejects the whole text: "12a" gives 0 and false, not 12.
        if (d < 0)
            return 0;
        value = value * base + static_cast<uint32_t>(d);
    }
    setOk(ok, true);
    // Negating as unsigned avoids signed overflow, so "-2147483648" works; "0xFFFFFFFF" comes out
    // as -1.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// Texts within the exact range (integer part fits 31 bits, at most 9 fraction digits, exponent
// within +-10) are computed in single precision step by step, so those results stay bit for bit
// what data files have always read as. Anything longer goes through a 64-bit mantissa with a
// decimal exponent instead of letting a 32-bit divisor or power of ten wrap (or reach zero).
float tscParseFloat(const char* text, bool* ok) {
    setOk(ok, false);
    if (!text || !*text)
        return 0.0f;
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (*p++ == '-');

    constexpr uint64_t kMantissaCap = 100000000000000000ull;  // 1e17: room for one more digit
    constexpr int64_t kExponentCap = 1000000;
    uint64_t mantissa = 0;  // all significant digits read so far (value = mantissa x 10^scale)
    int64_t scale = 0;
    uint64_t intPart = 0;  // saturates; only looked at while it fits 31 bits
    uint64_t fracPart = 0;
    int64_t fracDigits = 0;

    auto takeDigit = [&](int d, bool fraction) {
        // Below the cap a digit is appended, and a fraction digit lowers scale: "12.5" gives 125
        // and -1. At the cap an integer digit raises scale instead and a fraction digit is
        // dropped, so the mantissa stays below 1e18.
        if (mantissa < kMantissaCap) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(d);
            if (fraction)
                --scale;
        } else if (!fraction) {
            ++scale;
        }
    };

    for (; isDigit(*p); ++p) {
        const int d = *p - '0';
        takeDigit(d, false);
        // Stops growing once above INT32_MAX, which is enough for the range test below to reject
        // it.
        if (intPart <= INT32_MAX)
            intPart = intPart * 10 + static_cast<uint64_t>(d);
    }
    if (*p == '.') {
        for (++p; isDigit(*p); ++p) {
            const int d = *p - '0';
            takeDigit(d, true);
            // The count runs on past 9 although the value stops, so longer fractions fail the
            // range test.
            if (++fracDigits <= 9)
                fracPart = fracPart * 10 + static_cast<uint64_t>(d);
        }
    }
    int64_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool expNegative = false;
        if (*p == '-' || *p == '+')
            expNegative = (*p++ == '-');
        if (!isDigit(*p))
            return 0.0f;
        for (; isDigit(*p); ++p) {
            if (exponent < kExponentCap)
                exponent = exponent * 10 + (*p - '0');
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (*p)
        return 0.0f;
    // From here on the text counts as valid, even when the value saturates: "1e60" gives FLT_MAX
    // and true.
    setOk(ok, true);

    float result;
    if (intPart <= INT32_MAX && fracDigits <= 9 && exponent >= -10 && exponent <= 10) {
        // "12.5e2" takes 5 / 10 + 12 = 12.5 and then times 100 = 1250.
        result = static_cast<float>(fracPart) / kPow10f[fracDigits] + static_cast<float>(intPart);
        if (exponent > 0)
            result *= kPow10f[exponent];
        else if (exponent < 0)
            result /= kPow10f[-exponent];
    } else if (mantissa == 0) {
        // Handled apart because "0e50" would otherwise reach the FLT_MAX branch.
        result = 0.0f;
    } else {
        // mantissa is in [1, 1e18): beyond these powers the value is certainly out of float range.
        const int64_t power = scale + exponent;
        if (power > 39) {
            result = FLT_MAX;
        } else if (power < -64) {
            result = 0.0f;
        } else {
            const long double v =
                static_cast<long double>(mantissa) * std::pow(10.0L, static_cast<int>(power));
            result = v > static_cast<long double>(FLT_MAX) ? FLT_MAX : static_cast<float>(v);
        }
    }
    return negative ? -result : result;
}
