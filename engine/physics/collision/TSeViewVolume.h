#pragma once
// The camera's view volume as the culling tests read it, and those tests. The camera embeds one
// record and keeps it current whenever its placement or projection changes.
//
// Camera space looks along +z. The four side planes, in camera space:
//   left   x = offsetLeft + slopeLeft * z       right  x = offsetRight - slopeRight * z
//   top    y = offsetTop - slopeTop * z         bottom y = offsetBottom + slopeBottom * z
// and each side's factor is 1 / sqrt(1 + slope^2), so that a distance measured across the slanted
// plane can be turned into one along x or y.

#include "engine/core/math/TScMatrix4.h"
#include "engine/physics/collision/TSeShapes.h"

struct TSeViewVolume {
    TScMatrix4 viewMatrix;    // world to camera
    TScMatrix4 cameraMatrix;  // camera to world
    TScFixed zNear, zFar;
    TScFixed slopeLeft, slopeRight, slopeTop, slopeBottom;
    TScFixed offsetLeft, offsetRight, offsetTop, offsetBottom;
    TScFixed factorLeft, factorRight, factorTop, factorBottom;
};

// 0 outside, 1 crossing the boundary, -1 wholly inside.
int tseSphereAgainstCamera(const TSeSphere& s, const TSeViewVolume& camera);
// worldToBox is null for a box expressed in world space, else the frame of an oriented box.
int tseBoxAgainstCamera(const TSeBox& b, const TSeViewVolume& camera, const TScMatrix4* worldToBox);
