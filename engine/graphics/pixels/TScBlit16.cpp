/*
 * Fills rectangles, copies and blends blocks of 16-bit pixels and draws line spans, working
 * directly on pixel pointers. Fills and straight copies go to C library calls in runs as long as
 * the memory layout allows. The blending functions are produced by macros, each binding one
 * kernel, with or without a key, to the shared loop tscBlit16Loop. No state is kept between calls,
 * so their order does not matter here.
 */
#include "engine/graphics/pixels/TScBlit16.h"

#include <cstring>
#include <cwchar>

using namespace TScBlend16;

namespace {

// The test has to happen while the value is still signed: -1 cast straight to uint32_t would
// become 4294967295 instead of 0. 40 gives 32.
uint32_t clamp32(int32_t c) {
    return c < 0 ? 0u : c > 32 ? 32u : static_cast<uint32_t>(c);
}

// A run of 16-bit pixels: bytes of the same value take memset; otherwise the aligned middle is
// filled as 32-bit pairs by wmemset (wchar_t is 32 bits here).
void fillRun16(uint16_t* p, size_t n, uint16_t v16) {
    if ((v16 & 0xFF) == (v16 >> 8)) {
        std::memset(p, v16 & 0xFF, n * 2);
        return;
    }
    // Writing one pixel alone moves a misaligned pointer to the 4-byte boundary the pair fill
    // needs. The test of n keeps an empty run from being written to.
    if (n > 0 && (reinterpret_cast<uintptr_t>(p) & 3) != 0) {
        *p++ = v16;
        --n;
    }
    const uint32_t pair = static_cast<uint32_t>(v16) | static_cast<uint32_t>(v16) << 16;
    std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(pair), n / 2);
    // The odd pixel left after the pairs: with n = 5, two pairs cover p[0] to p[3] and p[4] is
    // stored here.
    if (n & 1)
        p[n - 1] = v16;
}

void fillRun32(uint32_t* p, size_t n, uint32_t value) {
    static_assert(sizeof(wchar_t) == 4, "32-bit fills use wmemset");
    std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(value), n);
}

}  // namespace

void tscFill16(uint16_t* destination, int32_t pitch, int32_t width, int32_t height, uint32_t value) {
    if (width <= 0 || height <= 0)
        return;
    const uint16_t v16 = static_cast<uint16_t>(value);
    if (pitch == width) {  // rows follow each other: one run
        fillRun16(destination, static_cast<size_t>(width) * static_cast<size_t>(height), v16);
        return;
    }
    // Going row by row leaves the pixels between width and pitch untouched.
    for (int32_t r = 0; r < height; ++r)
        fillRun16(destination + static_cast<ptrdiff_t>(r) * pitch, static_cast<size_t>(width), v16);
}

void tscFill32(uint32_t* destination, int32_t pitch, int32_t width, int32_t height, uint32_t value) {
    if (width <= 0 || height <= 0)
        return;
    if (pitch == width) {
        fillRun32(destination, static_cast<size_t>(width) * static_cast<size_t>(height), value);
        return;
    }
    for (int32_t r = 0; r < height; ++r)
        fillRun32(destination + static_cast<ptrdiff_t>(r) * pitch, static_cast<size_t>(width), value);
}

#define ARGS const uint16_t *s, uint16_t *d, int32_t pitch, int32_t cols, int32_t rows, int32_t cs, int32_t rs
#define PASS s, d, pitch, cols, rows, cs, rs

void tscBlit16Copy(ARGS) {
    if (cs == 1 && rows > 0 && cols > 0 && rs == cols && pitch == cols) {
        // Whole rows back to back on both sides: one move, unless the destination overlaps the
        // source from above, where copying row after row would repeat rows (and so must stay).
        const size_t bytes = static_cast<size_t>(cols) * static_cast<size_t>(rows) * 2;
        // With 4 columns, 3 rows and d = s + 4, the 24 source bytes reach past d, so the test
        // fails and the row loop below runs: row 0 lands on row 1, which is then copied to row 2.
        if (d <= s || reinterpret_cast<const char*>(s) + bytes <= reinterpret_cast<const char*>(d)) {
            std::memmove(d, s, bytes);
            return;
        }
    }
    // cols must not be negative here, as the cast to size_t would turn it into a huge length.
    if (cs == 1) {  // plain rows: straight copies
        for (int32_t r = 0; r < rows; ++r)
            std::memmove(d + static_cast<ptrdiff_t>(r) * pitch, s + static_cast<ptrdiff_t>(r) * rs,
                         static_cast<size_t>(cols) * 2);
        return;
    }
    tscBlit16Loop<Copy, false>(PASS, 0, 0);
}
void tscBlit16CopyKeyed(ARGS, uint32_t key) {
    tscBlit16Loop<Copy, true>(PASS, 0, key);
}

