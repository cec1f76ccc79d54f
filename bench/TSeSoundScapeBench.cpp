// One displayed frame of positional sound over a small race: a track with 64 static crowd sources
// and 8 moving cars with 4 sound sources each, heard from a microphone in the middle. The audio
// pass and the audio frame (walk, levels, list compare, Doppler) run with no audio device, so the
// figure is the scene's own cost per frame. Informational: no library does this job.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/sound/TSeGraphMicrophone.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "engine/scene/sound/TSeSoundScape.h"
#include "tests/engine/scene/SceneTrees.h"

using namespace tse_scene_test;

namespace {

constexpr int32_t O = TSC_FIXED_ONE;

struct Race {
    TSeGraphTicker ticker;
    std::unique_ptr<TSeGraph> graph{TSeGraph::create()};
    std::unique_ptr<TSeSoundScape> scape;
    std::vector<TSeGraphGroup*> cars;
    int32_t time = 0;

    Race() {
        int32_t next = 0;
        graph->setTicker(&ticker);
        TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), next++);
        root->setLocalMatrix(identity());
        root->setWorldBounds(false);
        graph->setRootIndex(root->getIndex());
        TSeGraphMicrophone* microphone = TSeGraphMicrophone::create(graph.get(), next++);
        microphone->setRange(TScFixed::fromInt(60));
        graph->attach(0, microphone->getIndex());
        graph->setActiveMicrophoneIndex(microphone->getIndex());
        for (int32_t i = 0; i < 64; ++i)
            addSource(next++, 0,
                      TScVector3(TScFixed::fromInt(i - 32), TScFixed::fromInt(0), TScFixed::fromInt(20)));
        for (int32_t c = 0; c < 8; ++c) {
            TSeGraphGroup* car = TSeGraphGroup::create(graph.get(), next++);
            graph->attach(0, car->getIndex());
            car->setTicking(true);
            car->setWorldBounds(false);
            cars.push_back(car);
            for (int32_t s = 0; s < 4; ++s)
                addSource(next++, car->getIndex(),
                          TScVector3(TScFixed::fromInt(s - 2), TScFixed::fromInt(0), TScFixed::fromInt(1)));
        }
        settle(root);
        scape.reset(TSeSoundScape::create(graph.get()));
        scape->setDopplerScale(TScFixed::fromInt(4));
    }

    void addSource(int32_t index, int32_t parent, const TScVector3& at) {
        TSeGraphSoundSource* s = TSeGraphSoundSource::create(graph.get(), index);
        s->setPosition(at);
        s->setMinDistance(TScFixed::fromInt(5));
        s->setMaxDistance(TScFixed::fromInt(50));
        graph->attach(parent, index);
    }

    // The cars drive around the microphone; one frame of sound follows.
    void frame() {
        time += 40;
        for (size_t c = 0; c < cars.size(); ++c) {
            const int32_t x = ((time / 40 + int32_t(c) * 13) % 100 - 50) * O;
            cars[c]->setLocalMatrix(translation(x, 0, int32_t(c) * 4 * O));
        }
        graph->setTime(time);
        graph->updateAudioPass();
        graph->updateAudio(scape.get());
    }
};

void BM_SoundFrame(benchmark::State& state) {
    Race race;
    race.frame();
    for (auto _ : state) race.frame();
    state.counters["heard"] = race.scape->getCurrentList().size();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoundFrame);

}  // namespace
