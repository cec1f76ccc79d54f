#pragma once
// Small surface fixtures for the resampling, transform and colour-reduction tests.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/pixels/TScMemorySurface.h"

namespace resample_test {

typedef std::unique_ptr<TScSurface> Surface;

inline uint32_t pixelAt(TScSurface* s, int x, int y) {
    auto* m = static_cast<TScMemorySurface*>(s);
    const size_t i = size_t(y) * s->getWidth() + x;
    if (tscBytesPerPixel(s->getPixelFormat()) == 2)
        return reinterpret_cast<const uint16_t*>(m->getPixels())[i];
    return reinterpret_cast<const uint32_t*>(m->getPixels())[i];
}

inline void setPixelAt(TScSurface* s, int x, int y, uint32_t v) {
    auto* m = static_cast<TScMemorySurface*>(s);
    const size_t i = size_t(y) * s->getWidth() + x;
    if (tscBytesPerPixel(s->getPixelFormat()) == 2)
        reinterpret_cast<uint16_t*>(m->getPixels())[i] = uint16_t(v);
    else
        reinterpret_cast<uint32_t*>(m->getPixels())[i] = v;
}

// A surface whose pixels come row by row from values.
inline Surface makeSurface(int w, int h, int format, const std::vector<uint32_t>& values) {
    Surface s(TScSurface::create(w, h, format));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setPixelAt(s.get(), x, y, values[size_t(y) * w + x]);
    return s;
}

inline std::vector<uint32_t> pixelsOf(TScSurface* s) {
    std::vector<uint32_t> v;
    for (int y = 0; y < s->getHeight(); ++y)
        for (int x = 0; x < s->getWidth(); ++x) v.push_back(pixelAt(s, x, y));
    return v;
}

// A byte repeated in all four bytes of a 32-bit pixel.
inline uint32_t splat(uint32_t b) {
    return b * 0x01010101u;
}

}  // namespace resample_test
