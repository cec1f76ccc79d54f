/*
 * Describes the layout of each pixel format in a constant table and converts pixels between nine
 * of them. A conversion unpacks the value to 8-bit channels, adjusts colour for premultiplied
 * alpha where needed and packs the result. Templates create one function for each ordered pair of
 * formats, and two compile-time tables hold them, one for single pixels and one for spans. The
 * lookup functions turn a pair of format numbers into an index into these tables, and the
 * convenience calls at the end do the lookup and the conversion together. Nothing here changes at
 * run time, so no order of calls is needed.
 */
#include "engine/graphics/pixels/TScPixelFormat.h"

#include <array>
#include <cstring>
#include <utility>

// Packs widths and positions given in the order alpha, red, green, blue into the table's words.
static constexpr uint32_t counts(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}
// Red and blue trade places compared with counts, so red's position sits in the low byte. Format
// 1, with red at 11 and green at 5, packs to 0x0000050B.
static constexpr uint32_t shifts(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | b << 16 | g << 8 | r;
}

// The format number is the row index, so the rows must stay in the order of the enum. In rows 8
// and 9 green is five bits at position 6, which leaves bit 5 unused in one and holding alpha in
// the other.
const TScPixelFormatInfo tscPixelFormatTable[TSC_PIXEL_FORMAT_COUNT] = {
    {0, 0, 0, 0, 0, counts(0, 0, 0, 0), shifts(0, 0, 0, 0)},
    {2, 0xF800, 0x07E0, 0x001F, 0, counts(0, 5, 6, 5), shifts(0, 11, 5, 0)},
    {4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, counts(0, 8, 8, 8), shifts(0, 16, 8, 0)},
    {2, 0x7C00, 0x03E0, 0x001F, 0x8000, counts(1, 5, 5, 5), shifts(15, 10, 5, 0)},
    {4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, counts(8, 8, 8, 8), shifts(24, 16, 8, 0)},
    {4, 0xF800, 0x07E00000, 0x001F, 0, counts(0, 5, 6, 5), shifts(0, 11, 21, 0)},
    {4, 0x7C00, 0x03E00000, 0x001F, 0x80000000, counts(1, 5, 5, 5), shifts(31, 10, 21, 0)},
    {1, 0, 0, 0, 0, counts(0, 0, 0, 0), shifts(0, 0, 0, 0)},
    {2, 0xF800, 0x07C0, 0x001F, 0, counts(0, 5, 5, 5), shifts(0, 11, 6, 0)},
    {2, 0xF800, 0x07C0, 0x001F, 0x0020, counts(1, 5, 5, 5), shifts(5, 11, 6, 0)},
    {4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, counts(8, 8, 8, 8), shifts(24, 16, 8, 0)},
};

const TScPixelFormatInfo* tscGetPixelFormatInfo(int32_t format) {
    if (format < 0 || format >= TSC_PIXEL_FORMAT_COUNT)
        return nullptr;
    return &tscPixelFormatTable[format];
}

uint32_t tscBytesPerPixel(int32_t format) {
    const TScPixelFormatInfo* info = tscGetPixelFormatInfo(format);
    return info ? info->bytesPerPixel : 0;
}

bool tscPixelFormatHasAlpha(int32_t format) {
    const TScPixelFormatInfo* info = tscGetPixelFormatInfo(format);
    // The top byte of bitCounts is the alpha width; an unknown format has no row and reports
    // false.
    return info && (info->bitCounts >> 24) != 0;
}

