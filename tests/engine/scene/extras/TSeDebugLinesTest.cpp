// Debug lines: the depth cut against an integer model of the 16.16 rules, the screen clip on
// cases whose results are exact, the full list and the return values, the colour rotation, and
// segments projected through placed cameras against a double-precision projection.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/graphics/pixels/TScMemorySurface.h"
#include "engine/scene/extras/TSeDebugLines.h"
#include "tests/engine/scene/extras/ExtrasTestSupport.h"

namespace {

using namespace tse_extras_test;
using tsc_test::V;

// The point at depth d on a-b by the 16.16 rules (quotient truncated toward zero, product shifted
// right by 16), in raw words.
struct RawPoint {
    // Words are 64 bits wide because a coordinate difference times a 16.16 fraction overflows 32
    // bits: 20.0 is 1310720 raw, and times 65536 that is about 8.6e10.
    int64_t x, y, z;
};
// Works from b back toward a, so exchanging the ends can change the last bits. For x from 1.0 to
// 3.0 over depths 0.5 to 2.0, cut at 1.0, q is 43690 and x is 196608 - 87380 = 109228; with the
// ends exchanged q is 21845 and x is 109226. The two depths must differ, or the division is by
// zero.
RawPoint modelAtDepth(const RawPoint& a, const RawPoint& b, int64_t d) {
    const int64_t q = ((b.z - d) * 65536) / (b.z - a.z);
    auto lerp = [q](int64_t from, int64_t to) { return to - (((to - from) * q) >> 16); };
    // Depth is set to d itself rather than interpolated, so rounding cannot leave the end a few
    // bits off the plane.
    return RawPoint{lerp(a.x, b.x), lerp(a.y, b.y), d};
}

RawPoint rawOf(const TScVector3& v) {
    return RawPoint{v.x.raw(), v.y.raw(), v.z.raw()};
}

// Adds nothing to ExtrasScene but the suite's name. Each test gets a fresh scene, so a projection
// set in one cannot reach another.
class TSeDebugLinesTest : public ExtrasScene {};

TEST_F(TSeDebugLinesTest, DepthCutMovesTheEndsOntoTheNearAndFarPlanes) {
    const int32_t n = O, f = 10 * O;
    struct Case {
        const char* what;
        TScVector3 a, b;
        bool kept;
        bool cutA, cutB;  // which ends move (to n for the nearer, f for the farther)
    } cases[] = {
        {"n/2 to 2n", V(O, 2 * O, n / 2), V(3 * O, -2 * O, 2 * n), true, true, false},
        {"2n to n/2, ends exchanged", V(3 * O, -2 * O, 2 * n), V(O, 2 * O, n / 2), true, false, true},
        {"n/2 to 2f", V(-O, O / 3, n / 2), V(5 * O, -7 * O, 2 * f), true, true, true},
        {"2f to n/2", V(5 * O, -7 * O, 2 * f), V(-O, O / 3, n / 2), true, true, true},
        {"wholly at depth n", V(-O, 0, n), V(O, O, n), true, false, false},
        {"wholly in front of n", V(-O, 0, n / 2), V(O, O, n / 4), false, false, false},
        {"wholly beyond f", V(-O, 0, 2 * f), V(O, O, f + 1), false, false, false},
        {"between the planes", V(-O, 0, 2 * n), V(O, O, f), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // clipDepth moves the ends in place, so it gets copies; the originals are still needed for
        // the model and for the on-segment check.
        TScVector3 a = c.a, b = c.b;
        ASSERT_EQ(TSeDebugLines::clipDepth(a, b, F(n), F(f)), c.kept);
        // The coordinates of a rejected segment are left unchecked.
        if (!c.kept)
            continue;
        // The nearer end is cut first, the farther one on the shortened segment.
        RawPoint wantA = rawOf(c.a), wantB = rawOf(c.b);
        // At equal depths b counts as the nearer end. That does no harm, because the case at
        // constant depth sets neither cut flag and so never reaches the model's division.
        const bool aNearer = c.a.z < c.b.z;
        // These are references, so the near cut writes into wantA or wantB and the far cut then
        // reads the shortened segment. From 0.5 to 20.0, the far cut's fraction is 10/19 after the
        // near cut but would be 20/39 without it, which rounds differently.
        RawPoint& nearEnd = aNearer ? wantA : wantB;
        RawPoint& farEnd = aNearer ? wantB : wantA;
        const bool cutNear = aNearer ? c.cutA : c.cutB;
        const bool cutFar = aNearer ? c.cutB : c.cutA;
        if (cutNear)
            nearEnd = modelAtDepth(wantA, wantB, n);
        if (cutFar)
            farEnd = modelAtDepth(wantA, wantB, f);
        // Compared raw with no tolerance: another rounding or another order of cuts fails here
        // even when it is off by one bit.
        EXPECT_EQ(a.x.raw(), wantA.x);
        EXPECT_EQ(a.y.raw(), wantA.y);
        EXPECT_EQ(a.z.raw(), wantA.z);
        EXPECT_EQ(b.x.raw(), wantB.x);
        EXPECT_EQ(b.y.raw(), wantB.y);
        EXPECT_EQ(b.z.raw(), wantB.z);
        // Cut ends stay on the given segment.
        for (const TScVector3* e : {&a, &b}) {
            // A segment at constant depth has no position by depth; t would divide by zero.
            if (c.a.z == c.b.z)
                continue;
            // Measured on the original ends in floating point, independently of the integer model,
            // so a mistake shared by the model and clipDepth still shows.
            const double t = (e->z.toFloat() - c.a.z.toFloat()) / (c.b.z.toFloat() - c.a.z.toFloat());
            EXPECT_NEAR(e->x.toFloat(), c.a.x.toFloat() + t * (c.b.x.toFloat() - c.a.x.toFloat()), 1e-3);
            EXPECT_NEAR(e->y.toFloat(), c.a.y.toFloat() + t * (c.b.y.toFloat() - c.a.y.toFloat()), 1e-3);
        }
    }
}

TEST_F(TSeDebugLinesTest, ClipLineKeepsThePartInsideTheRectangle) {
    struct Case {
        const char* what;
        int32_t in[4];
        bool kept;
        int32_t out[4];
    } cases[] = {
        {"crossing the left edge", {-10, 5, 10, 5}, true, {0, 5, 10, 5}},
        {"the same, ends exchanged", {10, 5, -10, 5}, true, {10, 5, 0, 5}},
        {"on the rectangle's edge", {0, 0, 20, 0}, true, {0, 0, 20, 0}},
        {"corner to corner", {-20, -20, 20, 20}, true, {0, 0, 20, 20}},
        {"crossing top and bottom", {5, -10, 5, 30}, true, {5, 0, 5, 20}},
        {"the same upward", {5, 30, 5, -10}, true, {5, 20, 5, 0}},
        {"touching only the corner", {-10, 15, 10, 25}, true, {0, 20, 0, 20}},
        {"wholly right of it", {25, 5, 30, 5}, false, {25, 5, 30, 5}},
        {"wholly below it", {5, 21, 15, 40}, false, {5, 21, 15, 40}},
    };
    // Room for one line is enough as long as the list is cleared before each push; otherwise the
    // push would be ignored and the previous case's line clipped again.
    std::unique_ptr<TSeDebugLines> lines(TSeDebugLines::create(1));
    ASSERT_TRUE(lines);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines->clear();
        lines->push(F(c.in[0] * O), F(c.in[1] * O), F(c.in[2] * O), F(c.in[3] * O), 0);
        // The edges belong to the rectangle: the line from (-10, 15) to (10, 25) reaches x 0 at y
        // 20 and is kept as that single point.
        EXPECT_EQ(lines->clipLine(0, F(0), F(0), F(20 * O), F(20 * O)), c.kept);
        // The stored line itself is shortened, keeping its direction; a rejected one keeps the
        // coordinates it was pushed with.
        EXPECT_EQ(lines->getX1(0).raw(), c.out[0] * O);
        EXPECT_EQ(lines->getY1(0).raw(), c.out[1] * O);
        EXPECT_EQ(lines->getX2(0).raw(), c.out[2] * O);
        EXPECT_EQ(lines->getY2(0).raw(), c.out[3] * O);
    }
}

TEST_F(TSeDebugLinesTest, FullListIgnoresLinesUntilCleared) {
    std::unique_ptr<TSeDebugLines> lines(TSeDebugLines::create(3));
    ASSERT_TRUE(lines);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(lines->push(F(i), F(i), F(i), F(i), uint32_t(i)), i);
    // The answer is the count, the same 3 the last accepted push gave, so the return value alone
    // does not tell a caller that the line was dropped.
    EXPECT_EQ(lines->push(F(9), F(9), F(9), F(9), 9u), 3);
    EXPECT_EQ(lines->getCount(), 3);
    EXPECT_EQ(lines->getColour(2), 3u);
    // A full list turns projected segments away too, answering with the count.
    scene.settleAndPass();
    EXPECT_EQ(lines->pushProjected(V(0, 0, 5 * O), V(O, 0, 5 * O), scene.camera, 0), 3);
    EXPECT_EQ(lines->getCount(), 3);
    lines->clear();
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(lines->push(F(0), F(0), F(0), F(0), 0), i);
    EXPECT_EQ(TSeDebugLines::create(-1), nullptr);
}

TEST_F(TSeDebugLinesTest, DrawPutsEveryLineOnTheSurface) {
    std::unique_ptr<TSeDebugLines> lines(TSeDebugLines::create(4));
    std::unique_ptr<TScMemorySurface> surface(TScMemorySurface::create(32, 32, PF_XRGB8888));
    ASSERT_TRUE(lines && surface);
    surface->clear(0);
    lines->push(F(2 * O), F(5 * O), F(20 * O), F(5 * O), 0xFFFF0000u);
    lines->push(F(8 * O), F(10 * O), F(8 * O), F(25 * O), 0xFF00FF00u);
    lines->draw(surface.get());
    // Drawing leaves the list as it was; emptying it takes a call to clear.
    EXPECT_EQ(lines->getCount(), 2);
    void* p = nullptr;
    const int32_t pitch = surface->lock(&p, 0, TSC_LOCK_READ_ONLY);
    auto at = [&](int32_t x, int32_t y) {
        // The pitch is in bytes, so the row offset is added before the cast to pixels. The mask
        // drops the unused top byte.
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p) + y * pitch)[x] & 0xFFFFFF;
    };
    // Sampled away from the line's ends, so the check does not depend on whether end pixels are
    // drawn.
    EXPECT_EQ(at(10, 5), 0xFF0000u);
    EXPECT_EQ(at(8, 20), 0x00FF00u);
    EXPECT_EQ(at(10, 6), 0u);
    surface->unlock();
}

