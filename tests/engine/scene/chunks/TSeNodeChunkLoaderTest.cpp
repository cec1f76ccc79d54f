#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/physics/colliders/TSeGraphHeightFieldCollider.h"
#include "engine/physics/colliders/TSeGraphVolumeCollider.h"
#include "engine/physics/collision/TSeShapes.h"
#include "engine/scene/animation/TSePrsAnimationGroup.h"
#include "engine/scene/animation/TSePrsKeySet.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "engine/scene/sound/TSeGraphMicrophone.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "tests/engine/scene/loader/LoaderTestSupport.h"
#include "tools/lib/audio/WavWriter.h"

using namespace tse_loader_test;
using tse_scene_test::expectVector;

namespace {

GraphPrs placedAt(GraphVector position, GraphVector scale) {
    GraphPrs prs;
    prs.position = position;
    prs.scale = scale;
    return prs;
}

GraphFileWriter::PrsKey key(float x, float y, float z) {
    GraphFileWriter::PrsKey k;
    k.position = {x, y, z};
    k.rotation = {0, 0, 0.5f, 0.75f};
    k.scale = {2, 2, 2};
    return k;
}

// Scale on the diagonal and the translation in elements 12-14: the matrix of a transform without
// rotation.
void expectScaleTranslation(const TScMatrix4& m, const int32_t (&scale)[3], const int32_t (&position)[3]) {
    EXPECT_EQ(m[0].raw(), scale[0]);
    EXPECT_EQ(m[5].raw(), scale[1]);
    EXPECT_EQ(m[10].raw(), scale[2]);
    EXPECT_EQ(m[1].raw(), 0);
    EXPECT_EQ(m[12].raw(), position[0]);
    EXPECT_EQ(m[13].raw(), position[1]);
    EXPECT_EQ(m[14].raw(), position[2]);
}

}  // namespace

TEST(TSeNodeChunkLoader, GroupsGeometriesAndHelpersAreNamedPlacedAndLinked) {
    LoaderScene s;
    GraphFileWriter w;
    // Children before their parents: every object exists after the first pass.
    w.helper(4, 2, "spot", {0.5f, -1.0f, 0.1f});
    w.geometry(3, 2, "shape", placedAt({1, 2, 3}, {1, 1, 1}));
    w.group(2, 1, "inner", placedAt({1.5f, 2, -3}, {2, 3, 4}));
    w.group(1, kNone, "");
    s.write("nodes.bin", w);
    ASSERT_TRUE(s.load("nodes.bin")) << s.error();

    TSeGraphGroup* root = s.graph->getRoot();
    TSeGraphGroup* inner = s.named<TSeGraphGroup>("inner");
    TSeGraphGeometry* shape = s.named<TSeGraphGeometry>("shape");
    TSeGraphHelper* spot = s.named<TSeGraphHelper>("spot");
    ASSERT_TRUE(root && inner && shape && spot);
    EXPECT_EQ(root->getName(), nullptr);  // an empty name gives none
    EXPECT_EQ(root->getTypeId(), TSE_OBJECT_GROUP);
    EXPECT_EQ(inner->getParentIndex(), root->getIndex());
    EXPECT_EQ(shape->getParentIndex(), inner->getIndex());
    EXPECT_EQ(spot->getParentIndex(), inner->getIndex());
    expectScaleTranslation(inner->getLocalMatrix(), {fx(2), fx(3), fx(4)}, {fx(1.5), fx(2), fx(-3)});
    expectScaleTranslation(shape->getLocalMatrix(), {fx(1), fx(1), fx(1)}, {fx(1), fx(2), fx(3)});
    expectVector(spot->getPosition(), fx(0.5), fx(-1), fx(0.1f), "helper");
    for (TSeGraphNode* node : {static_cast<TSeGraphNode*>(inner), static_cast<TSeGraphNode*>(shape)}) {
        EXPECT_TRUE(node->isStatic());
        EXPECT_TRUE(node->isInParentBounds());
        EXPECT_TRUE(static_cast<TSeGraphBoundedNode*>(node)->hasWorldBounds());
    }
    EXPECT_TRUE(spot->isStatic());
    // The loaded root keeps neither world nor collider bounds.
    EXPECT_FALSE(root->hasWorldBounds());
    EXPECT_FALSE(root->hasColliderBounds());
}

