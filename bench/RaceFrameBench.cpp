// A frame of a race on the demo pack's first track, the harbour, headless on Mesa's llvmpipe:
// the game's demo race is run through its own flow until the cars are under way, then
//  - the race frame: the race screen paints its view and HUD again and the device shows it;
//  - the bare loop: the GL ES calls of one such paint, recorded through the device's entry table,
//    played straight into the same driver (same vertex arrays, indices, matrices and states, the
//    same texture objects), then the same swap and flush. This is the limit of the job on the
//    device. The ratio is bare loop / race frame, as every pair's reference / engine time.
// The bare loop's frame must match the game's pixel for pixel, or the benchmark fails.
// The step benchmark is the whole game frame as the application runs it (the race advanced by a
// 40 ms step, then painted and shown); it stops at a fixed count so the race is still running.

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/DemoRaceGame.h"
#include "bench/GLFrameRecording.h"

namespace {

constexpr uint8_t kHarbour = 0;
// The start light's countdown and a few seconds of racing.
constexpr int32_t kRaceFrames = 250;

// The race frame's mean wall and main-thread CPU time of its last run (seconds), for the bare
// loop's ratios.
double g_raceFrameSeconds = 0.0;
double g_raceFrameCpuSeconds = 0.0;

// llvmpipe rasterises on threads of its own: the wall time is the frame's, the calling thread's
// CPU time is what the engine and the driver's front end spend.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_RaceFrame_Harbour(benchmark::State& state) {
    DemoRaceGame game;
    if (!game.startOrSkip(state, kHarbour, kRaceFrames))
        return;
    game.paint();
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = threadSeconds();
    for (auto _ : state) game.paint();
    const double n = static_cast<double>(state.iterations());
    g_raceFrameCpuSeconds = (threadSeconds() - cpuBegin) / n;
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
    g_raceFrameSeconds = spent.count() / n;
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("race view and HUD, 640x480");
}
BENCHMARK(BM_RaceFrame_Harbour)->Unit(benchmark::kMicrosecond);

void BM_RaceFrame_Harbour_BareGLES(benchmark::State& state) {
    DemoRaceGame game;
    if (!game.startOrSkip(state, kHarbour, kRaceFrames))
        return;
    game.paint();
    GLFrameRecording frame;
    frame.begin(game.device);
    game.screen->paint();
    if (!frame.end()) {
        state.SkipWithError(frame.error().c_str());
        return;
    }
    // The game's frame and the played-back one, both read before the swap.
    const size_t pixels = 640 * 480;
    std::vector<uint32_t> drawn(pixels), played(pixels);
    game.device.readBack(drawn.data());
    game.device.invalidateRect(nullptr);
    game.device.present();
    frame.replay();
    game.device.readBack(played.data());
    frame.present();
    int64_t differing = 0;
    for (size_t i = 0; i < pixels; ++i) differing += drawn[i] != played[i] ? 1 : 0;
    if (differing != 0) {
        const std::string why =
            "the played-back frame differs from the game's in " + std::to_string(differing) + " pixels";
        state.SkipWithError(why.c_str());
        return;
    }

    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = threadSeconds();
    for (auto _ : state) {
        frame.replay();
        frame.present();
    }
    const double n = static_cast<double>(state.iterations());
    const double bareCpu = (threadSeconds() - cpuBegin) / n;
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
    const double bare = spent.count() / n;

    state.SetItemsProcessed(state.iterations());
    state.counters["gl_calls"] = static_cast<double>(frame.callCount());
    state.counters["draws"] = frame.drawCount();
    state.counters["array_kB"] = static_cast<double>(frame.arrayBytes()) / 1024.0;
    // As every pair here: reference time / engine time, below 1.0 the engine is slower.
    char label[96];
    if (g_raceFrameSeconds > 0.0) {
        state.counters["race_frame_us"] = g_raceFrameSeconds * 1e6;
        state.counters["ratio"] = bare / g_raceFrameSeconds;
        state.counters["cpu_ratio"] = bareCpu / g_raceFrameCpuSeconds;
        std::snprintf(label, sizeof label, "bare GL ES / race frame = %.2f", bare / g_raceFrameSeconds);
    } else {
        std::snprintf(label, sizeof label, "one race frame's GL ES calls played back");
    }
    state.SetLabel(label);
}
BENCHMARK(BM_RaceFrame_Harbour_BareGLES)->Unit(benchmark::kMicrosecond);

void BM_RaceFrame_Harbour_Step(benchmark::State& state) {
    DemoRaceGame game;
    if (!game.startOrSkip(state, kHarbour, kRaceFrames))
        return;
    for (auto _ : state) game.step();
    if (game.hub->getState() != STATE_DEMO_RUNNING) {
        state.SkipWithError("the race was over before the last frame");
        return;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["step_budget_us"] = DemoRaceGame::kStepMs * 1000.0;
}
// About 24 s of racing: the demo's three laps take longer.
BENCHMARK(BM_RaceFrame_Harbour_Step)->Iterations(600)->Unit(benchmark::kMicrosecond);

}  // namespace
