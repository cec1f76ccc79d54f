/*
 * Exercises the drawable list of a geometry node, the bounds it derives from those drawables, and
 * a helper node that acts as a bare point under its parent. A drawable refers back to its geometry
 * through the parent index, while the geometry keeps the drawables' indices in a growing array
 * instead of a sibling chain. Coordinates are raw 16.16 values with O as 1.0.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "tests/engine/scene/SceneTestSupport.h"

using namespace tse_scene_test;

TEST(TSeGraphGeometry, DrawablesGrowTheArrayByThreeAndKeepTheirOrder) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphGeometry* g = TSeGraphGeometry::create(graph.get(), 0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->getCapacity(), 1);
    // The array starts with room for one and grows when it is full: the second drawable takes it
    // from 1 to 4, the fifth from 4 to 7.
    const int32_t capacities[] = {1, 4, 4, 4, 7};
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(DrawableDouble::create(graph.get(), 10 + i, i % 2 ? TSE_OBJECT_SPRITE : TSE_OBJECT_MESH));
        EXPECT_EQ(g->addDrawable(10 + i), i);
        EXPECT_EQ(g->getCapacity(), capacities[i]) << "after drawable " << i;
        EXPECT_EQ(graph->getObject(10 + i)->getParentIndex(), 0);
        EXPECT_EQ(graph->getObject(10 + i)->getNextSiblingIndex(), -1) << "drawables are not linked";
    }
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(g->getDrawableIndex(i), 10 + i);
        EXPECT_EQ(g->getDrawable(i), graph->getObject(10 + i));
    }
    // Position 5 lies inside the capacity of 7 but past the five drawables, so the count is the
    // limit for lookups, not the capacity.
    EXPECT_EQ(g->getDrawable(5), nullptr);
    EXPECT_EQ(g->getDrawableIndex(-1), -1);
    EXPECT_EQ(g->addDrawable(99), -1) << "no object there";
    EXPECT_EQ(g->getDrawableCount(), 5);

    EXPECT_EQ(g->getActiveDrawablePosition(), 0);
    g->setActiveDrawable(3);
    EXPECT_EQ(g->getActiveDrawable(), graph->getObject(13));
    g->setActiveDrawable(9);
    EXPECT_EQ(g->getActiveDrawable(), nullptr) << "past the end";
}

TEST(TSeGraphGeometry, RefreshBoundsAllDrawablesAndMakesTheChainRenderable) {
    std::unique_ptr<TSeGraph> graph = boxGraph();
    TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 0);
    TSeGraphGeometry* g = TSeGraphGeometry::create(graph.get(), 1);
    graph->attach(0, 1);
    root->setLocalMatrix(identity());
    root->refresh();
    DrawableDouble* a = DrawableDouble::create(graph.get(), 2);
    DrawableDouble* b = DrawableDouble::create(graph.get(), 3, TSE_OBJECT_PARTICLE_SYSTEM);
    a->points = {V(-O, 0, 0), V(O, O, 0)};
    b->points = {V(0, -2 * O, 5 * O)};
    graph->attach(1, 2);
    graph->attach(1, 3);
    EXPECT_FALSE(g->isInParentBounds()) << "a new geometry is not counted in its parent's bounds";
    g->setLocalMatrix(translation(0, 0, 10 * O));
    g->refresh();
    EXPECT_EQ(a->refreshes, 1);
    EXPECT_EQ(b->refreshes, 1);
    EXPECT_TRUE(g->isRenderable());
    EXPECT_TRUE(root->isRenderable());
    TSeBoundingVolume expected(TSeBoundingVolume::BOX);
    // The union of both point sets: x runs from -1 to 1 as in a, y from -2 in b to 1 in a, z from
    // 0 in a to 5 in b. The world box is the same one moved by 10 in z.
    expected.setFromCorners(V(-O, -2 * O, 0), V(O, O, 5 * O));
    expectSameVolume(*g->getLocalBounds(), expected, "local");
    expected.transform(translation(0, 0, 10 * O));
    expectSameVolume(*g->getWorldBounds(), expected, "world");
}

TEST(TSeGraphHelper, FollowsItsParent) {
    std::unique_ptr<TSeGraph> graph = boxGraph();
    TSeGraphGroup* parent = TSeGraphGroup::create(graph.get(), 0);
    TSeGraphHelper* h = TSeGraphHelper::create(graph.get(), 1);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->isRenderable());
    EXPECT_TRUE(h->isCollidable());
    EXPECT_FALSE(h->isAudible());
    expectVector(h->getPosition(), 0, 0, 0);

    h->setPosition(F(O), F(2 * O), F(3 * O));
    EXPECT_TRUE(h->isTransformDirty());
    // This refresh has no parent matrix to work with, so the world position keeps its initial zero
    // and does not become (1, 2, 3).
    h->refresh();
    expectVector(h->getWorldPosition(), 0, 0, 0, "without a parent the world position stays");

    graph->attach(0, 1);
    parent->setLocalMatrix(translation(10 * O, 0, 0));
    parent->refresh();
    h->traverse(nullptr, TSE_PASS_RENDER);
    expectVector(h->getWorldPosition(), 11 * O, 2 * O, 3 * O);
    expectVector(h->getPoint()->world, 11 * O, 2 * O, 3 * O);

    TSeBoundingVolume bounds(TSeBoundingVolume::BOX);
    // The volume receives (1, 2, 3), not the world point (11, 2, 3): local bounds are gathered in
    // the parent's space, before the parent's matrix is applied.
    h->computeLocalBounds(&bounds);
    TSeBoundingVolume expected(TSeBoundingVolume::BOX);
    expected.extend(V(O, 2 * O, 3 * O));
    expectSameVolume(bounds, expected, "local bounds are the local position");
}