TEST(TSeNodeChunkLoader, PrsGroupsReadTheirTracksByVariant) {
    LoaderScene s;
    s.clock.time = 700;
    GraphFileWriter w = rootedWriter();
    // Variant 1: 25 frames per second and 5 frames per key make 5 keys per second.
    GraphFileWriter::PrsFrameTrack frames;
    frames.startFrame = 50;
    frames.endFrame = 100;
    frames.framesPerSecond = 25;
    frames.framesPerKey = 5;
    frames.kinds = 1;
    frames.keys = {key(1, 2, 3), key(4, 5, 6)};
    w.prsFrameGroup(2, 1, "frames", frames);
    GraphFileWriter::PrsTrack looping;
    looping.startTime = 100;
    looping.endTime = 900;
    looping.keyRate = 10;
    looping.flags = 0x1 | 0x2;  // loop, position keys
    looping.position = {7, 7, 7};
    looping.rotation = {0, 1, 0, 0};
    looping.scale = {3, 3, 3};
    looping.keys = {key(1, 1, 1)};
    GraphFileWriter::PrsTrack clamped = looping;
    clamped.flags = 0x8;  // scale keys only
    // Variant 2 never writes constants; variant 3 writes those of the kinds without keys.
    w.prsTrackGroup(3, 2, 1, "listed", {looping, clamped});
    w.prsTrackGroup(4, 3, 1, "constants", {looping, clamped});
    s.write("prs.bin", w);
    ASSERT_TRUE(s.load("prs.bin")) << s.error();

    auto* byFrames = s.named<TSePrsAnimationGroup>("frames");
    ASSERT_TRUE(byFrames);
    ASSERT_EQ(byFrames->getTrackCount(), 1);
    const TSePrsTrack* t = byFrames->getTrack(0);
    EXPECT_EQ(t->flags, 11u);
    EXPECT_EQ(t->keyRate.raw(), 327680);
    EXPECT_EQ(t->startTime, 2000);
    EXPECT_EQ(t->endTime, 4000);
    EXPECT_EQ(t->currentTime, 2000);
    EXPECT_EQ(t->lastEvaluatedTime, 2000);
    EXPECT_EQ(t->speed.raw(), fx(1));
    ASSERT_TRUE(t->keys);
    EXPECT_EQ(t->keys->count, 2);
    EXPECT_TRUE(t->keys->positions && t->keys->rotations);
    EXPECT_FALSE(t->keys->scales);
    EXPECT_EQ(t->keys->positions[3].raw(), fx(4));
    EXPECT_EQ(t->keys->rotations[6].raw(), fx(0.5));
    EXPECT_TRUE(byFrames->isTicking());
    EXPECT_FALSE(byFrames->isStatic());

    for (const char* name : {"listed", "constants"}) {
        SCOPED_TRACE(name);
        auto* group = s.named<TSePrsAnimationGroup>(name);
        ASSERT_TRUE(group);
        ASSERT_EQ(group->getTrackCount(), 2);
        const TSePrsTrack* a = group->getTrack(0);
        const TSePrsTrack* b = group->getTrack(1);
        EXPECT_EQ(a->flags, 11u);
        EXPECT_EQ(b->flags, 9u);
        EXPECT_EQ(a->keyRate.raw(), fx(10));
        EXPECT_EQ(a->startTime, 100);
        EXPECT_EQ(a->endTime, 900);
        EXPECT_EQ(a->currentTime, 100);
        // Tracks take the scene time of loading; the refresh after loading evaluates them.
        EXPECT_EQ(a->lastUpdateTime, 700);
        ASSERT_TRUE(a->keys && b->keys);
        EXPECT_TRUE(a->keys->positions && !a->keys->rotations && !a->keys->scales);
        EXPECT_TRUE(!b->keys->positions && b->keys->scales);
    }
    const TSePrsTrack* defaults = s.named<TSePrsAnimationGroup>("listed")->getTrack(1);
    expectVector(defaults->position, 0, 0, 0, "default position");
    EXPECT_EQ(defaults->rotation.w.raw(), fx(1));
    expectVector(defaults->scale, fx(1), fx(1), fx(1), "default scale");
    const TSePrsTrack* read = s.named<TSePrsAnimationGroup>("constants")->getTrack(1);
    expectVector(read->position, fx(7), fx(7), fx(7), "read position");
    EXPECT_EQ(read->rotation.y.raw(), fx(1));
    EXPECT_EQ(read->rotation.w.raw(), 0);
    // Scales have keys on this track: the constant stays the default.
    expectVector(read->scale, fx(1), fx(1), fx(1), "scale with keys");
}

