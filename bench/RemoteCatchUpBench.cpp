// A remote car's catch-up in a two-device race on the demo pack's first track, the harbour: the
// peer's state arrives 800 ms old, and the remote controller puts the car where the state says and
// re-simulates the twenty 40 ms steps since (collision with its track segments, the body's physics
// sub-steps, the car's step). The state is one the other car, driving round the harbour, would
// send. Reported in microseconds against the 40 000 us of a step (budget_percent): no library does
// this job, so the figure is information, not a comparison.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "bench/DemoRaceGame.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/race/car/CarBody.h"
#include "game/race/car/CarDriver.h"
#include "game/race/car/RemoteController.h"
#include "game/race/multi/RaceMessage.h"

namespace {

constexpr uint8_t kHarbour = 0;
// Past the start light's countdown, with the driving car some way along the track.
constexpr int32_t kRaceFrames = 200;

// What racer 0 would send of itself now, stamped `age` ms ago.
CarStateMessage stateOf(const Car& car, int32_t now, int32_t age) {
    CarStateMessage m;
    m.time = now - age;
    m.segment = static_cast<int16_t>(car.getTrackSegment());
    m.steering = car.getSteering();
    m.throttleMode = static_cast<uint8_t>(car.getThrottle());
    m.nitroBurning = car.isNitroBurning() ? 1 : 0;
    const TSeRigidBodyState& body = car.getBody()->getState();
    m.position = body.position;
    m.orientation = body.orientation;
    m.linearVelocity = body.linearMomentum;
    m.angularVelocity = body.angularMomentum;
    return m;
}

void BM_RemoteController_CatchUp20Steps(benchmark::State& state) {
    DemoRaceGame game;
    if (!game.startOrSkip(state, kHarbour, kRaceFrames, DemoRaceGame::Kind::TWO_DEVICE))
        return;
    Car* driving = game.track()->getCar(0);
    Car* remoteCar = game.track()->getCar(1);
    RemoteController* remote =
        remoteCar->getDriver() ? remoteCar->getDriver()->getRemoteController() : nullptr;
    if (!remote || !driving->getBody()) {
        state.SkipWithError("racer 1 is not a remote car");
        return;
    }
    const int32_t now = game.app->getGraph()->getTime();
    uint8_t packet[128];
    const int32_t length =
        stateOf(*driving, now, RemoteController::kMaxCatchUpSteps * 40).write(packet, sizeof packet);
    remote->onPacket(packet, length);
    if (!remote->hasState()) {
        state.SkipWithError("the remote car did not take the state");
        return;
    }
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) remote->applyState();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
    if (remote->getCatchUpSteps() != RemoteController::kMaxCatchUpSteps) {
        state.SkipWithError("the catch-up did not take twenty steps");
        return;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["steps"] = remote->getCatchUpSteps();
    state.counters["step_budget_us"] = DemoRaceGame::kStepMs * 1000.0;
    // Wall time of a catch-up as a share of the step's, in percent.
    state.counters["budget_percent"] =
        100.0 * spent.count() / static_cast<double>(state.iterations()) / (DemoRaceGame::kStepMs / 1000.0);
}
BENCHMARK(BM_RemoteController_CatchUp20Steps)->Unit(benchmark::kMicrosecond);

}  // namespace
