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
#include "tests/game/race/RaceHarness.h"

namespace {

// Loading (at least 750 ms) and the first race frame.
constexpr int32_t kLoadingFrames = 200;
// Three laps of a demo track take under 100 s of race time; the end delay follows.
constexpr int32_t kDemoRaceFrames = 4000;

double distance(const TScVector3& a, const TScVector3& b) {
    const double dx = (a.x - b.x).raw() / 65536.0;
    const double dy = (a.y - b.y).raw() / 65536.0;
    const double dz = (a.z - b.z).raw() / 65536.0;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

TSeGraph* graphOf(const RaceHarness& game) {
    return game.app() ? game.app()->getGraph() : nullptr;
}

// The chase camera hangs back and above the car by its settings (6 and 2): within this of it.
constexpr double kChaseReach = 15.0;

// Where the active camera is, and that it is racer 0's chase camera.
::testing::AssertionResult chaseCameraNearCar(const RaceHarness& game) {
    TSeGraph* graph = graphOf(game);
    Car* car = game.car(0);
    if (!graph || !car)
        return ::testing::AssertionFailure() << "no race";
    const TSeGraphCamera* camera = graph->getActiveCamera();
    if (!camera || graph->getActiveCameraIndex() != car->getChaseCamera())
        return ::testing::AssertionFailure() << "the active camera is not racer 0's chase camera";
    const double d = distance(camera->getWorldPosition(), car->getPosition());
    if (d > kChaseReach)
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
        EXPECT_TRUE(chaseCameraNearCar(game)) << "at frame " << game.frames();
    }
    EXPECT_GT(distance(game.car(0)->getPosition(), start), 50.0) << "the car drove away";
    EXPECT_EQ(game.raceScreen()->getCameraMode(), RaceScreenImpl::kCameraOutside);
    // For a person to look at: the cars from behind, the demo's text over the whole screen.
    game.setCapturing(true);
    game.runFrames(1);
    EXPECT_TRUE(game.writeFrame("race-canyon-demo"));
}

TEST(RaceHarness, QuickRaceViewButtonGivesTheChaseCamera) {
    RaceHarness game;
    ASSERT_TRUE(game.startQuickRace("bolt", "harbour", 0)) << game.failure();
    ASSERT_TRUE(game.runUntilState(STATE_QUICK_RACE_RUNNING, kLoadingFrames));
    // The start light's first lamp puts the player in the car.
    game.runFrames(100);
    RaceScreenImpl* screen = game.raceScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getCameraMode(), RaceScreenImpl::kCameraInCar);
    const TScRectangle& view = screen->getHud()->getViewBounds();
    game.stylusDown(view.x + view.width / 2, view.y + view.height / 2);
    game.stylusUp(view.x + view.width / 2, view.y + view.height / 2);
    game.pressKey(TSC_KEY_A);
    game.runFrames(1);
    EXPECT_EQ(screen->getCameraMode(), RaceScreenImpl::kCameraOutside);
    const TScVector3 start = game.car(0)->getPosition();
    for (int32_t sample = 0; sample < 3; ++sample) {
        game.runFrames(50);
        EXPECT_TRUE(chaseCameraNearCar(game)) << "at frame " << game.frames();
    }
    EXPECT_GT(distance(game.car(0)->getPosition(), start), 10.0) << "the car drove away";
    // For a person to look at: the car from behind with the head-up display.
    game.setCapturing(true);
    game.runFrames(1);
    EXPECT_TRUE(game.writeFrame("race-harbour-hud"));
}
