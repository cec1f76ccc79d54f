/*
 * Checks the overlap tests of the bounding volume by exact raw fixed-point results, with O as one
 * unit. Small builders make volumes from two corners, some turned by 30 degrees, and the tests
 * hand them to the static intersect functions with an optional contact, or to the camera
 * classifier. The answer is 0 for no overlap and 1 for a hit or a crossing; -1 means wholly behind
 * the plane or wholly inside the view. A contact is read only after its hit has been asserted.
 */
#include <gtest/gtest.h>

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/collision/TSeViewVolume.h"
#include "tests/engine/physics/PhysicsTestSupport.h"

// Expected words that are not plain inputs come from tests/engine/physics/collision/collision_model.py.

using namespace tse_test;
using Kind = TSeBoundingVolume::Kind;

namespace {

constexpr int32_t H = O / 2;
constexpr Kind kKinds[] = {TSeBoundingVolume::SPHERE, TSeBoundingVolume::FAST_SPHERE, TSeBoundingVolume::BOX,
                           TSeBoundingVolume::ORIENTED_BOX};

// The box lo-hi held by a volume of the kind (a sphere kind holds the sphere setFromCorners makes).
TSeBoundingVolume volume(Kind kind, const Raw3& lo, const Raw3& hi) {
    TSeBoundingVolume v(kind);
    // A sphere kind takes the midpoint and half the longest side, not half the diagonal, so the
    // corners of the given box stick out of the sphere.
    v.setFromCorners(V3(lo), V3(hi));
    return v;
}

TSeBoundingVolume turnedCube(Kind kind = TSeBoundingVolume::ORIENTED_BOX) {
    TSeBoundingVolume v = volume(kind, {-O, -O, -O}, {O, O, O});
    // An oriented box now reaches cos 30 + sin 30 = 1.366 units from its centre (3, 0, 0) along
    // world x and y; several expected values below rest on that.
    v.transform(turnedFrame({3 * O, 0, 0}));
    return v;
}

TSeBoundingVolume everything() {
    TSeBoundingVolume v(TSeBoundingVolume::BOX);
    v.setEverything();
    return v;
}

}  // namespace

TEST(TSeBoundingVolume, EmptyAndEverythingVolumes) {
    const TSeBoundingVolume empty(TSeBoundingVolume::SPHERE);
    const TSeBoundingVolume all = everything();
    const TSeBoundingVolume target = volume(TSeBoundingVolume::BOX, {0, 0, 0}, {2 * O, 4 * O, 6 * O});
    TSeContact c;
    EXPECT_EQ(TSeBoundingVolume::intersect(empty, all, &c), 0);
    EXPECT_EQ(TSeBoundingVolume::intersect(all, empty, &c), 0);
    // Against everything: the other volume's centre, the upward normal and depth 180.
    ASSERT_EQ(TSeBoundingVolume::intersect(all, target, &c), 1);
    expectContact(c, {{O, 2 * O, 3 * O}, {0, O, 0}, 180 * O});
    ASSERT_EQ(TSeBoundingVolume::intersect(target, all, &c), 1);
    expectContact(c, {{O, 2 * O, 3 * O}, {0, O, 0}, 180 * O});
    ASSERT_EQ(TSeBoundingVolume::intersect(all, all, &c), 1);
    expectContact(c, {{0, 0, 0}, {0, O, 0}, 180 * O});
    ASSERT_EQ(TSeBoundingVolume::intersect(all, turnedCube(), &c), 1);
    expectContact(c, {{3 * O, 0, 0}, {0, O, 0}, 180 * O});

    ASSERT_EQ(TSeBoundingVolume::intersectPoint(all, V(5, 6, 7), &c), 1);
    expectContact(c, {{5, 6, 7}, {0, O, 0}, 180 * O});
    // The plane test reports the plane's normal, the segment test the segment's direction.
    ASSERT_EQ(TSeBoundingVolume::intersectPlane(all, V(1, 2, 3), V(0, 0, 2 * O), &c), 1);
    expectContact(c, {{1, 2, 3}, {0, 0, 2 * O}, 180 * O});
    ASSERT_EQ(TSeBoundingVolume::intersectSegment(all, V(O, 0, 0), V(O, 3 * O, 0), &c), 1);
    // The direction is end minus start, (1, 3, 0) - (1, 0, 0), left at its full length, and the
    // depth is 0 where the other tests give 180.
    expectContact(c, {{O, 0, 0}, {0, 3 * O, 0}, 0});

    EXPECT_EQ(TSeBoundingVolume::intersectPoint(empty, V(0, 0, 0), nullptr), 0);
    EXPECT_EQ(TSeBoundingVolume::intersectPlane(empty, V(0, 0, 0), V(0, O, 0), nullptr), 0);
    EXPECT_EQ(TSeBoundingVolume::intersectSegment(empty, V(0, 0, 0), V(O, 0, 0), nullptr), 0);
    const TSeViewVolume camera = squareViewVolume();
    EXPECT_EQ(TSeBoundingVolume::classifyAgainstCamera(empty, camera), 0);
    EXPECT_EQ(TSeBoundingVolume::classifyAgainstCamera(all, camera), 1);
}