TEST_F(TSeDebugLinesTest, ProjectsClipsAndStoresThroughTheCamera) {
    constexpr double kFov = 1.0;
    // An offset, non-square viewport makes a missing origin or a mixed-up aspect ratio visible.
    constexpr int32_t kX = 10, kY = 20, kW = 100, kH = 80;
    scene.camera->setProjection(F(raw(kFov)), kX, kY, kW, kH, F(O), F(100 * O));
    struct Case {
        const char* what;
        double heading;
        double eye[3];
        double p1[3], p2[3];
        // Not a sign of storage: a segment lost to the depth cut answers 1 with nothing stored,
        // while one beside the view answers 0.
        int32_t result;
        bool stored;
    } cases[] = {
        {"inside the view", 0, {0, 0, 0}, {-1, 0.5, 5}, {2, -1, 10}, 1, true},
        {"from a moved eye", 0, {1, 2, -3}, {0, 2.5, 2}, {3, 1, 7}, 1, true},
        {"turned toward +x", 0.5, {0, 0, 0}, {3, 0.5, 5}, {4, -1, 6}, 1, true},
        {"crossing the near plane", 0, {0, 0, 0}, {0.5, 0, 0.5}, {0.5, 0, 5}, 1, true},
        {"crossing the right edge", 0, {0, 0, 0}, {0, 0, 5}, {8, 0, 5}, 1, true},
        {"beside the view", 0, {0, 0, 0}, {-20, 0, 5}, {-10, 1, 5}, 0, false},
        {"behind the camera", 0, {0, 0, 0}, {0, 0, -5}, {1, 0, -1}, 1, false},
        {"beyond the far plane", 0, {0, 0, 0}, {0, 0, 200}, {1, 0, 300}, 1, false},
    };
    // Screen pixels of a camera-space point: the lens's x and y scales over the half viewport.
    const double yScale = 1.0 / std::tan(kFov / 2), xScale = yScale * kH / kW;
    auto screen = [&](double x, double y, double z, double& sx, double& sy) {
        // Both half sizes divide evenly; an odd width or height would lose half a pixel in the
        // integer division. With these values a point at x 8, depth 5 lands near 177, beyond the
        // right edge at 110.
        sx = kX + kW / 2 + kW / 2 * xScale * x / z;
        sy = kY + kH / 2 - kH / 2 * yScale * y / z;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.camera->setPosition(F(raw(c.eye[0])), F(raw(c.eye[1])), F(raw(c.eye[2])));
        scene.camera->setDirection(F(raw(std::sin(c.heading))), F(0), F(raw(std::cos(c.heading))));
        // Must follow the camera's move, so that the projection uses this case's view and not the
        // previous one.
        scene.settleAndPass();
        std::unique_ptr<TSeDebugLines> lines(TSeDebugLines::create(2));
        const TScVector3 p1 = V(raw(c.p1[0]), raw(c.p1[1]), raw(c.p1[2]));
        const TScVector3 p2 = V(raw(c.p2[0]), raw(c.p2[1]), raw(c.p2[2]));
        EXPECT_EQ(lines->pushProjected(p1, p2, scene.camera, 0x11223344u), c.result);
        ASSERT_EQ(lines->getCount(), c.stored ? 1 : 0);
        if (!c.stored)
            continue;
        // pushProjected rotates the colour right by one byte, the lowest byte becoming the
        // highest; push stores it unchanged.
        EXPECT_EQ(lines->getColour(0), 0x44112233u);
        // Camera space: right (cos h, 0, -sin h), up +y, forward (sin h, 0, cos h).
        const double s = std::sin(c.heading), k = std::cos(c.heading);
        double view[2][3];
        for (int e = 0; e < 2; ++e) {
            const double* p = e == 0 ? c.p1 : c.p2;
            const double dx = p[0] - c.eye[0], dy = p[1] - c.eye[1], dz = p[2] - c.eye[2];
            // Dot products with the camera axes. At heading 0.5 the point (3, 0.5, 5) comes to x
            // 0.24, depth 5.83.
            view[e][0] = dx * k - dz * s;
            view[e][1] = dy;
            view[e][2] = dx * s + dz * k;
        }
        // The segment's part between the planes and inside the viewport, in double precision.
        double sx[2], sy[2];
        for (int e = 0; e < 2; ++e) {
            const double* a = view[e];
            const double* b = view[1 - e];
            double x = a[0], y = a[1], z = a[2];
            // The near cut comes before the division by depth, since a point at or behind the eye
            // has no usable projection. A kept case that crosses the far plane would need a
            // matching cut here.
            if (z < 1.0) {
                const double t = (1.0 - z) / (b[2] - z);
                x += t * (b[0] - x);
                y += t * (b[1] - y);
                z = 1.0;
            }
            screen(x, y, z, sx[e], sy[e]);
        }
        for (int e = 0; e < 2; ++e) {
            // The right edge is the one screen edge the kept cases cross, and with one end at
            // most; a case crossing another edge needs its own cut. For ends at 60 and 177.15, t
            // is about 0.57 and the outer end moves to 110.
            if (sx[e] > kX + kW) {
                const double t = (kX + kW - sx[e]) / (sx[1 - e] - sx[e]);
                sy[e] += t * (sy[1 - e] - sy[e]);
                sx[e] = kX + kW;
            }
        }
        // The tolerance, in pixels, leaves room for fixed-point rounding in the camera's axes and
        // the projection.
        EXPECT_NEAR(lines->getX1(0).toFloat(), sx[0], 0.02);
        EXPECT_NEAR(lines->getY1(0).toFloat(), sy[0], 0.02);
        EXPECT_NEAR(lines->getX2(0).toFloat(), sx[1], 0.02);
        EXPECT_NEAR(lines->getY2(0).toFloat(), sy[1], 0.02);
    }
}

}  // namespace
