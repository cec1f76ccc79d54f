// Whole races of the game in this process on the demo content: the view of the idle demo and of a
// quick race, demo races from their loading state to their end (twice, to the same result and the
// same last frame), and a quick race driven by keys through pause, resume and quit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/shell/TScKeys.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "game/app/GameData.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ScoreTable.h"
#include "game/app/flow/GameApp.h"
#include "game/app/flow/GameState.h"
#include "game/race/car/Car.h"
#include "game/race/rules/RaceRules.h"
#include "game/race/screen/RaceHud.h"
#include "game/race/screen/RaceScreenImpl.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"
#include "tests/game/race/RaceHarness.h"

namespace {

// Loading (at least 750 ms) and the first race frame.
constexpr int32_t kLoadingFrames = 200;
// Whole demo races run five simulation steps a frame: a fifth of the frames to draw.
constexpr int32_t kDemoStepMs = 5 * RaceHarness::kStepMs;
// Three laps of a demo track take under 120 s of race time.
constexpr int32_t kDemoRaceFrames = 120000 / kDemoStepMs;
// The demo's end delay is 5 s.
constexpr int32_t kEndDelayFrames = 8000 / kDemoStepMs;

double distance(const TScVector3& a, const TScVector3& b) {
    const double dx = (a.x - b.x).raw() / 65536.0;
    const double dy = (a.y - b.y).raw() / 65536.0;
    const double dz = (a.z - b.z).raw() / 65536.0;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

TSeGraph* graphOf(const RaceHarness& game) {
    return game.app() ? game.app()->getGraph() : nullptr;
}

// The chase camera hangs back and above the car (6 behind, 3.5 up); the cockpit camera sits in it.
constexpr double kChaseReach = 15.0;
constexpr double kCockpitReach = 3.0;

// That the active camera is racer 0's chase or cockpit camera, and near the car.
::testing::AssertionResult cameraNearCar(const RaceHarness& game, bool chase) {
    TSeGraph* graph = graphOf(game);
    Car* car = game.car(0);
    if (!graph || !car)
        return ::testing::AssertionFailure() << "no race";
    const TSeGraphCamera* camera = graph->getActiveCamera();
    const int32_t index = chase ? car->getChaseCamera() : car->getCockpitCamera();
    if (!camera || graph->getActiveCameraIndex() != index)
        return ::testing::AssertionFailure()
               << "the active camera is not racer 0's " << (chase ? "chase" : "cockpit") << " camera";
    const double d = distance(camera->getWorldPosition(), car->getPosition());
    if (d > (chase ? kChaseReach : kCockpitReach))
        return ::testing::AssertionFailure() << "the camera is " << d << " from the car";
    return ::testing::AssertionSuccess();
}

}  // namespace

// --- The view ------------------------------------------------------------------------------------

TEST(RaceHarness, DemoViewFollowsRacerZero) {
    RaceHarness game;
    ASSERT_TRUE(game.startDemoRace("canyon")) << game.failure();
    ASSERT_TRUE(game.runUntilState(STATE_DEMO_RUNNING, kLoadingFrames));
    const TScVector3 start = game.car(0)->getPosition();
    for (int32_t sample = 0; sample < 6; ++sample) {
        game.runFrames(100);
        EXPECT_TRUE(cameraNearCar(game, true)) << "at frame " << game.frames();
    }
    EXPECT_GT(distance(game.car(0)->getPosition(), start), 50.0) << "the car drove away";
    EXPECT_EQ(game.raceScreen()->getCameraMode(), RaceScreenImpl::kCameraOutside);
    // For a person to look at: the cars from behind, the demo's text over the whole screen.
    game.setCapturing(true);
    game.runFrames(1);
    EXPECT_TRUE(game.writeFrame("race-canyon-demo"));
}

TEST(RaceHarness, QuickRaceCamerasFollowTheCar) {
    RaceHarness game;
    ASSERT_TRUE(game.startQuickRace("bolt", "harbour", 0)) << game.failure();
    ASSERT_TRUE(game.runUntilState(STATE_QUICK_RACE_RUNNING, kLoadingFrames));
    // The start light's first lamp puts the player in the car.
    game.pressKey(TSC_KEY_A);
    game.runFrames(100);
    RaceScreenImpl* screen = game.raceScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getCameraMode(), RaceScreenImpl::kCameraInCar);
    const TScVector3 start = game.car(0)->getPosition();
    game.runFrames(50);
    EXPECT_TRUE(cameraNearCar(game, false));
    // The view button takes the player out behind the car.
    const TScRectangle& view = screen->getHud()->getViewBounds();
    game.stylusDown(view.x + view.width / 2, view.y + view.height / 2);
    game.stylusUp(view.x + view.width / 2, view.y + view.height / 2);
    game.runFrames(1);
    EXPECT_EQ(screen->getCameraMode(), RaceScreenImpl::kCameraOutside);
    for (int32_t sample = 0; sample < 3; ++sample) {
        game.runFrames(50);
        EXPECT_TRUE(cameraNearCar(game, true)) << "at frame " << game.frames();
    }
    EXPECT_GT(distance(game.car(0)->getPosition(), start), 10.0) << "the car drove away";
    // For a person to look at: the car from behind with the head-up display.
    game.setCapturing(true);
    game.runFrames(1);
    EXPECT_TRUE(game.writeFrame("race-harbour-hud"));
}

