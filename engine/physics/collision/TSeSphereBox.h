#pragma once
// A sphere against an axis-aligned box with face, edge and corner contacts. The contact point is
// the sphere's surface point deepest inside the box; the normal points from the box toward the
// sphere. Both tests allocate nothing.

#include "engine/physics/collision/TSeContact.h"
#include "engine/physics/collision/TSeShapes.h"

int tseSphereBoxOverlap(const TSeSphere& s, const TSeBox& b);
// Whenever the overlap test hits, a contact is given. With a null contact: tseSphereBoxOverlap.
int tseSphereBox(const TSeSphere& s, const TSeBox& b, TSeContact* contact);

// Face of axis i (0 x, 1 y, 2 z) that a centre at c meets first, on the side of the box centre m,
// and the depth of the sphere behind that face grown by r. Face numbers as tseBoxFaceNormal.
struct TSeSphereFace {
    int face;
    TScFixed depth;
};
TSeSphereFace tseSphereFaceOnAxis(const TSeSphere& s, const TSeBox& b, const TScVector3& m, int axis);
// The face contact: the normal of the face and the sphere's point opposite it.
void tseSphereFaceContact(const TSeSphere& s, const TSeSphereFace& face, TSeContact& contact);
