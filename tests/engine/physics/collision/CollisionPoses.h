#pragma once
// The collision poses that both the allocation test and the benchmarks run (tessera_bench compares
// the same poses with the Open Dynamics Engine), so the calls measured are the calls shown to
// allocate nothing. Plain engine headers only: the benchmark binary includes this too.

#include "engine/core/math/TScMatrix4.h"
#include "engine/physics/collision/TSeShapes.h"
#include "engine/physics/collision/TSeViewVolume.h"

namespace tse_poses {

constexpr int32_t O = TSC_FIXED_ONE;

inline TScVector3 v(double x, double y, double z) {
    const auto f = [](double d) { return TScFixed::fromRaw(static_cast<int32_t>(d * O)); };
    return TScVector3(f(x), f(y), f(z));
}

inline TScMatrix4 frame(const TScVector3& x, const TScVector3& y, const TScVector3& z, const TScVector3& p) {
    const TScVector3 axes[3] = {x, y, z};
    TScMatrix4 m;
    m.setFromAxes(axes, p);
    return m;
}

// Two spheres whose surfaces overlap by about half a unit.
inline TSeSphere sphereA() {
    return {v(0, 0, 0), TScFixed::fromRaw(O)};
}
inline TSeSphere sphereB() {
    return {v(1.5, 0.2, -0.1), TScFixed::fromRaw(O)};
}

// The cube (0,0,0)-(2,2,2) and a unit sphere touching its +y face, one of its edges and a corner.
inline TSeBox cube() {
    return {v(0, 0, 0), v(2, 2, 2)};
}
inline TSeSphere sphereAtFace() {
    return {v(1, 2.5, 1), TScFixed::fromRaw(O)};
}
inline TSeSphere sphereAtEdge() {
    return {v(2.5, 1, 2.5), TScFixed::fromRaw(O)};
}
inline TSeSphere sphereAtCorner() {
    return {v(-0.4, 2.3, 2.5), TScFixed::fromRaw(O)};
}
inline TSeBox shiftedCube() {
    return {v(1, 0.5, 0.25), v(3, 2.5, 2.25)};
}

// Oriented boxes: the unit cube (-1..1) and the half cube (-0.5..0.5) in various frames.
inline TSeBox unitCube() {
    return {v(-1, -1, -1), v(1, 1, 1)};
}
inline TSeBox halfCube() {
    return {v(-0.5, -0.5, -0.5), v(0.5, 0.5, 0.5)};
}
inline TScMatrix4 identity() {
    TScMatrix4 m;
    m.setIdentity();
    return m;
}
// Turned about all three axes.
inline TScMatrix4 generic(const TScVector3& p) {
    const auto raw = [](int32_t x, int32_t y, int32_t z) {
        return TScVector3(TScFixed::fromRaw(x), TScFixed::fromRaw(y), TScFixed::fromRaw(z));
    };
    return frame(raw(47468, 25932, -37004), raw(-18379, 60110, 18547), raw(41279, -3056, 50810), p);
}
// Apart along the first box's x face.
inline TScMatrix4 apartOnAFace() {
    return generic(v(2.5, 0.3, 0.2));
}
// Overlapping by about 0.47 along the first box's x face.
inline TScMatrix4 overlapping() {
    return generic(v(1.35, 0.3, 0.2));
}
// Turned 45 degrees about z, and about y placed at x: edge facing edge. At x = 3.2 only the axis
// across the two edges separates them.
inline TScMatrix4 aboutZ() {
    return frame(v(0.70711, 0.70711, 0), v(-0.70711, 0.70711, 0), v(0, 0, 1), v(0, 0, 0));
}
inline TScMatrix4 aboutY(double x) {
    return frame(v(0.70711, 0, -0.70711), v(0, 1, 0), v(0.70711, 0, 0.70711), v(x, 0, 0));
}

// A camera at (0, 0, -10) looking along +z, 90 degrees wide and high, near 1, far 100.
inline TSeViewVolume camera() {
    TSeViewVolume c;
    c.viewMatrix.setTranslation(v(0, 0, 10));
    c.cameraMatrix.setTranslation(v(0, 0, -10));
    c.zNear = TScFixed::fromRaw(O);
    c.zFar = TScFixed::fromRaw(100 * O);
    c.slopeLeft = c.slopeRight = c.slopeTop = c.slopeBottom = TScFixed::fromRaw(-O);
    c.offsetLeft = c.offsetRight = c.offsetTop = c.offsetBottom = TScFixed::fromRaw(0);
    c.factorLeft = c.factorRight = c.factorTop = c.factorBottom = TScFixed::fromRaw(46341);
    return c;
}
// Inside, across the right plane, and outside the view.
inline TSeSphere viewedSphere(int which) {
    const TScVector3 centres[3] = {v(0, 0, 10), v(20, 0, 10), v(25, 0, 10)};
    return {centres[which], TScFixed::fromRaw(O)};
}
inline TSeBox viewedBox(int which) {
    const TSeBox boxes[3] = {
        {v(-1, -1, 5), v(1, 1, 7)}, {v(15, -1, 5), v(25, 1, 6)}, {v(30, 0, 0), v(32, 1, 1)}};
    return boxes[which];
}

}  // namespace tse_poses
