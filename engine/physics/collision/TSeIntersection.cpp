/*
 * Tests spheres, boxes, points, planes and segments against each other in fixed point, writing a
 * contact only when the caller passes one. Sphere tests decide on squared distances and take a
 * square root only for the contact; the public functions hand the shared helpers either the exact
 * or the fast root. Box-box and box-point tests pick the smallest of six face distances. Where a
 * box comes before a sphere, the sphere-first test runs and its contact is flipped. Only the plane
 * tests can return -1.
 */
#include "engine/physics/collision/TSeIntersection.h"

#include "engine/core/math/TScMath.h"
#include "engine/physics/collision/TSeSphereBox.h"

namespace {

using SquareRoot = TScFixed (*)(TScFixed);

const TScFixed kZero = TScFixed::fromRaw(0);
const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);

// The normal from a centre toward a point d away from it, reversed: d / -dist, or up when they meet.
TScVector3 awayFrom(const TScVector3& d, TScFixed dist) {
    // The distance is also 0 for centres so close that their squared distance rounds to 0;
    // dividing by it must be avoided.
    return dist.raw() == 0 ? tseUpNormal() : d / -dist;
}

int sphereSphere(const TSeSphere& a, const TSeSphere& b, TSeContact* contact, SquareRoot root) {
    const TScVector3 d = b.center - a.center;
    // Must come before the squaring: the square of a length above about 181 does not fit in 16.16.
    if (!tseInRange(d)) {
        return 0;
    }
    const TScFixed l2 = d.lengthSquared();
    const TScFixed r = a.radius + b.radius;
    if (l2 >= r * r) {
        return 0;
    }
    if (contact != nullptr) {
        const TScFixed dist = root(l2);
        const TScVector3 n = awayFrom(d, dist);
        // The point is where a's surface reaches furthest toward b. With a at the origin, radii 2
        // and 1 and b at (2, 0, 0), n is (-1, 0, 0), the point (2, 0, 0) and the depth 1. At
        // distance 3 the test above already returned 0, as touching is no hit.
        contact->set(a.center - n * a.radius, n, r - dist);
    }
    return 1;
}

int spherePoint(const TSeSphere& s, const TScVector3& p, TSeContact* contact, SquareRoot root) {
    const TScVector3 d = p - s.center;
    if (!tseInRange(d)) {
        return 0;
    }
    const TScFixed l2 = d.lengthSquared();
    if (l2 >= s.radius * s.radius) {
        return 0;
    }
    if (contact != nullptr) {
        const TScFixed dist = root(l2);
        const TScFixed depth = s.radius - dist;
        const TScVector3 n = awayFrom(d, dist);
        // The normal runs from p to the centre, so stepping against it by the depth lands on the
        // sphere's surface.
        contact->set(p - n * depth, n, depth);
    }
    return 1;
}

int spherePlane(const TSeSphere& s, const TScVector3& planePoint, const TScVector3& n, TSeContact* contact,
                SquareRoot root) {
    const TScFixed f = (s.center - planePoint).dot(n);
    const TScFixed g = n.lengthSquared();
    // The offset from the plane to the centre. Dividing by the squared length lets n have any
    // length but zero: n (0, 2, 0) and a centre 3 above give f = 6, g = 4 and proj (0, 3, 0).
    const TScVector3 proj = n * (f / g);
    if (!tseInRange(proj)) {
        return 0;
    }
    if (s.radius * s.radius < proj.lengthSquared()) {
        return f.raw() < 0 ? -1 : 0;
    }
    if (contact != nullptr) {
        const TScVector3 u = n / root(g);
        const TScVector3 reach = u * s.radius;
        // The whole penetration goes into the normal, with depth 1.0. Radius 4 and a centre 1
        // above the plane give reach (0, 4, 0), proj (0, 1, 0) and normal (0, 3, 0).
        contact->set(s.center - reach, reach - proj, kOne);
    }
    return 1;
}

// The face (0 -x, 1 +x, ... 5 +z) of the smallest of six per-face distances, the lowest on a tie;
// -1 when any is negative (the shapes are apart).
int smallestFace(const TScFixed (&distance)[6]) {
    int best = 0;
    for (int i = 0; i < 6; ++i) {
        // Zero passes, so boxes that share just a face still hit, with depth 0.
        if (distance[i].raw() < 0) {
            return -1;
        }
        if (distance[i] < distance[best]) {
            best = i;
        }
    }
    return best;
}

bool insideInclusive(const TSeBox& b, const TScVector3& p, int skipAxis) {
    for (int i = 0; i < 3; ++i) {
        // A skipAxis of -1 checks all three axes. crossesFace skips its own axis, where rounding
        // could put the point just off the face.
        if (i != skipAxis && (tseAxis(p, i) < tseAxis(b.min, i) || tseAxis(p, i) > tseAxis(b.max, i))) {
            return false;
        }
    }
    return true;
}

