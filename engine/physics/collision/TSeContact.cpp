/*
 * Moves, normalizes and reverses a contact in place, which is why even the normal and depth
 * getters are not const.
 */
#include "engine/physics/collision/TSeContact.h"

#include "engine/core/math/TScMath.h"

void TSeContact::transform(const TScMatrix4& m) {
    const TScVector3 tip = point + normal;
    m.transformPoint(point, point);
    normal = m.transformPoint(tip) - point;
}

TScVector3 TSeContact::getNormal() {
    normalize();
    return normal;
}

TScFixed TSeContact::getDepth() {
    if (depth.raw() != 0) {
        normalize();
    }
    return depth;
}

void TSeContact::normalize() {
    const TScFixed l2 = normal.lengthSquared();
    if (l2.raw() == TSC_FIXED_ONE) {
        return;
    }
    const TScFixed l = TScMath::sqrt(l2);
    if (l.raw() == 0) {
        normal = tseUpNormal();
        depth = TScFixed::fromRaw(0);
        return;
    }
    normal /= l;
    depth *= l;
}

void TSeContact::flip() {
    // The point must move before the normal is negated: (0, 0, 0) with normal (0, 1, 0) and depth
    // 2 becomes (0, 2, 0).
    point += normal * depth;
    normal = -normal;
}
