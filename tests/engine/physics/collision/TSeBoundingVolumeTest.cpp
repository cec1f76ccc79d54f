/*
 * Checks how a bounding volume is built, changed, converted between its four kinds and grown
 * around meshes, comparing raw fixed-point words with O as one unit. Helpers build a volume from
 * corners and read its primary shape back through the getter of its own kind, so a silent change
 * of kind is noticed. A volume has a state (empty, valid or everything), one primary kind and
 * optional derived kinds that follow the primary. The mesh tests keep their buffers in a helper
 * object that must outlive the mesh views pointing into it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/collision/TSeMeshView.h"
#include "tests/engine/physics/PhysicsTestSupport.h"

// Expected words that are not plain inputs come from tests/engine/physics/collision/collision_model.py.

using namespace tse_test;
using Kind = TSeBoundingVolume::Kind;

namespace {

constexpr Kind SPHERE = TSeBoundingVolume::SPHERE;
constexpr Kind FAST_SPHERE = TSeBoundingVolume::FAST_SPHERE;
constexpr Kind BOX = TSeBoundingVolume::BOX;
constexpr Kind ORIENTED_BOX = TSeBoundingVolume::ORIENTED_BOX;

// A volume of the kind holding the sphere (centre c, radius r): corners c - r and c + r give it back.
TSeBoundingVolume sphereVolume(Kind kind, const Raw3& c, int32_t r) {
    TSeBoundingVolume v(kind);
    v.setFromCorners(V(c[0] - r, c[1] - r, c[2] - r), V(c[0] + r, c[1] + r, c[2] + r));
    return v;
}

TSeBoundingVolume boxVolume(Kind kind, const Raw3& lo, const Raw3& hi) {
    TSeBoundingVolume v(kind);
    v.setFromCorners(V3(lo), V3(hi));
    return v;
}

TSeBoundingVolume turnedBoxVolume(const Raw3& lo, const Raw3& hi, const Raw3& position) {
    // The corners are in the box's own frame; transform moves that frame and leaves the local box
    // as given.
    TSeBoundingVolume v = boxVolume(ORIENTED_BOX, lo, hi);
    v.transform(turnedFrame(position));
    return v;
}

void expectSphere(const TSeSphere& s, const Raw3& c, int32_t r) {
    expectVec(s.center, c, "centre");
    EXPECT_EQ(s.radius.raw(), r) << "radius";
}

void expectBox(const TSeBox& b, const Raw3& lo, const Raw3& hi) {
    expectVec(b.min, lo, "min");
    expectVec(b.max, hi, "max");
}

// The primary representation, whatever its kind, against a sphere or a box.
void expectPrimarySphere(const TSeBoundingVolume& v, const Raw3& c, int32_t r) {
    TSeSphere s;
    // The getter must match the stored kind. getSphere also answers for a box by converting it, so
    // calling it blindly would hide a wrong primary.
    if (v.getKind() == SPHERE) {
        v.getSphere(s);
    } else {
        // A gtest ASSERT returns from this helper alone, so after a wrong kind the calling test
        // still goes on to its next check.
        ASSERT_EQ(v.getKind(), FAST_SPHERE);
        v.getFastSphere(s);
    }
    expectSphere(s, c, r);
}

void expectPrimaryBox(const TSeBoundingVolume& v, const Raw3& lo, const Raw3& hi) {
    TSeBox b;
    if (v.getKind() == BOX) {
        v.getBox(b);
    } else {
        ASSERT_EQ(v.getKind(), ORIENTED_BOX);
        // Null for both matrices asks for the local box alone, so the expected corners are in the
        // box's frame, not in world space.
        v.getOrientedBox(b, nullptr, nullptr);
    }
    expectBox(b, lo, hi);
}

}  // namespace

TEST(TSeBoundingVolume, CreateGivesAnEmptyVolumeOfTheKind) {
    for (int32_t kind = 1; kind <= 4; ++kind) {
        // The test takes ownership of what create returns and deletes it at the end of each pass.
        std::unique_ptr<TSeBoundingVolume> v(TSeBoundingVolume::create(kind));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->getKind(), kind);
        EXPECT_EQ(v->getState(), TSeBoundingVolume::EMPTY);
        EXPECT_EQ(v->getDerivedCount(), 0);
        for (int32_t k = 1; k <= 4; ++k) {
            EXPECT_EQ(v->getStatus(k), k == kind ? TSeBoundingVolume::PRESENT : TSeBoundingVolume::ABSENT);
        }
    }
    // Numbers just outside the range 1 to 4 give null, so a caller with an unchecked kind has to
    // test the result.
    EXPECT_EQ(TSeBoundingVolume::create(0), nullptr);
    EXPECT_EQ(TSeBoundingVolume::create(5), nullptr);
}

TEST(TSeBoundingVolume, SetFromCornersPerKind) {
    const TScVector3 a = V(0, 0, 0), b = V(2 * O, 4 * O, 6 * O);
    for (Kind kind : {SPHERE, FAST_SPHERE}) {
        TSeBoundingVolume v(kind);
        v.setFromCorners(a, b);
        EXPECT_EQ(v.getState(), TSeBoundingVolume::VALID);
        // The radius is half the longest side, 6 / 2 = 3. Converting a box of the same corners
        // gives half the diagonal instead, about 3.74.
        expectPrimarySphere(v, {O, 2 * O, 3 * O}, 3 * O);
    }
    TSeBoundingVolume box = boxVolume(BOX, {0, 0, 0}, {2 * O, 4 * O, 6 * O});
    expectPrimaryBox(box, {0, 0, 0}, {2 * O, 4 * O, 6 * O});
    TSeBoundingVolume oriented(ORIENTED_BOX);
    oriented.setFromCorners(a, b);
    TSeBox local;
    TScMatrix4 toWorld, toBox;
    oriented.getOrientedBox(local, &toWorld, &toBox);
    expectBox(local, {0, 0, 0}, {2 * O, 4 * O, 6 * O});
    // Until a transform is applied the box frame is the world frame, so local and world corners
    // agree.
    EXPECT_EQ(toWorld, identityMatrix());
    EXPECT_EQ(toBox, identityMatrix());
    // The second corner is taken as the maximum even when it is not: the largest of (-2, -4, -6)
    // halved.
    TSeBoundingVolume reversed(SPHERE);
    reversed.setFromCorners(b, a);
    // The midpoint does not depend on the order of the corners, but the radius does: the largest
    // difference is -2, and half of it is -1.
    expectPrimarySphere(reversed, {O, 2 * O, 3 * O}, -O);
}

TEST(TSeBoundingVolume, GetSphereOfABoxIsDerivedAfreshAndLeavesTheStatuses) {
    TSeBoundingVolume v = boxVolume(BOX, {0, 0, 0}, {2 * O, 4 * O, 6 * O});
    TSeSphere s;
    v.getSphere(s);
    expectSphere(s, {O, 2 * O, 3 * O}, 245215);  // half the diagonal, sqrt(56) / 2
    v.extend(V(4 * O, 0, 0));
    v.getSphere(s);
    // The box is now 4 by 4 by 6, so the radius is sqrt(68) / 2 = 4.12. A sphere kept from the
    // first call would still read 3.74.
    expectSphere(s, {2 * O, 2 * O, 3 * O}, 270215);
    // Asking for a sphere does not add it to the derived kinds; addDerivedKind is the call that
    // does so.
    EXPECT_EQ(v.getStatus(SPHERE), TSeBoundingVolume::ABSENT);
    EXPECT_EQ(v.getStatus(BOX), TSeBoundingVolume::PRESENT);
    EXPECT_EQ(v.getDerivedCount(), 0);
    expectPrimaryBox(v, {0, 0, 0}, {4 * O, 4 * O, 6 * O});
}

TEST(TSeBoundingVolume, SphereOfABoxBeyondTheRangeLimitGetsTheLimitRadius) {
    // The y side is one raw step above the limit 6849269. The radius then becomes the limit
    // itself, about twice the real half length, so the sphere still covers the box.
    const TSeBoundingVolume v = boxVolume(BOX, {0, 0, 0}, {O, 6849270, O});
    TSeSphere s;
    v.getSphere(s);
    expectSphere(s, {O / 2, 6849270 / 2, O / 2}, 6849269);
    const TSeBoundingVolume atLimit = boxVolume(BOX, {0, 0, 0}, {0, 6849269, 0});
    atLimit.getSphere(s);
    // A side exactly at the limit takes the normal route. The length is scaled by 65537 / 65536,
    // so half of it comes out as 3424686 instead of 3424634, slightly too large rather than too
    // small.
    expectSphere(s, {0, 6849269 / 2, 0}, 3424686);  // the bisected unit vector is (0, 65537, 0)
}

// One row per combination of the target's and the other volume's state and kind.
TEST(TSeBoundingVolume, MergeAssignAndExtendTable) {
    enum Op { MERGE, ASSIGN };
    const auto empty = [](Kind k) { return TSeBoundingVolume(k); };
    const auto everything = [](Kind k) {
        TSeBoundingVolume v(k);
        v.setEverything();
        return v;
    };
    const TSeBoundingVolume unitSphere = sphereVolume(SPHERE, {0, 0, 0}, O);
    // Merged with the unit sphere, whose centre is sqrt(14) = 3.742 away, this gives the radius (1
    // + 3.742 + 0.5) / 2 = 2.621, or 171758 raw. The fast kind ends at 171648 because its root is
    // approximate.
    const TSeBoundingVolume farSphere = sphereVolume(SPHERE, {3 * O, O, -2 * O}, O / 2);
    const TSeBoundingVolume farFastSphere = sphereVolume(FAST_SPHERE, {3 * O, O, -2 * O}, O / 2);
    // Its centre is (3, 0.5, 1.5) and half its diagonal is sqrt(14) / 2 = 1.871, the 122607
    // expected when a sphere kind takes it over.
    const TSeBoundingVolume slab = boxVolume(BOX, {2 * O, 0, 0}, {4 * O, O, 3 * O});
    struct Row {
        const char* name;
        TSeBoundingVolume target;
        // Brace initialisation of the rows extends the life of temporaries bound here, such as
        // empty(SPHERE), to that of the array. Giving Row a constructor would leave these
        // references dangling.
        const TSeBoundingVolume& other;
        Op op;
        TSeBoundingVolume::State state;
        // Selects how a, b and radius are read; a row whose state is not VALID leaves them unused.
        bool sphereResult;
        Raw3 a;  // centre, or minimum corner
        Raw3 b;  // maximum corner
        int32_t radius;
    };
    // In the turned pair both boxes share the same rotation, so the offset (2, 0, 0) becomes
    // (1.732, -1, 0) in the target's frame. The other box then spans x 1.732 to 2.732 and y -1 to
    // 1, which moves only the maximum x, to 179048. Assigned to a plain box, the same shape
    // becomes its world bounds, with x from 1 to 2 + 0.866 = 2.866, or 187828 raw.
    const Row rows[] = {
        // Empty targets copy the other volume in the target's kind, its sphere derived from the box.
        {"empty fast sphere <- box",
         empty(FAST_SPHERE),
         slab,
         MERGE,
         TSeBoundingVolume::VALID,
         true,
         {196608, 32768, 98304},
         {},
         122607},
        {"empty box <- sphere",
         empty(BOX),
         unitSphere,
         MERGE,
         TSeBoundingVolume::VALID,
         false,
         {-O, -O, -O},
         {O, O, O},
         0},
        {"empty <- empty", empty(BOX), empty(SPHERE), MERGE, TSeBoundingVolume::EMPTY, false, {}, {}, 0},
        {"empty <- everything",
         empty(SPHERE),
         everything(BOX),
         MERGE,
         TSeBoundingVolume::EVERYTHING,
         false,
         {},
         {},
         0},
        {"valid <- everything",
         unitSphere,
         everything(BOX),
         MERGE,
         TSeBoundingVolume::EVERYTHING,
         false,
         {},
         {},
         0},
        {"everything <- valid",
         everything(SPHERE),
         slab,
         MERGE,
         TSeBoundingVolume::EVERYTHING,
         false,
         {},
         {},
         0},
        {"valid <- empty",
         unitSphere,
         empty(SPHERE),
         MERGE,
         TSeBoundingVolume::VALID,
         true,
         {0, 0, 0},
         {},
         O},
        // Nested spheres: the larger one wins exactly, whichever side it is on.
        {"large <- nested small",
         unitSphere,
         sphereVolume(SPHERE, {O / 4, 0, 0}, O / 2),
         MERGE,
         TSeBoundingVolume::VALID,
         true,
         {0, 0, 0},
         {},
         O},
        {"small <- enclosing large",
         sphereVolume(SPHERE, {O / 4, 0, 0}, O / 2),
         unitSphere,
         MERGE,
         TSeBoundingVolume::VALID,
         true,
         {0, 0, 0},
         {},
         O},
        {"sphere <- apart sphere",
         unitSphere,
         farSphere,
         MERGE,
         TSeBoundingVolume::VALID,
         true,
         {85167, 28389, -56778},
         {},
         171758},
        {"fast sphere <- apart fast sphere",
         sphereVolume(FAST_SPHERE, {0, 0, 0}, O),
         farFastSphere,
         MERGE,
         TSeBoundingVolume::VALID,
         true,
         {85155, 28385, -56770},
         {},
         171648},
        // A box merged into a sphere combines as spheres, a sphere into a box as boxes.
        {"sphere <- box",
         sphereVolume(SPHERE, {O, O, O}, 3 * O / 4),
         slab,
         MERGE,
         TSeBoundingVolume::VALID,
         true,
         {165698, 40495, 90576},
         {},
         155390},
        {"box <- sphere",
         boxVolume(BOX, {0, 0, 0}, {O, O, O}),
         sphereVolume(SPHERE, {3 * O, O / 2, O / 2}, O),
         MERGE,
         TSeBoundingVolume::VALID,
         false,
         {0, -O / 2, -O / 2},
         {4 * O, 3 * O / 2, 3 * O / 2},
         0},
        {"box <- box",
         boxVolume(BOX, {0, 0, 0}, {O, O, O}),
         slab,
         MERGE,
         TSeBoundingVolume::VALID,
         false,
         {0, 0, 0},
         {4 * O, O, 3 * O},
         0},
        // Oriented boxes combine in the target's frame.
        {"turned box <- turned box",
         turnedBoxVolume({-O, -O, -O}, {O, O, O}, {0, 0, 0}),
         turnedBoxVolume({0, 0, 0}, {O, 2 * O, O}, {2 * O, 0, 0}),
         MERGE,
         TSeBoundingVolume::VALID,
         false,
         {-O, -O, -O},
         {179048, O, O},
         0},
        {"box := turned box",
         boxVolume(BOX, {0, 0, 0}, {O, O, O}),
         turnedBoxVolume({0, 0, 0}, {O, 2 * O, O}, {2 * O, 0, 0}),
         ASSIGN,
         TSeBoundingVolume::VALID,
         false,
         {O, 0, 0},
         {187828, 146280, O},
         0},
        {"sphere := box",
         unitSphere,
         slab,
         ASSIGN,
         TSeBoundingVolume::VALID,
         true,
         {196608, 32768, 98304},
         {},
         122607},
        {"sphere := empty", unitSphere, empty(BOX), ASSIGN, TSeBoundingVolume::EMPTY, false, {}, {}, 0},
        {"box := everything",
         slab,
         everything(SPHERE),
         ASSIGN,
         TSeBoundingVolume::EVERYTHING,
         false,
         {},
         {},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TSeBoundingVolume v = row.target;
        const Kind kind = v.getKind();
        if (row.op == MERGE) {
            v.merge(row.other);
        } else {
            // assign returns the state the target ends in, which spares the caller a second query.
            EXPECT_EQ(v.assign(row.other), row.state);
        }
        EXPECT_EQ(v.getState(), row.state);
        // Merging or assigning converts the other volume to the target's kind, so the target's own
        // kind must survive each row.
        EXPECT_EQ(v.getKind(), kind);
        // Empty and everything volumes have no finite shape to compare.
        if (row.state != TSeBoundingVolume::VALID) {
            continue;
        }
        if (row.sphereResult) {
            expectPrimarySphere(v, row.a, row.radius);
        } else {
            expectPrimaryBox(v, row.a, row.b);
        }
    }
}

TEST(TSeBoundingVolume, MergingAVolumeIntoItselfChangesNothing) {
    // Taken by value because the elements of an initializer list are const and merge changes the
    // volume.
    for (TSeBoundingVolume v :
         {sphereVolume(SPHERE, {O, 2 * O, 3 * O}, O), boxVolume(BOX, {0, 0, 0}, {O, O, O}),
          turnedBoxVolume({0, 0, 0}, {O, O, O}, {O, 0, 0})}) {
        TSeBox before, after;
        // getBox converts whatever the kind is, so one comparison serves the sphere, the box and
        // the turned box.
        v.getBox(before);
        // Source and target are the same object here, so merge must not overwrite a value it still
        // has to read from the other side.
        v.merge(v);
        v.getBox(after);
        expectBox(after, {before.min.x.raw(), before.min.y.raw(), before.min.z.raw()},
                  {before.max.x.raw(), before.max.y.raw(), before.max.z.raw()});
    }
}

TEST(TSeBoundingVolume, ExtendPerKind) {
    // An empty volume becomes the point.
    TSeBoundingVolume fresh(SPHERE);
    fresh.extend(V(O, 2 * O, 3 * O));
    EXPECT_EQ(fresh.getState(), TSeBoundingVolume::VALID);
    // The first point gives radius 0, not a minimum size, and later points grow the sphere from
    // there.
    expectPrimarySphere(fresh, {O, 2 * O, 3 * O}, 0);
    TSeBoundingVolume freshBox(ORIENTED_BOX);
    freshBox.extend(V(O, 2 * O, 3 * O));
    expectPrimaryBox(freshBox, {O, 2 * O, 3 * O}, {O, 2 * O, 3 * O});

    // Exact and fast roots of 9.0 agree, so both sphere kinds grow alike here.
    for (Kind kind : {SPHERE, FAST_SPHERE}) {
        TSeBoundingVolume v = sphereVolume(kind, {0, 0, 0}, O);
        v.extend(V(2 * O, 2 * O, O));
        // The point is 3 away from the centre, so the radius becomes (1 + 3) / 2 = 2 and the
        // centre moves 1 unit toward the point, to (2/3, 2/3, 1/3). The far side of the old sphere
        // stays on the surface.
        expectPrimarySphere(v, {43690, 43690, 21845}, 2 * O);
        v.extend(V(O / 2, 0, 0));  // already inside
        expectPrimarySphere(v, {43690, 43690, 21845}, 2 * O);
    }
    TSeBoundingVolume box = boxVolume(BOX, {0, 0, 0}, {O, O, O});
    box.extend(V(-O, 3 * O, O / 2));
    expectPrimaryBox(box, {-O, 0, 0}, {O, 3 * O, O});
    // An oriented box grows in its own frame.
    TSeBoundingVolume turned = turnedBoxVolume({-O, -O, -O}, {O, O, O}, {0, 0, 0});
    turned.extend(V(2 * O, 3 * O, O));
    // In the turned frame the point is x = 2 * 0.866 + 3 * 0.5 = 3.232 and y = 3 * 0.866 - 2 * 0.5
    // = 1.598; the minimum corner and z are already wide enough.
    expectPrimaryBox(turned, {-O, -O, -O}, {211816, 104732, O});

    TSeBoundingVolume all(BOX);
    all.setEverything();
    all.extend(V(O, O, O));
    // No point can enlarge it, and extend must not turn it back into a finite box.
    EXPECT_EQ(all.getState(), TSeBoundingVolume::EVERYTHING);
}

TEST(TSeBoundingVolume, TransformPerKind) {
    // Turned by 30 degrees about z, scaled by 2 and moved to (1, 2, 3).
    TScMatrix4 m = turnedFrame({O, 2 * O, 3 * O});
    // The first twelve words hold the three axis rows; the translation starts at word 12 and must
    // not be doubled.
    for (int i = 0; i < 12; ++i) {
        m.m[i] = F(m.m[i].raw() * 2);
    }
    TSeBoundingVolume sphere = sphereVolume(SPHERE, {O, 0, 0}, O);
    sphere.transform(m);
    // (1, 0, 0) turns to (0.866, 0.5, 0), doubles to (1.732, 1, 0) and moves to (2.732, 3, 3),
    // while the radius doubles with the scale.
    expectPrimarySphere(sphere, {179048, 196608, 196608}, 2 * O);
    // The fast sphere moves but keeps its radius under scaling.
    TSeBoundingVolume fast = sphereVolume(FAST_SPHERE, {O, 0, 0}, O);
    fast.transform(m);
    expectPrimarySphere(fast, {179048, 196608, 196608}, O);
    TSeBoundingVolume box = boxVolume(BOX, {0, 0, 0}, {O, 2 * O, O});
    box.transform(m);
    // The result is the world bounds of the turned corners. The smallest x comes from (0, 2),
    // which gives -2 * 0.5 * 2 + 1 = -1, and the largest from (1, 0), which gives 1.732 + 1 =
    // 2.732.
    expectPrimaryBox(box, {-O, 2 * O, 3 * O}, {179048, 423632, 327680});

    TSeBoundingVolume oriented = turnedBoxVolume({0, 0, 0}, {O, 2 * O, O}, {0, 0, 0});
    // The second turn adds to the first, so the frame ends at 60 degrees while the local box keeps
    // its corners.
    oriented.transform(turnedFrame({O, 2 * O, 3 * O}));
    TSeBox local;
    TScMatrix4 toWorld, toBox;
    oriented.getOrientedBox(local, &toWorld, &toBox);
    expectBox(local, {0, 0, 0}, {O, 2 * O, O});
    tsc_test::expectMatrixRaw(toWorld,
                              {32768, 56756, 0, 0, -56756, 32768, 0, 0, 0, 0, O, 0, O, 2 * O, 3 * O, O});
    // The inverse has to be kept in step with the frame: its rotation is the transpose and its
    // translation is the negated position in box axes, for x -(1 * 0.5 + 2 * 0.866) = -2.232, or
    // -146280 raw.
    tsc_test::expectMatrixRaw(
        toBox, {32768, -56756, 0, 0, 56756, 32768, 0, 0, 0, 0, O, 0, -146280, -8780, -196608, O});

    TSeBoundingVolume empty(BOX);
    empty.transform(m);
    EXPECT_EQ(empty.getState(), TSeBoundingVolume::EMPTY);
}

TEST(TSeBoundingVolume, InflateAndCenter) {
    TSeBoundingVolume sphere = sphereVolume(SPHERE, {O, O, O}, O);
    sphere.inflate(F(O / 2));
    expectPrimarySphere(sphere, {O, O, O}, 3 * O / 2);
    sphere.inflate(F(-2 * O));
    // 1.5 - 2 would be -0.5, so the radius stops at 0 and the centre stays put.
    expectPrimarySphere(sphere, {O, O, O}, 0);

    // The z side is 3 raw units, far thinner than the shrink below, and its midpoint 3 / 2 rounds
    // down to 1.
    TSeBoundingVolume box = boxVolume(BOX, {0, 0, 0}, {2 * O, 4 * O, 3});
    box.inflate(F(-O));
    // x collapses exactly, z (too thin) collapses to its old midpoint, y shrinks.
    expectPrimaryBox(box, {O, O, 1}, {O, 3 * O, 1});
    expectVec(box.getCenter(), {O, 2 * O, 1});

    const TSeBoundingVolume turned = turnedBoxVolume({0, 0, 0}, {2 * O, 0, 0}, {0, 0, 0});
    // The centre is reported in world space: the local midpoint (1, 0, 0) turned by 30 degrees.
    expectVec(turned.getCenter(), {56756, 32768, 0});
    expectVec(sphereVolume(FAST_SPHERE, {5, 6, 7}, O).getCenter(), {5, 6, 7});
}

TEST(TSeBoundingVolume, SetKindPromotesAndDropsTheFormerPrimary) {
    TSeBoundingVolume v = boxVolume(BOX, {0, 0, 0}, {2 * O, 4 * O, 6 * O});
    // No sphere is held yet, so it is converted from the box before the box is dropped; the radius
    // is therefore half the diagonal.
    v.setKind(SPHERE);
    EXPECT_EQ(v.getKind(), SPHERE);
    EXPECT_EQ(v.getStatus(BOX), TSeBoundingVolume::ABSENT);
    expectPrimarySphere(v, {O, 2 * O, 3 * O}, 245215);

    v.addDerivedKind(BOX);
    EXPECT_EQ(v.getDerivedCount(), 1);
    EXPECT_EQ(v.getStatus(BOX), TSeBoundingVolume::DERIVED);
    Kind derived[5];
    // The kinds are written from the front of the array and the count tells how many entries are
    // valid; the rest stay uninitialised.
    ASSERT_EQ(v.getDerivedKinds(derived), 1);
    EXPECT_EQ(derived[0], BOX);
    // A derived kind follows every change of the primary.
    v.extend(V(O, 2 * O, 3 * O + 245215 + O));
    TSeSphere s;
    v.getSphere(s);
    TSeBox b;
    v.getBox(b);
    // The point was 1 unit outside the sphere, so the sphere grew by 0.5 and shifted. Expecting
    // centre minus and plus radius shows that the box was refreshed from the new sphere, not left
    // at its old corners.
    expectBox(b,
              {s.center.x.raw() - s.radius.raw(), s.center.y.raw() - s.radius.raw(),
               s.center.z.raw() - s.radius.raw()},
              {s.center.x.raw() + s.radius.raw(), s.center.y.raw() + s.radius.raw(),
               s.center.z.raw() + s.radius.raw()});

    // Promoting the derived box keeps its shape and drops the sphere.
    v.setKind(BOX);
    EXPECT_EQ(v.getKind(), BOX);
    // The derived box moved up to primary, so it no longer counts as derived, and the old sphere
    // is not kept in its place.
    EXPECT_EQ(v.getDerivedCount(), 0);
    EXPECT_EQ(v.getStatus(SPHERE), TSeBoundingVolume::ABSENT);
    expectPrimaryBox(v, {b.min.x.raw(), b.min.y.raw(), b.min.z.raw()},
                     {b.max.x.raw(), b.max.y.raw(), b.max.z.raw()});

    v.removeDerivedKind(BOX);  // the primary is not a derived kind
    EXPECT_EQ(v.getStatus(BOX), TSeBoundingVolume::PRESENT);
}

// The answer is the kind in which two volumes can be compared. A primary kind that the other
// volume also holds is preferred, and the first volume's kind is the fallback when nothing is
// shared.
TEST(TSeBoundingVolume, CommonKind) {
    const TSeBoundingVolume box = boxVolume(BOX, {0, 0, 0}, {O, O, O});
    const TSeBoundingVolume sphere = sphereVolume(SPHERE, {0, 0, 0}, O);
    TSeBoundingVolume sphereWithBox = sphere;
    sphereWithBox.addDerivedKind(BOX);
    // Together with the oriented box below, this shares both SPHERE and ORIENTED_BOX. The expected
    // answer is ORIENTED_BOX, because it is the other volume's primary.
    TSeBoundingVolume fastWithOriented = sphereVolume(FAST_SPHERE, {0, 0, 0}, O);
    fastWithOriented.addDerivedKind(ORIENTED_BOX);
    fastWithOriented.addDerivedKind(SPHERE);
    TSeBoundingVolume orientedWithSphere = boxVolume(ORIENTED_BOX, {0, 0, 0}, {O, O, O});
    orientedWithSphere.addDerivedKind(SPHERE);
    TSeBoundingVolume boxWithFast = box;
    boxWithFast.addDerivedKind(FAST_SPHERE);
    const struct {
        // The references bind to the named volumes above, which outlive the table.
        const TSeBoundingVolume& a;
        const TSeBoundingVolume& b;
        Kind expected;
    } cases[] = {
        {box, box, BOX},
        {box, sphere, BOX},                                    // neither has the other's kind: a's
        {box, sphereWithBox, BOX},                             // b has a's kind
        {sphereWithBox, box, BOX},                             // a has b's kind
        {fastWithOriented, orientedWithSphere, ORIENTED_BOX},  // a has b's kind
        {boxWithFast, orientedWithSphere, BOX},                // nothing shared: a's
        {fastWithOriented, boxWithFast, FAST_SPHERE},          // b has a's kind
        {orientedWithSphere, fastWithOriented, ORIENTED_BOX},
        {sphereWithBox, fastWithOriented, SPHERE},  // the lowest kind both have
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TSeBoundingVolume::commonKind(c.a, c.b), c.expected)
            << c.a.getKind() << " " << c.b.getKind();
    }
}

namespace {

// Vertex and index buffers built in memory, released at the end of the test.
class MeshBuffers {
public:
    // Returns a plain pointer that stays good as long as this object lives. The checks use EXPECT
    // because a gtest ASSERT cannot return from a function with a result.
    TScVertexBuffer* vertices(const std::vector<Raw3>& points) {
        auto vb = std::make_unique<TScVertexBuffer>();
        vb->clear();
        EXPECT_TRUE(vb->allocate(static_cast<int32_t>(points.size()), VF_POSITION));
        for (size_t i = 0; i < points.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                // Positions are stored flat, three words to a vertex, so vertex i starts at word 3
                // * i.
                vb->position[3 * i + k] = F(points[i][k]);
            }
        }
        m_vertices.push_back(std::move(vb));
        return m_vertices.back().get();
    }
    TScIndexBuffer* indices(const std::vector<uint16_t>& list) {
        auto ib = std::make_unique<TScIndexBuffer>();
        EXPECT_TRUE(ib->allocate(static_cast<int32_t>(list.size())));
        for (size_t i = 0; i < list.size(); ++i) {
            ib->indices[i] = list[i];
        }
        m_indices.push_back(std::move(ib));
        return m_indices.back().get();
    }
    ~MeshBuffers() {
        // The destructor body runs before the members are destroyed, so each vertex buffer is
        // still alive when release is called on it.
        for (auto& vb : m_vertices) {
            vb->release();
        }
    }

private:
    // Each buffer has its own allocation, so a growing vector moves the owners and leaves the
    // addresses handed out unchanged.
    std::vector<std::unique_ptr<TScVertexBuffer>> m_vertices;
    std::vector<std::unique_ptr<TScIndexBuffer>> m_indices;
};

const Raw3 kJunk = {100 * O, 100 * O, 100 * O};  // never drawn: must stay out of the bounds
// The five points span (-1, -1, -2) to (4, 3, 5), with p2 and p4 as the ends in both y and z.
const Raw3 kP0 = {0, 0, 0}, kP1 = {4 * O, O, 0}, kP2 = {O, 3 * O, -2 * O}, kP3 = {-O, O, O},
           kP4 = {2 * O, -O, 5 * O};

}  // namespace

// Every row draws p0 to p4 in this order, each through a different kind of sub-mesh.
TEST(TSeBoundingVolume, MergeMeshVisitsExactlyTheDrawnVertices) {
    MeshBuffers buffers;
    // Junk sits directly before and after the drawn range 1 to 5, so a first vertex or a count
    // that is off by one shows up in the bounds.
    TScVertexBuffer* run = buffers.vertices({kJunk, kP0, kP1, kP2, kP3, kP4, kJunk});
    TScVertexBuffer* shuffled = buffers.vertices({kJunk, kP4, kP0, kJunk, kP2, kP1, kP3});
    // Relative to first vertex 1; the sixth index is beyond the count and not drawn.
    TScIndexBuffer* order = buffers.indices({1, 4, 3, 5, 0, 2});
    // The count is in vertices, not triangles. Five is no multiple of 3, yet all five points must
    // be visited.
    const TSeSubMesh list = {run, nullptr, 1, 5, PRIM_TRIANGLES};
    const TSeSubMesh strip = {run, nullptr, 1, 5, PRIM_TRIANGLE_STRIP};
    const TSeSubMesh fan = {run, nullptr, 1, 5, PRIM_TRIANGLE_FAN};
    // Adding the first vertex 1, the indices 1, 4, 3, 5, 0 reach entries 2, 5, 4, 6, 1, which are
    // p0 to p4. The sixth, 2, would reach the junk at entry 3.
    const TSeSubMesh indexed = {shuffled, order, 1, 5, PRIM_TRIANGLES};
    const TSeSubMesh split[] = {{run, nullptr, 1, 3, PRIM_TRIANGLE_STRIP},
                                {run, nullptr, 4, 2, PRIM_TRIANGLE_FAN}};
    const TSeMeshView meshes[] = {{&list, 1}, {&strip, 1}, {&fan, 1}, {&indexed, 1}, {split, 2}};
    for (const TSeMeshView& mesh : meshes) {
        for (Kind kind : {SPHERE, FAST_SPHERE}) {
            TSeBoundingVolume v(kind);
            v.mergeMesh(mesh);
            EXPECT_EQ(v.getState(), TSeBoundingVolume::VALID);
            // The sphere passes through p2 and p4, both 4.06 from its centre. That is tighter than
            // half the diagonal of the bounds, 4.74, so the vertices themselves are measured.
            expectPrimarySphere(v, {98303, 65535, 98304}, 266207);
        }
        for (Kind kind : {BOX, ORIENTED_BOX}) {
            TSeBoundingVolume v(kind);
            v.mergeMesh(mesh);
            expectPrimaryBox(v, {-O, -O, -2 * O}, {4 * O, 3 * O, 5 * O});
        }
    }
    // Into a valid volume: the mesh's own sphere is merged (exact root for both sphere kinds).
    const TSeSubMesh firstThree = {run, nullptr, 1, 3, PRIM_TRIANGLES};
    const TSeSubMesh lastTwo = {run, nullptr, 4, 2, PRIM_TRIANGLES};
    for (Kind kind : {SPHERE, FAST_SPHERE}) {
        TSeBoundingVolume v(kind);
        // The first call fills an empty volume; the second finds a valid one and takes the merge
        // route.
        v.mergeMesh({&firstThree, 1});
        expectPrimarySphere(v, {117026, 85279, -56024}, 156803);
        v.mergeMesh({&lastTwo, 1});
        // The last two points alone give a sphere of radius 2.69, 4.27 away from the first one of
        // 2.39, so the merged radius is (2.39 + 4.27 + 2.69) / 2 = 4.68. One pass over all five
        // points gave 4.06, so the way a mesh is split affects the result.
        expectPrimarySphere(v, {71935, 39642, 79168}, 306447);
    }
    TSeBoundingVolume box = boxVolume(BOX, {0, 0, 0}, {O, O, O});
    box.mergeMesh({&lastTwo, 1});
    // The union keeps the minimum z = 0 of the starting box, since the two points begin at z = 1.
    expectPrimaryBox(box, {-O, -O, 0}, {2 * O, O, 5 * O});
}

TEST(TSeBoundingVolume, MergeMeshSkipsWhatLiesOutsideItsBuffers) {
    MeshBuffers buffers;
    TScVertexBuffer* two = buffers.vertices({kP1, kP3});
    // Only 0 and 1 name a vertex of the two in the buffer; 65535 is the largest value a 16-bit
    // index can hold.
    TScIndexBuffer* wild = buffers.indices({0, 7, 65535, 1});
    const TSeSubMesh subMeshes[] = {
        {two, nullptr, 1, 9, PRIM_TRIANGLES},  // runs past the buffer's end
        {two, wild, 0, 4, PRIM_TRIANGLES},     // indices beyond the buffer
        {nullptr, nullptr, 0, 3, PRIM_TRIANGLES},
        {two, nullptr, -4, 3, PRIM_TRIANGLES},
    };
    TSeBoundingVolume v(BOX);
    v.mergeMesh({subMeshes, 4});
    // The first sub-mesh adds just p3 at entry 1, the second adds p1 and p3, and the last two add
    // nothing. One bad entry must not stop the others from being merged.
    expectPrimaryBox(v, {-O, O, 0}, {4 * O, O, O});

    // A mesh without a vertex leaves an empty volume empty and a valid one unchanged.
    TSeBoundingVolume empty(SPHERE);
    // Views the third entry alone, the one without a vertex buffer.
    empty.mergeMesh({subMeshes + 2, 1});
    EXPECT_EQ(empty.getState(), TSeBoundingVolume::EMPTY);
    TSeBoundingVolume valid = sphereVolume(SPHERE, {O, 0, 0}, O);
    // With a count of 0 the null sub-mesh pointer must not be read.
    valid.mergeMesh({nullptr, 0});
    expectPrimarySphere(valid, {O, 0, 0}, O);
}