// --- Demo races from loading to their end ------------------------------------------------------------

namespace {

// One racer of the result line: position, race time and best lap (ms), points, wrecked.
struct ResultEntry {
    int32_t position = 0;
    uint32_t finish = 0;
    uint32_t bestLap = 0;
    int32_t points = 0;
    int32_t wrecked = 0;
};

// The line's racers; empty when it does not read as a line of `racers` racers on `track`.
std::vector<ResultEntry> parseResultLine(const std::string& line, int32_t type, const char* track,
                                         int32_t racers) {
    const std::string head =
        "race type=" + std::to_string(type) + " track=" + track + " racers=" + std::to_string(racers);
    if (line.compare(0, head.size(), head) != 0)
        return {};
    std::vector<ResultEntry> entries;
    size_t at = head.size();
    for (int32_t r = 0; r < racers; ++r) {
        ResultEntry e;
        int32_t racer = -1;
        int consumed = 0;
        if (std::sscanf(line.c_str() + at, " r%d=%d,%u,%u,%d,%d%n", &racer, &e.position, &e.finish,
                        &e.bestLap, &e.points, &e.wrecked, &consumed) != 6 ||
            racer != r)
            return {};
        at += static_cast<size_t>(consumed);
        entries.push_back(e);
    }
    return line.substr(at) == "\n" ? entries : std::vector<ResultEntry>{};
}

struct DemoRun {
    std::string line;
    std::vector<uint32_t> lastFrame;
    // Lap stamps per racer, from the start's.
    std::vector<std::vector<int32_t>> stamps;
    int32_t laps = 0;
};

// A demo race on `track` from its loading state to its end state, its last frame kept as
// race-<track>-end.
DemoRun runDemoRace(const char* track) {
    DemoRun run;
    RaceHarness game(kDemoStepMs);
    EXPECT_TRUE(game.startDemoRace(track)) << game.failure();
    EXPECT_TRUE(game.runUntilState(STATE_DEMO_RUNNING, kLoadingFrames)) << track;
    const RaceRules* race = game.race();
    if (!race)
        return run;
    const int32_t first = game.frames();
    while (!race->isRaceOver() && game.frames() - first < kDemoRaceFrames) game.runFrames(1);
    EXPECT_TRUE(race->isRaceOver()) << track << ": no end after " << kDemoRaceFrames << " frames";
    // Frames are read back only from here on. The last one of the race screen is what the demo
    // ends on; the state change blanks the screen after it.
    game.setCapturing(true);
    bool ended = false;
    for (int32_t i = 0; i < kEndDelayFrames && !ended; ++i) {
        ended = game.runUntilState(STATE_DEMO_END, 1);
        if (game.raceScreen())
            run.lastFrame = game.lastFrame();
    }
    EXPECT_TRUE(ended) << track;
    run.line = game.resultLine();
    const std::string name = std::string("race-") + track + "-end";
    EXPECT_TRUE(
        tscWriteTestArtifact(name.c_str(), run.lastFrame.data(), game.frameWidth(), game.frameHeight()));
    run.laps = race->getLapCount();
    for (uint32_t r = 0; r < race->getRacerCount(); ++r) {
        const RacerRecord& record = race->getRacer(static_cast<int32_t>(r));
        run.stamps.emplace_back(record.lapStamps, record.lapStamps + record.lapStampCount);
    }
    return run;
}

// The share of the frame's pixels that are not black.
double litShare(const std::vector<uint32_t>& frame) {
    size_t lit = 0;
    for (uint32_t pixel : frame) lit += (pixel & 0xFFFFFFu) != 0 ? 1 : 0;
    return frame.empty() ? 0.0 : static_cast<double>(lit) / static_cast<double>(frame.size());
}

class RaceHarnessDemoRace : public ::testing::TestWithParam<const char*> {};

}  // namespace

