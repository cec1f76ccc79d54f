#pragma once
// Innermost 16-bit rectangle routines: a fill, block routines that walk a source with arbitrary
// column and row steps (plain, mirrored and quarter-turned blits in one routine), and the spans of
// an anti-aliased line. No clipping or format logic: callers pass pointers and steps that stay
// inside their locked images. Pitches and steps count 16-bit pixels.

#include <cstddef>
#include <cstdint>

#include "engine/graphics/pixels/TScBlendKernels.h"

void tscFill16(uint16_t* destination, int32_t pitch, int32_t width, int32_t height, uint32_t value);
// The same for 32-bit pixels (fills and clears of 4-byte formats).
void tscFill32(uint32_t* destination, int32_t pitch, int32_t width, int32_t height, uint32_t value);

#define TSC_BLIT16_ARGS                                                                          \
    const uint16_t *source, uint16_t *destination, int32_t pitch, int32_t columns, int32_t rows, \
        int32_t columnStep, int32_t rowStep
void tscBlit16Copy(TSC_BLIT16_ARGS);
void tscBlit16CopyKeyed(TSC_BLIT16_ARGS, uint32_t key);
void tscBlit16Alpha(TSC_BLIT16_ARGS, int32_t opacity);
void tscBlit16AlphaKeyed(TSC_BLIT16_ARGS, int32_t opacity, uint32_t key);
void tscBlit16Half(TSC_BLIT16_ARGS);
void tscBlit16HalfKeyed(TSC_BLIT16_ARGS, uint32_t key);
void tscBlit16Multiply(TSC_BLIT16_ARGS);
void tscBlit16MultiplyKeyed(TSC_BLIT16_ARGS, uint32_t key);
void tscBlit16AddAlpha(TSC_BLIT16_ARGS, int32_t opacity);
void tscBlit16AddAlphaKeyed(TSC_BLIT16_ARGS, int32_t opacity, uint32_t key);
void tscBlit16Add(TSC_BLIT16_ARGS);
void tscBlit16AddKeyed(TSC_BLIT16_ARGS, uint32_t key);
void tscBlit16InvMultiplyAlpha(TSC_BLIT16_ARGS, int32_t opacity);
void tscBlit16InvMultiplyAlphaKeyed(TSC_BLIT16_ARGS, int32_t opacity, uint32_t key);
void tscBlit16InvMultiply(TSC_BLIT16_ARGS);
void tscBlit16InvMultiplyKeyed(TSC_BLIT16_ARGS, uint32_t key);
void tscBlit16MultiplyScaled(TSC_BLIT16_ARGS, int32_t opacity);
void tscBlit16MultiplyScaledKeyed(TSC_BLIT16_ARGS, int32_t opacity, uint32_t key);
#undef TSC_BLIT16_ARGS

// Interior of an anti-aliased line: y and x with their steps are 16.16, colour is a
// PF_RGB565_SPREAD value, coverage scale is w32 << 16 with w32 = floor(A x 32 / 255).
void tscWuSpanX16(uint16_t* column, int32_t count, int32_t pitch, int32_t y, int32_t yStep, uint32_t colour,
                  int32_t coverageScale);
void tscWuSpanY16(uint16_t* row, int32_t count, int32_t pitch, int32_t x, int32_t xStep, uint32_t colour,
                  int32_t coverageScale);

// One pixel of an anti-aliased line with weight w (0-32): red and blue mix at 5 bits, green at
// 6 bits against the destination's doubled 5-bit green. Colour is PF_RGB565_SPREAD.
inline uint16_t tscWuMix16(uint32_t d, uint32_t colour, uint32_t w) {
    const uint32_t r = ((d >> 11 & 31) * (32 - w) + (colour >> 11 & 31) * w) >> 5;
    const uint32_t g = (2 * (d >> 6 & 31) * (32 - w) + (colour >> 21 & 63) * w) >> 6;
    const uint32_t b = ((d & 31) * (32 - w) + (colour & 31) * w) >> 5;
    return static_cast<uint16_t>(r << 11 | g << 6 | b);
}

// The loop every block routine instantiates; Keyed skips source pixels equal to the key without
// reading the destination.
template <typename Kernel, bool Keyed>
inline void tscBlit16Loop(const uint16_t* source, uint16_t* destination, int32_t pitch, int32_t columns,
                          int32_t rows, int32_t columnStep, int32_t rowStep, uint32_t opacity, uint32_t key) {
    const uint16_t k = static_cast<uint16_t>(key);
    ptrdiff_t rowStart = 0;
    for (int32_t r = 0; r < rows; ++r) {
        uint16_t* d = destination + static_cast<ptrdiff_t>(r) * pitch;
        ptrdiff_t s = rowStart;
        for (int32_t i = 0; i < columns; ++i, s += columnStep) {
            const uint16_t p = source[s];
            if (Keyed && p == k)
                continue;
            d[i] = static_cast<uint16_t>(Kernel::apply(d[i], p, opacity));
        }
        rowStart += rowStep;
    }
}
