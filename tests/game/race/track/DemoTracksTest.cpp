// The demo pack's levels as the content build made them: the built libraries in a scratch data
// root, the hub over them with the pack's data on its settings stack, and each level file read by
// the game's level loader and record reader (names inside it resolve beside it). Each level's
// TrackData is checked against its description in data/BRD_pack_demo/levels/, its start list run
// by the race; and the harbour is drawn on the real GL device (Mesa llvmpipe) from behind the
// starting grid, the frame kept as the test artifact build/test-artifacts/demo-track-harbour.tga:
// asphalt, grass and water where they belong, the sky dome above.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/shell/TScWinceShell.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/animation/TSePrsAnimationGroup.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/level/LevelLoader.h"
#include "game/race/nodes/GameNodeType.h"
#include "game/race/nodes/SkyNode.h"
#include "game/race/nodes/StartLightNode.h"
#include "game/race/nodes/TrackSegmentNode.h"
#include "game/race/nodes/TriggerNode.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/rules/SingleRace.h"
#include "game/race/track/LevelAction.h"
#include "game/race/track/TrackData.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"
#include "tests/engine/scene/ViewProjection.h"
#include "tests/game/app/data/GameDataTestSupport.h"

namespace {

const std::string kBin = TESSERA_BINARY_DIR "/bin";
const char kLevelFolder[] = "p1/levels/";
// Height fields sample the road on a grid of 1 unit.
constexpr double kGroundTolerance = 0.1;

inline double real(TScFixed f) {
    return f.raw() / 65536.0;
}

// What a level's description says of the data the race gathers from it.
struct Expected {
    const char* file;
    // 0-based in the pack.
    uint8_t track;
    int32_t spawns;
    int32_t lamps;
    // Per segment: forward links, backward links, extra-visible and hidden lists, depths.
    struct Segment {
        std::vector<int32_t> forward, backward, extra, hidden;
        int32_t firstDepth, secondDepth;
    };
    std::vector<Segment> segments;
    int32_t checkpointGroups;
    // The path nodes' names in file order, each with its next, alternate next, bad node and speed
    // (0: none).
    struct Path {
        std::string name, next, alternate, bad;
        double speed;
    };
    std::vector<Path> path;
    int32_t startActions;
    // What the start list does in a quick race: groups it switches off and animations it starts.
    std::vector<std::string> offAtStart, playingAtStart;
    bool sky;
    // Each trigger with its number of collision actions.
    std::vector<std::pair<std::string, int32_t>> triggers;
};

// A circuit of `count` points WP00.. whose bad nodes follow the segments' pieces.
std::vector<Expected::Path> loopPath(int32_t count, const std::vector<int32_t>& badOf,
                                     const std::vector<int32_t>& slow, double speed) {
    std::vector<Expected::Path> out;
    for (int32_t i = 0; i < count; ++i) {
        char name[16], next[16];
        std::snprintf(name, sizeof name, "WP%02d", i);
        std::snprintf(next, sizeof next, "WP%02d", (i + 1) % count);
        bool isSlow = false;
        for (int32_t s : slow) isSlow = isSlow || s == i;
        out.push_back({name, next, "", "BAD" + std::to_string(badOf[size_t(i)]), isSlow ? speed : 0.0});
    }
    return out;
}

Expected harbour() {
    Expected e{};
    e.file = "harbour.lvl";
    e.track = 0;
    e.spawns = 3;
    e.lamps = 3;
    // Eight segments in a loop; segment 5 has depths 3 and 5.
    for (int32_t i = 0; i < 8; ++i)
        e.segments.push_back({{(i + 1) % 8}, {(i + 7) % 8}, {}, {}, i == 5 ? 3 : 2, i == 5 ? 5 : 4});
    e.checkpointGroups = 3;
    e.path = loopPath(18, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 7},
                      {4, 5, 6, 7, 8, 13, 14, 15, 16, 17}, 16.5);
    e.startActions = 2;
    // The bonus ramp stays only in a career with 100 points.
    e.offAtStart = {"BONUSRAMP"};
    e.playingAtStart = {"CRANE"};
    e.sky = true;
    e.triggers = {{"STUNTGATE", 2}, {"BOOSTSTRIP", 3}};
    return e;
}

