// The race's visibility manager on the demo pack's first track, the harbour, in the running demo
// race: each frame the player's car is on the next of the track's segments round the loop, and
// SegmentVisibility::update hides the last frame's segments, walks the segment graph from the
// car's, shows the cars on shown segments and gives every ticking node its frame update. No
// library does this job; the figure is informational.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/DemoRaceGame.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/race/sim/SegmentVisibility.h"

namespace {

constexpr uint8_t kHarbour = 0;
constexpr int32_t kRaceFrames = 100;

void BM_SegmentVisibility_Update_Harbour(benchmark::State& state) {
    DemoRaceGame game;
    if (!game.startOrSkip(state, kHarbour, kRaceFrames))
        return;
    auto* visibility = dynamic_cast<SegmentVisibility*>(game.app->getGraph()->getVisibilityManager());
    if (!visibility) {
        state.SkipWithError("the graph's visibility manager is not the race's");
        return;
    }
    TrackData* track = game.track();
    Car* car = track->getCar(0);
    const int32_t segments = track->getSegmentCount();
    int32_t segment = 0;
    int64_t shown = 0;
    for (auto _ : state) {
        car->setTrackSegment(segment);
        visibility->update();
        shown += visibility->getVisibleCount();
        segment = (segment + 1) % segments;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["segments"] = segments;
    state.counters["shown_per_update"] = static_cast<double>(shown) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SegmentVisibility_Update_Harbour)->Unit(benchmark::kMicrosecond);

}  // namespace
