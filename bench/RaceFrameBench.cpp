// A frame of a race on the demo pack's first track, the harbour, headless on Mesa's llvmpipe:
// the game's demo race is run through its own flow until the cars are under way, then
//  - the race frame: the race screen paints its view and HUD again and the device shows it;
//  - the bare loop: the GL ES calls of one such paint, recorded through the device's entry table,
//    played straight into the same driver (same vertex arrays, indices, matrices and states, the
//    same texture objects), then the same swap and flush. This is the limit of the job on the
//    device. The ratio is bare loop / race frame, as every pair's reference / engine time.
// The bare loop's frame must match the game's pixel for pixel, or the benchmark fails. The bare
// loop also paints race frames in turn with its own and reports the ratio of the two (ratio, and
// cpu_ratio for the calling thread's time alone).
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

// The bare loop times the race frame too, in blocks of frames taken in turn with its own, so that
// both see the same load on a shared machine; a block's first frame takes up what the other kind
// left llvmpipe's threads to finish.
constexpr int32_t kBlockFrames = 10;

// Wall time, and the calling thread's CPU time: llvmpipe rasterises on threads of its own, so the
// wall time is the frame's and the thread's time is what the engine and the driver's front end
// spend.
struct Times {
    double wall = 0.0;
    double cpu = 0.0;

    static Times now() {
        timespec cpuNow{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuNow);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now().time_since_epoch();
        return {wall.count(),
                static_cast<double>(cpuNow.tv_sec) + static_cast<double>(cpuNow.tv_nsec) * 1e-9};
    }
    void addSince(const Times& start) {
        const Times end = now();
        wall += end.wall - start.wall;
        cpu += end.cpu - start.cpu;
    }
};

void BM_RaceFrame_Harbour(benchmark::State& state) {
    DemoRaceGame game;
    if (!game.startOrSkip(state, kHarbour, kRaceFrames))
        return;
    game.paint();
    for (auto _ : state) game.paint();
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
    const bool readDrawn = game.device.readBack(drawn.data());
    game.device.invalidateRect(nullptr);
    game.device.present();
    frame.replay();
    const bool readPlayed = game.device.readBack(played.data());
    frame.present();
    if (!readDrawn || !readPlayed) {
        state.SkipWithError("the frame cannot be read back");
        return;
    }
    int64_t differing = 0;
    for (size_t i = 0; i < pixels; ++i) differing += drawn[i] != played[i] ? 1 : 0;
    if (differing != 0) {
        const std::string why =
            "the played-back frame differs from the game's in " + std::to_string(differing) + " pixels";
        state.SkipWithError(why.c_str());
        return;
    }

    Times bare, race;
    int64_t raceFrames = 0;
    int32_t inBlock = 0;
    Times blockStart = Times::now();
    for (auto _ : state) {
        frame.replay();
        frame.present();
        if (++inBlock < kBlockFrames)
            continue;
        state.PauseTiming();
        bare.addSince(blockStart);
        const Times raceStart = Times::now();
        for (int32_t i = 0; i < kBlockFrames; ++i) game.paint();
        race.addSince(raceStart);
        raceFrames += kBlockFrames;
        inBlock = 0;
        state.ResumeTiming();
        blockStart = Times::now();
    }
    bare.addSince(blockStart);

    state.SetItemsProcessed(state.iterations());
    state.counters["gl_calls"] = static_cast<double>(frame.callCount());
    state.counters["draws"] = frame.drawCount();
    state.counters["array_kB"] = static_cast<double>(frame.arrayBytes()) / 1024.0;
    char label[96];
    if (raceFrames > 0) {
        const double n = static_cast<double>(state.iterations());
        const double r = static_cast<double>(raceFrames);
        state.counters["race_frame_us"] = race.wall / r * 1e6;
        // As every pair here: reference time / engine time, below 1.0 the engine is slower.
        state.counters["ratio"] = (bare.wall / n) / (race.wall / r);
        state.counters["cpu_ratio"] = (bare.cpu / n) / (race.cpu / r);
        std::snprintf(label, sizeof label, "bare GL ES / race frame = %.2f",
                      (bare.wall / n) / (race.wall / r));
    } else {
        std::snprintf(label, sizeof label, "too few frames for the race frame's blocks");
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
