// The track node types in small levels: checkpoints that count in order and complete laps,
// triggers that fire for the player's car, the start light's sequence, the detail and ground probes
// of track segments, the sky dome's render states, and the collision filters. Contacts come from
// the engine's collision manager stepping the level.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/graphics/device/TScRenderStateTable.h"
#include "engine/physics/contacts/TSeContactList.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/render/TSeGraphMesh.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/sound/SoundManager.h"
#include "game/race/nodes/CarBarrierNodes.h"
#include "game/race/nodes/GameNodeType.h"
#include "game/race/nodes/SkyNode.h"
#include "game/race/rules/SingleRace.h"
#include "game/race/track/TrackData.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/game/race/RaceTestSupport.h"

using race_test::FakeCar;
using race_test::placedAt;
using race_test::RecordingCamera;
using race_test::TrackBuilder;
using race_test::v3;

namespace {

// Runs the track nodes inside a small level built by hand and checks what they do to the race, the
// sounds, the camera and the device. Each fixture test calls build() before anything else, because
// the level and the collision manager exist only from then on. It then places nodes and, where
// their set-up matters, lets the level settle before looking at them. Checkpoints and triggers are
// driven by moving cars and calling step(), so their contacts come from the engine; the start
// light, ground probe and sky are called directly.
class TrackNodesTest : public race_test::RaceTest {
protected:
    // The game is started first because the builder and the collision manager both work on its
    // graph. The settings text is handed to the start, as in the delay test, so a value such as a
    // lamp delay is in place before a node can read it. Tests that look at sound channels keep
    // audio on.
    void build(bool audio = true, const std::string& settings = "") {
        startGame(audio, settings);
        level = std::make_unique<TrackBuilder>(graph.get());
        collisions.reset(TSeCollisionManager::create(64));
        graph->setCollisionManager(collisions.get());
    }
    // The race is given the recording camera, so a camera switch ordered by a node ends up in
    // camera.calls. Nodes are never handed the race by the tests, so some callers drop the
    // returned pointer.
    SingleRace* race(RaceType type = RACE_QUICK) {
        SingleRace* r = own(SingleRace::create(type, 2, 2, graph.get()));
        r->setCameraControl(&camera);
        return r;
    }
    // One simulation step at the scene time: the collision pass, the contacts, the tick walk.
    void step(int32_t time) {
        // The order matters: the time is set first because lap stamps take it, the collision pass
        // is refreshed before contacts are computed, and the nodes tick last so that they see the
        // contacts of this step and not of the one before.
        setSceneTime(time);
        graph->updateCollisionPass();
        collisions->update();
        ticker->visit(level->root);
    }
    // Replaces the car's matrix outright, so the car jumps. It can go from z 40 to z 0 without
    // touching the checkpoint at z 20.
    void moveTo(FakeCar* car, const TScVector3& at) { car->setLocalMatrix(placedAt(at)); }
    // getLamp() gives a node index, not a node, so it is resolved through the graph. A lamp is lit
    // when its node is enabled.
    bool lampOn(const StartLightNode* light, int32_t i) const {
        return graph->getNode(light->getLamp(i))->isEnabled();
    }
    // A channel of 0 means that the effect is not playing; the tests rely on this to tell sound
    // from silence.
    uint32_t channel(int32_t effect) const { return gameData->getSoundManager()->getEffectChannel(effect); }

    std::unique_ptr<TrackBuilder> level;
    RecordingCamera camera;
};

}  // namespace

