#pragma once
// One contact between a first shape A and a second shape B: the normal points from B toward A and
// normal * depth is how far A must move to leave B. Some tests leave the normal unnormalised
// (depth 1.0 or 0) or report depth 180.0 against a volume that encloses everything; normalize
// turns any contact into a unit normal with the depth scaled to match. A plain value record.

#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScVector.h"

class TSeContact {
public:
    // Carries point and normal by m (the normal through the image of point + normal).
    void transform(const TScMatrix4& m);
    TScVector3 getPenetration() const { return normal * depth; }
    // Normalizes in place first.
    TScVector3 getNormal();
    const TScVector3& getPoint() const { return point; }
    // Normalizes in place first unless the depth is 0.
    TScFixed getDepth();
    // Unit normal, depth scaled by the old length; a zero normal becomes (0, 1.0, 0) with depth 0.
    void normalize();
    // The contact of B against A: the point moves through the depth and the normal turns round.
    void flip();

    void set(const TScVector3& point_, const TScVector3& normal_, TScFixed depth_) {
        point = point_;
        normal = normal_;
        depth = depth_;
    }

    TScVector3 point;
    TScVector3 normal;
    TScFixed depth;
};

// Depth reported against a volume that encloses everything.
constexpr int32_t TSE_EVERYTHING_DEPTH = 180 * TSC_FIXED_ONE;

inline TScVector3 tseUpNormal() {
    return TScVector3(TScFixed::fromRaw(0), TScFixed::fromRaw(TSC_FIXED_ONE), TScFixed::fromRaw(0));
}
