// The race's fixed-step ticker on the fake engine clock: how frame time becomes steps, and what one
// step does in which order, seen through recording managers, a recording session and logging cars.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/nodes/TSeGraphHelper.h"
#include "game/app/flow/GameParts.h"
#include "game/app/flow/MultiplayerSession.h"
#include "game/race/rules/SingleRace.h"
#include "game/race/sim/CollisionPairs.h"
#include "game/race/sim/ContactRules.h"
#include "game/race/sim/RaceSimulation.h"
#include "game/race/sim/SegmentVisibility.h"
#include "game/race/track/TrackData.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/game/race/RaceTestSupport.h"

using race_test::FakeCar;
using race_test::TrackBuilder;
using race_test::v3;
using tse_scene_test::Log;

namespace {

// A session that notes every state it is moved to.
class RecordingSession : public MultiplayerSession {
public:
    // The log is borrowed and has to outlive the session.
    explicit RecordingSession(Log* log) : MultiplayerSession(0), m_log(log) {}
    // The entry is written before the base class acts on the state, so it precedes whatever the
    // change sets off. A call qualified with `MultiplayerSession::` bypasses this override and
    // leaves no entry.
    void setState(NetworkState state) override {
        m_log->push_back("host:" + std::to_string(state));
        MultiplayerSession::setState(state);
    }

private:
    Log* m_log;
};

class RaceSimulationTest : public race_test::RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        // The order here matters: the cars must be in the tree before the level is settled and
        // read, and the simulation is reset last, once the race has its track data.
        startGame(false);
        sim = RaceSimulation::create();
        ASSERT_NE(sim, nullptr);
        ticker.reset(sim);
        graph->setTicker(sim);
        level = std::make_unique<TrackBuilder>(graph.get());
        level->minimalLevel();
        // Car 1 is created before car 0 on purpose for the order test: the tick walk takes the
        // later child first, so car 0 is ticked ahead of car 1.
        car1 = level->car(1, v3(0, 0, 2));
        car0 = level->car(0, v3(2, 0, 2));
        level->settle();
        track.reset(TrackData::create(graph.get(), "levels/harbour.lvl"));
        ASSERT_NE(track, nullptr);
        own(SingleRace::create(RACE_QUICK, 2, 3, graph.get()))->setTrackData(track.get());
        // Starts the step accounting from the present clock, so that time before this point does
        // not count as frame time.
        sim->reset();
    }
    void TearDown() override {
        graph->setPhysicsManager(nullptr);
        graph->setSession(nullptr);
        RaceTest::TearDown();
        // Freed after the base teardown, since the race was handed a plain pointer to it.
        track.reset();
    }
    // One frame after `ms` of engine clock: the number of steps the cars were ticked in.
    int32_t frame(uint32_t ms) {
        car0->log = &log;
        log.clear();
        advanceClock(ms);
        sim->tick();
        car0->log = nullptr;
        int32_t steps = 0;
        // `rfind(..., 0) == 0` is a prefix test, and its result adds 1 or 0. Entries such as
        // "car0:traverse8" are therefore not counted.
        for (const std::string& s : log) steps += s.rfind("car0:tick", 0) == 0;
        return steps;
    }

    RaceSimulation* sim = nullptr;
    std::unique_ptr<TrackBuilder> level;
    std::unique_ptr<TrackData> track;
    FakeCar* car0 = nullptr;
    FakeCar* car1 = nullptr;
    Log log;
};

}  // namespace

TEST_F(RaceSimulationTest, FrameTimeBecomesWholeSteps) {
    struct Case {
        uint32_t ms;
        int32_t steps;
    };
    // A step is 40 ms, but a remainder of 39 is already enough for one: 79 ms gives a step of 40
    // and then another for the 39 left, while 38 ms gives none. The reset before each case drops
    // what the last one left over.
    for (const Case& c : {Case{38, 0}, Case{39, 1}, Case{40, 1}, Case{200, 5}, Case{79, 2}}) {
        sim->reset();
        EXPECT_EQ(frame(c.ms), c.steps) << c.ms << " ms";
    }
    sim->reset();
    EXPECT_EQ(frame(20), 0);
    EXPECT_EQ(frame(20), 1) << "time short of a step carries over";

    sim->reset();
    const int32_t before = sim->getTime();
    sim->pause();
    // The clock moves on by 500 ms, enough for twelve steps, yet none runs, and the race time
    // checked below has grown by only the 40 ms run after resuming.
    EXPECT_EQ(frame(500), 0);
    sim->resume();
    EXPECT_EQ(frame(0), 0) << "the paused time is never run";
    EXPECT_EQ(frame(40), 1);
    EXPECT_EQ(sim->getTime(), before + 40);

    // From here the length of the frame no longer decides the count: 200 ms make one step instead
    // of five, and a frame of 0 ms still makes one.
    sim->setVariableStep();
    EXPECT_EQ(frame(200), 1) << "without fixed steps one step a frame";
    EXPECT_EQ(frame(0), 1);
}

