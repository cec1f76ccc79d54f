/*
 * Checks the collision routines for spheres, boxes, oriented boxes, planes, points, segments and
 * edges against expected raw fixed-point words. Raw integers are wrapped into engine types, passed
 * to a routine, and its return code and TSeContact are compared with the expected ones. In the
 * table-driven tests the contact is first filled with a marker, so a write on a miss shows. Where
 * two solid shapes meet, the normal gives the direction that pushes the first one out, so swapping
 * the shapes flips the contact. Normals need not be of unit length: some routines leave part of
 * the depth in the normal until a getter normalizes the contact.
 */
#include <gtest/gtest.h>

#include "engine/physics/collision/TSeIntersection.h"
#include "engine/physics/collision/TSeOrientedBoxes.h"
#include "engine/physics/collision/TSeSphereBox.h"
#include "tests/engine/physics/PhysicsTestSupport.h"

// Expected words that are not plain inputs come from tests/engine/physics/collision/collision_model.py.

using namespace tse_test;

namespace {

// Half a unit in raw words. O is 65536 (3 * O appears below as 196608), so H is 32768 and 5 * H
// reads as 2.5.
constexpr int32_t H = O / 2;

// A contact filled with a marker, to see that a miss writes nothing.
TSeContact untouched() {
    // Seven raw 7s match none of the contacts expected below, so a routine that writes before it
    // has decided on a miss is caught.
    TSeContact c;
    c.set(V(7, 7, 7), V(7, 7, 7), F(7));
    return c;
}

void expectUntouched(const TSeContact& c) {
    expectContact(c, {{7, 7, 7}, {7, 7, 7}, 7});
}

// Spans 0 to 2 on every axis, so its centre (1, 1, 1) is exactly 1 from all six faces. The tie
// cases below depend on that symmetry.
const TSeBox kCube = box({0, 0, 0}, {2 * O, 2 * O, 2 * O});

}  // namespace

TEST(TSeContact, FlipTransformAndNormalize) {
    TSeContact c;
    c.set(V(O, 2 * O, 3 * O), V(0, O, 0), F(H));
    TSeContact flipped = c;
    // Flipping moves the point along the normal by the depth and negates the normal: y goes from 2
    // to 2 + 0.5. The second flip steps the same 0.5 back along the reversed normal, which
    // restores the contact.
    flipped.flip();
    expectContact(flipped, {{O, 2 * O + H, 3 * O}, {0, -O, 0}, H});
    flipped.flip();
    expectContact(flipped, {{O, 2 * O, 3 * O}, {0, O, 0}, H});
    expectVec(c.getPenetration(), {0, H, 0});

    TSeContact moved = c;
    moved.transform(turnedFrame({O, 0, 0}));
    // The point is turned and then shifted, the normal only turned, and the depth kept. The turn
    // is 30 degrees about z: x = 1 * 0.866 - 2 * 0.5 + 1 = 0.866, raw 56756, while the normal (0,
    // 1, 0) becomes (-0.5, 0.866, 0) without the shift.
    expectContact(moved, {{56756, 146280, 196608}, {-32768, 56756, 0}, H});

    // A long normal becomes unit and the depth grows by its length.
    TSeContact longNormal;
    longNormal.set(V(0, 0, 0), V(3 * O, 4 * O, 0), F(2 * O));
    // The getter rewrites the contact itself. The length is 5, so the normal becomes (0.6, 0.8,
    // 0), cut to 39321 and 52428, and the depth field read next already holds 2 * 5 = 10. Normal
    // times depth keeps its value.
    expectVec(longNormal.getNormal(), {39321, 52428, 0});
    EXPECT_EQ(longNormal.depth.raw(), 10 * O);
    // Components too small to square fall back to the upward normal with no depth.
    TSeContact tiny;
    // The largest component squares to 200 * 200 / 65536, which is less than one raw unit, so the
    // length comes out as 0 and there is no direction to keep.
    tiny.set(V(0, 0, 0), V(100, -200, 50), F(3 * O));
    EXPECT_EQ(tiny.getDepth().raw(), 0);
    expectVec(tiny.normal, {0, O, 0});
    // A depth of 0 is read without normalizing.
    TSeContact flat;
    flat.set(V(0, 0, 0), V(0, 5 * O, 0), F(0));
    EXPECT_EQ(flat.getDepth().raw(), 0);
    expectVec(flat.normal, {0, 5 * O, 0});
}

