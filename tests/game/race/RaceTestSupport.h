#pragma once
// Fixtures for the race: the game's data hub on race settings written in code (message formats,
// position multipliers and finish points, scoring keys, effects and a music module), profile 0
// in the championship pack 2 whose six drivers form the roster and whose championship data is
// loaded, and a scene graph with the hub in its state-manager slot and a ticker for the simulation
// time. Doubles stand in for the car
// (FakeCar, a node of type 2001 that records what the race asks of it) and the race screen's
// camera. TrackBuilder makes levels in code: segments with flat height fields, checkpoints with
// box colliders, helpers with attributes, a start light with sprite lamps.
//
// Fatal stops are death tests (EXPECT_GAME_FATAL): the fake platform prints its record, where
// the message box's text is matched, and ends with exit code 1.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/core/math/TScMatrix4.h"
#include "engine/physics/colliders/TSeCollisionManager.h"
#include "engine/physics/colliders/TSeGraphHeightFieldCollider.h"
#include "engine/physics/colliders/TSeGraphVolumeCollider.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "engine/scene/render/TSeGraphSprite.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/race/car/CarCast.h"
#include "game/race/nodes/CheckpointNode.h"
#include "game/race/nodes/StartLightNode.h"
#include "game/race/nodes/TrackSegmentNode.h"
#include "game/race/nodes/TriggerNode.h"
#include "game/race/rules/RaceCameraControl.h"
#include "game/race/rules/RaceRules.h"
#include "tests/engine/scene/SceneTrees.h"
#include "tests/game/app/data/GameDataTestSupport.h"
#include "tests/game/app/sound/TestModule.h"
#include "tools/lib/PcxWriter.h"
#include "tools/lib/audio/WavWriter.h"

namespace race_test {

using game_test::Files;

inline TScFixed fx(double d) {
    return TScFixed::fromRaw(static_cast<int32_t>(std::lround(d * 65536.0)));
}
inline TScVector3 v3(double x, double y, double z) {
    return TScVector3(fx(x), fx(y), fx(z));
}
inline TScMatrix4 placedAt(const TScVector3& p) {
    TScMatrix4 m;
    m.setIdentity();
    m.setTranslation(p);
    return m;
}

// A car that records what the race asks of it.
class FakeCar : public Car {
public:
    static FakeCar* create(TSeGraph* graph, int32_t index, int32_t racer) {
        FakeCar* car = tseCreateRegistered<FakeCar>(graph, index, GAME_NODE_CAR);
        if (car)
            car->racer = racer;
        return car;
    }
    // No model to set up: the car stays a plain group.
    void refresh() override { TSeGraphGroup::refresh(); }
    void setRacerIndex(int32_t index) override { racer = index; }
    void setTrackData(TrackData*) override {}
    void respawn(const TScVector3&, const TScVector3&) override {}
    int32_t getRacerIndex() const override { return racer; }
    void onRaceStart() override { ++starts; }
    void switchToAutopilot() override { ++autopilots; }
    void repair(TScFixed amount) override { repairs.push_back(amount.raw()); }
    void addNitro(TScFixed amount) override { nitro.push_back(amount.raw()); }
    int32_t getTrackSegment() const override { return segment; }
    void resetForRace() override { ++raceResets; }
    TScFixed getProgress() const override { return progress; }
    int32_t getRunningTime() const override { return runningTime; }
    void setOrbitCamera(bool on) override { orbit = on; }
    int32_t getChaseCamera() const override { return chaseCamera; }
    int32_t getCockpitCamera() const override { return cockpitCamera; }
    TScFixed getNitroAmount() const override { return nitroAmount; }
    TScFixed getNitroCharge() const override { return nitroCharge; }
    TScFixed getWheelSpinSpeed(int32_t wheel) const override {
        return wheel >= 2 ? rearSpin : TScFixed::fromRaw(0);
    }
    TScFixed getSteering() const override { return steering; }
    TScFixed getCondition() const override { return condition; }
    bool getNitroIndicator() const override { return nitroLamp; }
    bool isDamageDisabled() const override { return damageDisabled; }
    TScVector3 getPosition() const override {
        const TScMatrix4& m = getWorldMatrix();
        return TScVector3(m[12], m[13], m[14]);
    }
    // The passes that reach the car ("car<racer>:traverse<mask>") and its ticks and frame updates
    // ("car<racer>:tick@<scene time>", "car<racer>:frame<detail>"), when a log is set.
    void traverse(TSeRenderContext* rc, uint32_t mask) override {
        note("traverse" + std::to_string(mask));
        Car::traverse(rc, mask);
    }
    void tick(int32_t) override { note("tick@" + std::to_string(getGraph()->getTime())); }
    void frameUpdate(int32_t detail) override { note("frame" + std::to_string(detail)); }

