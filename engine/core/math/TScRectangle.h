#pragma once
// A plain rectangle: position and size in pixels.

#include <cstdint>

struct TScRectangle {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    void clear() { x = y = width = height = 0; }
    void set(int32_t nx, int32_t ny, int32_t nwidth, int32_t nheight) {
        x = nx;
        y = ny;
        width = nwidth;
        height = nheight;
    }
};
