#pragma once
// Colour reduction in place: every pixel is cut to a number of levels per channel, optionally
// after a ditherer has added noise to it. A levels word holds the highest level of each channel
// (alpha 24-31, red 16-23, green 8-15, blue 0-7); highest level L keeps L + 1 levels.

#include <cstdint>

#include "engine/graphics/images/TScPixelFilter.h"

class TScSurface;

constexpr uint32_t TSC_LEVELS_555 = 0x011F1F1Fu;
constexpr uint32_t TSC_LEVELS_444 = 0x010F0F0Fu;

enum TScDitherType : int32_t {
    TSC_DITHER_NONE = 0,
    TSC_DITHER_RANDOM = 1,
    TSC_DITHER_ORDERED = 2,
    TSC_DITHER_ERROR_DIFFUSION = 3,
};

// Dither types outside 0-3, missing memory or a surface that cannot be locked leave the surface
// unchanged. A levels byte of 0 (no defined scale) reduces that channel to 0 and never dithers it.
void tscReduceColours(TScSurface* surface, uint32_t levels, int32_t ditherType);

class TScColourQuantiser {
public:
    virtual ~TScColourQuantiser() {}
    // 0xAARRGGBB in, reduced 0xAARRGGBB out.
    virtual uint32_t quantise(uint32_t pixel) = 0;

    // The quantiser for a levels word: bit replication for the two common words, scaled levels
    // otherwise. Null when memory runs out.
    static TScColourQuantiser* create(uint32_t levels);
};

// 32 levels per colour channel by bit replication; alpha 255 when its top bit is set, else 0.
class TScQuantiser555 : public TScColourQuantiser {
public:
    uint32_t quantise(uint32_t pixel) override;
};

// 16 levels per colour channel by bit replication; alpha as TScQuantiser555.
class TScQuantiser444 : public TScColourQuantiser {
public:
    uint32_t quantise(uint32_t pixel) override;
};

class TScLevelQuantiser : public TScColourQuantiser {
public:
    explicit TScLevelQuantiser(uint32_t levels);
    uint32_t quantise(uint32_t pixel) override;

private:
    // Per channel, blue first: the highest level and 255 / level in 16.16.
    uint32_t highest[4];
    uint32_t scale[4];
};

// Noise added to a channel from a byte n for dither step s: about 2 s n / 255 - s.
inline int32_t tscDitherNoise(uint32_t n, int32_t step) {
    const int32_t t = (step * static_cast<int32_t>(n) + 64) * 2;
    return ((t + (t >> 8)) >> 8) - step;
}
// 127 / level, rounded down; 0 (no dither) for level 0.
inline int32_t tscDitherStep(uint32_t level) {
    return level ? static_cast<int32_t>(127 / level) : 0;
}

// Ditherers hold their quantiser without owning it.
class TScPlainDitherer : public TScPixelFilter {
public:
    explicit TScPlainDitherer(TScColourQuantiser* q) : quantiser(q) {}
    uint32_t apply(uint32_t pixel, int32_t x, int32_t y) override;

private:
    TScColourQuantiser* quantiser;
};

// One pseudo-random byte per pixel, the same for all four channels; the sequence depends only on
// the order in which pixels are visited.
class TScRandomDitherer : public TScPixelFilter {
public:
    TScRandomDitherer(TScColourQuantiser* q, uint32_t levels);
    uint32_t apply(uint32_t pixel, int32_t x, int32_t y) override;

private:
    TScColourQuantiser* quantiser;
    int32_t state = 1243984373;
    int32_t steps[4];  // blue, green, red, alpha
};

// 4 x 4 Bayer matrix; offsets computed once at creation.
class TScOrderedDitherer : public TScPixelFilter {
public:
    TScOrderedDitherer(TScColourQuantiser* q, uint32_t levels);
    uint32_t apply(uint32_t pixel, int32_t x, int32_t y) override;

private:
    TScColourQuantiser* quantiser;
    int32_t offsets[4][16];  // blue, green, red, alpha
};

// Floyd-Steinberg, rows left to right. Two error rows of width + 1 columns, so the last pixel's
// right neighbour needs no test.
class TScErrorDiffusionDitherer : public TScPixelFilter {
public:
    // Null when memory runs out.
    static TScErrorDiffusionDitherer* create(TScColourQuantiser* q, int32_t width);
    ~TScErrorDiffusionDitherer() override;
    uint32_t apply(uint32_t pixel, int32_t x, int32_t y) override;

private:
    TScErrorDiffusionDitherer(TScColourQuantiser* q, int32_t* rows, int32_t width)
        : quantiser(q), errors(rows), width(width) {}

    TScColourQuantiser* quantiser;
    int32_t* errors;  // two rows of (width + 1) x 4 values
    int32_t width;
};