// The number comes from the two characters after the first two. In "CP999" these are 9 and 9,
// giving 99, and the last 9 is ignored. A character that is no digit is skipped and does not count
// as a zero: "CP3x" gives 3, not 30. The prefix is not checked, so "SL01" gives 1, and short or
// null names give 0.
TEST(CheckpointNode, NumberFromName) {
    const std::pair<const char*, int32_t> cases[] = {{"CP07", 7}, {"CP12", 12}, {"CPx7", 7},   {"CP3", 3},
                                                     {"CP3x", 3}, {"CPab", 0},  {"CP", 0},     {"C", 0},
                                                     {"", 0},     {nullptr, 0}, {"CP999", 99}, {"SL01", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CheckpointNode::numberFromName(c.first), c.second) << (c.first ? c.first : "null");
}

TEST_F(TrackNodesTest, CheckpointsCountOnlyInOrder) {
    build(false);
    level->checkpoint("CP00", v3(0, 0, 0));
    level->checkpoint("CP01", v3(0, 0, 20));
    level->checkpoint("CP02", v3(0, 0, 40));
    FakeCar* car0 = level->car(0, v3(100, 0, 100));
    FakeCar* car1 = level->car(1, v3(120, 0, 100));
    level->settle();
    TrackData groups(graph.get(), "x.lvl");
    groups.loadCheckpoints();
    SingleRace* r = race();
    // Starting the clock writes the first stamp, which is why the table expects one stamp before
    // any lap is done. Lap 1 is measured from this 1000.
    r->startClock(1000);
    // Takes car 1 out of the race. At the end it is put on CP01, which would be the right next
    // checkpoint for its progress of 0, so only its being out keeps the count at 0.
    r->wreckCar(1);
    struct Step {
        const char* name;
        double z;  // the player's car stands at the checkpoint at this z
        int32_t progress;
        int32_t stamps;
    };
    // The rows build on each other: each starts from the progress and stamps the row before left
    // behind, so they cannot be reordered or dropped singly.
    const Step steps[] = {
        {"2 while at 0 gains nothing", 40, 0, 1},
        {"the finish line before the last group", 0, 0, 1},
        {"1 after 0", 20, 1, 1},
        {"1 again", 20, 1, 1},
        {"the finish line after 1 of 2", 0, 1, 1},
        {"2 after 1", 40, 2, 1},
        {"the finish line after the last group: a lap", 0, 0, 2},
        {"still on the line next step", 0, 0, 2},
        {"on to 1", 20, 1, 2},
    };
    int32_t time = 2000;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        moveTo(car0, v3(0, 0, s.z));
        // The time moves on inside the call, so the first row runs at 2040 and the seventh, which
        // completes the lap, at 2000 + 7 * 40 = 2280.
        step(time += 40);
        EXPECT_EQ(r->getCheckpointProgress(0), s.progress);
        EXPECT_EQ(r->getLapStampCount(0), s.stamps);
    }
    EXPECT_EQ(r->getLapTime(0, 1), 2280u - 1000u) << "the lap was stamped with the scene time of its step";
    // A finished racer is not counted.
    moveTo(car1, v3(0, 0, 20));
    step(time += 40);
    EXPECT_EQ(r->getCheckpointProgress(1), 0);
}

TEST_F(TrackNodesTest, TriggersFireForThePlayerOnly) {
    build(false);
    // The key is the node's name followed by ".collision". It is stored before the trigger is
    // created, and the single action counted after settling comes from this text.
    gameData->getCurrentPack()->getResource()->set("BOOSTER.collision", "score=10");
    TriggerNode* trigger = level->trigger("BOOSTER", v3(0, 0, 60));
    FakeCar* car0 = level->car(0, v3(100, 0, 100));
    FakeCar* car1 = level->car(1, v3(120, 0, 100));
    level->settle();
    ASSERT_EQ(trigger->getActions().size(), 1);
    SingleRace* r = race();
    r->startClock(1000);
    moveTo(car0, v3(0, 0, 60));
    // The car stays on the trigger for three steps at 10 points each, which makes 30; there is no
    // lockout after the first touch.
    for (int32_t s = 0; s < 3; ++s) step(2000 + 40 * s);
    EXPECT_EQ(r->getRacerPoints(0), 30) << "once per step of touching";
    // The player's car leaves before car 1 arrives, so any further points could only come from car
    // 1.
    moveTo(car0, v3(100, 0, 100));
    moveTo(car1, v3(0, 0, 60));
    step(3000);
    step(3040);
    EXPECT_EQ(r->getRacerPoints(0), 30);
    EXPECT_EQ(r->getRacerPoints(1), 0);
    EXPECT_EQ(trigger->getContacts()->getFirst(), nullptr) << "a computer car does not even touch it";
    EXPECT_FALSE(trigger->canCollideWith(car1));
    EXPECT_TRUE(trigger->canCollideWith(car0));
}