TEST(TSeNodeChunkLoader, APrsGroupAndAVertexBufferMayShareAnId) {
    LoaderScene s;
    GraphFileWriter w = rootedWriter();
    GraphFileWriter::PrsFrameTrack frames;
    frames.keys = {key(1, 2, 3)};
    frames.kinds = 0;
    w.prsFrameGroup(7, 1, "moving", frames);
    // Object ids and resource ids are separate spaces.
    w.raw(TSE_OBJECT_VERTEX_BUFFER, 1, 7, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes bytes;
    ASSERT_TRUE(w.finish(&bytes)) << w.error();
    s.put("shared.bin", bytes);
    ASSERT_TRUE(s.load("shared.bin")) << s.error();
    auto* moving = s.named<TSePrsAnimationGroup>("moving");
    ASSERT_TRUE(moving);
    ASSERT_TRUE(moving->getKeys());
    EXPECT_EQ(moving->getKeyCount(), 1);
    const TSeResourceHolder* vb = s.chunkResource("shared.bin", 7);
    ASSERT_TRUE(vb);
    EXPECT_EQ(vb->getKind(), TSE_RESOURCE_VERTEX_BUFFER);
}

TEST(TSeNodeChunkLoader, SoundNodesAreReadWithTheirModesAndShareSamples) {
    LoaderScene s;
    s.put("hum.wav", WavWriter::pcm16(1, 22050, std::vector<int16_t>(32, 500)));
    GraphFileWriter w = rootedWriter();
    GraphFileWriter::Microphone ears;
    ears.parent = 1;
    ears.name = "ears";
    ears.position = {1, 2, 3};
    ears.mode = 2;
    ears.masterLevel = 0.75f;
    ears.range = 50;
    w.microphone(2, ears);
    GraphFileWriter::Microphone second = ears;
    second.name = "second";
    second.mode = 1;
    w.microphone(3, second);
    GraphFileWriter::SoundSource engine;
    engine.parent = 1;
    engine.name = "engine";
    engine.position = {-1, 0, 0.5f};
    // A quarter turn about y: the direction (0, 0, 1) becomes (1, 0, 0).
    engine.rotation = {0, 0.70710678f, 0, 0.70710678f};
    engine.mode = 2;
    engine.volume = 0.5f;
    engine.minDistance = 2;
    engine.maxDistance = 20;
    engine.loop = true;
    engine.sample = "hum.wav";
    w.soundSource(4, engine);
    GraphFileWriter::SoundSource other = engine;
    other.name = "other";
    other.mode = 7;  // keeps the node's own setting (not directional)
    other.loop = false;
    w.soundSource(5, other);
    s.write("sound.bin", w);
    ASSERT_TRUE(s.load("sound.bin")) << s.error();

    auto* mic = s.named<TSeGraphMicrophone>("ears");
    auto* source = s.named<TSeGraphSoundSource>("engine");
    auto* plain = s.named<TSeGraphSoundSource>("other");
    ASSERT_TRUE(mic && source && plain);
    EXPECT_EQ(s.graph->getActiveMicrophoneIndex(), mic->getIndex());
    EXPECT_TRUE(mic->isDirectional());
    EXPECT_FALSE(s.named<TSeGraphMicrophone>("second")->isDirectional());
    EXPECT_EQ(mic->getMasterLevel().raw(), fx(0.75));
    EXPECT_EQ(mic->getRange().raw(), fx(50));
    expectVector(mic->getPosition(), fx(1), fx(2), fx(3), "microphone");
    EXPECT_TRUE(mic->isStatic());
    EXPECT_EQ(mic->getParentIndex(), s.graph->getRootIndex());

    EXPECT_TRUE(source->isDirectional());
    EXPECT_FALSE(plain->isDirectional());
    EXPECT_EQ(source->getVolume().raw(), fx(0.5));
    EXPECT_EQ(source->getMinDistance().raw(), fx(2));
    EXPECT_EQ(source->getMaxDistance().raw(), fx(20));
    EXPECT_TRUE(source->isLooping());
    EXPECT_FALSE(plain->isLooping());
    EXPECT_NEAR(source->getDirection().x.raw(), fx(1), 8);
    EXPECT_NEAR(source->getDirection().z.raw(), 0, 8);
    ASSERT_TRUE(source->getSample());
    EXPECT_EQ(source->getSample(), plain->getSample());
    EXPECT_EQ(s.resources->getResourceCount(), 1);
}

TEST(TSeNodeChunkLoader, CollidersOfEachKind) {
    LoaderScene s;
    GraphFileWriter w = rootedWriter();
    w.group(2, 1, "body");
    w.geometry(3, 2, "hull");
    GraphFileWriter::BoxCollider box;
    box.parent = 2;
    box.name = "box";
    box.shape = 3;
    box.cornerA = {-1, -2, -3};
    box.cornerB = {1, 2, 3};
    box.prs.position = {0, 5, 0};
    w.boxCollider(4, box);
    GraphFileWriter::BoxCollider oddShape = box;
    oddShape.name = "odd shape";
    oddShape.shape = 9;
    w.boxCollider(5, oddShape);
    GraphFileWriter::GeometryCollider follower;
    follower.parent = 2;
    follower.name = "follower";
    follower.shape = 2;
    follower.geometry = 3;
    w.geometryCollider(6, follower);
    GraphFileWriter::HeightFieldCollider ground;
    ground.parent = 1;
    ground.name = "ground";
    ground.minimum = {0, 0, 0};
    ground.maximum = {64, 8, 32};
    ground.prs.position = {-32, 0, -16};
    ground.prs.scale = {2, 1, 1};
    ground.source = 3;
    ground.columns = 5;
    ground.rows = 3;
    ground.initialHeight = 255;
    ground.flags = 0x6;
    w.heightFieldCollider(7, ground);
    GraphFileWriter::HeightFieldCollider low = ground;
    low.name = "low";
    low.initialHeight = 1;
    low.source = 2;
    w.heightFieldCollider(8, low);
    w.otherCollider(9, 2, 7);
    w.helper(10, 1, "after", {});
    s.write("colliders.bin", w);
    ASSERT_TRUE(s.load("colliders.bin")) << s.error();

    auto* body = s.named<TSeGraphGroup>("body");
    auto* boxCollider = s.named<TSeGraphVolumeCollider>("box");
    ASSERT_TRUE(body && boxCollider);
    EXPECT_EQ(boxCollider->getParentIndex(), body->getIndex());
    EXPECT_TRUE(body->isCollidable());
    EXPECT_EQ(boxCollider->getVolumeKind(), TSeBoundingVolume::BOX);
    EXPECT_EQ(s.named<TSeGraphVolumeCollider>("odd shape")->getVolumeKind(), TSeBoundingVolume::SPHERE);
    TSeBox corners;
    boxCollider->getLocalBounds()->getBox(corners);
    expectVector(corners.min, fx(-1), fx(-2), fx(-3), "box min");
    expectVector(corners.max, fx(1), fx(2), fx(3), "box max");
    EXPECT_EQ(boxCollider->getLocalMatrix()[13].raw(), fx(5));

    auto* geometryFollower = s.named<TSeGraphVolumeCollider>("follower");
    ASSERT_TRUE(geometryFollower);
    EXPECT_EQ(geometryFollower->getVolumeKind(), TSeBoundingVolume::FAST_SPHERE);
    EXPECT_EQ(geometryFollower->getFollowedIndex(), s.named("hull")->getIndex());

    auto* field = s.named<TSeGraphHeightFieldCollider>("ground");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->getColumns(), 5u);
    EXPECT_EQ(field->getRows(), 3u);
    EXPECT_EQ(field->getFollowedIndex(), s.named("hull")->getIndex());
    EXPECT_EQ(field->getFollowFlags(), 0x7u);
    EXPECT_TRUE(s.graph->getRoot()->isCollidable());
    auto* lowField = s.named<TSeGraphHeightFieldCollider>("low");
    ASSERT_TRUE(lowField);
    EXPECT_EQ(lowField->getFollowedIndex(), body->getIndex());
    // Without triangles to rasterize the fill stays: 255 gives 16383, 1 gives 64.
    for (uint32_t i = 0; i < 15; ++i) {
        EXPECT_EQ(field->getHeights()[i], 16383) << i;
        EXPECT_EQ(lowField->getHeights()[i], 64) << i;
    }
    // Kind 7 made nothing, yet took its index: the helper after it got the next one.
    EXPECT_EQ(s.graph->getObject(s.named("after")->getIndex() - 1), nullptr);
}

TEST(TSeNodeChunkLoader, CreateGeometryCollidersShapesOneColliderPerGeometry) {
    LoaderScene s;
    GraphFileWriter w = rootedWriter();
    w.geometry(2, 1, "a");
    w.geometry(3, 1, "b");
    s.write("g.bin", w);
    ASSERT_TRUE(s.load("g.bin")) << s.error();
    TSeGraphGroup* root = s.graph->getRoot();
    root->createGeometryColliders(TSeBoundingVolume::BOX);
    std::vector<int32_t> followed;
    for (TSeGraphObject* c = root->getFirstCollider(); c; c = c->getNextSibling()) {
        auto* collider = static_cast<TSeGraphVolumeCollider*>(c);
        EXPECT_EQ(collider->getVolumeKind(), TSeBoundingVolume::BOX);
        EXPECT_TRUE(collider->isCollidable());
        EXPECT_EQ(collider->getParentIndex(), root->getIndex());
        followed.push_back(collider->getFollowedIndex());
    }
    std::sort(followed.begin(), followed.end());
    EXPECT_EQ(followed, (std::vector<int32_t>{s.named("a")->getIndex(), s.named("b")->getIndex()}));
}
