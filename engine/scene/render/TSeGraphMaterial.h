#pragma once
// A material of the graph as the material chunk makes it and the renderers apply it: the device
// material first, then the render states that go with it. The resource manager owns materials;
// meshes and queued entries only point at them.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/graphics/device/TScGraphicsDevice.h"

struct TSeGraphMaterial {
    TScMaterial material;
    int32_t shadeMode;      // RS_SHADE_MODE
    int32_t blend;          // 1: translucent, drawn by the render queue without depth writes
    int32_t srcBlend;       // TScBlendFactor
    int32_t dstBlend;       // TScBlendFactor
    int32_t perspective;    // RS_PERSPECTIVE_NICEST
    int32_t furtherSwitch;  // stored only
    int32_t twoSided;       // 1: drawn with CULL_NONE
    TScFixed value;         // RS_MATERIAL_VALUE
    int32_t reserved;       // 0
};