// Whether the segment a + t d crosses the face plane of axis i at `plane` from outside toward
// inside, and where. A min face is entered moving up (d_i > 0), a max face moving down.
bool crossesFace(const TSeBox& b, const TScVector3& a, const TScVector3& end, const TScVector3& d, int i,
                 bool maxFace, TScVector3& q) {
    const TScFixed di = tseAxis(d, i);
    // Also rejects a segment parallel to the face, which keeps di from being zero in the divisions
    // below.
    if (maxFace ? di.raw() >= 0 : di.raw() <= 0) {
        return false;
    }
    const TScFixed plane = maxFace ? tseAxis(b.max, i) : tseAxis(b.min, i);
    const TScFixed ai = tseAxis(a, i);
    // A 16.16 product of the two signed distances: negative when they lie strictly apart.
    if (((ai - plane) * (tseAxis(end, i) - plane)).raw() >= 0) {
        return false;
    }
    // Both forms step forward from a. With a at 5, a max face at 2 and di = -6, the quotient is
    // -0.5, so q = a + 0.5 d lies at 2.
    q = maxFace ? a - d * ((ai - plane) / di) : a + d * ((plane - ai) / di);
    return insideInclusive(b, q, i);
}

}  // namespace

TScVector3 tseBoxFaceNormal(int face) {
    const TScFixed sign = (face & 1) ? kOne : -kOne;
    const int axis = face >> 1;
    return TScVector3(axis == 0 ? sign : kZero, axis == 1 ? sign : kZero, axis == 2 ? sign : kZero);
}

TScFixed tseOverlapMidpoint(TScFixed minA, TScFixed maxA, TScFixed minB, TScFixed maxB) {
    const TScFixed lo = minA > minB ? minA : minB;
    const TScFixed hi = maxA < maxB ? maxA : maxB;
    return TScFixed::fromRaw((lo + hi).raw() >> 1);
}

int tseSphereSphere(const TSeSphere& a, const TSeSphere& b, TSeContact* contact) {
    return sphereSphere(a, b, contact, TScMath::sqrt);
}

int tseSphereSphereFast(const TSeSphere& a, const TSeSphere& b, TSeContact* contact) {
    return sphereSphere(a, b, contact, TScMath::sqrtFast);
}

int tseFastSphereBox(const TSeSphere& s, const TSeBox& b, TSeContact* contact) {
    for (int i = 0; i < 3; ++i) {
        const TScFixed c = tseAxis(s.center, i);
        // Grows the box by the radius on each axis separately, so the sphere acts as a cube near
        // edges and corners: radius 1 at (1.9, 1.9, 1.9) hits a box whose maximum is (1, 1, 1),
        // although that corner is about 1.56 away.
        if (c > tseAxis(b.max, i) + s.radius || c < tseAxis(b.min, i) - s.radius) {
            return 0;
        }
    }
    if (contact != nullptr) {
        const TScVector3 m = tseBoxCenter(b);
        TSeSphereFace best = tseSphereFaceOnAxis(s, b, m, 0);
        for (int i = 1; i < 3; ++i) {
            const TSeSphereFace f = tseSphereFaceOnAxis(s, b, m, i);
            if (f.depth < best.depth) {
                best = f;
            }
        }
        tseSphereFaceContact(s, best, *contact);
    }
    return 1;
}

int tseBoxFastSphere(const TSeBox& b, const TSeSphere& s, TSeContact* contact) {
    const int hit = tseFastSphereBox(s, b, contact);
    if (hit != 0 && contact != nullptr) {
        contact->flip();
    }
    return hit;
}

int tseBoxSphere(const TSeBox& b, const TSeSphere& s, TSeContact* contact) {
    const int hit = tseSphereBox(s, b, contact);
    if (hit != 0 && contact != nullptr) {
        contact->flip();
    }
    return hit;
}

int tseBoxBox(const TSeBox& a, const TSeBox& b, TSeContact* contact) {
    // Entry i is how far a must move along face normal i to leave b, so the order must match
    // tseBoxFaceNormal. With a over 0..4 and b over 3..9 in x, entry 0 is 1 (move toward -x) and
    // entry 1 is 9.
    const TScFixed overlap[6] = {a.max.x - b.min.x, b.max.x - a.min.x, a.max.y - b.min.y,
                                 b.max.y - a.min.y, a.max.z - b.min.z, b.max.z - a.min.z};
    const int best = smallestFace(overlap);
    if (best < 0) {
        return 0;
    }
    if (contact != nullptr) {
        const TScVector3 mid(tseOverlapMidpoint(a.min.x, a.max.x, b.min.x, b.max.x),
                             tseOverlapMidpoint(a.min.y, a.max.y, b.min.y, b.max.y),
                             tseOverlapMidpoint(a.min.z, a.max.z, b.min.z, b.max.z));
        const TScVector3 n = tseBoxFaceNormal(best);
        const TScFixed depth = overlap[best];
        contact->set(mid + n * (depth * tseFixed(TSC_FIXED_HALF)), n, depth);
    }
    return 1;
}

