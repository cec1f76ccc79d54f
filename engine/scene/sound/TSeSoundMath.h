#pragma once
// 16.16 products and quotients of the positional sound that hold at the extreme of their sign when
// the result does not fit, where the plain operators wrap: squared distances and ranges beyond
// 181.0, sources almost at the microphone and near-equal distances would otherwise turn a loud
// sound silent or a still one shrill. Within range both give the plain operators' words.

#include <cstdint>

#include "engine/core/math/TScFixed.h"

inline TScFixed tseSaturate(int64_t v) {
    return TScFixed::fromRaw(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

// (a x b) >> 16, rounded toward minus infinity like TScFixed::operator*.
inline TScFixed tseMulSaturated(TScFixed a, TScFixed b) {
    return tseSaturate((static_cast<int64_t>(a.raw()) * b.raw()) >> 16);
}

// (a << 16) / b truncated like TScFixed::operator/; b = 0 gives the extreme of a's sign.
inline TScFixed tseDivSaturated(TScFixed a, TScFixed b) {
    return TScFixed::fromRaw(tscFixedDivQ16(a.raw(), b.raw()));
}

inline TScFixed tseSubSaturated(TScFixed a, TScFixed b) {
    return tseSaturate(static_cast<int64_t>(a.raw()) - b.raw());
}