// Every pair of kinds: a unit shape at the origin against a shape overlapping it from +x. The
// contact must push the first volume toward -x whichever tests the kinds select.
TEST(TSeBoundingVolume, IntersectEveryPairOfKinds) {
    for (Kind ka : kKinds) {
        for (Kind kb : kKinds) {
            SCOPED_TRACE(testing::Message() << ka << " against " << kb);
            const TSeBoundingVolume a = volume(ka, {-O, -O, -O}, {O, O, O});
            // Centred at x = 1.5 with half-width 1, so box kinds overlap by 1 - 0.5 = 0.5 and
            // sphere kinds by 1 + 1 - 1.5 = 0.5 as well.
            const TSeBoundingVolume b = volume(kb, {H, -O, -O}, {5 * H, O, O});
            const TSeBoundingVolume apart = volume(kb, {5 * O, -O, -O}, {7 * O, O, O});
            for (const auto& [first, second, sign] :
                 {std::make_tuple(&a, &b, -1), std::make_tuple(&b, &a, 1)}) {
                TSeContact c;
                ASSERT_EQ(TSeBoundingVolume::intersect(*first, *second, &c), 1);
                EXPECT_EQ(TSeBoundingVolume::intersect(*first, *second, nullptr), 1);
                const TScVector3 n = c.getNormal();
                // 60000 of 65536 is about 0.92. That leaves room for rounding, yet a normal
                // leaning well off the x axis becomes 0 and matches neither sign.
                EXPECT_EQ(n.x.raw() > 60000 ? 1 : (n.x.raw() < -60000 ? -1 : 0), sign);
                EXPECT_GT(c.getDepth().raw(), 0);
                // The true overlap is 0.5, while separating along y or z would take 2 units and
                // break this bound.
                EXPECT_LE(c.getDepth().raw(), O);
            }
            EXPECT_EQ(TSeBoundingVolume::intersect(a, apart, nullptr), 0);
            EXPECT_EQ(TSeBoundingVolume::intersect(apart, a, nullptr), 0);
        }
    }
}

