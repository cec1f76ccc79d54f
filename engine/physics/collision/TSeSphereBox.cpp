#include "engine/physics/collision/TSeSphereBox.h"

#include "engine/physics/collision/TSeIntersection.h"

namespace {

// Where a centre lies on one axis against the box's slab.
enum SlabSide { BELOW, ABOVE, ON_BOUNDARY, STRICTLY_INSIDE };

SlabSide sideOf(TScFixed c, TScFixed lo, TScFixed hi) {
    if (c < lo) {
        return BELOW;
    }
    if (c > hi) {
        return ABOVE;
    }
    return c > lo && c < hi ? STRICTLY_INSIDE : ON_BOUNDARY;
}

// The least-depth face among the axes whose bit is set in `axes`; ties keep the earlier axis.
TSeSphereFace shallowestFace(const TSeSphere& s, const TSeBox& b, const TScVector3& m, int axes) {
    TSeSphereFace best = {-1, TScFixed::fromRaw(0)};
    for (int i = 0; i < 3; ++i) {
        if (axes & (1 << i)) {
            const TSeSphereFace f = tseSphereFaceOnAxis(s, b, m, i);
            if (best.face < 0 || f.depth < best.depth) {
                best = f;
            }
        }
    }
    return best;
}

// Both range checks of the overlap test: the centre near enough to the box centre for squared
// distances to fit, and inside the box grown by the radius.
bool withinGrownBox(const TSeSphere& s, const TSeBox& b, const TScVector3& m) {
    if (!tseInRange(s.center - m)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        const TScFixed c = tseAxis(s.center, i);
        if (c > tseAxis(b.max, i) + s.radius || c < tseAxis(b.min, i) - s.radius) {
            return false;
        }
    }
    return true;
}

// Edge (two axes out) and corner (three axes out): the normal is the direction from the nearest
// box point to the centre, found by normalizing the per-axis excess e.
int edgeOrCornerContact(const TSeSphere& s, const TScVector3& e, const int sign[3], int outside,
                        TSeContact& contact) {
    const TScFixed zero = TScFixed::fromRaw(0);
    TScVector3 n(zero, zero, zero);
    if (outside == 7) {
        if (e.lengthSquared() > s.radius * s.radius) {
            return 0;
        }
        n = e;
        n.normalize();
    } else {
        const int a = (outside & 1) ? 0 : 1;
        const int b = (outside & 4) ? 2 : 1;
        TScVector2 e2(tseAxis(e, a), tseAxis(e, b));
        if (e2.lengthSquared() > s.radius * s.radius) {
            return 0;
        }
        e2.normalize();
        tseAxis(n, a) = e2.x;
        tseAxis(n, b) = e2.y;
    }
    TScVector3 point = s.center;
    TScVector3 normal(zero, zero, zero);
    for (int i = 0; i < 3; ++i) {
        if (outside & (1 << i)) {
            const TScFixed towardBox = sign[i] > 0 ? tseAxis(n, i) : -tseAxis(n, i);
            tseAxis(point, i) += s.radius * towardBox;
            tseAxis(normal, i) = -towardBox;
        }
    }
    contact.set(point, normal, s.radius - e.dot(n));
    return 1;
}

}  // namespace

TSeSphereFace tseSphereFaceOnAxis(const TSeSphere& s, const TSeBox& b, const TScVector3& m, int axis) {
    const TScFixed c = tseAxis(s.center, axis);
    if (c < tseAxis(m, axis)) {
        return {2 * axis, c - (tseAxis(b.min, axis) - s.radius)};
    }
    return {2 * axis + 1, (tseAxis(b.max, axis) + s.radius) - c};
}

void tseSphereFaceContact(const TSeSphere& s, const TSeSphereFace& face, TSeContact& contact) {
    const TScVector3 n = tseBoxFaceNormal(face.face);
    // n is a signed unit axis, so n * r is exactly +-r on that axis.
    contact.set(s.center - n * s.radius, n, face.depth);
}

int tseSphereBoxOverlap(const TSeSphere& s, const TSeBox& b) {
    if (!withinGrownBox(s, b, tseBoxCenter(b))) {
        return 0;
    }
    TScFixed d2 = TScFixed::fromRaw(0);
    for (int i = 0; i < 3; ++i) {
        const TScFixed c = tseAxis(s.center, i);
        if (c < tseAxis(b.min, i)) {
            const TScFixed e = tseAxis(b.min, i) - c;
            d2 += e * e;
        } else if (c > tseAxis(b.max, i)) {
            const TScFixed e = c - tseAxis(b.max, i);
            d2 += e * e;
        }
    }
    return d2 <= s.radius * s.radius ? 1 : 0;
}

int tseSphereBox(const TSeSphere& s, const TSeBox& b, TSeContact* contact) {
    if (contact == nullptr) {
        return tseSphereBoxOverlap(s, b);
    }
    const TScVector3 m = tseBoxCenter(b);
    if (!withinGrownBox(s, b, m)) {
        return 0;
    }
    SlabSide side[3];
    int strict = 0;   // bit i: axis i strictly inside its slab
    int outside = 0;  // bit i: axis i outside its slab
    for (int i = 0; i < 3; ++i) {
        side[i] = sideOf(tseAxis(s.center, i), tseAxis(b.min, i), tseAxis(b.max, i));
        strict |= side[i] == STRICTLY_INSIDE ? 1 << i : 0;
        outside |= side[i] == BELOW || side[i] == ABOVE ? 1 << i : 0;
    }
    // Face regions: axis i is a candidate when the other two axes are strictly inside.
    int faceAxes = 0;
    for (int i = 0; i < 3; ++i) {
        const int others = 7 & ~(1 << i);
        faceAxes |= (strict & others) == others ? 1 << i : 0;
    }
    // Centres on a boundary plane that no region claims: one axis out gives that axis's face, none
    // out (on an edge or corner of the box) the face of least depth.
    if (faceAxes == 0 && (outside == 0 || outside == 1 || outside == 2 || outside == 4)) {
        faceAxes = outside == 0 ? 7 : outside;
    }
    if (faceAxes != 0) {
        tseSphereFaceContact(s, shallowestFace(s, b, m, faceAxes), *contact);
        return 1;
    }
    TScVector3 e = s.center;
    int sign[3];
    for (int i = 0; i < 3; ++i) {
        const TScFixed c = tseAxis(s.center, i);
        sign[i] = side[i] == BELOW ? 1 : -1;
        tseAxis(e, i) = side[i] == BELOW   ? tseAxis(b.min, i) - c
                        : side[i] == ABOVE ? c - tseAxis(b.max, i)
                                           : TScFixed::fromRaw(0);
    }
    return edgeOrCornerContact(s, e, sign, outside, *contact);
}
