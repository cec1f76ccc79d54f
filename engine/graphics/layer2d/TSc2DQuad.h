#pragma once
// The vertex buffers of the 2D layer: the four-vertex quads of image tiles and the coloured
// geometry of fills and lines. Positions are TScFixed in units of 256 pixels.

#include <cstdint>
#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/graphics/device/TScVertexBuffer.h"

namespace tsc2d {

constexpr uint32_t kTileFormat = VF_POSITION | VF_COLOUR | VF_TEXCOORD0;
constexpr uint32_t kColouredFormat = VF_POSITION | VF_COLOUR;

// A new buffer with the arrays of the format; null when any allocation fails.
inline TScVertexBuffer* makeBuffer(int32_t count, uint32_t format) {
    TScVertexBuffer* vb = new (std::nothrow) TScVertexBuffer();
    if (!vb)
        return nullptr;
    vb->clear();
    if (!vb->allocate(count, format)) {
        vb->release();
        delete vb;
        return nullptr;
    }
    return vb;
}

inline void freeBuffer(TScVertexBuffer* vb) {
    if (!vb)
        return;
    vb->release();
    delete vb;
}

inline TScFixed* positions(TScVertexBuffer* vb) {
    return vb->position;
}
inline TScFixed* texCoords(TScVertexBuffer* vb) {
    return vb->texCoord[0];
}
inline uint32_t* colours(TScVertexBuffer* vb) {
    return vb->colour;
}

// Pixels (16.16) to the layer's unit, truncated toward zero.
inline TScFixed toUnits(int64_t fixedPixels) {
    return TScFixed::fromRaw(int32_t(fixedPixels / 256));
}

}  // namespace tsc2d
