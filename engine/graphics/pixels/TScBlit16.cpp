#include "engine/graphics/pixels/TScBlit16.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace TScBlend16;

namespace {

uint32_t clamp32(int32_t c) {
    return c < 0 ? 0u : c > 32 ? 32u : static_cast<uint32_t>(c);
}

inline void store32(uint16_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

}  // namespace

void tscFill16(uint16_t* destination, int32_t pitch, int32_t width, int32_t height, uint32_t value) {
    const uint16_t v16 = static_cast<uint16_t>(value);
    const uint32_t pair = static_cast<uint32_t>(v16) | static_cast<uint32_t>(v16) << 16;
    for (int32_t r = 0; r < height; ++r) {
        uint16_t* p = destination + static_cast<ptrdiff_t>(r) * pitch;
        int32_t n = width;
        if (n > 0 && (reinterpret_cast<uintptr_t>(p) & 3) != 0) {
            *p++ = v16;
            --n;
        }
#if defined(__SSE2__)
        // A group of eight pixels is one 16-byte store here.
        const __m128i group = _mm_set1_epi32(static_cast<int>(pair));
        for (; n >= 32; n -= 32, p += 32) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), group);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), group);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), group);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 24), group);
        }
        for (; n >= 8; n -= 8, p += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), group);
#else
        for (; n >= 8; n -= 8, p += 8) {
            store32(p, pair);
            store32(p + 2, pair);
            store32(p + 4, pair);
            store32(p + 6, pair);
        }
#endif
        for (; n >= 2; n -= 2, p += 2) store32(p, pair);
        if (n)
            *p = v16;
    }
}

void tscFill32(uint32_t* destination, int32_t pitch, int32_t width, int32_t height, uint32_t value) {
    for (int32_t r = 0; r < height; ++r) {
        uint32_t* p = destination + static_cast<ptrdiff_t>(r) * pitch;
        int32_t n = width;
#if defined(__SSE2__)
        const __m128i group = _mm_set1_epi32(static_cast<int>(value));
        for (; n >= 16; n -= 16, p += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), group);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), group);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), group);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 12), group);
        }
#endif
        for (; n > 0; --n) *p++ = value;
    }
}

#define ARGS const uint16_t *s, uint16_t *d, int32_t pitch, int32_t cols, int32_t rows, int32_t cs, int32_t rs
#define PASS s, d, pitch, cols, rows, cs, rs

void tscBlit16Copy(ARGS) {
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
    uint32_t yy = static_cast<uint32_t>(y);
    for (int32_t i = 0; i < count; ++i, yy += static_cast<uint32_t>(yStep)) {
        const uint32_t f = yy & 0xFFFF;
        uint16_t* p = column + i + static_cast<ptrdiff_t>(yy >> 16) * pitch;
        p[0] = tscWuMix16(p[0], colour, (w32 * (0x10000 - f)) >> 16);
        p[pitch] = tscWuMix16(p[pitch], colour, (w32 * f) >> 16);
    }
}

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