TEST_F(TrackNodesTest, CollisionFilters) {
    build(false);
    FakeCar* car = level->car(2, v3(0, 0, 0));
    TSeGraphGroup* plain = level->group("PLAIN", level->root->getIndex(), v3(0, 0, 0));
    // The rows follow the order of the type ids, since the loop below counts the expected id
    // upwards. The flag is the expected answer for a car; the plain group is refused by every row.
    const std::vector<std::pair<TSeGraphGroup*, bool>> nodes = {
        {TrackSegmentNode::create(graph.get(), level->takeIndex()), true},
        {CheckpointNode::create(graph.get(), level->takeIndex()), true},
        {StartLightNode::create(graph.get(), level->takeIndex()), false},
        {SkyNode::create(graph.get(), level->takeIndex()), false},
        {SolidNode::create(graph.get(), level->takeIndex()), true},
        {ObstacleNode::create(graph.get(), level->takeIndex()), true},
        {ResetZoneNode::create(graph.get(), level->takeIndex()), true},
    };
    int32_t type = GAME_NODE_TRACK_SEGMENT;
    for (const auto& n : nodes) {
        ASSERT_NE(n.first, nullptr);
        EXPECT_EQ(n.first->getTypeId(), type);
        EXPECT_EQ(n.first->canCollideWith(car), n.second) << type;
        EXPECT_FALSE(n.first->canCollideWith(plain)) << type;
        // Being able to collide and wanting contacts are separate questions: even the nodes that
        // accept the car answer no here.
        EXPECT_FALSE(n.first->wantsContactsWith(car)) << type;
        type += type == GAME_NODE_CHECKPOINT ? 2 : 1;  // triggers have a test of their own
    }
    // Unlike the table above, this range includes the trigger type, so each id from track segment
    // to reset zone must have a factory that makes a node of that same type.
    for (int32_t t = GAME_NODE_TRACK_SEGMENT; t <= GAME_NODE_RESET_ZONE; ++t) {
        const GameNodeFactory make = findTrackNodeFactory(t);
        ASSERT_NE(make, nullptr);
        TSeGraphGroup* node = make(graph.get(), level->takeIndex());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getTypeId(), t);
    }
    EXPECT_EQ(findTrackNodeFactory(GAME_NODE_CAR), nullptr);
    EXPECT_EQ(findTrackNodeFactory(2), nullptr);
    EXPECT_EQ(findTrackNodeFactory(2010), nullptr);
    EXPECT_EQ(findTrackNodeFactory(GAME_NODE_SKY)(graph.get(), 0), nullptr) << "an index already taken";
}

TEST_F(TrackNodesTest, StartLightFindsItsLamps) {
    build(false);
    // XL02 has a usable number but the wrong prefix, so number 2 stays free for the SL02x placed
    // one level further down.
    StartLightNode* light = level->startLight({"SL00", "SL01", "XL02"});
    TSeGraphGroup* below = level->group(nullptr, light->getIndex(), v3(0, 0, 0));
    level->spriteGeometry("SL02x", below->getIndex());
    level->settle();
    ASSERT_EQ(light->getLampCount(), 3) << "SL02x lies deeper and counts; XL02 is no lamp";
    EXPECT_STREQ(graph->getNode(light->getLamp(2))->getName(), "SL02x");
    // Lamps the light has taken over are switched off, so it starts dark.
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(lampOn(light, i)) << i;
    EXPECT_TRUE(light->isIdle());
    // This is the configured delay, not the built-in default, which another test reaches by
    // setting the delay to 0.
    EXPECT_EQ(light->getDelay(), 400);
    EXPECT_FALSE(light->canCollideWith(level->car(0, v3(0, 0, 0))));

    StartLightNode* gap = level->startLight({"SL00", "SL01", "SL03"});
    level->settle();
    EXPECT_EQ(gap->getLampCount(), 2) << "SL03 comes after a gap";
    // A lamp after the gap is not taken over, so it is not switched off either and keeps its
    // enabled state.
    EXPECT_TRUE(graph->getNode(graph->findByName("SL03")->getIndex())->isEnabled());
}

