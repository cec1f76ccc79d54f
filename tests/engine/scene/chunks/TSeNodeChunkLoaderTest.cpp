/*
 * Checks what the scene loader makes of node chunks: a test writes a scene file chunk by chunk,
 * loads it, finds the made nodes by name and compares their fields in raw 16.16. The ids given to
 * the writer belong to the file; the loader turns parents, targets and followed objects into graph
 * indices, so links are compared as indices of the nodes found. Resources such as buffers and
 * textures are looked up by file name and id, and pointers are compared to show sharing. Images,
 * samples and definitions are put in place before the load that refers to them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/physics/colliders/TSeGraphHeightFieldCollider.h"
#include "engine/physics/colliders/TSeGraphVolumeCollider.h"
#include "engine/physics/collision/TSeShapes.h"
#include "engine/scene/animation/TSePrsAnimationGroup.h"
#include "engine/scene/animation/TSePrsKeySet.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/render/TSeGraphMesh.h"
#include "engine/scene/render/TSeGraphParticleSystem.h"
#include "engine/scene/render/TSeGraphSprite.h"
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

// A key whose rotation and scale are fixed, so keys differ by position alone. The rotation's z of
// 0.5 sets it apart from the w of 0.75 when the flat array is read back.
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
    // With a turn about z this element would not be zero.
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
    // Arguments are the object's id, its parent's id and the name; parent 2 is not written until
    // the next line.
    w.geometry(3, 2, "shape", placedAt({1, 2, 3}, {1, 1, 1}));
    w.group(2, 1, "inner", placedAt({1.5f, 2, -3}, {2, 3, 4}));
    // Having no parent makes this group the root of the loaded graph.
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
    // Matrices stay local: the parent's scale of 2, 3, 4 does not show up in the child.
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
    // Frames turn into milliseconds by 1000 / 25: frame 50 is 2000 ms and frame 100 is 4000 ms.
    frames.startFrame = 50;
    frames.endFrame = 100;
    frames.framesPerSecond = 25;
    frames.framesPerKey = 5;
    // This value yields position and rotation keys without scale keys, as checked after the load.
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
    // Same values without the loop bit, and keys of a single kind. With no position or rotation
    // keys, this track is the one whose constants matter below.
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
    // Equal to the flags of the looping track below, though nothing here asks for a loop.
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
    // Three words per key, so word 3 is the second key's x.
    EXPECT_EQ(t->keys->positions[3].raw(), fx(4));
    // Four words per rotation: word 6 is 4 + 2, the second key's z.
    EXPECT_EQ(t->keys->rotations[6].raw(), fx(0.5));
    // Unlike the plain groups and geometries above, an animated group takes part in ticking and is
    // not static.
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
        // Smaller by 2 than the track above, which was written with the loop bit.
        EXPECT_EQ(b->flags, 9u);
        EXPECT_EQ(a->keyRate.raw(), fx(10));
        EXPECT_EQ(a->startTime, 100);
        EXPECT_EQ(a->endTime, 900);
        EXPECT_EQ(a->currentTime, 100);
        // Tracks take the scene time of loading; the refresh after loading evaluates them.
        EXPECT_EQ(a->lastUpdateTime, 700);
        ASSERT_TRUE(a->keys && b->keys);
        // Arrays exist just for the kinds named in the track's flags, although the writer's keys
        // hold values for all three.
        EXPECT_TRUE(a->keys->positions && !a->keys->rotations && !a->keys->scales);
        EXPECT_TRUE(!b->keys->positions && b->keys->scales);
    }
    // The writer was given 7, 7, 7 and a turn here as well; variant 2 has no place for them, so
    // identity values are expected.
    const TSePrsTrack* defaults = s.named<TSePrsAnimationGroup>("listed")->getTrack(1);
    expectVector(defaults->position, 0, 0, 0, "default position");
    EXPECT_EQ(defaults->rotation.w.raw(), fx(1));
    expectVector(defaults->scale, fx(1), fx(1), fx(1), "default scale");
    const TSePrsTrack* read = s.named<TSePrsAnimationGroup>("constants")->getTrack(1);
    expectVector(read->position, fx(7), fx(7), fx(7), "read position");
    // y 1 with w 0 is the written half turn; a default rotation would have w 1.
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
    // finish() can fail with a message, so its result is checked before the bytes are put in place
    // for the loader.
    ASSERT_TRUE(w.finish(&bytes)) << w.error();
    s.put("shared.bin", bytes);
    ASSERT_TRUE(s.load("shared.bin")) << s.error();
    auto* moving = s.named<TSePrsAnimationGroup>("moving");
    ASSERT_TRUE(moving);
    ASSERT_TRUE(moving->getKeys());
    // The group still has its own key, so the buffer with the same id did not take its place.
    EXPECT_EQ(moving->getKeyCount(), 1);
    // The same number looked up as a resource gives the buffer.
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
    // The one field besides the name that differs, so the directional result below follows from
    // the mode: 2 is directional, 1 is not.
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
    // The first microphone in the file stays active although a second follows.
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
    // Rounded rotation words leave a small error; 8 raw units are about 0.00012.
    EXPECT_NEAR(source->getDirection().x.raw(), fx(1), 8);
    EXPECT_NEAR(source->getDirection().z.raw(), 0, 8);
    ASSERT_TRUE(source->getSample());
    EXPECT_EQ(source->getSample(), plain->getSample());
    // Two sources name hum.wav, yet one resource is counted: the sample is loaded once and shared
    // by pointer.
    EXPECT_EQ(s.resources->getResourceCount(), 1);
}

TEST(TSeNodeChunkLoader, CollidersOfEachKind) {
    LoaderScene s;
    GraphFileWriter w = rootedWriter();
    w.group(2, 1, "body");
    // Has no mesh, so colliders that follow it find no triangles.
    w.geometry(3, 2, "hull");
    GraphFileWriter::BoxCollider box;
    box.parent = 2;
    box.name = "box";
    // 3 makes a box; the 9 used for the odd shape below ends up as a sphere and does not fail the
    // load.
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
    // A file id, resolved to the graph index of hull during the load.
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
    // 5 columns by 3 rows make 15 heights, the count the loop at the end goes through.
    ground.columns = 5;
    ground.rows = 3;
    ground.initialHeight = 255;
    ground.flags = 0x6;
    w.heightFieldCollider(7, ground);
    GraphFileWriter::HeightFieldCollider low = ground;
    low.name = "low";
    low.initialHeight = 1;
    // Source 2 is the group body: a height field can follow a group as well as a geometry.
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
    // The group was written without a collision setting of its own; holding colliders makes it
    // collidable.
    EXPECT_TRUE(body->isCollidable());
    EXPECT_EQ(boxCollider->getVolumeKind(), TSeBoundingVolume::BOX);
    EXPECT_EQ(s.named<TSeGraphVolumeCollider>("odd shape")->getVolumeKind(), TSeBoundingVolume::SPHERE);
    TSeBox corners;
    // The box is in the collider's own space: the offset of 5 in y stays out of the corners and is
    // found in the matrix.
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
    // Written as 0x6; the loaded value has bit 0x1 set in addition.
    EXPECT_EQ(field->getFollowFlags(), 0x7u);
    EXPECT_TRUE(s.graph->getRoot()->isCollidable());
    auto* lowField = s.named<TSeGraphHeightFieldCollider>("low");
    ASSERT_TRUE(lowField);
    EXPECT_EQ(lowField->getFollowedIndex(), body->getIndex());
    // Without triangles to rasterize the fill stays: 255 gives 16383, 1 gives 64.
    for (uint32_t i = 0; i < 15; ++i) {
        // Bytes are stretched to a 14-bit range; a plain factor of 64 would give 16320 for 255 and
        // miss the top value.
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
    // The file holds no colliders, so whatever the root's collider list contains afterwards was
    // made by this call.
    root->createGeometryColliders(TSeBoundingVolume::BOX);
    std::vector<int32_t> followed;
    for (TSeGraphObject* c = root->getFirstCollider(); c; c = c->getNextSibling()) {
        auto* collider = static_cast<TSeGraphVolumeCollider*>(c);
        EXPECT_EQ(collider->getVolumeKind(), TSeBoundingVolume::BOX);
        EXPECT_TRUE(collider->isCollidable());
        EXPECT_EQ(collider->getParentIndex(), root->getIndex());
        followed.push_back(collider->getFollowedIndex());
    }
    // The order within the collider list does not matter here. The expected pair relies on a
    // having the lower index, as it comes first in the file.
    std::sort(followed.begin(), followed.end());
    EXPECT_EQ(followed, (std::vector<int32_t>{s.named("a")->getIndex(), s.named("b")->getIndex()}));
}

TEST(TSeNodeChunkLoader, CamerasAimAtTargetsDefinedLaterAndTheFirstIsActive) {
    LoaderScene s;
    GraphFileWriter w = rootedWriter();
    GraphFileWriter::Camera first;
    first.parent = 1;
    // The target is an id that does not exist yet when this camera's chunk is read, so it has to
    // be resolved after the chunks.
    first.target = 9;  // the helper below
    first.name = "first";
    first.position = {0, 2, -10};
    // A half turn about y: the view runs along -z, up stays +y.
    first.rotation = {0, 1, 0, 0};
    first.fieldOfView = 0.75f;
    first.nearPlane = 0.5f;
    first.farPlane = 200.0f;
    w.camera(2, first);
    GraphFileWriter::Camera second = first;
    second.name = "second";
    second.target = 77;  // no chunk defines it
    w.camera(3, second);
    GraphFileWriter::Camera free = first;
    free.name = "free";
    free.target = kNone;
    w.camera(4, free);
    w.helper(9, 1, "mark", {0, 0, 5});
    s.write("cameras.bin", w);
    ASSERT_TRUE(s.load("cameras.bin")) << s.error();

    auto* camera = s.named<TSeGraphCamera>("first");
    ASSERT_TRUE(camera);
    EXPECT_EQ(s.graph->getActiveCameraIndex(), camera->getIndex());
    EXPECT_EQ(camera->getLookAtMode(), TSeGraphCamera::LOOK_AT_TARGET);
    EXPECT_EQ(camera->getTargetIndex(), s.named("mark")->getIndex());
    // An unresolved target becomes -1 and the load still succeeds.
    EXPECT_EQ(s.named<TSeGraphCamera>("second")->getTargetIndex(), -1);
    // No target at all selects the other mode: the camera looks along its direction.
    EXPECT_EQ(s.named<TSeGraphCamera>("free")->getLookAtMode(), TSeGraphCamera::LOOK_ALONG_DIRECTION);
    expectVector(camera->getPosition(), 0, fx(2), fx(-10), "position");
    // The quaternion's half turn takes +z to -z; the margin of 8 raw units covers rounding.
    EXPECT_NEAR(camera->getDirection().z.raw(), fx(-1), 8);
    EXPECT_NEAR(camera->getUp().y.raw(), fx(1), 8);
    EXPECT_EQ(camera->getFov().raw(), fx(0.75));
    EXPECT_EQ(camera->getNear().raw(), fx(0.5));
    EXPECT_EQ(camera->getFar().raw(), fx(200));
    // The whole screen of the device.
    EXPECT_EQ(camera->getViewport().width, s.device.width);
    EXPECT_EQ(camera->getViewport().height, s.device.height);
    EXPECT_TRUE(camera->isStatic());
}

TEST(TSeNodeChunkLoader, MeshRecordsByVariantWithTheirRangesAndResources) {
    LoaderScene s;
    s.image("skin.tga");
    s.image("chrome.tga");
    GraphFileWriter w = rootedWriter();
    w.geometry(2, 1, "hull");
    GraphFileWriter::VertexBuffer vb;
    // Large enough for the highest vertex the sub-meshes reach, 109.
    vb.vertices.resize(120);
    w.vertexBuffer(10, vb);
    // The first three indices give the range; the list holds the 103 that first 100 needs.
    std::vector<uint16_t> indices = {5, 9, 7};
    // The padding value 1 lies below the expected range: were the padding counted, the lowest
    // vertex would be 101 and not 105.
    indices.resize(103, 1);
    w.faceList(11, 2, indices);
    w.material(12, 1, GraphFileWriter::Material());
    w.texture(13, "skin.tga");
    w.texture(14, "chrome.tga");
    GraphFileWriter::TriangleInfo info;
    w.triangleInfoBuffer(15, 1, {info});
    GraphFileWriter::SubMesh plain;
    plain.vertexBuffer = 10;
    plain.material = 12;
    // Without a face list the range comes from first and count: 10 and 10 + 30 = 40.
    plain.first = 10;
    plain.count = 30;
    plain.primitive = 2;
    GraphFileWriter::SubMesh indexed = plain;
    indexed.faceList = 11;
    indexed.texture = 13;
    indexed.triangleInfo = 15;
    indexed.reflectionMap = 14;
    // With a face list, the range is the lowest and highest of the first count indices, moved by
    // first: 5 and 9 become 105 and 109.
    indexed.first = 100;
    indexed.count = 3;
    indexed.primitive = 1;
    // The same two records are written in three variants, so what is absent after loading is what
    // the variant does not carry.
    for (uint16_t variant = 1; variant <= 3; ++variant) {
        GraphFileWriter::Mesh mesh;
        mesh.parent = 2;
        mesh.name = "mesh" + std::to_string(variant);
        mesh.subMeshes = {plain, indexed};
        w.mesh(20 + variant, variant, mesh);
    }
    s.write("meshes.bin", w);
    ASSERT_TRUE(s.load("meshes.bin")) << s.error();

    auto* hull = s.named<TSeGraphGeometry>("hull");
    ASSERT_TRUE(hull);
    EXPECT_EQ(hull->getDrawableCount(), 3);
    for (uint16_t variant = 1; variant <= 3; ++variant) {
        SCOPED_TRACE(variant);
        auto* mesh = s.named<TSeGraphMesh>(("mesh" + std::to_string(variant)).c_str());
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->getParentIndex(), hull->getIndex());
        ASSERT_EQ(mesh->getSubMeshCount(), 2);
        const TSeGraphMesh::SubMesh& a = mesh->getSubMesh(0);
        const TSeGraphMesh::SubMesh& b = mesh->getSubMesh(1);
        // The mesh points at the resource's own buffer, not at a copy.
        EXPECT_EQ(a.vertexBuffer, s.chunkResource("meshes.bin", 10)->getVertexBuffer());
        EXPECT_EQ(a.material, s.chunkResource("meshes.bin", 12)->getMaterial());
        EXPECT_EQ(a.indexBuffer, nullptr);
        EXPECT_EQ(a.lowestVertex, 10);
        EXPECT_EQ(a.highestVertex, 40);
        EXPECT_EQ(a.primitiveType, 2);
        EXPECT_EQ(b.lowestVertex, 105);
        EXPECT_EQ(b.highestVertex, 109);
        EXPECT_EQ(b.first, 100);
        EXPECT_EQ(b.count, 3);
        EXPECT_EQ(b.texture, s.chunkResource("meshes.bin", 13)->getTexture());
        ASSERT_TRUE(b.indexBuffer);
        // The whole list is kept, though the sub-mesh draws 3 indices from 100 on.
        EXPECT_EQ(b.indexBuffer->count, 103);
        EXPECT_EQ(b.indexBuffer->indices[1], 9);
        // Triangle info from variant 2, reflection maps from variant 3.
        EXPECT_EQ(b.triangleInfo != nullptr, variant >= 2);
        EXPECT_EQ(b.reflectionMap != nullptr, variant >= 3);
    }
    // The buffer a reflection map draws stays in memory; nothing else uses it here.
    EXPECT_TRUE(s.device.uploads.empty());
    EXPECT_TRUE(s.resources->isReflectionMapped(s.chunkResource("meshes.bin", 10)->getVertexBuffer()));
}

TEST(TSeNodeChunkLoader, SpritesShareImagesAndApplyTheBlendRule) {
    LoaderScene s;
    s.image("glow.tga");
    GraphFileWriter w = rootedWriter();
    w.geometry(2, 1, "");
    GraphFileWriter::Sprite sprite;
    sprite.parent = 2;
    sprite.name = "one";
    sprite.width = 1.5f;
    sprite.height = 0.5f;
    sprite.image = "glow.tga";
    sprite.sizeMode = 1;
    // A pair of 2 and 2 is changed on loading to 5 and 2; the other sprite's 5 and 6 come through
    // as written.
    sprite.srcBlend = 2;
    sprite.dstBlend = 2;
    sprite.colour = 0x80FF8040u;
    sprite.materialValue = 0.25f;
    w.sprite(3, 1, sprite);
    GraphFileWriter::Sprite other = sprite;
    other.name = "two";
    other.srcBlend = 5;
    other.dstBlend = 6;
    // The second argument is the variant. Variant 2 carries the material value of 0.25.
    w.sprite(4, 2, other);
    w.texture(5, "glow.tga");
    s.write("sprites.bin", w);
    ASSERT_TRUE(s.load("sprites.bin")) << s.error();

    auto* one = s.named<TSeGraphSprite>("one");
    auto* two = s.named<TSeGraphSprite>("two");
    ASSERT_TRUE(one && two);
    // Two sprites and a texture chunk name glow.tga, and the device made one texture for them.
    EXPECT_EQ(s.device.created.size(), 1u);
    EXPECT_EQ(one->getTexture(), two->getTexture());
    EXPECT_EQ(one->getTexture(), s.chunkResource("sprites.bin", 5)->getTexture());
    EXPECT_EQ(one->getWidth().raw(), fx(1.5));
    EXPECT_EQ(one->getHeight().raw(), fx(0.5));
    EXPECT_EQ(one->getSizeMode(), 1);
    EXPECT_EQ(one->getSrcBlend(), 5);
    EXPECT_EQ(one->getDstBlend(), 2);
    EXPECT_EQ(two->getSrcBlend(), 5);
    EXPECT_EQ(two->getDstBlend(), 6);
    EXPECT_EQ(one->getColour(), 0x80FF8040u);
    // Variant 1 carries no material value.
    EXPECT_EQ(one->getValue().raw(), 0);
    EXPECT_EQ(two->getValue().raw(), fx(0.25));
}

TEST(TSeNodeChunkLoader, ParticleSystemsReadTheirDefinitionAndShareItsTextures) {
    LoaderScene s;
    s.image("spark.tga");
    s.image("smoke.tga");
    TSeParticleSystem writer;
    TSeParticleDefinition d{};
    d.poolSize = 8;
    d.particleSize = fx(2);
    d.lifetime = 500;
    d.timeScale = fx(1);
    // The definition file is produced by the particle system's own save(), so the loader reads a
    // real file without a byte table in the test.
    writer.setDefinition(d);
    const char* names[] = {"spark.tga", "smoke.tga"};
    ASSERT_TRUE(writer.setNames(names, 2));
    ASSERT_TRUE(writer.save("fx.def"));
    // Can be opened but not read as a definition, unlike nowhere.def, which does not exist.
    s.put("broken.def", Bytes(10, 0));
    GraphFileWriter w = rootedWriter();
    w.geometry(2, 1, "");
    GraphFileWriter::ParticleSystem fx1;
    fx1.parent = 2;
    fx1.name = "fire";
    // Multiplies the particle size in the definition: 2 * 1.5 = 3.
    fx1.scale = 1.5f;
    fx1.definition = "fx.def";
    w.particleSystem(3, fx1);
    GraphFileWriter::ParticleSystem fx2 = fx1;
    fx2.name = "again";
    w.particleSystem(4, fx2);
    GraphFileWriter::ParticleSystem missing = fx1;
    missing.name = "missing";
    missing.definition = "nowhere.def";
    w.particleSystem(5, missing);
    GraphFileWriter::ParticleSystem broken = fx1;
    broken.name = "broken";
    broken.definition = "broken.def";
    w.particleSystem(6, broken);
    w.texture(7, "smoke.tga");
    s.write("fx.bin", w);
    // Two of the four systems have unusable definitions, and the load still succeeds.
    ASSERT_TRUE(s.load("fx.bin")) << s.error();

    auto* fire = s.named<TSeGraphParticleSystem>("fire");
    auto* again = s.named<TSeGraphParticleSystem>("again");
    ASSERT_TRUE(fire && again && fire->getParticleSystem() && again->getParticleSystem());
    const TSeParticleSystem* system = fire->getParticleSystem();
    EXPECT_EQ(system->getParticleSize(), fx(3));
    EXPECT_EQ(system->getPoolSize(), 8);
    ASSERT_EQ(system->getTextureCount(), 2);
    EXPECT_TRUE(system->hasSharedTextures());
    // Textures keep the order of the names: index 1 is smoke.tga, which is also texture chunk 7.
    EXPECT_EQ(system->getTexture(1), s.chunkResource("fx.bin", 7)->getTexture());
    EXPECT_EQ(system->getTexture(0), again->getParticleSystem()->getTexture(0));
    // Textures were made with flags 2, once per image.
    EXPECT_EQ(s.device.textureFlags, (std::vector<uint32_t>{2, 2}));
    // A definition that cannot be opened or read leaves an empty system.
    for (const char* name : {"missing", "broken"}) {
        auto* empty = s.named<TSeGraphParticleSystem>(name);
        // The node and its system exist even then, so code that walks the scene finds no null
        // here.
        ASSERT_TRUE(empty && empty->getParticleSystem()) << name;
        EXPECT_EQ(empty->getParticleSystem()->getTextureCount(), 0) << name;
    }
}
