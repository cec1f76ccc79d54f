// Scene graph walks over a static tree of 10 001 nodes: root -> 100 groups -> 9 groups each -> 10
// leaves each (helpers; one geometry per bottom group). Informational: no library does this job on
// these trees.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "tests/engine/scene/SceneTrees.h"

using namespace tse_scene_test;

namespace {

struct Scene {
    std::unique_ptr<TSeGraph> graph{TSeGraph::create()};
    TSeGraphGroup* root = nullptr;
    std::vector<TSeGraphGroup*> bottom;
    std::vector<TSeGraphGeometry*> geometries;
    int32_t nodes = 0;

    Scene() {
        int32_t next = 0;
        root = TSeGraphGroup::create(graph.get(), next++);
        graph->setRootIndex(root->getIndex());
        for (int32_t a = 0; a < 100; ++a) {
            TSeGraphGroup* mid = TSeGraphGroup::create(graph.get(), next++);
            mid->setLocalMatrix(translation(a * TSC_FIXED_ONE, 0, 0));
            graph->attach(root->getIndex(), mid->getIndex());
            for (int32_t b = 0; b < 9; ++b) {
                TSeGraphGroup* low = TSeGraphGroup::create(graph.get(), next++);
                low->setLocalMatrix(translation(0, b * TSC_FIXED_ONE, 0));
                graph->attach(mid->getIndex(), low->getIndex());
                bottom.push_back(low);
                TSeGraphGeometry* geometry = TSeGraphGeometry::create(graph.get(), next++);
                geometry->setInParentBounds(true);
                graph->attach(low->getIndex(), geometry->getIndex());
                geometries.push_back(geometry);
                for (int32_t c = 1; c < 10; ++c) {
                    TSeGraphHelper* h = TSeGraphHelper::create(graph.get(), next++);
                    h->setPosition(TScFixed::fromInt(c), TScFixed::fromInt(0), TScFixed::fromInt(0));
                    graph->attach(low->getIndex(), h->getIndex());
                }
                low->setCollidable(true);
                low->setRenderable(true);
            }
        }
        nodes = next;
        settle(root);
    }
};

// Every node dirty: the whole tree is walked and every world matrix and bound recomputed.
void BM_SceneCollisionPassFirst(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.root->setTransformDirty(true);
        scene.graph->updateCollisionPass();
    }
    state.SetItemsProcessed(state.iterations() * scene.nodes);
}
BENCHMARK(BM_SceneCollisionPassFirst);

// Nothing changed since the last pass: the served masks stop the walk at the top.
void BM_SceneCollisionPassCached(benchmark::State& state) {
    Scene scene;
    scene.graph->updateCollisionPass();
    for (auto _ : state) scene.graph->updateCollisionPass();
    state.SetItemsProcessed(state.iterations() * scene.nodes);
}
BENCHMARK(BM_SceneCollisionPassCached);

// The tick walk with 50 ticking groups spread over the tree.
void BM_SceneTickWalk(benchmark::State& state) {
    Scene scene;
    for (size_t i = 0; i < 50; ++i) scene.bottom[i * scene.bottom.size() / 50]->setTicking(true);
    TSeGraphTicker ticker;
    scene.graph->setTicker(&ticker);
    for (auto _ : state) ticker.visit(scene.root);
    state.SetItemsProcessed(state.iterations() * scene.nodes);
}
BENCHMARK(BM_SceneTickWalk);

// One static geometry deep in the tree changes its bounds: the caches up to the root follow.
void BM_SceneUpdateBoundsAfterALeafChanges(benchmark::State& state) {
    Scene scene;
    TSeGraphGeometry* leaf = scene.geometries[scene.geometries.size() / 2];
    for (auto _ : state) leaf->updateLocalBounds();
}
BENCHMARK(BM_SceneUpdateBoundsAfterALeafChanges);

}  // namespace