TEST(TSeBoundingVolume, OrientedBoxTestsRunInTheBoxFrame) {
    const TSeBoundingVolume box = turnedCube();
    // This sphere and the fast one have centre (4.2, 0.7, 0) and radius 0.5. In the box's frame
    // the centre lies 1.2 * 0.866 + 0.7 * 0.5 = 1.389 along the turned x axis, so the sphere dips
    // 1 + 0.5 - 1.389 = 0.111 units, or 7260 raw, below that face.
    const TSeBoundingVolume exact =
        volume(TSeBoundingVolume::SPHERE, {242483, 13107, -H}, {308019, 78643, H});
    const TSeBoundingVolume fast =
        volume(TSeBoundingVolume::FAST_SPHERE, {242483, 13107, -H}, {308019, 78643, H});
    // Starts at x = 3.9 while the turned box reaches 4.366, which gives the depth 0.466, or 30542
    // raw.
    const TSeBoundingVolume slab = volume(TSeBoundingVolume::BOX, {255590, -H, -H}, {321126, H, H});
    const struct {
        const char* name;
        const TSeBoundingVolume& a;
        const TSeBoundingVolume& b;
        // The contact point lies on the first volume, so swapping a pair moves it by the depth
        // along the normal: x goes from 255590 to 255590 + 30542 = 286132.
        RawContact contact;
    } cases[] = {
        {"sphere against it", exact, box, {{246872, 29490, 0}, {56756, 32768, 0}, 7260}},
        {"fast sphere against it", fast, box, {{246872, 29490, 0}, {56756, 32768, 0}, 7260}},
        {"it against a sphere", box, exact, {{253160, 33120, 0}, {-56756, -32768, 0}, 7260}},
        {"it against a fast sphere", box, fast, {{253160, 33120, 0}, {-56756, -32768, 0}, 7260}},
        {"box against it", slab, box, {{255590, -23988, -O}, {O, 0, 0}, 30542}},
        {"it against a box", box, slab, {{286132, -23988, O}, {-O, 0, 0}, 30542}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSeContact contact;
        ASSERT_EQ(TSeBoundingVolume::intersect(c.a, c.b, &contact), 1);
        expectContact(contact, c.contact);
    }
    TSeContact contact;
    ASSERT_EQ(TSeBoundingVolume::intersectPlane(box, V(0, H, 0), V(0, O, 0), &contact), 1);
    // The point is the corner deepest behind the plane, at y = -1.366, and the depth is its
    // distance 0.5 + 1.366 = 1.866 from the plane.
    expectContact(contact, {{172620, -89524, -O}, {0, O, 0}, 122293});
    EXPECT_EQ(TSeBoundingVolume::intersectPlane(box, V(0, 3 * O, 0), V(0, O, 0), nullptr), -1);
    ASSERT_EQ(TSeBoundingVolume::intersectSegment(box, V(6 * O, 0, 0), V(0, 0, 0), &contact), 1);
    // Coming from x = 6, the segment enters the turned face where (x - 3) * 0.866 = 1, at x =
    // 4.155, and the contact takes that face's normal.
    expectContact(contact, {{272286, 0, 0}, {56756, 32768, 0}, 0});
    ASSERT_EQ(TSeBoundingVolume::intersectPoint(box, V(7 * H, 0, 0), &contact), 1);
    // The point lies 0.433 along the turned x axis, so this face is the nearest, 0.567 away. The
    // contact sits on the face and the normal pushes the box off the point.
    expectContact(contact, {{261556, 18579, 0}, {-56756, -32768, 0}, 37158});
    EXPECT_EQ(TSeBoundingVolume::intersectPoint(box, V(5 * O, 0, 0), nullptr), 0);
}

// A volume with a derived sphere is first checked sphere against sphere; that must not change
// any answer the box tests give.
TEST(TSeBoundingVolume, SpherePreCheckOfOrientedBoxes) {
    TSeBoundingVolume box = turnedCube();
    box.addDerivedKind(TSeBoundingVolume::SPHERE);
    TSeBoundingVolume plain = turnedCube();
    TSeBoundingVolume probe = volume(TSeBoundingVolume::FAST_SPHERE, {-H, -H, -H}, {H, H, H});
    probe.addDerivedKind(TSeBoundingVolume::SPHERE);
    // Quarter-unit steps carry the probe from clear of the box, through it and out on the far
    // side, so positions close to touching are compared too.
    for (int32_t x = 0; x <= 6 * O; x += O / 4) {
        TSeBoundingVolume moved = probe;
        TScMatrix4 shift;
        shift.setTranslation(V(x, O / 3, 0));
        moved.transform(shift);
        SCOPED_TRACE(x);
        EXPECT_EQ(TSeBoundingVolume::intersect(moved, box, nullptr),
                  TSeBoundingVolume::intersect(moved, plain, nullptr));
        EXPECT_EQ(TSeBoundingVolume::intersect(box, moved, nullptr),
                  TSeBoundingVolume::intersect(plain, moved, nullptr));
        const TScVector3 p = V(x, O / 3, 0);
        EXPECT_EQ(TSeBoundingVolume::intersectPoint(box, p, nullptr),
                  TSeBoundingVolume::intersectPoint(plain, p, nullptr));
        EXPECT_EQ(TSeBoundingVolume::intersectSegment(box, p, V(x, -2 * O, 0), nullptr),
                  TSeBoundingVolume::intersectSegment(plain, p, V(x, -2 * O, 0), nullptr));
        EXPECT_EQ(TSeBoundingVolume::intersectPlane(box, p, V(O, 0, 0), nullptr),
                  TSeBoundingVolume::intersectPlane(plain, p, V(O, 0, 0), nullptr));
    }
}

TEST(TSeBoundingVolume, ClassifyAgainstCamera) {
    const TSeViewVolume camera = squareViewVolume();
    // Camera space is world space moved 10 along +z; the side planes are x = +-z and y = +-z.
    const struct {
        const char* name;
        Raw3 center;
        int32_t radius;
        int expected;
    } spheres[] = {
        {"well inside", {0, 0, 10 * O}, O, -1},
        {"across the near plane", {0, 0, -19 * H}, O, 1},
        {"behind the near plane", {0, 0, -11 * O}, H, 0},
        {"right of the view", {25 * O, 0, 10 * O}, O, 0},
        {"across the right plane", {20 * O, 0, 10 * O}, O, 1},
        {"inside, near the bottom plane", {0, -39 * H, 10 * O}, O / 4, -1},
        {"across the far plane", {0, 0, 181 * H}, O, 1},
        {"beyond the far plane", {0, 0, 95 * O}, O, 0},
    };
    // The distance to a side plane is the gap between the two coordinates over sqrt 2. For the
    // sphere near the bottom plane, at camera y = -19.5 and z = 20, that is 0.5 / 1.414 = 0.354,
    // more than its radius 0.25, so it counts as inside.
    for (const auto& s : spheres) {
        SCOPED_TRACE(s.name);
        for (Kind kind : {TSeBoundingVolume::SPHERE, TSeBoundingVolume::FAST_SPHERE}) {
            const int32_t r = s.radius;
            const Raw3& c = s.center;
            const TSeBoundingVolume v =
                volume(kind, {c[0] - r, c[1] - r, c[2] - r}, {c[0] + r, c[1] + r, c[2] + r});
            EXPECT_EQ(TSeBoundingVolume::classifyAgainstCamera(v, camera), s.expected);
        }
    }
    const struct {
        const char* name;
        Raw3 lo, hi;
        int expected;
    } boxes[] = {
        {"inside", {-O, -O, 5 * O}, {O, O, 7 * O}, -1},
        {"across the near plane", {-O, -O, -19 * H}, {O, O, -8 * O}, 1},
        {"right of the view", {30 * O, 0, 0}, {32 * O, O, O}, 0},
        {"across the right plane", {15 * O, -O, 5 * O}, {25 * O, O, 6 * O}, 1},
        {"around the whole view", {-200 * O, -200 * O, -200 * O}, {200 * O, 200 * O, 200 * O}, 1},
    };
    // The box around the whole view has no corner inside the view, so looking for such a corner
    // would miss it; it must still count as crossing.
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(
            TSeBoundingVolume::classifyAgainstCamera(volume(TSeBoundingVolume::BOX, b.lo, b.hi), camera),
            b.expected);
    }
    TSeBoundingVolume turned = volume(TSeBoundingVolume::ORIENTED_BOX, {-O, -O, -O}, {O, O, O});
    turned.transform(turnedFrame({0, 0, 10 * O}));
    EXPECT_EQ(TSeBoundingVolume::classifyAgainstCamera(turned, camera), -1);
    // transform adds to the frame a volume already has, so the second position needs a fresh box.
    turned = volume(TSeBoundingVolume::ORIENTED_BOX, {-O, -O, -O}, {O, O, O});
    turned.transform(turnedFrame({19 * O, 0, 10 * O}));
    // In camera space the box is centred at x = 19, z = 20 and reaches x = 20.366, past the side
    // plane x = z at its near face z = 19.
    EXPECT_EQ(TSeBoundingVolume::classifyAgainstCamera(turned, camera), 1);
}