TEST_F(TrackNodesTest, TheStartSequence) {
    build();
    level->minimalLevel();
    FakeCar* car0 = level->car(0, v3(50, 0, 50));
    FakeCar* car1 = level->car(1, v3(60, 0, 50));
    level->settle();
    SingleRace* r = race();
    std::unique_ptr<TrackData> data(TrackData::create(graph.get(), "levels/dunes.lvl"));
    r->setTrackData(data.get());
    StartLightNode* light = data->getStartLight();
    setSceneTime(5000);
    light->arm(10000);
    EXPECT_NE(channel(SFX_CROWD_GENERAL), 0u) << "the crowd cheers from the arming";
    EXPECT_EQ(light->getSequenceStart(), 9200) << "two lamps 400 ms apart end one delay before the start";
    struct Tick {
        int32_t time;
        bool lamp0, lamp1;
        size_t cameraCalls;
        bool shortBeep, crowd, longBeep;
        int32_t startTime;
    };
    // With a start at 10000 and two lamps, lamp 0 lights at 9200 and lamp 1 at 9600, each with one
    // short beep. At 10000 both go out, the long beep sounds and the race starts. The camera
    // switches once, with the first lamp. The rows at 9199, 9599 and 9999 show that nothing
    // happens a millisecond early, and 10400 that a finished sequence does nothing more.
    const Tick ticks[] = {
        {9199, false, false, 0, false, true, false, 0},
        {9200, true, false, 1, true, false, false, 0},
        {9599, true, false, 1, false, false, false, 0},
        {9600, true, true, 1, true, false, false, 0},
        {9999, true, true, 1, false, false, false, 0},
        {10000, false, false, 1, false, false, true, 10000},
        {10400, false, false, 1, false, false, false, 10000},
    };
    SoundManager* sound = gameData->getSoundManager();
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.time);
        // Both beeps are silenced before each tick, so a busy channel afterwards means that this
        // very tick started the beep. The crowd is left alone, because its column asks whether it
        // is still playing.
        sound->stopEffect(SFX_START_LIGHT_SHORT);
        sound->stopEffect(SFX_START_LIGHT_LONG);
        setSceneTime(t.time);
        // The argument stays 0 throughout and the sequence still advances, so the light goes by
        // the scene time.
        light->tick(0);
        EXPECT_EQ(lampOn(light, 0), t.lamp0);
        EXPECT_EQ(lampOn(light, 1), t.lamp1);
        EXPECT_EQ(camera.calls.size(), t.cameraCalls);
        EXPECT_EQ(channel(SFX_START_LIGHT_SHORT) != 0, t.shortBeep);
        EXPECT_EQ(channel(SFX_CROWD_GENERAL) != 0, t.crowd);
        EXPECT_EQ(channel(SFX_START_LIGHT_LONG) != 0, t.longBeep);
        EXPECT_EQ(r->getStartTime(), t.startTime);
    }
    EXPECT_EQ(camera.calls[0], std::make_pair(1, 0)) << "the in-car camera";
    EXPECT_TRUE(light->isIdle());
    EXPECT_EQ(car0->starts, 1);
    EXPECT_EQ(car1->starts, 1);
    // The start time is also the first lap stamp of the computer car, so its laps are measured
    // from the same moment.
    EXPECT_EQ(r->getRacer(1).lapStamps[0], 10000);
}

TEST_F(TrackNodesTest, TheCrowdCheersUntilOneLampIsLeftToLight) {
    build();
    StartLightNode* light = level->startLight({"SL00", "SL01", "SL02"});
    level->settle();
    race();
    setSceneTime(1000);
    light->arm(-1);
    EXPECT_EQ(light->getSequenceStart(), 1000) << "-1: from now";
    light->tick(0);
    EXPECT_NE(channel(SFX_CROWD_GENERAL), 0u) << "two lamps left";
    setSceneTime(1400);
    // The first tick lit one of three lamps and left two. 400 ms later the second lights, one is
    // left and the cheering stops.
    light->tick(0);
    EXPECT_EQ(channel(SFX_CROWD_GENERAL), 0u) << "one lamp left";
}

TEST_F(TrackNodesTest, ArmingLateAndWithoutLamps) {
    build(false);
    StartLightNode* light = level->startLight({"SL00", "SL01"});
    StartLightNode* dark = level->startLight({});
    level->settle();
    SingleRace* r = race(RACE_DEMO);
    setSceneTime(5900);
    // Two lamps at 400 ms need 800 ms, so the sequence should have begun at 5200. That is already
    // past at 5900, so it begins at once.
    light->arm(6000);
    EXPECT_EQ(light->getSequenceStart(), 5900) << "never before now";
    light->tick(0);
    ASSERT_EQ(camera.calls.size(), 1u);
    EXPECT_EQ(camera.calls[0], std::make_pair(0, 0)) << "the outside camera in a demo race";

    setSceneTime(7000);
    dark->arm(-1);
    dark->tick(0);
    EXPECT_EQ(r->getStartTime(), 7000) << "no lamps: the race starts at the first tick";
    EXPECT_TRUE(dark->isIdle());
    // The count is still the one call made by the other light: the camera switch belongs to the
    // first lamp, and this light has none.
    EXPECT_EQ(camera.calls.size(), 1u);
}