Expected canyon() {
    Expected e{};
    e.file = "canyon.lvl";
    e.track = 1;
    e.spawns = 3;
    e.lamps = 3;
    // The fork: segment 0 leads to 1 (the arch) and 7 (the shortcut), both reach 4 (from 3 and 7).
    e.segments = {
        {{1, 7}, {6}, {}, {}, 2, 4}, {{2}, {0}, {}, {7}, 2, 4},   {{3}, {1}, {}, {}, 2, 4},
        {{4}, {2}, {7}, {}, 2, 4},   {{5}, {3, 7}, {}, {}, 2, 4}, {{6}, {4}, {}, {}, 2, 4},
        {{0}, {5}, {}, {}, 3, 5},    {{4}, {0}, {1}, {}, 2, 3},
    };
    e.checkpointGroups = 3;
    e.path = loopPath(14, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}, {4, 5, 6, 11, 12, 13}, 15.0);
    e.path[2].alternate = "WP20";
    e.path.push_back({"WP20", "WP21", "", "BAD7", 14.0});
    e.path.push_back({"WP21", "WP08", "", "BAD7", 14.0});
    e.startActions = 1;
    e.playingAtStart = {"ROLLINGROCK"};
    e.sky = false;
    e.triggers = {{"SHORTCUTBONUS", 2}};
    return e;
}

Expected quarry() {
    Expected e{};
    e.file = "quarry.lvl";
    e.track = 2;
    e.spawns = 3;
    e.lamps = 3;
    for (int32_t i = 0; i < 7; ++i) e.segments.push_back({{(i + 1) % 7}, {(i + 6) % 7}, {}, {}, 2, 4});
    e.checkpointGroups = 3;
    e.path = loopPath(14, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}, {3, 4, 5, 6, 9, 10, 11, 12}, 17.0);
    // No start list: a level may have none.
    e.startActions = 0;
    e.sky = true;
    return e;
}

std::vector<int32_t> links(const TrackSegmentNode& s, bool forward) {
    std::vector<int32_t> out;
    for (int32_t n = 0; n < 2; ++n) {
        const int32_t link = forward ? s.getForwardLink(n) : s.getBackwardLink(n);
        if (link >= 0)
            out.push_back(link);
    }
    return out;
}

std::vector<int32_t> list(int32_t count, int32_t (TrackSegmentNode::*get)(int32_t) const,
                          const TrackSegmentNode& s) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count; ++i) out.push_back((s.*get)(i));
    return out;
}

std::string nameOf(const TSeGraphNode* node) {
    return node && node->getName() ? node->getName() : "";
}

// The groups holding a collider without a track segment above them.
void collidersOutsideSegments(const TSeGraphGroup* group, bool belowSegment, std::vector<std::string>* out) {
    const bool segment = belowSegment || group->getTypeId() == GAME_NODE_TRACK_SEGMENT;
    if (group->getFirstCollider() && !segment)
        out->push_back(nameOf(group));
    for (const TSeGraphGroup* child = group->getFirstGroup(); child; child = child->getNextGroup())
        collidersOutsideSegments(child, segment, out);
}

// The hub on the built set with the pack's data on top, and a graph that loads levels.
class DemoLevelTest : public game_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        for (const char* library : {"BRD-mira.cfl", "BRD_pack_demo.cfl"})
            std::filesystem::copy_file(kBin + "/" + library, path(library));
        tscSetImageLoaderList(&imageLoaders);
        TScPcxLoader::create();
        TScTgaLoader::create();
        ASSERT_NE(createGameData(), nullptr);
        // Textures are made on the context's device.
        ASSERT_NO_FATAL_FAILURE(openDevice());
        TScCore::getContext()->graphicsDevice = device.get();
        pack = gameData->getContentRegistry()->getPack(1);
        ASSERT_NE(pack, nullptr);
        pack->ensureLoaded();
        // The pack's data on top of the settings stack, as the race's track keys leave it.
        ASSERT_NE(pack->getResource(), nullptr);
        graph.reset(TSeGraph::create());
        levels.reset(LevelLoader::create());
        ASSERT_TRUE(graph && levels);
        graph->setDefaultBoundsKind(TSeBoundingVolume::BOX);
        graph->setDefaultGroupBoundsKind(TSeBoundingVolume::BOX);
        graph->setResourceManager(levels.get());
        graph->setStateManager(gameData);
        ASSERT_NE(levels->getRecordReader(), nullptr);
    }
    void TearDown() override {
        if (gameData)
            gameData->releaseRace();
        trackData.reset();
        // The graph unloads through its manager while both exist.
        graph.reset();
        levels.reset();
        TScCore::getContext()->graphicsDevice = nullptr;
        tscSetGraphicsDevice(nullptr);
        device.reset();
        tscDestroyImageLoaders();
        tscSetImageLoaderList(nullptr);
        GameDataTest::TearDown();
    }

    // The level read by the game's record reader and settled as the level loader leaves it (the
    // cars, which the pack does not have yet, left out), then its TrackData.
    void loadLevel(const Expected& e) {
        // The race the level loader loads for: its track's keys, among them the detail limits.
        SingleRace* race = SingleRace::create(RACE_QUICK, 1, 1, graph.get());
        ASSERT_NE(race, nullptr);
        gameData->setRaceMode(race);
        race->setTrack(1, e.track);
        ASSERT_STREQ(race->getTrackModel(), (std::string(kLevelFolder) + e.file).c_str());
        const std::string level = race->getTrackModel();
        ASSERT_TRUE(levels->load(level.c_str())) << level << ": " << levels->getErrorText();
        graph->updateRenderPass(nullptr);
        graph->updateCollisionPass();
        trackData.reset(TrackData::create(graph.get(), level.c_str()));
        ASSERT_NE(trackData, nullptr);
    }
    virtual void openDevice() { device = std::make_unique<tsc_test::Fake2DDevice>(); }

    TScImageLoader* imageLoaders = nullptr;
    std::unique_ptr<TScGraphicsDevice> device;
    ContentPack* pack = nullptr;
    std::unique_ptr<TSeGraph> graph;
    std::unique_ptr<LevelLoader> levels;
    std::unique_ptr<TrackData> trackData;
};