    int32_t racer = -1;
    int32_t segment = -1;
    int32_t raceResets = 0;
    TScFixed progress = TScFixed::fromRaw(0);
    int32_t runningTime = 1 << 30;
    bool orbit = false;
    int32_t chaseCamera = -1;
    int32_t cockpitCamera = -1;
    TScFixed nitroAmount = TScFixed::fromRaw(0);
    TScFixed nitroCharge = TScFixed::fromRaw(0);
    TScFixed rearSpin = TScFixed::fromRaw(0);
    TScFixed steering = TScFixed::fromRaw(0);
    TScFixed condition = TScFixed::fromInt(1);
    bool nitroLamp = false;
    bool damageDisabled = false;
    std::vector<std::string>* log = nullptr;
    int32_t starts = 0;
    int32_t autopilots = 0;
    std::vector<int32_t> repairs;
    std::vector<int32_t> nitro;

private:
    void note(const std::string& what) {
        if (log)
            log->push_back("car" + std::to_string(racer) + ":" + what);
    }
};

// The race screen's camera as the start light sees it.
class RecordingCamera : public RaceCameraControl {
public:
    void setCameraMode(int32_t mode, int32_t flag) override { calls.push_back({mode, flag}); }
    std::vector<std::pair<int32_t, int32_t>> calls;
};

inline std::string wav(uint32_t rate) {
    const std::vector<uint8_t> bytes = WavWriter::pcm16(1, rate, std::vector<int16_t>(4000, 1000));
    return std::string(bytes.begin(), bytes.end());
}

// The race keys of the game settings: every message format in English, the tables for races of
// 1 to 4 racers (position multipliers M - N + 1 with 1-of-1 left out; finish points 100 N of M
// down), the stunt scoring, start delays, the effects of the race and the music.
inline std::string raceSettings() {
    std::string s = game_test::standardSettings() +
                    "jump.min.duration = 5.0\n"
                    "jump.points.mul = 1.5\n"
                    "crowd.shout.threshold = 100\n"
                    "race.start.delay = 3000\n"
                    "startlight.light.delay = 400\n"
                    "f:game.stuntjump = 1500,msg.jump\n"
                    "f:game.stuntjump2 = 2500,msg.bonus\n"
                    "f:game.stuntmultiplier = 2000,msg.multiplier\n"
                    "f:game.totalpoints = 3000,msg.points\n"
                    "f:game.lapcompleted = 4000,msg.lap\n"
                    "f:game.carwrecked = 1000,msg.wrecked\n"
                    "f:game.carwrecked.continue = 6000,msg.continue\n"
                    "sound:sound.startlight.short = short.wav\n"
                    "sound:sound.startlight.long = long.wav\n"
                    "sound:sound.crowd.ooh = ooh.wav\n"
                    "sound:sound.crowd.general = crowd.wav,-1,-1,-1,-1,1\n"
                    "music:music.all = song.xm,22050,1,1\n";
    for (int m = 1; m <= 4; ++m) {
        for (int n = 1; n <= m; ++n) {
            if (m > 1)
                s += "game.position.multiplier." + std::to_string(n) + ".of." + std::to_string(m) + " = " +
                     std::to_string(m - n + 1) + "\n";
            s += "game.finish.points." + std::to_string(n) + ".of." + std::to_string(m) + " = " +
                 std::to_string(100 * (m - n + 1)) + "\n";
        }
    }
    return s;
}

// The race display's digit font: 64 x 64, sixteen 16-pixel cells on pure blue, each of the first
// twelve with a white block over its pixels 4-11 of rows 2-13.
inline std::string numericFont() {
    tsc_tools::IndexedPicture font;
    font.width = font.height = 64;
    font.indices.assign(64 * 64, 0);
    font.setColour(0, 0x0000FF);
    font.setColour(1, 0xFFFFFF);
    for (int32_t cell = 0; cell < 12; ++cell) {
        for (int32_t y = 2; y <= 13; ++y) {
            for (int32_t x = 4; x <= 11; ++x) font.set(16 * (cell % 4) + x, 16 * (cell / 4) + y, 1);
        }
    }
    const std::vector<uint8_t> bytes = tsc_tools::encodePcx(font);
    return std::string(bytes.begin(), bytes.end());
}

inline Files raceGameFiles() {
    Files files = game_test::standardGameFiles();
    files[0].second +=
        "msg.jump=Jump x%d: %d pts%s\nmsg.bonus=, +%d bonus\nmsg.multiplier=Multiplier %d (bonus %d)\n"
        "msg.points=%d points\nmsg.lap=Lap %d/%d %s\nmsg.wrecked=Wrecked!\nmsg.continue=Tap to go on\n"
        "m.easy=Easy\nm.normal=Normal\nm.hard=Hard\nboost.text=Boost!\nmsg.badpoints=%s points\n"
        "m.mp.notsearched=Not searched\nm.mp.searching=Searching\nm.mp.noservers=No servers\n"
        "m.mp.nonameserv=Server %d\nm.mp.error=Error\nm.mp.connecting=Connecting\nm.mp.connected=Connected\n";
    files.push_back({"short.wav", wav(11025)});
    files.push_back({"long.wav", wav(11025)});
    files.push_back({"ooh.wav", wav(16000)});
    files.push_back({"crowd.wav", wav(22050)});
    files.push_back({"song.xm", game_test::silentModule(50)});
    files.push_back({"numeric_font.pcx", numericFont()});
    return files;
}

// Track 1 of pack 2 with its keys; the driver lists of the three difficulties.
inline std::string racePackKeys() {
    return "track.1.model=levels/harbour.lvl\ntrack.1.spawn.ground.level=-12.5\n"
           "track.1.gravity=-9.5\ntrack.1.linear.damping=0.25\ntrack.1.angular.damping=0.5\n"
           "track.1.restitution.coefficient.car.to.car=0.375\ntrack.1.restitution.coefficient=0.125\n"
           "track.1.sliding.friction=0.75\ntrack.1.static.friction=1.25\n"
           "track.1.perspective.lod.limit=40.0\ntrack.1.texturing.lod.limit=25.5\n"
           "track.1.car.camera.farclip=300\ntrack.1.lod.low.limit.sq=2500\n"
           "track.1.gradient.skybox.enabled=1\ntrack.1.gradient.sky=0x3060C0\n"
           "track.1.gradient.horizon=0xC0D0E0\ntrack.1.gradient.ground=0x406020\n"
           "track.1.gradient.corners=8\ntrack.1.gradient.shade.height=2.5\n"
           "track.1.gradient.horizon.pos=0.25\ntrack.1.gradient.radius=500\n"
           "drivers.easy=1,2,3\ndrivers.normal=4,5,6\ndrivers.hard=6,5\n";
}

class RaceTest : public game_test::GameDataTest {
protected:
    // The hub on the race content (`extraSettings` and `extraPackKeys` appended, later keys win),
    // profile 0 selected in pack 2 with its drivers in the roster, and the graph. With `audio`
    // the mixer exists first, so effects and music load and play.
    // `extraTexts` joins the English text table.
    void startGame(bool audio = true, const std::string& extraSettings = "",
                   const std::string& extraPackKeys = "", const std::string& extraTexts = "") {
        if (audio) {
            TScAudio::createDevice();
            TScAudio::setOutputFormat(nullptr, 8, 0);
            // The output thread makes forked death tests unsafe: they run the test again.
            GTEST_FLAG_SET(death_test_style, "threadsafe");
        }
        Files files = raceGameFiles();
        files[0].second += extraTexts;
        writeGame(raceSettings() + extraSettings, files);
        writeLibrary("BRD_pack_1.cfl", game_test::defaultPack());
        Files champ = game_test::championshipPack();
        champ[1].second += racePackKeys() + extraPackKeys;
        writeLibrary("BRD_pack_2.cfl", champ);
        ASSERT_NE(createGameData(), nullptr);
        Profile* profile = gameData->getSaveData()->getProfile(0);
        profile->setInUse();
        profile->setName("Ada");
        profile->setCurrentPack(2);
        gameData->getSaveData()->selectProfile(0);
        ASSERT_TRUE(gameData->getOpponentRoster()->loadPackDrivers(gameData->getCurrentPack(), profile));
        ASSERT_TRUE(gameData->loadChampionship(2));
        graph.reset(TSeGraph::create());
        ticker.reset(TSeGraphTicker::create());
        graph->setTicker(ticker.get());
        graph->setStateManager(gameData);
    }
    void TearDown() override {
        // As the application ends: the race, then the graph's nodes, then the hub.
        if (gameData)
            gameData->releaseRace();
        if (graph) {
            graph->setTicker(nullptr);
            graph->setCollisionManager(nullptr);
        }
        graph.reset();
        ticker.reset();
        collisions.reset();
        GameDataTest::TearDown();
    }