TEST_F(TrackNodesTest, TheDelayDefaultsTo250) {
    // A delay of 0 counts as not set and does not make the lamps light all at once.
    build(false, "startlight.light.delay = 0\n");
    EXPECT_EQ(level->startLight({"SL00"})->getDelay(), StartLightNode::kDefaultDelay);
}

TEST_F(TrackNodesTest, SegmentMeshesGetTheirDetailDistances) {
    build(false);
    race()->setTrack(2, 0);
    TrackSegmentNode* segment = level->segment("TRACK0", v3(0, 0, 0));
    TSeGraphGroup* inner = level->group(nullptr, segment->getIndex(), v3(0, 0, 0));
    std::vector<TSeGraphMesh*> meshes;
    // The names vary in case and the meshes in depth, one directly below the segment and two below
    // an inner group, so both the name test and the search through the subtree are covered.
    const std::pair<const char*, int32_t> named[] = {
        {"Road_HD", segment->getIndex()}, {"road", inner->getIndex()}, {"kerb_hd", inner->getIndex()}};
    for (const auto& n : named) {
        TSeGraphGeometry* g = TSeGraphGeometry::create(graph.get(), level->takeIndex());
        TSeGraphMesh* mesh = TSeGraphMesh::create(graph.get(), level->takeIndex());
        mesh->setName(n.first);
        g->addDrawable(mesh->getIndex());
        graph->attach(n.second, g->getIndex());
        meshes.push_back(mesh);
    }
    level->settle();
    const int32_t full = TrackSegmentNode::kFullDetail;
    // The _HD suffix, in either case, gives full detail at all four distances. The plain road mesh
    // gets its own values only in the first and last slot. Raw fixed-point values are compared, so
    // the match must be exact.
    const std::vector<int32_t> expected[] = {{full, full, full, full},
                                             {TScFixed(25.5f).raw(), full, full, TScFixed(40.0f).raw()},
                                             {full, full, full, full}};
    for (size_t m = 0; m < meshes.size(); ++m) {
        std::vector<int32_t> distances;
        for (int32_t i = 0; i < 4; ++i) distances.push_back(meshes[m]->getDetailDistance(i).raw());
        EXPECT_EQ(distances, expected[m]) << meshes[m]->getName();
        EXPECT_TRUE(meshes[m]->isDetailEnabled());
    }
    EXPECT_FALSE(segment->hasWorldBounds());
    EXPECT_FALSE(segment->isInParentBounds());
    EXPECT_FALSE(segment->isTicking());
    EXPECT_TRUE(segment->isStatic());
}

TEST_F(TrackNodesTest, ProbeGround) {
    build(false);
    // The segment brings a height field of its own at height 0. The child's lies at 1, and the
    // grandchild's at 1 + 1.5 = 2.5.
    TrackSegmentNode* segment = level->segment("TRACK0", v3(0, 0, 0));
    TSeGraphGroup* child = level->group(nullptr, segment->getIndex(), v3(0, 1, 0));
    TSeGraphHeightFieldCollider* upper = level->heightField(child->getIndex(), v3(0, 0, 0), v3(5, 4, 5), 0);
    TSeGraphGroup* grandchild = level->group(nullptr, child->getIndex(), v3(0, 1.5, 0));
    level->heightField(grandchild->getIndex(), v3(0, 0, 0), v3(10, 4, 10), 0);
    level->settle();
    ASSERT_EQ(TrackSegmentNode::findHeightField(segment)->getShapeKind(),
              TSeGraphCollider::SHAPE_HEIGHT_FIELD);
    // The search does not go down the whole tree: the root has height fields only further below,
    // and gets none.
    EXPECT_EQ(TrackSegmentNode::findHeightField(level->root), nullptr);
    struct Case {
        double x, y, z;
        double distance;
    };
    // The grandchild's field would show if it counted: from height 3 it is only 0.5 away, yet the
    // first row expects 2 and the second 3. A distance of -1 means that no field was hit.
    const Case cases[] = {
        {2, 3, 2, 2.0},    // both fields below: the upper one at 1 is nearer; the grandchild's does not count
        {7, 3, 7, 3.0},    // only the segment's own field at 0
        {2, 0.5, 2, 0.5},  // between the two: the one above counts as well
        {20, 3, 20, -1},   // outside every field
    };
    for (const Case& c : cases) {
        // Filled with a marker value, so that a probe that misses can be seen to leave the normal
        // untouched.
        TScVector3 normal(TScFixed::fromRaw(7), TScFixed::fromRaw(7), TScFixed::fromRaw(7));
        const TScFixed d = segment->probeGround(v3(c.x, c.y, c.z), &normal);
        EXPECT_NEAR(d.raw(), race_test::fx(c.distance).raw(), 2) << c.x << "," << c.y << "," << c.z;
        if (c.distance < 0) {
            EXPECT_EQ(normal.x.raw(), 7) << "no hit writes no normal";
        }
    }
    // The expected normal is sampled straight from the child's collider, so the check does not
    // depend on the shape of the field.
    TSeContact expected;
    ASSERT_EQ(upper->sampleSurface(v3(2, 3, 2), &expected), 1);
    TScVector3 normal;
    segment->probeGround(v3(2, 3, 2), &normal);
    EXPECT_EQ(normal, expected.normal) << "the normal of the last field that answered: the child's";
    // The normal is optional: a null pointer is accepted and the distance stays the same.
    EXPECT_EQ(segment->probeGround(v3(2, 3, 2), nullptr), segment->probeGround(v3(2, 3, 2), &normal));
}

