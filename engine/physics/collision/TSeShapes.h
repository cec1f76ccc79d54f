#pragma once
// The three shape records a bounding volume can hold, and the conversions and growth operations
// on them. All values are 16.16; products and quotients are TScFixed's truncating operators
// (quotients: TScFixed::operator/, low 32 bits kept, a zero divisor saturating), square roots
// TScMath::sqrt or TScMath::sqrtFast. Nothing here allocates.

#include <cstdint>

#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScVector.h"

struct TSeMeshView;

struct TSeSphere {
    TScVector3 center;
    TScFixed radius;
};

struct TSeBox {
    TScVector3 min;
    TScVector3 max;
};

struct TSeOrientedBox {
    TSeBox box;             // in the box's own frame
    TScMatrix4 boxToWorld;  // rows 0-2 are the box axes in world space
    TScMatrix4 worldToBox;  // rigid inverse of boxToWorld
};

// 104.51: a difference vector within this on every axis has a squared length that fits 32 bits.
constexpr int32_t TSE_RANGE_LIMIT = 6849269;

inline bool tseInRange(const TScVector3& v) {
    const auto in = [](TScFixed c) { return c.raw() >= -TSE_RANGE_LIMIT && c.raw() <= TSE_RANGE_LIMIT; };
    return in(v.x) && in(v.y) && in(v.z);
}

// Squared length, or INT32_MAX when a component is out of range.
TScFixed tseClampedLengthSquared(const TScVector3& v);

// --- Conversions ---------------------------------------------------------------------------------

void tseBoxOfSphere(const TSeSphere& s, TSeBox& out);
// Half the diagonal around the box centre; a box wider than the range limit gets radius 104.51.
void tseSphereOfBox(const TSeBox& b, TSeSphere& out);
// Moves the centre and scales the radius by the largest axis stretch of m.
void tseSphereTransform(TSeSphere& s, const TScMatrix4& m);
// The axis-aligned box around the image of b under m.
void tseBoxTransform(TSeBox& b, const TScMatrix4& m);
void tseOrientedBoxOf(const TSeBox& b, TSeOrientedBox& out);

// --- Growth --------------------------------------------------------------------------------------

// s grows to enclose o; the Fast variants take the cheaper square root.
void tseSphereMerge(TSeSphere& s, const TSeSphere& o);
void tseSphereMergeFast(TSeSphere& s, const TSeSphere& o);
void tseSphereExtend(TSeSphere& s, const TScVector3& p);
void tseSphereExtendFast(TSeSphere& s, const TScVector3& p);
void tseBoxUnion(TSeBox& b, const TSeBox& o);
void tseBoxExtend(TSeBox& b, const TScVector3& p);
// A negative margin shrinks; a sphere stops at radius 0, a box axis collapses to its midpoint.
void tseInflateSphere(TSeSphere& s, TScFixed margin);
void tseInflateBox(TSeBox& b, TScFixed margin);

// --- Meshes --------------------------------------------------------------------------------------

// False when the mesh has no vertex position (out untouched then).
bool tseBoxOfMesh(const TSeMeshView& mesh, TSeBox& out);
bool tseSphereOfMesh(const TSeMeshView& mesh, TSeSphere& out);

// --- Small helpers shared by the shape tests -----------------------------------------------------

// Component i (0 x, 1 y, 2 z).
inline TScFixed& tseAxis(TScVector3& v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}
inline TScFixed tseAxis(const TScVector3& v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

inline TScFixed tseFixed(int32_t raw) {
    return TScFixed::fromRaw(raw);
}
// Centre of a box as (min + max) * 0.5 (a 16.16 product: rounds toward minus infinity).
inline TScVector3 tseBoxCenter(const TSeBox& b) {
    return (b.min + b.max) * tseFixed(TSC_FIXED_HALF);
}
