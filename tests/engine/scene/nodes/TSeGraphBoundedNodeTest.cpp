/*
 * Checks how a bounded node builds its world matrix and world bounds, using a group as the parent
 * and a geometry as the node under test. Matrices follow the row-vector form, local times parent,
 * with the translation in elements 12 to 14. The parent is refreshed before the child, since the
 * child's placement starts from the parent's world matrix.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/math/TScMath.h"
#include "engine/scene/nodes/TSeGraphBoundedNode.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "tests/engine/scene/SceneTestSupport.h"

// Expected words that are not plain inputs come from tests/engine/scene/scene_model.py.

using namespace tse_scene_test;
using tsc_test::expectMatrixRaw;
using tsc_test::matrixFromRaw;

namespace {

// pi/2 in raw 16.16: 1.5707963 * 65536 = 102943.7, cut down to 102943.
constexpr int32_t kHalfPi = 102943;

// Both nodes start unattached, so a test can also check the parentless case. The graph alone is
// held by an owning pointer; the struct does not delete the two nodes itself.
struct Pair {
    Pair() : graph(boxGraph()) {
        parent = TSeGraphGroup::create(graph.get(), 0);
        child = TSeGraphGeometry::create(graph.get(), 1);
    }
    std::unique_ptr<TSeGraph> graph;
    TSeGraphGroup* parent = nullptr;
    TSeGraphGeometry* child = nullptr;
};

}  // namespace

TEST(TSeGraphBoundedNode, WorldMatrixFollowsParentAndOwnTransform) {
    const TScMatrix4 local = translation(O, 2 * O, 3 * O);
    const TScMatrix4 parentWorld = translation(10 * O, 0, 0);
    struct Case {
        const char* what;
        bool attached;
        bool ownTransform;
        TScMatrix4 world;
    };
    // With a parent and an own transform the translations add up: 1 + 10 = 11 in x. Riding drops
    // the local matrix, but just under a parent; without one the node falls back to it.
    const Case cases[] = {
        {"no parent, own transform", false, true, local},
        {"no parent, riding", false, false, local},
        {"parent, own transform", true, true, translation(11 * O, 2 * O, 3 * O)},
        {"parent, riding on it", true, false, parentWorld},
    };
    for (const Case& c : cases) {
        Pair p;
        if (c.attached) {
            ASSERT_TRUE(p.graph->attach(0, 1));
        }
        // The parent is moved in the detached cases too, which shows that its matrix has no effect
        // on an unattached child.
        p.parent->setLocalMatrix(parentWorld);
        p.parent->refresh();
        p.child->setOwnTransform(c.ownTransform);
        p.child->setLocalMatrix(local);
        p.child->refresh();
        EXPECT_EQ(p.child->getWorldMatrix(), c.world) << c.what;
        EXPECT_FALSE(p.child->isTransformDirty()) << c.what;
    }
}

TEST(TSeGraphBoundedNode, TurningOwnTransformOffMakesTheNodeStaticAndRideAtOnce) {
    Pair p;
    p.graph->attach(0, 1);
    p.parent->setLocalMatrix(translation(4 * O, 0, 0));
    p.parent->refresh();
    p.child->setLocalMatrix(translation(0, O, 0));
    p.child->refresh();
    p.child->setStatic(false);
    p.child->setOwnTransform(false);
    EXPECT_TRUE(p.child->isStatic());
    // No refresh or traversal comes between the switch and this check: the world matrix has
    // already gone from (4, 1, 0) to the parent's (4, 0, 0).
    EXPECT_EQ(p.child->getWorldMatrix(), translation(4 * O, 0, 0));
    p.child->setLocalMatrix(translation(0, 9 * O, 0));
    p.child->traverse(nullptr, TSE_PASS_RENDER | TSE_PASS_COLLISION);
    EXPECT_EQ(p.child->getWorldMatrix(), translation(4 * O, 0, 0)) << "the local matrix plays no part";
}

TEST(TSeGraphBoundedNode, ScaleTranslationAngles) {
    // The table gives cos 0 = 65535 and sin(pi/2) = 65535 (the sine is short of 1.0 at its peaks),
    // and 16.16 products of those round down.
    Pair p;
    const TScFixed zero = F(0);
    // Even the unturned matrix is not exact: a product of two cosines is 65535 * 65535 / 65536 =
    // 65534.00002, kept as 65534. Element 15 is no such product and stays at 1.0.
    p.child->setScaleTranslationAngles(F(O), zero, zero, zero, zero, zero, zero);
    expectMatrixRaw(p.child->getLocalMatrix(), {65534, 0, 0, 0, 0, 65534, 0, 0, 0, 0, 65534, 0, 0, 0, 0, O});
    EXPECT_TRUE(p.child->isTransformDirty());

    p.child->setScaleTranslationAngles(F(O), F(O), F(-2 * O), F(3 * O), zero, zero, F(kHalfPi));
    ASSERT_EQ(TScMath::cos(F(kHalfPi)).raw(), 0);
    expectMatrixRaw(p.child->getLocalMatrix(),
                    {0, 65534, 0, 0, -65534, 0, 0, 0, 0, 0, 65534, 0, O, -2 * O, 3 * O, O});

    // Scale 2.0 with a1 = pi/2: see scene_model.py.
    p.child->setScaleTranslationAngles(F(2 * O), zero, zero, zero, F(kHalfPi), zero, zero);
    // 65534 * 2 = 131068. The first angle turns about x, so row 0 stays on its axis while rows 1
    // and 2 point along each other's, one of them negated.
    expectMatrixRaw(p.child->getLocalMatrix(),
                    {131068, 0, 0, 0, 0, 0, 131068, 0, 0, -131068, 0, 0, 0, 0, 0, O});
}

TEST(TSeGraphBoundedNode, PrsAndTranslationRotation) {
    Pair p;
    // A quarter turn about z: (0, 0, sin 45, cos 45).
    const TScQuaternion q(F(0), F(0), F(46341), F(46341));
    TScMatrix4 rotation;
    rotation.setFromQuaternion(q);
    // Unequal scale factors make the order visible: with scale first the x row has length 2, with
    // rotation first it would have length 1, since the quarter turn sends x onto the y axis.
    p.child->setPrs(V(2 * O, O, 3 * O), V(5 * O, 6 * O, 7 * O), q);
    TScMatrix4 expected;
    expected.setScale(V(2 * O, O, 3 * O));
    expected = expected * rotation;
    expected[12] = F(5 * O);
    expected[13] = F(6 * O);
    expected[14] = F(7 * O);
    EXPECT_EQ(p.child->getLocalMatrix(), expected) << "scale first, then rotation, then translation";
    for (int row = 0; row < 3; ++row) EXPECT_EQ(expected[4 * row + 3].raw(), 0);

    p.child->setTranslationRotation(V(O, 0, -O), q);
    rotation[12] = F(O);
    rotation[13] = F(0);
    rotation[14] = F(-O);
    EXPECT_EQ(p.child->getLocalMatrix(), rotation);
}

TEST(TSeGraphBoundedNode, LookAtScalesOnlyWhenAsked) {
    Pair p;
    const TScVector3 position = V(O, 2 * O, 3 * O), direction = V(0, 0, 4 * O), up = V(0, O, 0);
    TScMatrix4 lookAt;
    lookAt.setLookAt(position, position + direction, up);
    p.child->setLookAt(F(O), position, direction, up);
    EXPECT_EQ(p.child->getLocalMatrix(), lookAt);
    p.child->setLookAt(F(2 * O), position, direction, up);
    const TScMatrix4& m = p.child->getLocalMatrix();
    for (int i = 0; i < 16; ++i) {
        // Picks the 3x3 part, rows 0 to 2 without their fourth column. Elements 3, 7 and 11 and
        // the translation row 12 to 15 must keep their words.
        const bool upper = i < 12 && i % 4 < 3;
        EXPECT_EQ(m[i].raw(), upper ? lookAt[i].raw() * 2 : lookAt[i].raw()) << "element " << i;
    }
}

TEST(TSeGraphBoundedNode, WorldBoundsFollowOnlyPassesOfTheNode) {
    Pair p;
    p.graph->attach(0, 1);
    p.parent->setLocalMatrix(identity());
    p.parent->refresh();
    auto* d = DrawableDouble::create(p.graph.get(), 5);
    d->points = {V(-O, -O, -O), V(O, O, O)};
    p.graph->attach(1, 5);
    p.child->setLocalMatrix(translation(3 * O, 0, 0));
    p.child->refresh();
    TSeBoundingVolume expected(TSeBoundingVolume::BOX);
    expected.setFromCorners(V(2 * O, -O, -O), V(4 * O, O, O));
    expectSameVolume(*p.child->getWorldBounds(), expected, "after refresh");

    p.child->setRenderableLocal(false);  // in the collision pass only
    p.child->setCollidableLocal(true);
    p.child->setLocalMatrix(translation(10 * O, 0, 0));
    // The node has moved to x = 10, but this mask does not match its flags, so the box keeps the 2
    // to 4 of the refresh. The collision pass then brings it to 9 to 11.
    p.child->traverse(nullptr, TSE_PASS_RENDER);
    expectSameVolume(*p.child->getWorldBounds(), expected, "stale after a pass it is not in");
    p.child->traverse(nullptr, TSE_PASS_COLLISION);
    expected.setFromCorners(V(9 * O, -O, -O), V(11 * O, O, O));
    expectSameVolume(*p.child->getWorldBounds(), expected, "updated by its own pass");
}