TEST_F(TrackNodesTest, TheSkyDrawsAroundTheCameraAndPutsTheStatesBack) {
    build(false);
    // Declared before the context, which holds on to its address, so that it is destroyed after
    // it.
    tsc_test::Fake2DDevice device;
    std::unique_ptr<TSeRenderContext> context(TSeRenderContext::create(graph.get(), &device));
    TSeGraphCamera* eye = TSeGraphCamera::create(graph.get(), level->takeIndex());
    eye->setPosition(v3(3, 4, 5));
    graph->attach(level->root->getIndex(), eye->getIndex());
    // The sky takes its position from the active camera, so the camera has to be made active
    // before rendering.
    graph->setActiveCameraIndex(eye->getIndex());
    SkyNode* sky = level->place(SkyNode::create(graph.get(), level->takeIndex()), "SKY",
                                level->root->getIndex(), v3(0, 0, 0));
    // The dome: a geometry with a mesh that draws nothing.
    TSeGraphGeometry* dome = TSeGraphGeometry::create(graph.get(), level->takeIndex());
    dome->addDrawable(TSeGraphMesh::create(graph.get(), level->takeIndex())->getIndex());
    graph->attach(sky->getIndex(), dome->getIndex());
    level->settle();
    ASSERT_TRUE(sky->isRenderable());
    // The starting values differ from those the sky sets, so each change shows and a restored
    // state can be told from one never touched.
    device.setRenderState(RS_DEPTH_WRITE, 1);
    device.setRenderState(RS_DEPTH_TEST, 0);
    device.setRenderState(RS_WRAP_U, 0);
    device.setRenderState(RS_WRAP_V, 0);
    // Drops the entries of the set-up above, so that the log begins with the sky's own first state
    // change.
    device.log.clear();
    sky->render(context.get(), 0);
    // Only the first four entries are compared; what follows them includes the states being put
    // back.
    const std::vector<std::string> first(device.log.begin(), device.log.begin() + 4);
    EXPECT_EQ(first, (std::vector<std::string>{"state 15=0", "state 13=1", "state 33=2", "state 34=2"}));
    EXPECT_EQ(device.state(RS_DEPTH_WRITE), 1);
    EXPECT_EQ(device.state(RS_DEPTH_TEST), 0);
    // The wrap states started at 0 but end at 1: they are set to a fixed value, while the depth
    // states return to what they were.
    EXPECT_EQ(device.state(RS_WRAP_U), 1);
    EXPECT_EQ(device.state(RS_WRAP_V), 1);
    // Elements 12 to 14 hold the translation. The sky was placed at the origin and render() moved
    // it to the eye. The world matrix must follow within the same call, since nothing updates the
    // graph afterwards.
    const TScMatrix4& m = sky->getLocalMatrix();
    EXPECT_EQ(TScVector3(m[12], m[13], m[14]), v3(3, 4, 5)) << "the dome sits on the camera";
    EXPECT_EQ(TScVector3(sky->getWorldMatrix()[12], sky->getWorldMatrix()[13], sky->getWorldMatrix()[14]),
              v3(3, 4, 5));
}
