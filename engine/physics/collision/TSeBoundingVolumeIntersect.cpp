// The intersection operations of TSeBoundingVolume: dispatch by the two primary kinds to the shape
// tests. Shapes tested against an oriented box are carried into its frame, and the contact back.

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/collision/TSeIntersection.h"
#include "engine/physics/collision/TSeOrientedBoxes.h"
#include "engine/physics/collision/TSeSphereBox.h"
#include "engine/physics/collision/TSeViewVolume.h"

namespace {

const TScFixed kZero = TScFixed::fromRaw(0);

TScMatrix4 identity() {
    TScMatrix4 m;
    m.setIdentity();
    return m;
}

// The world's own frame, passed to tseOrientedBoxes so that an axis-aligned box can be tested as
// an oriented one. It is filled during static initialization, so an intersect call from another
// file's static initializer could find it unset.
const TScMatrix4 kIdentity = identity();

int everythingHit(const TScVector3& point, const TScVector3& normal, TScFixed depth, TSeContact* contact) {
    if (contact != nullptr) {
        contact->set(point, normal, depth);
    }
    return 1;
}

// Carries a contact found in a box frame back to world space.
int carriedBack(int hit, const TScMatrix4& boxToWorld, TSeContact* contact) {
    // tseBoxPlane returns -1 without writing a contact, so anything but a positive hit must leave
    // the caller's contact as it was.
    if (hit > 0 && contact != nullptr) {
        contact->transform(boxToWorld);
    }
    return hit;
}

}  // namespace

int32_t TSeBoundingVolume::presentSphereKind() const {
    return isPresent(SPHERE) ? SPHERE : (isPresent(FAST_SPHERE) ? FAST_SPHERE : 0);
}

// Only present kinds are used, because the storage of an absent kind is scratch and may be stale.
// With a null contact no square root is taken, so tseSphereSphere gives the same answer for fast
// spheres as its fast variant would. Spheres that merely touch count as a miss.
bool TSeBoundingVolume::spheresMayMeet(const TSeBoundingVolume& a, const TSeBoundingVolume& b) {
    const int32_t ka = a.presentSphereKind();
    const int32_t kb = b.presentSphereKind();
    return ka == 0 || kb == 0 || tseSphereSphere(a.sphereOf(ka), b.sphereOf(kb), nullptr) != 0;
}

