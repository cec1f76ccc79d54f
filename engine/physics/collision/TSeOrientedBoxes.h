#pragma once
// Separating-axis test of two oriented boxes over their 15 candidate axes, with one contact. Each
// box comes with its box-to-world matrix (rows 0-2 the box axes in world space; an axis-aligned
// box passes the identity). All separations are found before any square root or division, so a
// separated pair costs only dot products. Quotients are TScFixed::operator/ (low 32 bits kept; a
// zero divisor saturates).

#include "engine/physics/collision/TSeContact.h"
#include "engine/physics/collision/TSeShapes.h"

int tseOrientedBoxes(const TSeBox& a, const TScMatrix4& boxToWorldA, const TSeBox& b,
                     const TScMatrix4& boxToWorldB, TSeContact* contact);

// Moves pa along ua by alpha in 0..la and pb along ub by beta in 0..lb toward the closest points of
// the two lines (unit directions).
void tseEdgeClosestPoints(TScVector3& pa, const TScVector3& ua, TScFixed la, TScVector3& pb,
                          const TScVector3& ub, TScFixed lb);