TEST_F(RaceSimulationTest, AStepRunsHostAttachTimeCarPassesManagersAndTickWalkInOrder) {
    tse_scene_test::RecordingCollisionManager collision("col", &log);
    tse_scene_test::RecordingPhysicsManager physics("phy", &log);
    graph->setCollisionManager(&collision);
    graph->setPhysicsManager(&physics);
    RecordingSession session(&log);
    ASSERT_TRUE(session.init());
    // The qualified call skips the recording override, so preparing the state leaves nothing in
    // the log.
    session.MultiplayerSession::setState(NET_HOST_DUE);
    graph->setSession(&session);
    // Something for the attach queue, and a second ticking car.
    TSeGraphHelper* late = TSeGraphHelper::create(graph.get(), level->takeIndex());
    // The attachment is only queued, so the managers hear of it during the first step. The queue
    // is then empty, which is why the second step has no attach entries.
    graph->queueAttach(level->root->getIndex(), late->getIndex());
    // `frame` connects only car 0, so car 1 is connected and disconnected by hand.
    car1->log = &log;
    const int32_t start = sim->getTime();

    EXPECT_EQ(frame(80), 2);
    car1->log = nullptr;
    const std::string t1 = std::to_string(start + 40), t2 = std::to_string(start + 80);
    const std::string root = std::to_string(level->root->getIndex());
    const std::string attach = "(" + root + "," + std::to_string(late->getIndex()) + ")";
    // The failed host start (no network here) leaves the session closed: only the first step
    // meets it due. Only the cars' collider bounds are refreshed, in racer order; the tick walk
    // goes in tree order (the later child first).
    ASSERT_FALSE(log.empty());
    // Only the prefix is checked, not which state came first. The entry is then removed so that
    // the rest can be compared as a whole.
    EXPECT_EQ(log.front().rfind("host:", 0), 0u);
    log.erase(log.begin());
    EXPECT_EQ(log, (Log{"col:attach" + attach, "phy:attach" + attach, "car0:traverse8", "car1:traverse8",
                        "col:update", "phy:step", "car0:tick@" + t1, "car1:tick@" + t1, "car0:traverse8",
                        "car1:traverse8", "col:update", "phy:step", "car0:tick@" + t2, "car1:tick@" + t2}));
    EXPECT_NE(session.getState(), NET_HOST_DUE);
    // 80 ms are used up by two steps of 40.
    EXPECT_EQ(sim->getRemainingTime(), 0);
}

TEST(installGameParts, TheRaceManagersFillTheGraphSlotsAndItsScreensTheFactory) {
    GameParts parts;
    installGameParts(&parts);
    // The factories are checked for being set before any is called, and a failure here ends the
    // test.
    ASSERT_TRUE(parts.createTicker && parts.createVisibilityManager && parts.createCollisionManager &&
                parts.createPhysicsManager);
    // Each factory returns a new object through its engine base type, and the caller owns it. The
    // casts below then check which concrete class was made.
    std::unique_ptr<TSeGraphTicker> ticker(parts.createTicker());
    std::unique_ptr<TSeVisibilityManager> visibility(parts.createVisibilityManager());
    std::unique_ptr<TSeCollisionManager> collision(parts.createCollisionManager());
    std::unique_ptr<TSePhysicsManager> physics(parts.createPhysicsManager(nullptr));
    EXPECT_NE(dynamic_cast<RaceSimulation*>(ticker.get()), nullptr);
    EXPECT_NE(dynamic_cast<SegmentVisibility*>(visibility.get()), nullptr);
    EXPECT_NE(dynamic_cast<CollisionPairs*>(collision.get()), nullptr);
    EXPECT_NE(dynamic_cast<ContactRules*>(physics.get()), nullptr);
    EXPECT_TRUE(parts.screens.isInstalled(SCREEN_LOADING));
    EXPECT_TRUE(parts.screens.isInstalled(SCREEN_RACE));
}