    // The mode, owned by the hub from now on.
    template <class Mode>
    Mode* own(Mode* mode) {
        gameData->setRaceMode(mode);
        return mode;
    }
    void setSceneTime(int32_t ms) { graph->setTime(ms); }
    // The engine clock moves on.
    void advanceClock(uint32_t ms) { fake->tickCount += ms; }

    std::unique_ptr<TSeGraph> graph;
    std::unique_ptr<TSeGraphTicker> ticker;
    std::unique_ptr<TSeCollisionManager> collisions;
};

// Levels made in code the way a scene file leaves them: a root group at index 0 and nodes placed
// by translation, then settle() as a finished load (refresh, render and collision passes).
class TrackBuilder {
public:
    explicit TrackBuilder(TSeGraph* graph) : m_graph(graph) {
        m_graph->setDefaultBoundsKind(TSeBoundingVolume::BOX);
        m_graph->setDefaultGroupBoundsKind(TSeBoundingVolume::BOX);
        root = TSeGraphGroup::create(m_graph, m_next++);
        root->setLocalMatrix(placedAt(v3(0, 0, 0)));
        m_graph->setRootIndex(root->getIndex());
    }

    template <class Node>
    Node* place(Node* node, const char* name, int32_t parent, const TScVector3& at) {
        if (name)
            node->setName(name);
        node->setLocalMatrix(placedAt(at));
        node->setInParentBounds(true);
        m_graph->attach(parent, node->getIndex());
        return node;
    }
    TSeGraphGroup* group(const char* name, int32_t parent, const TScVector3& at) {
        return place(TSeGraphGroup::create(m_graph, m_next++), name, parent, at);
    }
    // A segment at `at` whose flat height field (ground at the segment's height) spans 10 x 10
    // from the segment's origin, so its centre lies at `at` + (5, 2, 5).
    TrackSegmentNode* segment(const char* name, const TScVector3& at) {
        TrackSegmentNode* s = place(TrackSegmentNode::create(m_graph, m_next++), name, root->getIndex(), at);
        heightField(s->getIndex(), v3(0, 0, 0), v3(10, 4, 10), 0);
        return s;
    }
    TSeGraphHeightFieldCollider* heightField(int32_t parent, const TScVector3& min, const TScVector3& max,
                                             uint8_t fillByte) {
        TSeGraphHeightFieldCollider* c = TSeGraphHeightFieldCollider::create(m_graph, m_next++);
        c->setGridSize(3, 3);
        TScMatrix4 identity;
        identity.setIdentity();
        c->setBox(min, max, identity);
        c->fillHeights(static_cast<uint16_t>(fillByte * 16383 / 255));
        attachCollider(c, parent);
        return c;
    }
    TSeGraphVolumeCollider* box(int32_t parent, const TScVector3& min, const TScVector3& max) {
        TSeGraphVolumeCollider* c = TSeGraphVolumeCollider::create(m_graph, m_next++);
        c->setVolumeKind(TSeBoundingVolume::BOX);
        c->getLocalBounds()->setFromCorners(min, max);
        c->setLocalMatrix(placedAt(v3(0, 0, 0)));
        attachCollider(c, parent);
        return c;
    }
    // A checkpoint with a 2 x 4 x 2 box around its origin.
    CheckpointNode* checkpoint(const char* name, const TScVector3& at, int32_t parent = -1) {
        CheckpointNode* c = place(CheckpointNode::create(m_graph, m_next++), name,
                                  parent < 0 ? root->getIndex() : parent, at);
        box(c->getIndex(), v3(-1, 0, -1), v3(1, 4, 1));
        return c;
    }
    TriggerNode* trigger(const char* name, const TScVector3& at) {
        TriggerNode* t = place(TriggerNode::create(m_graph, m_next++), name, root->getIndex(), at);
        box(t->getIndex(), v3(-1, 0, -1), v3(1, 4, 1));
        return t;
    }
    // A ticking car with a 1 x 1 x 1 box, wanting no contacts.
    FakeCar* car(int32_t racer, const TScVector3& at) {
        FakeCar* c = place(FakeCar::create(m_graph, m_next++, racer), nullptr, root->getIndex(), at);
        c->setTicking(true);
        box(c->getIndex(), v3(-0.5, 0, -0.5), v3(0.5, 1, 0.5));
        return c;
    }
    TSeGraphHelper* helper(const char* name, int32_t parent, const TScVector3& at,
                           const std::vector<std::string>& attributes = {}, bool terminated = true) {
        TSeGraphHelper* h = TSeGraphHelper::create(m_graph, m_next++);
        h->setName(name);
        h->setPosition(at);
        for (const std::string& a : attributes)
            h->addAttribute(a.c_str(), static_cast<uint32_t>(a.size() + (terminated ? 1 : 0)));
        m_graph->attach(parent, h->getIndex());
        return h;
    }
    // A geometry holding a sprite (a lamp of a start light when it is named "SLnn").
    TSeGraphGeometry* spriteGeometry(const char* name, int32_t parent) {
        TSeGraphGeometry* g = TSeGraphGeometry::create(m_graph, m_next++);
        TSeGraphSprite* sprite = TSeGraphSprite::create(m_graph, m_next++);
        g->addDrawable(sprite->getIndex());
        g->setName(name);
        g->setInParentBounds(true);
        m_graph->attach(parent, g->getIndex());
        return g;
    }
    StartLightNode* startLight(const std::vector<const char*>& lamps) {
        StartLightNode* light =
            place(StartLightNode::create(m_graph, m_next++), "SL", root->getIndex(), v3(0, 5, 0));
        for (const char* lamp : lamps) spriteGeometry(lamp, light->getIndex());
        return light;
    }
    // The smallest level TrackData accepts: SP00/SD00, two segments, checkpoints 0 and 1, a path of
    // two nodes with a bad node, a start light of two lamps (unless left out).
    void minimalLevel(bool withStartLight = true) {
        helper("SP00", root->getIndex(), v3(1, 0, 1));
        helper("SD00", root->getIndex(), v3(1, 0, 5));
        segment("TRACK0", v3(0, 0, 0));
        segment("TRACK1", v3(0, 0, 10));
        checkpoint("CP00", v3(5, 0, 1));
        checkpoint("CP01", v3(5, 0, 11));
        helper("BAD0", root->getIndex(), v3(5, 0, 5));
        helper("WP00", root->getIndex(), v3(5, 0, 2), {"next WP01", "bad BAD0"});
        helper("WP01", root->getIndex(), v3(5, 0, 12), {"next WP00", "bad BAD0"});
        if (withStartLight)
            startLight({"SL00", "SL01"});
    }
    // As a finished load leaves the tree: every node refreshed, then the render and collision
    // passes for world bounds and matrices.
    void settle() {
        tse_scene_test::settle(root);
        m_graph->updateRenderPass(nullptr);
        m_graph->updateCollisionPass();
    }
    int32_t nextIndex() const { return m_next; }
    // A graph index for a node the builder does not make.
    int32_t takeIndex() { return m_next++; }

    TSeGraphGroup* root = nullptr;

private:
    void attachCollider(TSeGraphCollider* c, int32_t parent) {
        m_graph->attach(parent, c->getIndex());
        if (TSeGraphGroup* p = m_graph->getGroup(parent))
            p->setCollidable(true);
    }

    TSeGraph* m_graph;
    int32_t m_next = 0;
};

}  // namespace race_test