// The demo ends once racer 0 finishes (then its 5 s end delay): racer 1 finishes too only when it
// crosses the line first or within that delay.
TEST_P(RaceHarnessDemoRace, RunsFromLoadingToItsEndTheSameTwice) {
    const char* track = GetParam();
    const DemoRun run = runDemoRace(track);
    const std::vector<ResultEntry> racers = parseResultLine(run.line, RACE_DEMO, track, 2);
    ASSERT_EQ(racers.size(), 2u) << run.line;
    ASSERT_EQ(run.stamps.size(), 2u);
    EXPECT_EQ(run.laps, 3);
    ASSERT_GT(racers[0].finish, 0u) << "racer 0 finished: " << run.line;
    for (size_t r = 0; r < racers.size(); ++r) {
        const ResultEntry& e = racers[r];
        const std::vector<int32_t>& stamps = run.stamps[r];
        SCOPED_TRACE("racer " + std::to_string(r));
        EXPECT_EQ(e.wrecked, 0);
        if (e.finish == 0) {
            // Still on its way when the demo ended: behind every racer that finished.
            EXPECT_LT(static_cast<int32_t>(stamps.size()), run.laps + 1);
            for (const ResultEntry& other : racers) {
                if (other.finish > 0) {
                    EXPECT_GT(e.position, other.position);
                }
            }
            continue;
        }
        // The race time is the last stamp's, the best lap the shortest stamped lap.
        ASSERT_EQ(static_cast<int32_t>(stamps.size()), run.laps + 1);
        EXPECT_EQ(e.finish, static_cast<uint32_t>(stamps.back() - stamps.front()));
        uint32_t best = 0;
        for (size_t lap = 1; lap < stamps.size(); ++lap) {
            const uint32_t time = static_cast<uint32_t>(stamps[lap] - stamps[lap - 1]);
            best = best == 0 || time < best ? time : best;
        }
        EXPECT_EQ(e.bestLap, best);
        // Three laps of a demo track: well over a few seconds a lap, well under two minutes.
        EXPECT_GT(e.bestLap, 5000u);
        EXPECT_GT(e.finish, 20000u);
        EXPECT_LT(e.finish, 120000u);
        // Finishers are ranked by their finish stamps.
        for (size_t o = 0; o < racers.size(); ++o) {
            if (o != r && racers[o].finish > 0) {
                EXPECT_EQ(e.position < racers[o].position, run.stamps[r].back() < run.stamps[o].back());
            }
        }
    }
    EXPECT_NE(racers[0].position, racers[1].position);

    const DemoRun again = runDemoRace(track);
    EXPECT_EQ(again.line, run.line);
    EXPECT_GT(litShare(run.lastFrame), 0.9) << "the race is drawn in the last frame";
    EXPECT_TRUE(again.lastFrame == run.lastFrame) << "the second run ends on another frame";
}

