#pragma once
// A per-pixel pass over a surface: every pixel, as 0xAARRGGBB, goes through a callback object.

#include <cstdint>

class TScSurface;

class TScPixelFilter {
public:
    // Called row by row, left to right; returns the new pixel.
    virtual uint32_t apply(uint32_t pixel, int32_t x, int32_t y) = 0;
    virtual ~TScPixelFilter() {}
};

// Changes the surface in place. Does nothing when the surface cannot be locked, is a palette
// image (its pixels have no colour to hand over) or memory runs out.
void tscFilterSurface(TScSurface* surface, TScPixelFilter* filter);