TEST(tseSphereSphere, ContactsAndMisses) {
    const struct {
        const char* name;
        TSeSphere a, b;
        int hit;
        // The contact is seen from a: the point is a's centre minus the normal times a's radius,
        // and the depth is the sum of the radii minus the distance. In the first row that is 0 + 1
        // = 1 on x and 2 - 1.5 = 0.5. A distance equal to the sum is a miss. Equal centres give no
        // direction, so the normal is up and the depth the whole sum, 1.5.
        RawContact contact;
    } cases[] = {
        {"apart by 1.5", sphere({0, 0, 0}, O), sphere({3 * H, 0, 0}, O), 1, {{O, 0, 0}, {-O, 0, 0}, H}},
        {"touching", sphere({0, 0, 0}, O), sphere({2 * O, 0, 0}, O), 0, {}},
        {"same centre", sphere({O, O, O}, O), sphere({O, O, O}, H), 1, {{O, 0, O}, {0, O, 0}, 3 * H}},
        // Beyond the range limit nothing hits, however large the radii.
        {"beyond the range limit", sphere({0, 0, 0}, 1000 * O), sphere({0, 0, 6849270}, 1000 * O), 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variants must give the same words for these rows, so a change to one that shifts a
        // rounding has to be matched in the other.
        for (auto test : {tseSphereSphere, tseSphereSphereFast}) {
            TSeContact contact = untouched();
            ASSERT_EQ(test(c.a, c.b, &contact), c.hit);
            // The contact is optional: a null pointer asks for the hit alone and must not change
            // the answer.
            EXPECT_EQ(test(c.a, c.b, nullptr), c.hit);
            if (c.hit) {
                expectContact(contact, c.contact);
            } else {
                expectUntouched(contact);
            }
        }
    }
}

TEST(tseBoxBox, SmallestOverlapChoosesTheFace) {
    const TSeBox a = box({0, 0, 0}, {2 * O, 2 * O, 2 * O});
    const struct {
        const char* name;
        TSeBox b;
        int hit;
        // The axis with the least overlap gives the normal and depth, and x wins a tie. The point
        // lies on b's near face, centred in the overlap on the other two axes. Unlike spheres,
        // boxes that merely touch do hit, with depth 0, while a gap of one raw unit misses.
        RawContact contact;
    } cases[] = {
        {"overlap 1 on x", box({O, 0, 0}, {3 * O, 2 * O, 2 * O}), 1, {{O, O, O}, {-O, 0, 0}, O}},
        {"identical", a, 1, {{0, O, O}, {-O, 0, 0}, 2 * O}},
        {"faces touch", box({0, 2 * O, 0}, {2 * O, 3 * O, 2 * O}), 1, {{O, 2 * O, O}, {0, -O, 0}, 0}},
        {"apart", box({0, 0, 2 * O + 1}, {O, O, 3 * O}), 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSeContact contact = untouched();
        ASSERT_EQ(tseBoxBox(a, c.b, &contact), c.hit);
        if (c.hit) {
            expectContact(contact, c.contact);
        } else {
            expectUntouched(contact);
        }
    }
}

TEST(tseBoxPoint, NearestFace) {
    TSeContact contact;
    // The centre of a cube is nearest to every face: +x wins and the box is pushed toward -x.
    ASSERT_EQ(tseBoxPoint(kCube, V(O, O, O), &contact), 1);
    expectContact(contact, {{2 * O, O, O}, {-O, 0, 0}, O});
    // The point is 5 raw units under the top face but 0.5 or more from the others, so +y wins. The
    // contact point is the given point moved onto that face.
    ASSERT_EQ(tseBoxPoint(kCube, V(O, 2 * O - 5, H), &contact), 1);
    expectContact(contact, {{O, 2 * O, H}, {0, -O, 0}, 5});
    EXPECT_EQ(tseBoxPoint(kCube, V(O, O, -1), nullptr), 0);
}

TEST(tseSpherePoint, SurfacePointBehindThePoint) {
    for (auto test : {tseSpherePoint, tseSpherePointFast}) {
        TSeContact contact;
        ASSERT_EQ(test(sphere({0, 0, 0}, O), V(H, 0, 0), &contact), 1);
        expectContact(contact, {{O, 0, 0}, {-O, 0, 0}, H});
        ASSERT_EQ(test(sphere({0, 0, 0}, O), V(0, 0, 0), &contact), 1);
        // At the centre there is no direction to normalize: the normal falls back to up, the
        // surface point is the one straight below, and the depth is the full radius.
        expectContact(contact, {{0, -O, 0}, {0, O, 0}, O});
        // A point exactly on the surface is a miss, as with touching spheres.
        EXPECT_EQ(test(sphere({0, 0, 0}, O), V(0, O, 0), nullptr), 0);
    }
}

// Every region of a sphere centre around the cube (0,0,0)-(2,2,2).
TEST(tseSphereBox, Regions) {
    const struct {
        const char* name;
        TSeSphere s;
        int hit;
        // The point is the sphere's deepest one, its centre minus the normal times the radius.
        // Outside a face the depth is the radius minus the distance; inside, the distance to the
        // nearest face is added instead: centre z 1.75 with radius 0.5 gives 0.25 + 0.5 = 0.75.
        // Near an edge or corner the offset from it is normalized: (0.5, 0, 0.5) has length
        // 0.7071, which leaves a depth of 0.2929, raw 19196.
        RawContact contact;
    } cases[] = {
        {"face +y from above", sphere({O, 5 * H, O}, O), 1, {{O, 3 * H, O}, {0, O, 0}, H}},
        {"inside, nearest +z", sphere({O, O, 7 * O / 4}, H), 1, {{O, O, 5 * O / 4}, {0, 0, O}, 3 * O / 4}},
        {"inside, all tied: x", sphere({O, O, O}, H), 1, {{H, O, O}, {O, 0, 0}, 3 * H}},
        {"inside, y and z tied: y", sphere({O, 3 * H, 3 * H}, H), 1, {{O, O, 3 * H}, {0, O, 0}, O}},
        {"edge x-z", sphere({5 * H, O, 5 * H}, O), 1, {{117499, O, 117499}, {46341, 0, 46341}, 19196}},
        {"corner",
         sphere({-26214, 150732, 5 * H}, O),
         1,
         {{10860, 122927, 117499}, {-37074, 27805, 46341}, 19196}},
        {"edge beyond the radius", sphere({183500, O, 183500}, O), 0, {}},
        {"corner beyond the radius", sphere({176947, 176947, 176947}, O), 0, {}},
        {"on the +x face plane", sphere({2 * O, O, O}, O), 1, {{O, O, O}, {O, 0, 0}, O}},
        {"outside the grown box", sphere({197263, O, O}, O), 0, {}},
        {"beyond the range limit", sphere({O, O, 6849269 + O + 1}, 7000000), 0, {}},
        // Centres on a boundary plane that no region of the plain algorithm claims.
        {"out on x, on the y = max plane",
         sphere({5 * H, 2 * O, O}, O),
         1,
         {{3 * H, 2 * O, O}, {O, 0, 0}, H}},
        {"out on x, on two planes", sphere({-H, 0, 2 * O}, O), 1, {{H, 0, 2 * O}, {-O, 0, 0}, H}},
        {"on an edge of the box", sphere({2 * O, 2 * O, O}, O), 1, {{O, 2 * O, O}, {O, 0, 0}, O}},
        {"on a corner of the box", sphere({0, 0, 0}, O), 1, {{O, 0, 0}, {-O, 0, 0}, O}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSeContact contact = untouched();
        ASSERT_EQ(tseSphereBox(c.s, kCube, &contact), c.hit);
        // A contact is given exactly when the overlap test hits.
        EXPECT_EQ(tseSphereBoxOverlap(c.s, kCube), c.hit);
        EXPECT_EQ(tseSphereBox(c.s, kCube, nullptr), c.hit);
        if (c.hit) {
            expectContact(contact, c.contact);
            TSeContact flipped;
            // Swapping the shapes must give the flipped contact, so the point moves from the
            // sphere's surface to the box's and the normal turns round. No second set of expected
            // words is needed.
            ASSERT_EQ(tseBoxSphere(kCube, c.s, &flipped), 1);
            contact.flip();
            expectContact(flipped, {{contact.point.x.raw(), contact.point.y.raw(), contact.point.z.raw()},
                                    {contact.normal.x.raw(), contact.normal.y.raw(), contact.normal.z.raw()},
                                    contact.depth.raw()});
        } else {
            expectUntouched(contact);
        }
    }
}

TEST(tseFastSphereBox, FaceContactsOnly) {
    TSeContact contact;
    // Where the full test reports an edge, the fast one reports the nearer face (x on a tie).
    ASSERT_EQ(tseFastSphereBox(sphere({5 * H, O, 5 * H}, O), kCube, &contact), 1);
    expectContact(contact, {{3 * H, O, 5 * H}, {O, 0, 0}, H});
    ASSERT_EQ(tseBoxFastSphere(kCube, sphere({5 * H, O, 5 * H}, O), &contact), 1);
    // The point is moved along the normal's axis alone. Its z stays at 2.5, which is past the
    // cube's face at 2, so it need not lie on the box.
    expectContact(contact, {{2 * O, O, 5 * H}, {-O, 0, 0}, H});
    // It knows no corner region: the grown box decides alone.
    EXPECT_EQ(tseFastSphereBox(sphere({176947, 176947, 176947}, O), kCube, nullptr), 1);
    // The cube grown by the radius ends at x = 3. A centre exactly there still hits, and one raw
    // unit farther misses.
    EXPECT_EQ(tseFastSphereBox(sphere({3 * O, O, O}, O), kCube, nullptr), 1);
    EXPECT_EQ(tseFastSphereBox(sphere({3 * O + 1, O, O}, O), kCube, nullptr), 0);
}

TEST(tseOrientedBoxes, SeparatingAxes) {
    const TScMatrix4 identity = identityMatrix();
    const TScMatrix4 generic =
        frame({47468, 25932, -37004}, {-18379, 60110, 18547}, {41279, -3056, 50810}, {88473, 19660, 13107});
    // Turned 45 degrees about z, and about y (placed at x).
    const TScMatrix4 aboutZ = frame({46341, 46341, 0}, {-46341, 46341, 0}, {0, 0, O}, {0, 0, 0});
    // Turned this way, the cube points an edge along y at the other cube, whose own edge runs
    // along z. The half width on x grows from 1 to 1.4142 for both, so they meet while x is below
    // 2.8284: 176947 (2.7) hits and 209715 (3.2) misses.
    const auto aboutY = [](int32_t x) {
        return frame({46341, 0, -46341}, {0, O, 0}, {46341, 0, 46341}, {x, 0, 0});
    };
    const TSeBox unit = box({-O, -O, -O}, {O, O, O});
    const TSeBox half = box({-H, -H, -H}, {H, H, H});
    const struct {
        const char* name;
        TSeBox a;
        TScMatrix4 ma;
        TSeBox b;
        TScMatrix4 mb;
        int hit;
        // For "face of A" the small box reaches down to x = 88473 - (47468 + 18379 + 41279) / 2 =
        // 34910, about 30625 raw units inside A's face at 65536. "Face of B" swaps the boxes: the
        // normal turns round and the point moves by the depth, 65535 - 30625 = 34910. The edge
        // case's normal, -65538, shows that a result can be a few raw units off unit length.
        RawContact contact;
    } cases[] = {
        // Axis 0 wins; a projection of 0 is not positive, so the normal stays +x.
        {"identical cubes", unit, identity, unit, identity, 1, {{-O, -O, -O}, {O, 0, 0}, 2 * O}},
        {"face of A", unit, identity, half, generic, 1, {{65535, 38277, 15477}, {-O, 0, 0}, 30625}},
        {"face of B", half, generic, unit, identity, 1, {{34910, 38277, 15477}, {O, 0, 0}, 30625}},
        {"edges crossing", unit, aboutZ, unit, aboutY(176947), 1, {{92682, 0, O}, {-65538, -1, 0}, 8416}},
        // Every face axis overlaps; only the edge-edge axis separates.
        {"edges apart", unit, aboutZ, unit, aboutY(209715), 0, {}},
        {"centres beyond the range limit", half, identity, half, aboutY(6849270), 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSeContact contact = untouched();
        ASSERT_EQ(tseOrientedBoxes(c.a, c.ma, c.b, c.mb, &contact), c.hit);
        EXPECT_EQ(tseOrientedBoxes(c.a, c.ma, c.b, c.mb, nullptr), c.hit);
        if (c.hit) {
            expectContact(contact, c.contact);
        } else {
            expectUntouched(contact);
        }
    }
}

TEST(tseEdgeClosestPoints, MovesAlongBothEdgesWithinTheirLengths) {
    const TScVector3 x = V(O, 0, 0), y = V(0, O, 0);
    TScVector3 pa = V(0, 0, 0), pb = V(O, -O, O);
    // Both points are passed by reference and moved in place. Each needs to travel 1 along its
    // edge to reach the crossing at x = 1, y = 0, which is within the length of 2; the gap of 1 on
    // z remains.
    tseEdgeClosestPoints(pa, x, F(2 * O), pb, y, F(2 * O));
    expectVec(pa, {O, 0, 0});
    expectVec(pb, {O, 0, O});
    // Behind the starting points both stay put: the lower bound is 0, not minus the length.
    pa = V(0, 0, 0), pb = V(-O, -O, O);
    tseEdgeClosestPoints(pa, x, F(2 * O), pb, y, F(H));
    expectVec(pa, {0, 0, 0});
    // This point wanted to move 1 along y, but its edge is only 0.5 long, so it stops at -1 + 0.5.
    // The first point wanted to move -1 and is held at 0.
    expectVec(pb, {-O, -H, O});
    // Parallel edges: no move.
    pa = V(0, 0, 0), pb = V(O, O, 0);
    tseEdgeClosestPoints(pa, x, F(2 * O), pb, x, F(2 * O));
    expectVec(pa, {0, 0, 0});
    expectVec(pb, {O, O, 0});
}

TEST(tseSpherePlane, SidesAndContacts) {
    const TSeSphere s = sphere({0, 0, 0}, O);
    const TSeBox b = box({-O, -O, -O}, {O, O, O});
    const struct {
        const char* name;
        Raw3 planePoint, normal;
        // Three answers, not two: 0 in front, -1 behind, 1 crossing. A test for nonzero would take
        // -1 for a hit although no contact is written.
        int side;
        // These contacts are not normalized; depth times the normal's length is the real
        // penetration. With the plane at y = 0.5 and the lowest point at -1 that is 1.5. The
        // sphere stores it as normal 1.5 and depth 1, the box as the given normal of length 2 and
        // depth 0.75.
        RawContact sphereContact, fastContact, boxContact;
    } cases[] = {
        {"wholly in front", {0, -2 * O, 0}, {0, O, 0}, 0, {}, {}, {}},
        {"wholly behind", {0, 2 * O, 0}, {0, O, 0}, -1, {}, {}, {}},
        {"crossing, normal of length 2",
         {0, H, 0},
         {0, 2 * O, 0},
         1,
         {{0, -O, 0}, {0, 3 * H, 0}, O},
         {{0, -O, 0}, {0, 3 * H, 0}, O},
         {{-O, -O, -O}, {0, 2 * O, 0}, 49152}},
        {"crossing, slanted",
         {0, O / 4, 0},
         {O, O, 0},
         1,
         {{-46341, -46341, 0}, {54533, 54533, 0}, O},
         {{-46345, -46345, 0}, {54537, 54537, 0}, O},
         {{-O, -O, -O}, {O, O, 0}, 73728}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSeContact sc = untouched(), fc = untouched(), bc = untouched();
        EXPECT_EQ(tseSpherePlane(s, V3(c.planePoint), V3(c.normal), &sc), c.side);
        EXPECT_EQ(tseSpherePlaneFast(s, V3(c.planePoint), V3(c.normal), &fc), c.side);
        EXPECT_EQ(tseBoxPlane(b, V3(c.planePoint), V3(c.normal), &bc), c.side);
        if (c.side == 1) {
            expectContact(sc, c.sphereContact);
            expectContact(fc, c.fastContact);
            expectContact(bc, c.boxContact);
        } else {
            expectUntouched(sc);
            expectUntouched(bc);
        }
    }
    // A zero normal divides by zero without trapping.
    EXPECT_EQ(tseSpherePlane(s, V(0, 0, 0), V(0, 0, 0), nullptr), 1);
    TSeContact c;
    EXPECT_EQ(tseBoxPlane(b, V(0, 0, 0), V(0, 0, 0), &c), 1);
    EXPECT_EQ(c.depth.raw(), 0);
}

TEST(tseSphereSegment, WhereTheSegmentEnters) {
    const TSeSphere s = sphere({0, 0, 0}, O);
    const struct {
        const char* name;
        Raw3 a, b;
        int hit;
        // A start inside the sphere is itself the point. Otherwise it is where the segment enters:
        // at y = 0.5 that is x = -0.866, a few raw units off through rounding.
        Raw3 point;
    } cases[] = {
        {"starts inside", {-H, 0, 0}, {3 * O, 0, 0}, 1, {-H, 0, 0}},
        {"passes through", {-3 * O, H, 0}, {3 * O, H, 0}, 1, {-56754, H, 0}},
        {"passes through along -z", {H, 0, 3 * O}, {H, 0, -3 * O}, 1, {H, 0, 56754}},
        {"passes by", {-3 * O, 2 * O, 0}, {3 * O, 2 * O, 0}, 0, {}},
        {"stops short", {-3 * O, 0, 0}, {-2 * O, 0, 0}, 0, {}},
        {"ends inside", {-3 * O, 0, 0}, {0, 0, 0}, 1, {-65535, 0, 0}},
        {"zero length outside", {2 * O, 0, 0}, {2 * O, 0, 0}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSeContact contact = untouched();
        ASSERT_EQ(tseSphereSegment(s, V3(c.a), V3(c.b), &contact), c.hit);
        EXPECT_EQ(tseSphereSegment(s, V3(c.a), V3(c.b), nullptr), c.hit);
        if (c.hit) {
            // The outward normal is the point's offset from the centre.
            expectContact(contact, {c.point, c.point, 0});
        } else {
            expectUntouched(contact);
        }
    }
}

TEST(tseBoxSegment, EnteringFace) {
    const struct {
        const char* name;
        Raw3 a, b;
        int hit;
        // The first row crosses x = 2 halfway along, where y = 1.5 - 1.25 = 0.25. A start inside
        // has no entry face: the point is the start and the normal is the segment's whole vector,
        // here (4, 0, 0). Ending exactly on a face is a miss.
        RawContact contact;
    } cases[] = {
        {"in through +x, out through -y",
         {3 * O, 3 * H, O},
         {O, -O, O},
         1,
         {{2 * O, O / 4, O}, {O, 0, 0}, 0}},
        {"starts inside", {O, O, O}, {5 * O, O, O}, 1, {{O, O, O}, {4 * O, 0, 0}, 0}},
        {"through the -x/+y edge: -x first",
         {-O, 3 * O, O},
         {3 * O, -O, O},
         1,
         {{0, 2 * O, O}, {-O, 0, 0}, 0}},
        {"through the +x/+y edge: +x first",
         {3 * O, 3 * O, O},
         {O, O, O},
         1,
         {{2 * O, 2 * O, O}, {O, 0, 0}, 0}},
        {"leaving only", {3 * O, 3 * O, 3 * O}, {4 * O, 4 * O, 4 * O}, 0, {}},
        {"stops at the face", {O, O, -O}, {O, O, 0}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSeContact contact = untouched();
        ASSERT_EQ(tseBoxSegment(kCube, V3(c.a), V3(c.b), &contact), c.hit);
        if (c.hit) {
            expectContact(contact, c.contact);
        } else {
            expectUntouched(contact);
        }
    }
}

// Point boxes, zero radii and zero lengths take the plain fall-backs and never trap.
TEST(tseBoxBox, DegenerateShapes) {
    const TSeBox point = box({O, O, O}, {O, O, O});
    TSeContact c;
    // Two equal point boxes touch: depth 0 on the first face.
    ASSERT_EQ(tseBoxBox(point, point, &c), 1);
    expectContact(c, {{O, O, O}, {-O, 0, 0}, 0});
    ASSERT_EQ(tseOrientedBoxes(point, identityMatrix(), point, identityMatrix(), &c), 1);
    // For the same shapes the normal is +x here and -x from tseBoxBox: the two routines break a
    // full tie differently.
    expectContact(c, {{O, O, O}, {O, 0, 0}, 0});
    // A sphere of radius 0 touches nothing round, but sits inside a box.
    const TSeSphere dot = sphere({O, O, O}, 0);
    // Distance 0 is not less than a radius sum of 0, so even equal centres miss.
    EXPECT_EQ(tseSphereSphere(dot, dot, nullptr), 0);
    EXPECT_EQ(tseSpherePoint(dot, V(O, O, O), nullptr), 0);
    EXPECT_EQ(tseSphereSegment(dot, V(0, O, O), V(2 * O, O, O), nullptr), 0);
    ASSERT_EQ(tseSphereBox(dot, kCube, &c), 1);
    // With no radius the depth is just the distance of 1 to the +x face, and the point is the
    // centre itself.
    expectContact(c, {{O, O, O}, {O, 0, 0}, O});
    TSeSphere s;
    tseSphereOfBox(point, s);
    EXPECT_EQ(s.radius.raw(), 0);
    // Zero-length edges stay where they are.
    TScVector3 pa = V(0, 0, 0), pb = V(O, O, O);
    tseEdgeClosestPoints(pa, V(0, 0, 0), F(0), pb, V(0, O, 0), F(0));
    expectVec(pa, {0, 0, 0});
    expectVec(pb, {O, O, O});
}