class DemoTracksTest : public DemoLevelTest, public testing::WithParamInterface<Expected> {};

}  // namespace

TEST_P(DemoTracksTest, LevelHoldsWhatItsDescriptionSays) {
    const Expected& e = GetParam();
    ASSERT_NO_FATAL_FAILURE(loadLevel(e));
    const TrackData& t = *trackData;

    EXPECT_EQ(t.getSpawnCount(), e.spawns);
    for (int32_t i = 0; i < t.getSpawnCount(); ++i) {
        // Each car starts a little above the road and faces along it.
        const TScVector3 at = TrackData::getNodePosition(t.getSpawnPoint(i));
        const int32_t segment = t.findSegment(at, -1);
        TScVector3 normal;
        EXPECT_NEAR(real(t.getSegment(segment)->probeGround(at, &normal)), 0.5, kGroundTolerance)
            << "spawn " << i;
    }

    ASSERT_EQ(t.getSegmentCount(), static_cast<int32_t>(e.segments.size()));
    for (int32_t i = 0; i < t.getSegmentCount(); ++i) {
        const TrackSegmentNode& s = *t.getSegment(i);
        const Expected::Segment& want = e.segments[size_t(i)];
        EXPECT_EQ(links(s, true), want.forward) << "segment " << i;
        EXPECT_EQ(links(s, false), want.backward) << "segment " << i;
        EXPECT_EQ(list(s.getExtraVisibleCount(), &TrackSegmentNode::getExtraVisible, s), want.extra) << i;
        EXPECT_EQ(list(s.getHiddenCount(), &TrackSegmentNode::getHidden, s), want.hidden) << i;
        EXPECT_EQ(s.getFirstDepth(), want.firstDepth) << i;
        EXPECT_EQ(s.getSecondDepth(), want.secondDepth) << i;
        // The pack's detail limits reach every segment.
        EXPECT_EQ(real(s.getPerspectiveLimit()), 150.0);
        EXPECT_EQ(real(s.getTexturingLimit()), 400.0);
    }

    ASSERT_EQ(t.getCheckpointGroupCount(), e.checkpointGroups);
    for (int32_t g = 0; g < t.getCheckpointGroupCount(); ++g) {
        EXPECT_EQ(t.getCheckpointGroup(g).count, 1) << "group " << g;
        EXPECT_EQ(t.getCheckpointGroup(g).checkpointIndex, g);
    }

    // Path nodes come in the graph's order; each is checked by its name.
    ASSERT_EQ(t.getPathNodeCount(), static_cast<int32_t>(e.path.size()));
    auto pathNode = [&t](const std::string& name) -> const PathNode* {
        for (int32_t i = 0; i < t.getPathNodeCount(); ++i) {
            if (nameOf(t.getPathNode(i).node) == name)
                return &t.getPathNode(i);
        }
        return nullptr;
    };
    for (const Expected::Path& want : e.path) {
        const PathNode* found = pathNode(want.name);
        ASSERT_NE(found, nullptr) << want.name;
        const PathNode& p = *found;
        ASSERT_NE(p.next, nullptr) << want.name;
        EXPECT_EQ(nameOf(p.next->node), want.next);
        EXPECT_EQ(p.alternateNext ? nameOf(p.alternateNext->node) : "", want.alternate) << want.name;
        EXPECT_EQ(nameOf(p.badNode), want.bad) << want.name;
        EXPECT_NEAR(p.speed.raw(), want.speed > 0 ? want.speed * 65536 : TrackData::kNoSpeedLimit, 1)
            << want.name;
        EXPECT_NE(p.previous, nullptr) << want.name << " is on no path";
        // Every path node lies half a unit above the road of the segment nearest to it.
        const TScVector3 at = TrackData::getNodePosition(p.node);
        TScVector3 normal;
        EXPECT_NEAR(real(t.getSegment(t.findSegment(at, -1))->probeGround(at, &normal)), 0.5,
                    kGroundTolerance)
            << want.name;
    }
    // The main path from WP00 goes round the whole circuit back to it.
    const PathNode* start = pathNode("WP00");
    const PathNode* walk = start;
    for (size_t step = 0; step < e.path.size() && walk; ++step) {
        walk = walk->next;
        if (walk == start)
            break;
    }
    EXPECT_EQ(walk, start);

    ASSERT_NE(t.getStartLight(), nullptr);
    EXPECT_EQ(t.getStartLight()->getLampCount(), e.lamps);
    EXPECT_EQ(t.getStartActions().size(), e.startActions);
    // The race takes the track data and runs the start list, which starts the animations (stopped
    // here first, as a played-out one would be) and switches groups off.
    for (const std::string& name : e.playingAtStart) {
        auto* group = static_cast<TSePrsAnimationGroup*>(graph->findByName(name.c_str()));
        ASSERT_NE(group, nullptr) << name;
        ASSERT_EQ(group->getTypeId(), TSE_OBJECT_PRS_ANIMATION_GROUP) << name;
        group->stop();
    }
    raceModeOf(graph.get())->setTrackData(trackData.get());
    for (const std::string& name : e.offAtStart) {
        const auto* group = static_cast<TSeGraphGroup*>(graph->findByName(name.c_str()));
        ASSERT_NE(group, nullptr) << name;
        EXPECT_FALSE(group->isEnabled()) << name;
        EXPECT_FALSE(group->isCollisionEnabled()) << name;
    }
    for (const std::string& name : e.playingAtStart)
        EXPECT_TRUE(static_cast<TSePrsAnimationGroup*>(graph->findByName(name.c_str()))->isPlaying()) << name;
    for (const auto& [name, actions] : e.triggers) {
        const auto* trigger = static_cast<TriggerNode*>(graph->findByName(name.c_str()));
        ASSERT_NE(trigger, nullptr) << name;
        ASSERT_EQ(trigger->getTypeId(), GAME_NODE_TRIGGER) << name;
        EXPECT_EQ(trigger->getActions().size(), actions) << name;
        // A text a trigger shows is in the pack's texts: a missing one would show its key.
        for (int32_t i = 0; i < trigger->getActions().size(); ++i) {
            const LevelAction* action = trigger->getActions().get(i);
            if (action->getType() == LEVEL_ACTION_TEXT) {
                ASSERT_NE(action->getText(), nullptr) << name;
                EXPECT_EQ(std::string(action->getText()).find("race."), std::string::npos)
                    << action->getText();
            }
        }
    }

    bool sky = false;
    for (const TSeGraphGroup* child = graph->getRoot()->getFirstGroup(); child; child = child->getNextGroup())
        sky = sky || child->getTypeId() == GAME_NODE_SKY;
    EXPECT_EQ(sky, e.sky);

    std::vector<std::string> outside;
    collidersOutsideSegments(graph->getRoot(), false, &outside);
    EXPECT_TRUE(outside.empty()) << "colliders outside the segments, first below " << outside.front();
}