int TSeBoundingVolume::intersect(const TSeBoundingVolume& a, const TSeBoundingVolume& b,
                                 TSeContact* contact) {
    // Empty is checked first so that it beats everything: an empty volume does not even meet one
    // that encloses all space.
    if (a.m_state == EMPTY || b.m_state == EMPTY) {
        return 0;
    }
    const TScFixed everythingDepth = TScFixed::fromRaw(TSE_EVERYTHING_DEPTH);
    // Such a volume has no usable shape, so the contact is made up: the other volume's centre, or
    // the origin when both are unbounded, with an upward normal.
    if (a.m_state == EVERYTHING) {
        const TScVector3 at = b.m_state == EVERYTHING ? TScVector3(kZero, kZero, kZero) : b.getCenter();
        return everythingHit(at, tseUpNormal(), everythingDepth, contact);
    }
    if (b.m_state == EVERYTHING) {
        return everythingHit(a.getCenter(), tseUpNormal(), everythingDepth, contact);
    }
    const TSeOrientedBox& oa = a.m_orientedBox;
    const TSeOrientedBox& ob = b.m_orientedBox;
    const bool boxA = a.m_kind == ORIENTED_BOX;
    const bool boxB = b.m_kind == ORIENTED_BOX;
    // Pairs without an oriented box skip this, since their own tests are cheap. The early miss is
    // right only while a present sphere encloses its volume's primary shape, so derived spheres
    // must be refreshed whenever the shape changes.
    if ((boxA || boxB) && !spheresMayMeet(a, b)) {
        return 0;
    }
    // Kinds run from 1 to 4, so the factor 8 keeps every ordered pair distinct: BOX with
    // ORIENTED_BOX gives 3 * 8 + 4 = 28, the reverse gives 4 * 8 + 3 = 35. The order matters
    // because the normal must point from b toward a.
    switch (a.m_kind * 8 + b.m_kind) {
        case SPHERE * 8 + SPHERE:
            return tseSphereSphere(a.m_sphere, b.m_sphere, contact);
        case SPHERE * 8 + FAST_SPHERE:
            return tseSphereSphereFast(a.m_sphere, b.m_fastSphere, contact);
        case FAST_SPHERE * 8 + SPHERE:
            return tseSphereSphereFast(a.m_fastSphere, b.m_sphere, contact);
        case FAST_SPHERE * 8 + FAST_SPHERE:
            return tseSphereSphereFast(a.m_fastSphere, b.m_fastSphere, contact);
        case SPHERE * 8 + BOX:
            return tseSphereBox(a.m_sphere, b.m_box, contact);
        case FAST_SPHERE * 8 + BOX:
            return tseFastSphereBox(a.m_fastSphere, b.m_box, contact);
        case BOX * 8 + SPHERE:
            return tseBoxSphere(a.m_box, b.m_sphere, contact);
        case BOX * 8 + FAST_SPHERE:
            return tseBoxFastSphere(a.m_box, b.m_fastSphere, contact);
        case BOX * 8 + BOX:
            return tseBoxBox(a.m_box, b.m_box, contact);
        case SPHERE * 8 + ORIENTED_BOX: {
            // Works on a copy, because the sphere is moved into the box frame while the volume
            // must keep its world-space sphere.
            TSeSphere s = a.m_sphere;
            tseSphereTransform(s, ob.worldToBox);
            return carriedBack(tseSphereBox(s, ob.box, contact), ob.boxToWorld, contact);
        }
        case FAST_SPHERE * 8 + ORIENTED_BOX: {
            TSeSphere s = a.m_fastSphere;
            // Only the centre is carried over. The radius is used at its world size inside the box
            // frame, so this relies on worldToBox keeping lengths.
            ob.worldToBox.transformPoint(s.center, s.center);
            return carriedBack(tseFastSphereBox(s, ob.box, contact), ob.boxToWorld, contact);
        }
        case ORIENTED_BOX * 8 + SPHERE: {
            TSeSphere s = b.m_sphere;
            tseSphereTransform(s, oa.worldToBox);
            // The box is a here, so the box-first test is used: it flips the contact inside the
            // box frame, and only then is the contact carried to world space.
            return carriedBack(tseBoxSphere(oa.box, s, contact), oa.boxToWorld, contact);
        }
        case ORIENTED_BOX * 8 + FAST_SPHERE: {
            TSeSphere s = b.m_fastSphere;
            oa.worldToBox.transformPoint(s.center, s.center);
            return carriedBack(tseBoxFastSphere(oa.box, s, contact), oa.boxToWorld, contact);
        }
        case BOX * 8 + ORIENTED_BOX:
            return tseOrientedBoxes(a.m_box, kIdentity, ob.box, ob.boxToWorld, contact);
        case ORIENTED_BOX * 8 + BOX:
            return tseOrientedBoxes(oa.box, oa.boxToWorld, b.m_box, kIdentity, contact);
        case ORIENTED_BOX * 8 + ORIENTED_BOX:
            return tseOrientedBoxes(oa.box, oa.boxToWorld, ob.box, ob.boxToWorld, contact);
    }
    return 0;
}

int TSeBoundingVolume::intersectPoint(const TSeBoundingVolume& v, const TScVector3& p, TSeContact* contact) {
    if (v.m_state == EMPTY) {
        return 0;
    }
    if (v.m_state == EVERYTHING) {
        return everythingHit(p, tseUpNormal(), TScFixed::fromRaw(TSE_EVERYTHING_DEPTH), contact);
    }
    // Shared by the primary test and the oriented-box pre-check, so each sphere kind keeps its
    // matching square root.
    const auto spherePoint = [&](int32_t k, TSeContact* c) {
        return k == SPHERE ? tseSpherePoint(v.m_sphere, p, c) : tseSpherePointFast(v.m_fastSphere, p, c);
    };
    switch (v.m_kind) {
        case SPHERE:
        case FAST_SPHERE:
            return spherePoint(v.m_kind, contact);
        case BOX:
            return tseBoxPoint(v.m_box, p, contact);
        case ORIENTED_BOX: {
            const int32_t k = v.presentSphereKind();
            // A cheap rejection before the point is transformed. The null contact keeps the
            // pre-check from writing a sphere contact that the box test might then not replace.
            if (k != 0 && spherePoint(k, nullptr) == 0) {
                return 0;
            }
            const TSeOrientedBox& o = v.m_orientedBox;
            return carriedBack(tseBoxPoint(o.box, o.worldToBox.transformPoint(p), contact), o.boxToWorld,
                               contact);
        }
    }
    return 0;
}

