// Scene timeline scripts: each input is "script.txt" beside one small WAV file, read over a scene
// with named nodes (cameras, a helper, a geometry with a particle system, a PRS animation group)
// and a resource manager; whatever loaded is then played through pauses, resumes and rewinds at
// several scene times, with its text drawn and its music played on doubles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"
#include "engine/scene/timeline/TSeSceneTimeline.h"
#include "engine/scene/timeline/TSeTimelineActions.h"
#include "fuzz/FuzzMemoryFiles.h"
#include "tests/engine/gui/GuiTestSupport.h"
#include "tests/engine/scene/loader/LoaderTestSupport.h"
#include "tests/engine/scene/timeline/TimelineTestSupport.h"
#include "tools/lib/audio/WavWriter.h"

namespace {

// The timeline tests' scene over a resource manager, made afresh for each input so that file
// numbers and samples do not pile up across inputs.
struct TimelineScene {
    TimelineScene() : graph(TSeGraph::create()), resources(TSeGraphResourceManager::create()) {
        graph->setResourceManager(resources);
        graph->setTicker(&clock);
        tse_timeline_test::buildTimelineScene(graph);
    }
    // The manager deletes the graph's objects and the samples, then the graph goes.
    ~TimelineScene() {
        delete resources;
        delete graph;
    }

    tse_loader_test::ManualClock clock;
    TSeGraph* graph;
    TSeGraphResourceManager* resources;
    tse_timeline_test::RecordingMusicPlayer music;
    tsc_test::MeasuringPrinter printer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMemoryFiles* files = new FuzzMemoryFiles();
    static const std::vector<uint8_t> wav = WavWriter::pcm16(1, 8000, std::vector<int16_t>(64, 500));
    static TScSurface* target = TScSurface::create(4, 4, 0);
    if (size > (1u << 14))
        return 0;
    if (!files->set({{"script.txt", data, size}, {"beep.wav", wav.data(), wav.size()}}))
        return 0;
    std::unique_ptr<TimelineScene> scene(new TimelineScene());
    TSeSceneTimeline* timeline = TSeSceneTimeline::create(scene->graph);
    if (!timeline)
        return 0;
    timeline->setMusicPlayer(&scene->music);
    timeline->setTextPrinter(&scene->printer);
    timeline->load("script.txt");
    // Actions stay in time order.
    for (int32_t i = 1; i < timeline->getActionCount(); ++i) {
        if (timeline->getAction(i - 1)->getTime() > timeline->getAction(i)->getTime())
            std::abort();
    }
    const int32_t times[] = {0, 40, 500, 500, 1000, 2500, 2600, 7000, -5, 100000};
    for (int32_t i = 0; i < int32_t(sizeof times / sizeof times[0]); ++i) {
        scene->clock.time = times[i];
        if (i == 3)
            timeline->pause();
        if (i == 5)
            timeline->resume();
        if (i == 7)
            timeline->rewind();
        timeline->update();
        timeline->drawText(target);
    }
    delete timeline;
    for (int32_t track : scene->music.calls) {
        if (track > 255)
            std::abort();
    }
    for (const auto& print : scene->printer.prints) {
        if (print.opacity != 127 || print.clipped)
            std::abort();
    }
    return 0;
}
