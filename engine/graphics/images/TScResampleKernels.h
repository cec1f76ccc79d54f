#pragma once
// Pixel access for the software transforms, one type per working format so the sampling loops
// are chosen once per call. lerp blends whole pixels: one multiply per weight scales the three
// spread 5-bit channels, or red and blue (then alpha and green) together in one word.

#include <cstdint>
#include <cstring>

#include "engine/graphics/images/TScResample.h"
#include "engine/graphics/pixels/TScBlendKernels.h"
#include "engine/graphics/pixels/TScSurface.h"

namespace TScResampleKernels {

// PF_RGB555_16: blue 0-4, green 6-10, red 11-15; weights out of 32.
struct Pixel16 {
    typedef uint16_t Pixel;
    static constexpr int kChannels = 3;
    static constexpr uint32_t kWeightOne = 32;
    static uint32_t weight(uint32_t fraction) { return tscWeight5(fraction); }
    // The shear's weight of the right pixel.
    static uint32_t shearWeight(uint32_t fraction) { return fraction >> 11; }
    static void split(uint32_t p, uint32_t* c) {
        c[0] = p & 31;
        c[1] = p >> 6 & 31;
        c[2] = p >> 11 & 31;
    }
    static uint32_t join(const uint32_t* c) { return c[0] | c[1] << 6 | c[2] << 11; }
    // floor((a (32 - w) + b w) / 32) per channel.
    static uint32_t lerp(uint32_t a, uint32_t b, uint32_t w) { return TScBlend16::alpha(a, b, w); }
    static uint32_t lerpChannel(uint32_t a, uint32_t b, uint32_t w) { return (a * (32 - w) + b * w) >> 5; }
};

// 32-bit formats: four bytes treated alike; weights out of 256.
struct Pixel32 {
    typedef uint32_t Pixel;
    static constexpr int kChannels = 4;
    static constexpr uint32_t kWeightOne = 256;
    static uint32_t weight(uint32_t fraction) { return tscWeight8(fraction); }
    static uint32_t shearWeight(uint32_t fraction) { return (fraction * 256) >> 16; }
    static void split(uint32_t p, uint32_t* c) {
        c[0] = p & 255;
        c[1] = p >> 8 & 255;
        c[2] = p >> 16 & 255;
        c[3] = p >> 24;
    }
    static uint32_t join(const uint32_t* c) { return c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24; }
    // floor((a (256 - w) + b w) / 256) per byte; a lane's sum stays below 2^16.
    static uint32_t lerp(uint32_t a, uint32_t b, uint32_t w) {
        const uint32_t v = 256 - w;
        const uint32_t rb = ((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8 & 0x00FF00FFu;
        const uint32_t ag = ((a >> 8 & 0x00FF00FFu) * v + (b >> 8 & 0x00FF00FFu) * w) & 0xFF00FF00u;
        return rb | ag;
    }
    static uint32_t lerpChannel(uint32_t a, uint32_t b, uint32_t w) { return (a * (256 - w) + b * w) >> 8; }
};

// Zeroes a result that cannot be written in its working format (palette images), so it never
// hands out stale heap bytes.
inline void clearBlock(TScSurface* s) {
    void* own = nullptr;
    const int32_t pitch = s->lock(&own, PF_NONE, TSC_LOCK_DISCARD);
    if (!pitch)
        return;
    const size_t palette = s->getPixelFormat() == PF_PALETTE8 ? 512 : 0;
    std::memset(own, 0, static_cast<size_t>(pitch) * static_cast<size_t>(s->getHeight()) + palette);
    s->unlock();
}

}  // namespace TScResampleKernels
