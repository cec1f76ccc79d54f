/*
 * Converts single code points to and from UTF-8 and UTF-16 and builds the whole-text conversions
 * on top. Those hand convert() a lambda that chains a decoder, or a table lookup, to an encoder.
 * convert() runs it once to measure and once to write, which works because the encoders return the
 * length even without a buffer. A length of 0 from a coder means failure, and its output is then
 * left untouched.
 */
#include "engine/core/text/TScUnicode.h"

#include <cstddef>
#include <new>

namespace {

inline bool inRange(uint8_t b, uint8_t lo, uint8_t hi) {
    return b >= lo && b <= hi;
}
inline bool isSurrogate(uint32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}
inline bool isEncodable(uint32_t cp) {
    return !isSurrogate(cp) && cp <= 0x10FFFF;
}

// Both passes of a whole-text conversion share one walk so that the measured size and the
// written size can never disagree.
template <typename Out, typename Step>
Out* convert(Step step) {
    int32_t n = 0;
    step(nullptr, n);
    // The extra element holds the terminator, so an empty input still gives an array, not null.
    Out* out = new (std::nothrow) Out[static_cast<size_t>(n) + 1];
    if (!out)
        return nullptr;
    int32_t written = 0;
    step(out, written);
    out[written] = 0;
    return out;
}

}  // namespace

int32_t tscUtf8Decode(const char* bytes, uint32_t* codePoint) {
    if (!bytes)
        return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    int32_t len;
    uint32_t cp;
    uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b[0] < 0x80) {
        if (codePoint)
            *codePoint = b[0];
        return 1;
    } else if (inRange(b[0], 0xC0, 0xDF)) {
        len = 2;
        cp = b[0] & 0x1Fu;
    } else if (inRange(b[0], 0xE0, 0xEF)) {
        len = 3;
        cp = b[0] & 0x0Fu;
        // A second byte below 0xA0 would give a value under 0x800, which has a two-byte form.
        if (b[0] == 0xE0)
            lo = 0xA0;
        // From 0xA0 up the value would be a surrogate.
        if (b[0] == 0xED)
            hi = 0x9F;
    } else if (inRange(b[0], 0xF0, 0xF4)) {
        len = 4;
        cp = b[0] & 0x07u;
        // Below 0x90 the value would fit three bytes; after 0xF4, anything above 0x8F would pass
        // 0x10FFFF.
        if (b[0] == 0xF0)
            lo = 0x90;
        if (b[0] == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // Each further byte adds six bits: E2 82 AC starts at 2, becomes 0x82, then 0x20AC.
    for (int32_t i = 1; i < len; ++i) {
        if (!(i == 1 ? inRange(b[i], lo, hi) : inRange(b[i], 0x80, 0xBF)))
            return 0;
        cp = (cp << 6) | (b[i] & 0x3Fu);
    }
    if (!isEncodable(cp))
        return 0;
    if (codePoint)
        *codePoint = cp;
    return len;
}

int32_t tscUtf8Encode(char* buffer, uint32_t cp) {
    if (!isEncodable(cp))
        return 0;
    uint8_t tmp[4];
    int32_t len;
    if (cp < 0x80) {
        tmp[0] = static_cast<uint8_t>(cp);
        len = 1;
    } else if (cp < 0x800) {
        tmp[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
        tmp[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        len = 2;
    } else if (cp < 0x10000) {
        tmp[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
        tmp[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        tmp[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        len = 3;
    } else {
        tmp[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
        tmp[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        tmp[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        tmp[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        len = 4;
    }
    if (buffer) {
        for (int32_t i = 0; i < len; ++i) buffer[i] = static_cast<char>(tmp[i]);
    }
    return len;
}

int32_t tscUtf16Decode(const char16_t* units, uint32_t* codePoint) {
    if (!units)
        return 0;
    const uint32_t u = units[0];
    if (!isSurrogate(u)) {
        if (codePoint)
            *codePoint = u;
        return 1;
    }
    if (u > 0xDBFF)
        return 0;
    // u is a high surrogate and not the terminator, so reading one more unit stays inside the
    // text.
    const uint32_t low = units[1];
    if (low < 0xDC00 || low > 0xDFFF)
        return 0;
    // D83D DE00 gives 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600.
    if (codePoint)
        *codePoint = (u - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
    return 2;
}

int32_t tscUtf16Encode(char16_t* buffer, uint32_t cp) {
    if (!isEncodable(cp))
        return 0;
    if (cp < 0x10000) {
        if (buffer)
            buffer[0] = static_cast<char16_t>(cp);
        return 1;
    }
    // At most 0xFFFFF remains, 20 bits split ten and ten: 0x1F600 leaves 0xF600, giving D83D and
    // DE00.
    const uint32_t v = cp - 0x10000;
    if (buffer) {
        buffer[0] = static_cast<char16_t>(0xD800 + (v >> 10));
        buffer[1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
    return 2;
}

char16_t* tscUtf8ToUtf16(const char* text) {
    if (!text)
        return nullptr;
    return convert<char16_t>([text](char16_t* out, int32_t& n) {
        const char* p = text;
        uint32_t cp;
        // cp is set only when len is above 0, so the length must be tested first.
        for (int32_t len; (len = tscUtf8Decode(p, &cp)) > 0 && cp != 0; p += len) {
            n += tscUtf16Encode(out ? out + n : nullptr, cp);
        }
    });
}

char* tscUtf16ToUtf8(const char16_t* text) {
    if (!text)
        return nullptr;
    return convert<char>([text](char* out, int32_t& n) {
        const char16_t* p = text;
        uint32_t cp;
        for (int32_t len; (len = tscUtf16Decode(p, &cp)) > 0 && cp != 0; p += len) {
            n += tscUtf8Encode(out ? out + n : nullptr, cp);
        }
    });
}

char* tscCodePageToUtf8(const char* text, const uint32_t table[256]) {
    if (!text || !table)
        return nullptr;
    return convert<char>([text, table](char* out, int32_t& n) {
        for (const char* p = text; *p; ++p) {
            // Without the cast, bytes from 0x80 up would index below the table where char is
            // signed. An entry that cannot be encoded adds nothing.
            n += tscUtf8Encode(out ? out + n : nullptr, table[static_cast<uint8_t>(*p)]);
        }
    });
}