INSTANTIATE_TEST_SUITE_P(
    DemoPack, DemoTracksTest, testing::Values(harbour(), canyon(), quarry()),
    [](const testing::TestParamInfo<Expected>& info) {
        return std::string(info.param.file).substr(0, std::string(info.param.file).find('.'));
    });

namespace {

constexpr int32_t kFrameWidth = 160, kFrameHeight = 120;
constexpr uint32_t kClear = 0xFF00FF;
// The camera's vertical field of view in radians.
constexpr double kFov = 1.0;

TScFixed fixed(double v) {
    return TScFixed::fromRaw(static_cast<int32_t>(std::lround(v * 65536.0)));
}

// The level on the real GL device (Mesa llvmpipe).
class DemoTracksMesaTest : public DemoLevelTest {
protected:
    void openDevice() override {
        // With an engine context the device's screen is the shell's: here the pbuffer's size.
        tscWinceState().screenWidth = kFrameWidth;
        tscWinceState().screenHeight = kFrameHeight;
        auto gl = std::make_unique<TScGLDevice>();
        ASSERT_TRUE(tscOpenMesaDevice(*gl, kFrameWidth, kFrameHeight));
        device = std::move(gl);
    }
    // A camera of the level at `eye` looking at `target`, made the active one.
    void lookFrom(const double* eyeAt, const double* targetAt) {
        const auto v = [](const double* p) { return TScVector3(fixed(p[0]), fixed(p[1]), fixed(p[2])); };
        const TScVector3 eye = v(eyeAt), target = v(targetAt);
        const int32_t index = static_cast<int32_t>(graph->getHighestIndex()) + 1;
        TSeGraphCamera* camera = TSeGraphCamera::create(graph.get(), index);
        ASSERT_NE(camera, nullptr);
        graph->attach(graph->getRoot()->getIndex(), index);
        camera->setPlacement(eye, target - eye,
                             TScVector3(TScFixed::fromRaw(0), TScFixed::fromInt(1), TScFixed::fromRaw(0)));
        camera->setProjection(TScFixed::fromRaw(65536), 0, 0, kFrameWidth, kFrameHeight,
                              TScFixed::fromRaw(32768), TScFixed::fromInt(400));
        camera->refresh();
        graph->setActiveCameraIndex(index);
    }
    std::vector<uint32_t> render(const char* artifact) {
        std::unique_ptr<TSeRenderContext> context(TSeRenderContext::create(graph.get(), device.get()));
        EXPECT_NE(context, nullptr);
        if (!context)
            return {};
        device->clear(kClear, TScFixed::fromRaw(TSC_FIXED_ONE), 7);
        graph->updateRenderPass(context.get());
        static_cast<TSeGraphCamera*>(graph->getObject(graph->getActiveCameraIndex()))->apply(context.get());
        graph->render(context.get());
        return tscReadBackFrame(*static_cast<TScGLDevice*>(device.get()), artifact);
    }
};

}  // namespace