int TSeBoundingVolume::intersectPlane(const TSeBoundingVolume& v, const TScVector3& planePoint,
                                      const TScVector3& n, TSeContact* contact) {
    // The 0 of an empty volume is the same value as wholly in front, so callers cannot tell the
    // two apart.
    if (v.m_state == EMPTY) {
        return 0;
    }
    if (v.m_state == EVERYTHING) {
        return everythingHit(planePoint, n, TScFixed::fromRaw(TSE_EVERYTHING_DEPTH), contact);
    }
    const auto spherePlane = [&](int32_t k, TSeContact* c) {
        return k == SPHERE ? tseSpherePlane(v.m_sphere, planePoint, n, c)
                           : tseSpherePlaneFast(v.m_fastSphere, planePoint, n, c);
    };
    switch (v.m_kind) {
        case SPHERE:
        case FAST_SPHERE:
            return spherePlane(v.m_kind, contact);
        case BOX:
            return tseBoxPlane(v.m_box, planePoint, n, contact);
        case ORIENTED_BOX: {
            // Wholly behind still passes: only a sphere wholly in front rules the box out.
            const int32_t k = v.presentSphereKind();
            if (k != 0 && spherePlane(k, nullptr) == 0) {
                return 0;
            }
            const TSeOrientedBox& o = v.m_orientedBox;
            const TScVector3 p = o.worldToBox.transformPoint(planePoint);
            // A direction must not pick up the matrix's translation, so the normal is the
            // difference of two carried points. If worldToBox only shifts by (-5, 0, 0),
            // planePoint (5, 0, 0) and n (0, 1, 0) become (0, 0, 0) and (0, 1, 0), and the normal
            // stays (0, 1, 0).
            const TScVector3 boxNormal = o.worldToBox.transformPoint(planePoint + n) - p;
            return carriedBack(tseBoxPlane(o.box, p, boxNormal, contact), o.boxToWorld, contact);
        }
    }
    return 0;
}

int TSeBoundingVolume::intersectSegment(const TSeBoundingVolume& v, const TScVector3& a, const TScVector3& b,
                                        TSeContact* contact) {
    if (v.m_state == EMPTY) {
        return 0;
    }
    if (v.m_state == EVERYTHING) {
        // The segment is inside from its start, so the contact is the start point with the
        // unnormalized segment direction as normal, as tseBoxSegment reports for a start inside
        // the box.
        return everythingHit(a, b - a, kZero, contact);
    }
    switch (v.m_kind) {
        case SPHERE:
        case FAST_SPHERE:
            // Both sphere kinds share one segment test, so sphereOf only has to pick the storage.
            return tseSphereSegment(v.sphereOf(v.m_kind), a, b, contact);
        case BOX:
            return tseBoxSegment(v.m_box, a, b, contact);
        case ORIENTED_BOX: {
            const int32_t k = v.presentSphereKind();
            if (k != 0 && tseSphereSegment(v.sphereOf(k), a, b, nullptr) == 0) {
                return 0;
            }
            const TSeOrientedBox& o = v.m_orientedBox;
            const int hit =
                tseBoxSegment(o.box, o.worldToBox.transformPoint(a), o.worldToBox.transformPoint(b), contact);
            return carriedBack(hit, o.boxToWorld, contact);
        }
    }
    return 0;
}

int TSeBoundingVolume::classifyAgainstCamera(const TSeBoundingVolume& v, const TSeViewVolume& camera) {
    if (v.m_state == EMPTY) {
        return 0;
    }
    if (v.m_state == EVERYTHING) {
        // Unbounded space reaches beyond any camera volume, so it is crossing and never wholly
        // inside.
        return 1;
    }
    switch (v.m_kind) {
        case SPHERE:
        case FAST_SPHERE:
            return tseSphereAgainstCamera(v.sphereOf(v.m_kind), camera);
        case BOX:
            return tseBoxAgainstCamera(v.m_box, camera, nullptr);
        case ORIENTED_BOX:
            // The box stays in its own frame and the matrix goes along with it; the axis-aligned
            // case above has no frame and passes null. No sphere pre-check is made here.
            return tseBoxAgainstCamera(v.m_orientedBox.box, camera, &v.m_orientedBox.worldToBox);
    }
    return 0;
}
