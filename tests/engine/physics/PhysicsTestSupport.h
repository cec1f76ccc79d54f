#pragma once
// Shapes, contacts and view volumes written as raw 16.16 words for the physics tests.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "engine/core/math/TScMatrix4.h"
#include "engine/physics/collision/TSeContact.h"
#include "engine/physics/collision/TSeShapes.h"
#include "engine/physics/collision/TSeViewVolume.h"
#include "tests/engine/core/FixedTestSupport.h"

namespace tse_test {

using tsc_test::F;
using tsc_test::O;
using tsc_test::V;

using Raw3 = std::array<int32_t, 3>;

inline TScVector3 V3(const Raw3& r) {
    return V(r[0], r[1], r[2]);
}
inline TSeSphere sphere(const Raw3& c, int32_t r) {
    return {V3(c), F(r)};
}
inline TSeBox box(const Raw3& lo, const Raw3& hi) {
    return {V3(lo), V3(hi)};
}

inline void expectVec(const TScVector3& v, const Raw3& e, const char* what = "") {
    EXPECT_EQ(v.x.raw(), e[0]) << what << " x";
    EXPECT_EQ(v.y.raw(), e[1]) << what << " y";
    EXPECT_EQ(v.z.raw(), e[2]) << what << " z";
}

struct RawContact {
    Raw3 point, normal;
    int32_t depth;
};

inline void expectContact(const TSeContact& c, const RawContact& e) {
    expectVec(c.point, e.point, "point");
    expectVec(c.normal, e.normal, "normal");
    EXPECT_EQ(c.depth.raw(), e.depth) << "depth";
}

inline TScMatrix4 identityMatrix() {
    TScMatrix4 m;
    m.setIdentity();
    return m;
}

// Rows 0-2 as the axes, row 3 the position.
inline TScMatrix4 frame(const Raw3& x, const Raw3& y, const Raw3& z, const Raw3& position) {
    const TScVector3 axes[3] = {V3(x), V3(y), V3(z)};
    TScMatrix4 m;
    m.setFromAxes(axes, V3(position));
    return m;
}

// A rigid frame turned about z by 30 degrees (cos 56756, sin 32768) and moved to position.
inline TScMatrix4 turnedFrame(const Raw3& position) {
    return frame({56756, 32768, 0}, {-32768, 56756, 0}, {0, 0, O}, position);
}

// Camera at (0, 0, -10) looking along +z with a 90-degree view both ways: the side planes are
// x = +-z and y = +-z in camera space, near 1, far 100.
inline TSeViewVolume squareViewVolume() {
    TSeViewVolume v;
    v.viewMatrix.setTranslation(V(0, 0, 10 * O));
    v.cameraMatrix.setTranslation(V(0, 0, -10 * O));
    v.zNear = F(O);
    v.zFar = F(100 * O);
    v.slopeLeft = v.slopeRight = v.slopeTop = v.slopeBottom = F(-O);
    v.offsetLeft = v.offsetRight = v.offsetTop = v.offsetBottom = F(0);
    v.factorLeft = v.factorRight = v.factorTop = v.factorBottom = F(46340);  // 1 / sqrt(2)
    return v;
}

}  // namespace tse_test