TEST_F(DemoTracksMesaTest, TheHarbourLooksLikeATrack) {
    using namespace tse_scene_test;
    ASSERT_NO_FATAL_FAILURE(loadLevel(harbour()));
    // Behind the starting grid, looking north along the start straight.
    const double eye[3] = {40, 8, -50}, target[3] = {40, 0, -5};
    ASSERT_NO_FATAL_FAILURE(lookFrom(eye, target));
    const std::vector<uint32_t> frame = render("demo-track-harbour");
    ASSERT_EQ(frame.size(), size_t(kFrameWidth) * kFrameHeight);
    const auto pixel = [&](const double* p) {
        const Pixel at = project(lookingAt(eye, target), p, kFrameWidth, kFrameHeight, kFov);
        EXPECT_TRUE(at.x >= 0 && at.x < kFrameWidth && at.y >= 0 && at.y < kFrameHeight)
            << at.x << ", " << at.y;
        return frame[size_t(std::clamp(at.y, 0, kFrameHeight - 1)) * kFrameWidth +
                     size_t(std::clamp(at.x, 0, kFrameWidth - 1))];
    };
    const auto channel = [](uint32_t rgb, int shift) { return int32_t((rgb >> shift) & 0xFF); };
    // The asphalt ahead: a dark grey.
    const double road[3] = {41, 0, -30};
    const uint32_t asphalt = pixel(road);
    EXPECT_LT(std::abs(channel(asphalt, 16) - channel(asphalt, 8)), 24) << std::hex << asphalt;
    EXPECT_LT(channel(asphalt, 8), 0x90) << std::hex << asphalt;
    // The grass beside it.
    const double verge[3] = {51, -0.2, -30};
    const uint32_t grass = pixel(verge);
    EXPECT_GT(channel(grass, 8), channel(grass, 16) + 16) << std::hex << grass;
    EXPECT_GT(channel(grass, 8), channel(grass, 0)) << std::hex << grass;
    // The water beyond the verge.
    const double water[3] = {60, -1, 0};
    const uint32_t sea = pixel(water);
    EXPECT_GT(channel(sea, 0), channel(sea, 16) + 32) << std::hex << sea;
    EXPECT_FALSE(tscNear565(sea, kClear));
    // The sky dome above: blue over red.
    const uint32_t sky = frame[size_t(2) * kFrameWidth + kFrameWidth / 2];
    EXPECT_GT(channel(sky, 0), channel(sky, 16) + 16) << std::hex << sky;
}
