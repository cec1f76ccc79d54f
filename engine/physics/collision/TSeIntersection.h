#pragma once
// The fixed-point shape tests behind TSeBoundingVolume's intersection operations. Each takes shape
// records, then a contact to fill or null, and returns the number of contacts written (0 or 1)
// unless noted. With a null contact a test only answers and skips all contact arithmetic.
//
// Conventions: the normal points from the second shape toward the first (the volume is always the
// first shape of the point, plane and segment tests). Difference vectors beyond the range limit on
// any axis give no hit, so squared lengths cannot overflow. Quotients are TScFixed::operator/ (low
// 32 bits kept; a zero divisor saturates to the extreme of the dividend's sign, never traps).

#include "engine/physics/collision/TSeContact.h"
#include "engine/physics/collision/TSeShapes.h"

// Touching spheres do not hit; coincident centres give the normal (0, 1.0, 0).
int tseSphereSphere(const TSeSphere& a, const TSeSphere& b, TSeContact* contact);
int tseSphereSphereFast(const TSeSphere& a, const TSeSphere& b, TSeContact* contact);

// Face contacts only, no range limit: the cheap test of the fast-sphere kind.
int tseFastSphereBox(const TSeSphere& s, const TSeBox& b, TSeContact* contact);
int tseBoxFastSphere(const TSeBox& b, const TSeSphere& s, TSeContact* contact);
int tseBoxSphere(const TSeBox& b, const TSeSphere& s, TSeContact* contact);

// Touching boxes hit with depth 0; the contact lies on b's face that a penetrates.
int tseBoxBox(const TSeBox& a, const TSeBox& b, TSeContact* contact);
// Contact on the nearest face, pushing the box off the point.
int tseBoxPoint(const TSeBox& b, const TScVector3& p, TSeContact* contact);
int tseSpherePoint(const TSeSphere& s, const TScVector3& p, TSeContact* contact);
int tseSpherePointFast(const TSeSphere& s, const TScVector3& p, TSeContact* contact);

// 1 crossing, 0 wholly in front (the side n points to), -1 wholly behind. n need not be unit.
int tseBoxPlane(const TSeBox& b, const TScVector3& planePoint, const TScVector3& n, TSeContact* contact);
// The same for a box given by the centre min + h and the half extents h = (max - min) * 0.5, for
// callers that test one box against several planes.
int tseCentredBoxPlane(const TScVector3& center, const TScVector3& half, const TScVector3& planePoint,
                       const TScVector3& n, TSeContact* contact);
// The contact's normal is unnormalised (its length is the penetration) and its depth 1.0.
int tseSpherePlane(const TSeSphere& s, const TScVector3& planePoint, const TScVector3& n,
                   TSeContact* contact);
int tseSpherePlaneFast(const TSeSphere& s, const TScVector3& planePoint, const TScVector3& n,
                       TSeContact* contact);

// Where the segment a-b enters the shape: the point, the outward normal there (unnormalised) or the
// segment direction when a starts inside, and depth 0.
int tseSphereSegment(const TSeSphere& s, const TScVector3& a, const TScVector3& b, TSeContact* contact);
int tseBoxSegment(const TSeBox& box, const TScVector3& a, const TScVector3& b, TSeContact* contact);

// Outward normal of face i: 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z.
TScVector3 tseBoxFaceNormal(int face);
// Midpoint of the overlap of [minA, maxA] and [minB, maxB] (an arithmetic shift of the sum).
TScFixed tseOverlapMidpoint(TScFixed minA, TScFixed maxA, TScFixed minB, TScFixed maxB);