namespace {

// Channels widened to 8 bits by repeating their top bits; alpha 0xFF for formats without one.
struct Channels {
    uint32_t a, r, g, b;
};

// Repeating the top bits reaches both ends of the byte: 31 becomes 255, 16 becomes 132 and 0 stays
// 0.
constexpr uint32_t widen5(uint32_t v) {
    return v << 3 | v >> 2;
}
constexpr uint32_t widen6(uint32_t v) {
    return v << 2 | v >> 4;
}
constexpr uint32_t widen1(uint32_t v) {
    return v ? 0xFFu : 0u;
}

// A compile-time counterpart of tscPixelFormatHasAlpha for use in if constexpr. It must agree with
// the alpha widths in the table.
constexpr bool hasAlpha(int f) {
    return f == 3 || f == 4 || f == 6 || f == 9 || f == 10;
}

// The final branch serves PF_RGBA5551_16, the one remaining entry of kFormats; a format added to
// that list needs its own branch here and in pack.
template <int F>
inline Channels unpack(uint32_t v) {
    if constexpr (F == PF_RGB565)
        return {0xFF, widen5(v >> 11 & 31), widen6(v >> 5 & 63), widen5(v & 31)};
    else if constexpr (F == PF_XRGB8888)
        return {0xFF, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF};
    else if constexpr (F == PF_ARGB1555)
        return {widen1(v >> 15 & 1), widen5(v >> 10 & 31), widen5(v >> 5 & 31), widen5(v & 31)};
    else if constexpr (F == PF_ARGB8888 || F == PF_ARGB8888_PREMULTIPLIED)
        return {v >> 24, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF};
    else if constexpr (F == PF_RGB565_SPREAD)
        return {0xFF, widen5(v >> 11 & 31), widen6(v >> 21 & 63), widen5(v & 31)};
    else if constexpr (F == PF_ARGB1555_SPREAD)
        return {widen1(v >> 31), widen5(v >> 10 & 31), widen5(v >> 21 & 31), widen5(v & 31)};
    else if constexpr (F == PF_RGB555_16)
        return {0xFF, widen5(v >> 11 & 31), widen5(v >> 6 & 31), widen5(v & 31)};
    else
        return {widen1(v >> 5 & 1), widen5(v >> 11 & 31), widen5(v >> 6 & 31), widen5(v & 31)};
}

template <int T>
inline uint32_t pack(const Channels& c) {
    // One-bit alpha is set from 128 upwards, so 127 becomes transparent. The colour channels lose
    // their low bits without rounding, which returns a widened 5-bit value to exactly what it was.
    const uint32_t abit = c.a >= 128 ? 1u : 0u;
    if constexpr (T == PF_RGB565)
        return (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
    else if constexpr (T == PF_XRGB8888)
        return c.r << 16 | c.g << 8 | c.b;
    else if constexpr (T == PF_ARGB1555)
        return abit << 15 | (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
    else if constexpr (T == PF_ARGB8888 || T == PF_ARGB8888_PREMULTIPLIED)
        return c.a << 24 | c.r << 16 | c.g << 8 | c.b;
    else if constexpr (T == PF_RGB565_SPREAD)
        return (c.r >> 3) << 11 | (c.g >> 2) << 21 | c.b >> 3;
    else if constexpr (T == PF_ARGB1555_SPREAD)
        return abit << 31 | (c.r >> 3) << 10 | (c.g >> 3) << 21 | c.b >> 3;
    else if constexpr (T == PF_RGB555_16)
        return (c.r >> 3) << 11 | (c.g >> 3) << 6 | c.b >> 3;
    else
        return (c.r >> 3) << 11 | (c.g >> 3) << 6 | abit << 5 | c.b >> 3;
}

// x * a / 255 rounded to nearest, exact for 8-bit inputs.
inline uint32_t mulRound255(uint32_t x, uint32_t a) {
    // For 200 and 128, t is 25728 and the result 100; the exact quotient is 100.39.
    const uint32_t t = x * a + 128;
    return (t + (t >> 8)) >> 8;
}

template <int F, int T>
uint32_t convertPixel(uint32_t v) {
    if constexpr (F == T) {
        // Equal formats return the word untouched, including bits that no channel uses.
        return v;
    } else {
        Channels c = unpack<F>(v);
        // These two targets get the spread channels shifted up with zero low bits instead of
        // repeated ones, so a full red of 31 becomes 248, not 255.
        if constexpr (F == PF_RGB565_SPREAD && (T == PF_ARGB8888 || T == PF_ARGB8888_PREMULTIPLIED)) {
            c.r = (v >> 11 & 31) << 3;
            c.g = (v >> 21 & 63) << 2;
            c.b = (v & 31) << 3;
        }
        if constexpr (T == PF_ARGB8888_PREMULTIPLIED) {
            if constexpr (F == PF_ARGB8888) {
                c.r = mulRound255(c.r, c.a);
                c.g = mulRound255(c.g, c.a);
                c.b = mulRound255(c.b, c.a);
            } else if constexpr (hasAlpha(F)) {
                // The other formats with alpha have one bit of it, so a channel is either kept
                // whole or the pixel is cleared to 0.
                if (c.a == 0)
                    return 0;
            }
        }
        // Colour is divided by alpha only when the target can store alpha. Targets without it
        // receive the premultiplied channels as they are, which equals the pixel drawn over black.
        if constexpr (F == PF_ARGB8888_PREMULTIPLIED && hasAlpha(T)) {
            if (c.a == 0) {
                c.r = c.g = c.b = 0xFF;  // transparent white
            } else if (c.a != 0xFF) {
                // k is 255 / alpha in 16.16. Alpha 128 gives 130560, so a channel of 64 becomes
                // 127. Even alpha 1 with a channel of 255 keeps the product within 32 bits.
                const uint32_t k = 0xFF0000u / c.a;
                // Invalid pixels (colour above alpha) would overflow a byte: clamp them.
                c.r = (k * c.r) >> 16;
                c.g = (k * c.g) >> 16;
                c.b = (k * c.b) >> 16;
                if (c.r > 0xFF)
                    c.r = 0xFF;
                if (c.g > 0xFF)
                    c.g = 0xFF;
                if (c.b > 0xFF)
                    c.b = 0xFF;
            }
        }
        return pack<T>(c);
    }
}

template <int F>
using Element = std::conditional_t<F == PF_XRGB8888 || F == PF_ARGB8888 || F == PF_RGB565_SPREAD ||
                                       F == PF_ARGB1555_SPREAD || F == PF_ARGB8888_PREMULTIPLIED,
                                   uint32_t, uint16_t>;

template <int F, int T>
void convertSpan(const void* source, void* destination, int32_t count) {
    // A negative count would turn into a huge size in the cast below.
    if (count <= 0)
        return;
    using S = Element<F>;
    using D = Element<T>;
    if constexpr (F == T) {
        // Copies of the same format may overlap. The loop for other pairs runs upwards, so
        // widening 16-bit pixels to 32 bits in place would overwrite input not yet read.
        std::memmove(destination, source, static_cast<size_t>(count) * sizeof(S));
    } else {
        const S* s = static_cast<const S*>(source);
        D* d = static_cast<D*>(destination);
        for (int32_t i = 0; i < count; ++i) d[i] = static_cast<D>(convertPixel<F, T>(s[i]));
    }
}

// The order must match slot, which finds a format's position here by arithmetic: format 7 is left
// out, so 8 sits at 6 and 10 at 8.
constexpr int kFormats[9] = {1, 2, 3, 4, 5, 6, 8, 9, 10};

// The index divided by 9 selects the source and the remainder the destination, the layout that
// pairIndex computes. Entry 15 is 1 and 6, so it converts format 2 to format 8.
template <size_t... I>
constexpr std::array<TScPixelConverter, 81> makePixelTable(std::index_sequence<I...>) {
    return {{&convertPixel<kFormats[I / 9], kFormats[I % 9]>...}};
}
template <size_t... I>
constexpr std::array<TScSpanConverter, 81> makeSpanTable(std::index_sequence<I...>) {
    return {{&convertSpan<kFormats[I / 9], kFormats[I % 9]>...}};
}

constexpr std::array<TScPixelConverter, 81> kPixelConverters = makePixelTable(std::make_index_sequence<81>());
constexpr std::array<TScSpanConverter, 81> kSpanConverters = makeSpanTable(std::make_index_sequence<81>());

int slot(int32_t f) {
    if (f < 1 || f > 10 || f == PF_PALETTE8)
        return -1;
    return f < PF_PALETTE8 ? f - 1 : f - 2;
}

// Returns -1 if either format has no converter, which the lookup functions turn into null.
int pairIndex(int32_t from, int32_t to) {
    const int a = slot(from), b = slot(to);
    return (a < 0 || b < 0) ? -1 : a * 9 + b;
}

}  // namespace

TScPixelConverter tscGetPixelConverter(int32_t from, int32_t to) {
    const int i = pairIndex(from, to);
    return i < 0 ? nullptr : kPixelConverters[static_cast<size_t>(i)];
}

TScSpanConverter tscGetSpanConverter(int32_t from, int32_t to) {
    const int i = pairIndex(from, to);
    return i < 0 ? nullptr : kSpanConverters[static_cast<size_t>(i)];
}

// The lookup happens on every call, so loops over many pixels do better to fetch the converter
// once or use a span.
uint32_t tscConvertPixel(uint32_t value, int32_t from, int32_t to) {
    const TScPixelConverter convert = tscGetPixelConverter(from, to);
    return convert ? convert(value) : value;
}

void tscConvertPixels(const void* source, void* destination, int32_t count, int32_t from, int32_t to) {
    const TScSpanConverter convert = tscGetSpanConverter(from, to);
    // Without a converter the destination is left unwritten.
    if (convert)
        convert(source, destination, count);
}