INSTANTIATE_TEST_SUITE_P(DemoTracks, RaceHarnessDemoRace, ::testing::Values("harbour", "canyon", "quarry"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// --- A quick race driven by keys ---------------------------------------------------------------------

TEST(RaceHarness, QuickRaceKeysStartPauseResumeAndQuit) {
    RaceHarness game;
    ASSERT_TRUE(game.startQuickRace("bolt", "canyon", 0)) << game.failure();
    ASSERT_TRUE(game.runUntilState(STATE_QUICK_RACE_RUNNING, kLoadingFrames));
    RaceRules* race = game.race();
    RaceScreenImpl* screen = game.raceScreen();
    TSeGraph* graph = graphOf(game);
    Car* car = game.car(0);
    ASSERT_TRUE(race && screen && graph && car);

    // The start light runs; the car, accelerating from the first frame, is held until it has.
    const TScVector3 grid = car->getPosition();
    EXPECT_EQ(race->getStartTime(), 0);
    game.pressKey(TSC_KEY_A);
    int32_t lightFrames = 0;
    for (; race->getStartTime() == 0 && lightFrames < 250; ++lightFrames) game.runFrames(1);
    ASSERT_NE(race->getStartTime(), 0) << "the start light never finished";
    EXPECT_GT(lightFrames, 25) << "the lamps take their time";
    EXPECT_LT(distance(car->getPosition(), grid), 1.0);

    // Accelerating moves the car along the track: on to its next segment within a few seconds
    // (its first checkpoint lies beyond the first bend, which a car going straight never takes).
    const int32_t segment = car->getTrackSegment();
    game.runFrames(200);
    EXPECT_GT(distance(car->getPosition(), grid), 20.0);
    EXPECT_GT(car->getTrackSegment(), segment);

    // Space pauses: the simulation time and the car stand still.
    game.pressKey(TSC_KEY_EXTRA1);
    game.releaseKey(TSC_KEY_EXTRA1);
    game.runFrames(1);
    ASSERT_EQ(screen->getState(), RACE_SCREEN_PAUSED);
    const int32_t pausedAt = graph->getTime();
    const TScVector3 parked = car->getPosition();
    game.runFrames(50);
    EXPECT_EQ(graph->getTime(), pausedAt);
    EXPECT_EQ(distance(car->getPosition(), parked), 0.0);

    // Space again resumes: the time runs on from where it stood, the paused frames not made up.
    game.pressKey(TSC_KEY_EXTRA1);
    game.releaseKey(TSC_KEY_EXTRA1);
    game.runFrames(25);
    EXPECT_EQ(screen->getState(), RACE_SCREEN_RACING);
    EXPECT_GT(graph->getTime(), pausedAt);
    EXPECT_LE(graph->getTime(), pausedAt + 25 * RaceHarness::kStepMs);
    EXPECT_GT(distance(car->getPosition(), parked), 1.0);

    // Escape in the pause quits: the race's end state, unfinished, and no record written.
    game.pressKey(TSC_KEY_EXTRA1);
    game.releaseKey(TSC_KEY_EXTRA1);
    game.pressKey(TSC_KEY_B);
    game.releaseKey(TSC_KEY_B);
    EXPECT_TRUE(game.runUntilState(STATE_QUICK_RACE_END, 5));
    EXPECT_FALSE(race->isRacerFinished(0));
    const PersistentData* save = game.gameData()->getSaveData();
    const Profile* profile = game.gameData()->getCurrentProfile();
    ASSERT_TRUE(save && profile);
    for (int32_t kind : {RECORD_BEST_LAP, RECORD_RACE_TIME, RECORD_STUNT_POINTS}) {
        const uint32_t key = makeRecordKey(race->getTrackIndex(), kind, race->getTrackPackId());
        uint32_t value = 0;
        EXPECT_FALSE(profile->getRecord(key, &value)) << "record kind " << kind;
        // The race may have looked its tables up; the player is in none of them.
        const ScoreTable* table = save->getScoreTables()->findTable(key);
        for (int32_t i = 0; table && i < table->getCount(); ++i)
            EXPECT_STRNE(table->getName(i), profile->getName()) << "record kind " << kind;
    }
}
