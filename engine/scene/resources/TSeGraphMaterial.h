#pragma once
// A mesh material as graph files define it: the device material (colours and power) and the
// render states it sets when a sub-mesh draws with it. Shared in the resource manager (holder
// kind 7).

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/graphics/device/TScGraphicsDevice.h"

struct TSeGraphMaterial {
    TScMaterial material;    // diffuse, specular, ambient, fourth colour, power
    int32_t shadeMode;       // RS_SHADE_MODE
    int32_t blending;        // RS_BLEND, 0 or 1; depth writes are its negation
    int32_t srcBlend;        // TScBlendFactor
    int32_t dstBlend;        // TScBlendFactor
    int32_t perspective;     // RS_PERSPECTIVE_NICEST, 0 or 1
    int32_t furtherSwitch;   // kept from the file, read by nothing
    int32_t twoSided;        // CULL_NONE when set
    TScFixed materialValue;  // RS_MATERIAL_VALUE
    int32_t reserved;        // 0
};

// The one blend rule of materials and sprites: BF_ONE over BF_ONE is stored as BF_SRC_ALPHA
// over BF_ONE, any other pair as given.
inline void tseApplyBlendRule(int32_t& srcBlend, int32_t dstBlend) {
    if (srcBlend == BF_ONE && dstBlend == BF_ONE)
        srcBlend = BF_SRC_ALPHA;
}