#define PLAIN(name, K)                        \
    void name(ARGS) {                         \
        tscBlit16Loop<K, false>(PASS, 0, 0);  \
    }                                         \
    void name##Keyed(ARGS, uint32_t key) {    \
        tscBlit16Loop<K, true>(PASS, 0, key); \
    }
// Opacity is clamped here, so kernels reached through these functions get 0 to 32 whatever the
// caller passes.
#define WITH_OPACITY(name, K)                          \
    void name(ARGS, int32_t c) {                       \
        tscBlit16Loop<K, false>(PASS, clamp32(c), 0);  \
    }                                                  \
    void name##Keyed(ARGS, int32_t c, uint32_t key) {  \
        tscBlit16Loop<K, true>(PASS, clamp32(c), key); \
    }

WITH_OPACITY(tscBlit16Alpha, Alpha)
PLAIN(tscBlit16Half, Half)
PLAIN(tscBlit16Multiply, Mul)
WITH_OPACITY(tscBlit16AddAlpha, AddAlpha)
PLAIN(tscBlit16Add, Add)
WITH_OPACITY(tscBlit16InvMultiplyAlpha, InvAlpha)
PLAIN(tscBlit16InvMultiply, Inv)
WITH_OPACITY(tscBlit16MultiplyScaled, MulScaled)

#undef PLAIN
#undef WITH_OPACITY
#undef ARGS
#undef PASS

void tscWuSpanX16(uint16_t* column, int32_t count, int32_t pitch, int32_t y, int32_t yStep, uint32_t colour,
                  int32_t coverageScale) {
    const uint32_t w32 = static_cast<uint32_t>(coverageScale) >> 16;
    // Unsigned arithmetic lets a negative yStep work by wrapping: adding 0xFFFF8000 moves half a
    // pixel up. The position itself must stay at or above zero, since its upper 16 bits are used
    // as a row number.
    uint32_t yy = static_cast<uint32_t>(y);
    for (int32_t i = 0; i < count; ++i, yy += static_cast<uint32_t>(yStep)) {
        const uint32_t f = yy & 0xFFFF;
        uint16_t* p = column + i + static_cast<ptrdiff_t>(yy >> 16) * pitch;
        // The weight is shared between two vertical neighbours by the fraction: w32 = 32 and f =
        // 0x4000 give 24 here and 8 below. With f = 0 the lower pixel gets weight 0 but is still
        // read and rewritten, so that row must exist too.
        p[0] = tscWuMix16(p[0], colour, (w32 * (0x10000 - f)) >> 16);
        p[pitch] = tscWuMix16(p[pitch], colour, (w32 * f) >> 16);
    }
}

// The same scheme with the axes exchanged: one pixel pair per row, split between horizontal
// neighbours, so the pixel to the right must be inside the image as well.
void tscWuSpanY16(uint16_t* row, int32_t count, int32_t pitch, int32_t x, int32_t xStep, uint32_t colour,
                  int32_t coverageScale) {
    const uint32_t w32 = static_cast<uint32_t>(coverageScale) >> 16;
    uint32_t xx = static_cast<uint32_t>(x);
    for (int32_t i = 0; i < count; ++i, xx += static_cast<uint32_t>(xStep)) {
        const uint32_t f = xx & 0xFFFF;
        uint16_t* p = row + static_cast<ptrdiff_t>(i) * pitch + (xx >> 16);
        p[0] = tscWuMix16(p[0], colour, (w32 * (0x10000 - f)) >> 16);
        p[1] = tscWuMix16(p[1], colour, (w32 * f) >> 16);
    }
}