int tseBoxPoint(const TSeBox& b, const TScVector3& p, TSeContact* contact) {
    // The box is what moves, so the distance to the max face pairs with the negative normal: x
    // from 0 to 10 and p.x = 9 give inset 1, normal -x and a contact at x = 10.
    const TScFixed inset[6] = {b.max.x - p.x, p.x - b.min.x, b.max.y - p.y,
                               p.y - b.min.y, b.max.z - p.z, p.z - b.min.z};
    const int best = smallestFace(inset);
    if (best < 0) {
        return 0;
    }
    if (contact != nullptr) {
        const TScVector3 n = tseBoxFaceNormal(best);
        contact->set(p - n * inset[best], n, inset[best]);
    }
    return 1;
}

int tseSpherePoint(const TSeSphere& s, const TScVector3& p, TSeContact* contact) {
    return spherePoint(s, p, contact, TScMath::sqrt);
}

int tseSpherePointFast(const TSeSphere& s, const TScVector3& p, TSeContact* contact) {
    return spherePoint(s, p, contact, TScMath::sqrtFast);
}

int tseBoxPlane(const TSeBox& b, const TScVector3& planePoint, const TScVector3& n, TSeContact* contact) {
    const TScVector3 h = (b.max - b.min) * tseFixed(TSC_FIXED_HALF);
    return tseCentredBoxPlane(b.min + h, h, planePoint, n, contact);
}

int tseCentredBoxPlane(const TScVector3& c, const TScVector3& h, const TScVector3& planePoint,
                       const TScVector3& n, TSeContact* contact) {
    const TScFixed v = (c - planePoint).dot(n);
    const TScVector3 nh(n.x * h.x, n.y * h.y, n.z * h.z);
    const TScFixed r = TScMath::abs(nh.x) + TScMath::abs(nh.y) + TScMath::abs(nh.z);
    if (r < v) {
        return 0;
    }
    if (r < -v) {
        return -1;
    }
    if (contact != nullptr) {
        // The corner deepest behind the plane.
        const auto toward = [](TScFixed product, TScFixed half) { return product.raw() < 0 ? half : -half; };
        const TScVector3 k(toward(nh.x, h.x), toward(nh.y, h.y), toward(nh.z, h.z));
        // Both v and r carry the length of n, so dividing by its square makes n * depth the true
        // move. For n (0, 2, 0), half height 1 and a centre 0.5 above, v = 1, r = 2 and depth =
        // 0.25, a move of 0.5.
        contact->set(c + k, n, (r - v) / n.lengthSquared());
    }
    return 1;
}

int tseSpherePlane(const TSeSphere& s, const TScVector3& planePoint, const TScVector3& n,
                   TSeContact* contact) {
    return spherePlane(s, planePoint, n, contact, TScMath::sqrt);
}

int tseSpherePlaneFast(const TSeSphere& s, const TScVector3& planePoint, const TScVector3& n,
                       TSeContact* contact) {
    return spherePlane(s, planePoint, n, contact, TScMath::sqrtFast);
}

int tseSphereSegment(const TSeSphere& s, const TScVector3& a, const TScVector3& b, TSeContact* contact) {
    const TScVector3 ca = s.center - a;
    const TScVector3 cb = s.center - b;
    if (!tseInRange(ca) || !tseInRange(cb)) {
        return 0;
    }
    const TScFixed r2 = s.radius * s.radius;
    TScVector3 point;
    if (ca.lengthSquared() < r2) {
        point = a;
    } else {
        const TScVector3 d = b - a;
        const TScFixed along = ca.dot(d);
        const TScFixed w = d.lengthSquared();
        const TScVector3 q = a + d * (along / w);
        const TScFixed j = (s.center - q).lengthSquared();
        // An end inside the sphere is a hit by itself; otherwise the closest point must lie
        // strictly between the ends and within the radius.
        if (cb.lengthSquared() >= r2 && (along.raw() <= 0 || along >= w || j >= r2)) {
            return 0;
        }
        if (contact == nullptr) {
            return 1;
        }
        // Back from the closest point to where the segment enters the sphere.
        point = q - d * (TScMath::sqrt(r2 - j) / TScMath::sqrt(w));
    }
    if (contact != nullptr) {
        contact->set(point, point - s.center, kZero);
    }
    return 1;
}

int tseBoxSegment(const TSeBox& box, const TScVector3& a, const TScVector3& b, TSeContact* contact) {
    const TScVector3 d = b - a;
    if (insideInclusive(box, a, -1)) {
        if (contact != nullptr) {
            contact->set(a, d, kZero);
        }
        return 1;
    }
    // Faces in the order -x, -y, -z, +x, +y, +z: an entry through an edge reports the earlier face.
    for (int f = 0; f < 6; ++f) {
        const bool maxFace = f >= 3;
        const int axis = f % 3;
        TScVector3 q;
        if (crossesFace(box, a, b, d, axis, maxFace, q)) {
            if (contact != nullptr) {
                // Converts the loop's order to face numbers: f = 4 is axis 1 on the max side, face
                // 3, +y.
                contact->set(q, tseBoxFaceNormal(2 * axis + (maxFace ? 1 : 0)), kZero);
            }
            return 1;
        }
    }
    return 0;
}
