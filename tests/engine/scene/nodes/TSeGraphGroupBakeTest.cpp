/*
 * Covers two operations on a whole set of children: pushing a group's local matrix down into them,
 * and moving them below a newly made group. After baking, the group's matrix is the identity and
 * the children carry the transform in their own form, as matrices for the bounded ones and as
 * positions and directions for the others. Wrapping needs a resource manager on the graph, which
 * supplies the index of the new group.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/graph/TSeGraphMath.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"
#include "engine/scene/sound/TSeGraphMicrophone.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "tests/engine/scene/SceneTestSupport.h"

using namespace tse_scene_test;

namespace {

constexpr int32_t kFive = 5 * 65536;

// The table sine falls short of 1.0 by a step: turned values come within a few steps.
void expectNear(const TScVector3& v, int32_t x, int32_t y, int32_t z, const char* what) {
    // Eight raw steps are about 0.00012 in 16.16, room for a few rounded products.
    EXPECT_NEAR(v.x.raw(), x, 8) << what;
    EXPECT_NEAR(v.y.raw(), y, 8) << what;
    EXPECT_NEAR(v.z.raw(), z, 8) << what;
}

}  // namespace

TEST(TSeGraphGroup, BakeTransformIntoChildrenMovesEveryKindOfChild) {
    std::unique_ptr<TSeGraph> graph = boxGraph();
    TSeGraphGroup* group = TSeGraphGroup::create(graph.get(), 0);
    TSeGraphHelper* helper = TSeGraphHelper::create(graph.get(), 1);
    TSeGraphGeometry* geometry = TSeGraphGeometry::create(graph.get(), 2);
    TSeGraphGroup* child = TSeGraphGroup::create(graph.get(), 3);
    VolumeColliderDouble* collider = VolumeColliderDouble::create(graph.get(), 4, TSeBoundingVolume::BOX);
    TSeGraphSoundSource* source = TSeGraphSoundSource::create(graph.get(), 5);
    TSeGraphMicrophone* microphone = TSeGraphMicrophone::create(graph.get(), 6);
    TSeGraphCamera* camera = TSeGraphCamera::create(graph.get(), 7);
    ASSERT_TRUE(group && helper && geometry && child && collider && source && microphone && camera);
    for (int32_t i = 1; i <= 7; ++i) ASSERT_TRUE(graph->attach(0, i));
    const TScFixed zero = TScFixed::fromRaw(0);
    const TScFixed one = TScFixed::fromInt(1);
    // The first three arguments are the position, the last three the direction. The source faces
    // +z, which the turn changes; the microphone faces +y, the turning axis, so its direction must
    // come through unchanged.
    source->setPositionDirection(zero, zero, zero, zero, zero, one);
    microphone->setPositionDirection(one, zero, zero, zero, one, zero);
    // At the origin looking along +z.
    camera->setPlacement(zero, zero, zero, zero, zero, one, zero, one, zero);
    helper->setPosition(TScVector3(TScFixed::fromRaw(0), TScFixed::fromInt(1), TScFixed::fromRaw(0)));
    child->setLocalMatrix(translation(0, 0, 65536));
    geometry->setLocalMatrix(identity());
    collider->setLocalMatrix(identity());
    // Turned a quarter about y, then moved by (5, 0, 0): (0, 0, 1) points along (1, 0, 0).
    TScMatrix4 turn;
    turn.setRotationY(TScFixed::fromRaw(102943));
    // In row-vector order the left factor acts first, so the translation itself is not turned: the
    // origin goes to (5, 0, 0).
    group->setLocalMatrix(turn * translation(kFive, 0, 0));
    // Flags are cleared on the group and on the four children below so that the later checks show
    // what baking itself did: the children become dirty, the group stays clean.
    group->setTransformDirty(false);
    for (TSeGraphNode* n : {static_cast<TSeGraphNode*>(helper), static_cast<TSeGraphNode*>(geometry),
                            static_cast<TSeGraphNode*>(child), static_cast<TSeGraphNode*>(collider)})
        n->setTransformDirty(false);

    // A copy taken beforehand, because baking resets the group's own matrix to the identity.
    const TScMatrix4 l = group->getLocalMatrix();
    group->bakeTransformIntoChildren();
    EXPECT_TRUE(tseMatricesEqual(group->getLocalMatrix(), identity()));
    EXPECT_FALSE(group->isTransformDirty());
    // Points move under the whole transform, directions only turn; bounded children take
    // local x L.
    expectNear(helper->getPosition(), kFive, 65536, 0, "helper");
    expectNear(source->getPosition(), kFive, 0, 0, "sound source");
    expectNear(source->getDirection(), 65536, 0, 0, "sound source direction");
    // The turn sends (1, 0, 0) to (0, 0, -1), and the move then adds 5 in x, giving (5, 0, -1).
    expectNear(microphone->getPosition(), kFive, 0, -65536, "microphone");
    expectNear(microphone->getDirection(), 0, 65536, 0, "microphone direction");
    expectNear(camera->getPosition(), kFive, 0, 0, "camera");
    expectNear(camera->getDirection(), 65536, 0, 0, "camera direction");
    expectNear(camera->getUp(), 0, 65536, 0, "camera up");
    EXPECT_TRUE(tseMatricesEqual(geometry->getLocalMatrix(), identity() * l));
    EXPECT_TRUE(tseMatricesEqual(collider->getLocalMatrix(), identity() * l));
    // The child's own move comes first and is turned with the rest: its origin at (0, 0, 1) ends
    // at (6, 0, 0).
    EXPECT_TRUE(tseMatricesEqual(child->getLocalMatrix(), translation(0, 0, 65536) * l));
    for (int32_t i = 1; i <= 7; ++i) EXPECT_TRUE(graph->getNode(i)->isTransformDirty()) << i;
}

TEST(TSeGraphGroup, WrapChildrenPutsANewGroupInBetween) {
    std::unique_ptr<TSeGraph> graph = boxGraph();
    std::unique_ptr<TSeGraphResourceManager> resources(TSeGraphResourceManager::create());
    TSeGraphGroup* group = TSeGraphGroup::create(graph.get(), 0);
    TSeGraphHelper::create(graph.get(), 1);
    TSeGraphGroup::create(graph.get(), 2);
    graph->attach(0, 1);
    graph->attach(0, 2);
    group->setTicking(true);
    group->setWorldBounds(false);

    // Without a resource manager no index can be had: nothing moves.
    EXPECT_EQ(group->wrapChildren(), nullptr);
    EXPECT_EQ(group->getFirstIndex(TSeGraphGroup::LIST_HELPERS), 1);

    graph->setResourceManager(resources.get());
    // Indices handed out so far stay clear of the objects made by hand.
    for (int32_t i = 0; i < 3; ++i) resources->allocateIndex(TSE_OBJECT_GROUP);
    TSeGraphGroup* wrapper = group->wrapChildren();
    ASSERT_TRUE(wrapper);
    // Three indices were drawn before, 0 to 2, the ones already used by the group and its two
    // children, so the next one handed out is 3.
    EXPECT_EQ(wrapper->getIndex(), 3);
    EXPECT_EQ(wrapper->getParentIndex(), 0);
    EXPECT_EQ(group->getFirstIndex(TSeGraphGroup::LIST_GROUPS), 3);
    EXPECT_EQ(group->getFirstIndex(TSeGraphGroup::LIST_HELPERS), -1);
    EXPECT_EQ(wrapper->getFirstIndex(TSeGraphGroup::LIST_HELPERS), 1);
    EXPECT_EQ(wrapper->getFirstIndex(TSeGraphGroup::LIST_GROUPS), 2);
    EXPECT_EQ(graph->getObject(2)->getParentIndex(), 3);
    // The wrapper takes over the ticking and world-bounds settings of the group it is made for.
    // Being non-static goes along with ticking.
    EXPECT_TRUE(wrapper->isTicking());
    EXPECT_FALSE(wrapper->isStatic());
    EXPECT_FALSE(wrapper->hasWorldBounds());
    EXPECT_TRUE(wrapper->hasOwnTransform());
    EXPECT_EQ(wrapper->isInParentBounds(), group->isInParentBounds());
}
