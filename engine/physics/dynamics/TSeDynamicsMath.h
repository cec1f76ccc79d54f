#pragma once
// The 16.16 conventions of the rigid bodies and the springs. Velocities and momenta are stored
// divided by 100: a stored velocity times 100 is length units per second, a force becomes momentum
// through dt x 0.01 and a velocity becomes displacement through dt x 100. Every vector that grows
// by a force, an impulse or a momentum update is range-limited (tseLimitVectorRange), so that
// squares of its components fit 32 bits.
//
// Quotients: tseDivide saturates on a zero divisor and on overflow (tscFixedDivQ16); the plain
// TScFixed::operator/ saturates a zero divisor only and is used where the quotient cannot leave
// the range (constant divisors).

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMatrix3.h"
#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScVector.h"
#include "engine/scene/graph/TSeGraphMath.h"

// The step rate a body assumes when its graph has no ticker: the ticker's default 40 ms step.
constexpr int32_t TSE_DEFAULT_STEP_RATE = 25;

// The constants of the formulas.
namespace tseConstants {
constexpr TScFixed kZero = TScFixed::fromRaw(0);
constexpr TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);
constexpr TScFixed kHalf = TScFixed::fromRaw(TSC_FIXED_HALF);
constexpr TScFixed kTwo = TScFixed::fromRaw(TSC_FIXED_TWO);
constexpr TScFixed kHundred = TScFixed::fromInt(100);
// 0.01 truncated to 16.16.
constexpr TScFixed kHundredth = TScFixed::fromRaw(655);
}  // namespace tseConstants

inline TScFixed tseRaw(int32_t raw) {
    return TScFixed::fromRaw(raw);
}

inline TScVector3 tseZeroVector() {
    return TScVector3(tseRaw(0), tseRaw(0), tseRaw(0));
}

// a x b in the usual right-handed sense (TScVector3::cross gives b x a).
inline TScVector3 tseCross(const TScVector3& a, const TScVector3& b) {
    return b.cross(a);
}

// a / b in 16.16, saturating on a zero divisor and on overflow.
inline TScFixed tseDivide(TScFixed a, TScFixed b) {
    return tseRaw(tscFixedDivQ16(a.raw(), b.raw()));
}

inline TScVector3 tseDivide(const TScVector3& v, TScFixed s) {
    return TScVector3(tseDivide(v.x, s), tseDivide(v.y, s), tseDivide(v.z, s));
}

// The part of v along n, with q = |n|^2 (saturating: a vanishing normal takes the largest part,
// not a wrapped one).
inline TScVector3 tseProjectOn(const TScVector3& n, const TScVector3& v, TScFixed q) {
    return tseDivide(n * n.dot(v), q);
}

// The vector after tseLimitVectorRange.
inline TScVector3 tseLimited(TScVector3 v) {
    tseLimitVectorRange(v);
    return v;
}

// The placement that turns by the rotation r (row vectors, as TScMatrix3) and then moves to p.
inline TScMatrix4 tsePlacement(const TScMatrix3& r, const TScVector3& p) {
    const TScVector3 axes[3] = {TScVector3(r[0], r[1], r[2]), TScVector3(r[3], r[4], r[5]),
                                TScVector3(r[6], r[7], r[8])};
    TScMatrix4 m;
    m.setFromAxes(axes, p);
    return m;
}

// The upper-left 3x3 block of m.
inline TScMatrix3 tseRotationOf(const TScMatrix4& m) {
    TScMatrix3 r;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) r[3 * row + col] = m[4 * row + col];
    }
    return r;
}

inline TScVector3 tseTranslationOf(const TScMatrix4& m) {
    return TScVector3(m[12], m[13], m[14]);
}
