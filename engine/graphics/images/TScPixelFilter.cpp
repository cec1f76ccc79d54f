/*
 * Runs a caller's callback over a locked surface one line at a time: each line is widened to
 * 0xAARRGGBB in a scratch row, filtered there and converted back in place.
 */
#include "engine/graphics/images/TScPixelFilter.h"

#include <new>

#include "engine/graphics/pixels/TScSurface.h"

void tscFilterSurface(TScSurface* surface, TScPixelFilter* filter) {
    if (!surface || !filter)
        return;
    const int32_t format = surface->getPixelFormat();
    if (format == PF_PALETTE8)
        return;
    void* pixels = nullptr;
    const int32_t pitch = surface->lock(&pixels, PF_NONE, 0);
    if (!pitch)
        return;
    const int32_t width = surface->getWidth(), height = surface->getHeight();
    // A failed allocation skips the loop but still reaches the unlock below, so the surface is not
    // left locked.
    uint32_t* row = new (std::nothrow) uint32_t[static_cast<size_t>(width)];
    if (row) {
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* line = static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch;
            tscConvertPixels(line, row, width, format, PF_ARGB8888);
            for (int32_t x = 0; x < width; ++x) row[x] = filter->apply(row[x], x, y);
            tscConvertPixels(row, line, width, PF_ARGB8888, format);
        }
        delete[] row;
    }
    surface->unlock();
}
