// The scene's render path. Informational: no library does these jobs. The translucent sort of 500
// queued meshes with the neighbour-swapping passes against std::stable_sort on the same keys; a
// flush of 2 000 particles with a quad buffer per particle and with one buffer reused for the whole
// flush, on the recording device and on the GL device over Mesa; one update of a 2 000-particle
// pool; the render traversal of 2 000 geometries with culling on the recording device.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/render/TSeGraphSprite.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "engine/scene/render/TSeRenderQueue.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/engine/scene/SceneTrees.h"

using namespace tse_scene_test;

namespace {

// One unit in raw fixed point, 65536. Raw products such as 4000 * O must stay below 32768 units to
// fit an int32_t.
constexpr int32_t O = TSC_FIXED_ONE;

// Starts from the same seed on each call, so both sorts get identical keys.
std::vector<TSeRenderQueue::MeshEntry> meshEntries() {
    std::vector<TSeRenderQueue::MeshEntry> entries(500);
    uint32_t x = 12345;
    for (auto& e : entries) {
        x = x * 1103515245u + 12345u;
        // The shift leaves 24 bits, so the cast cannot turn negative, and it drops the low bits,
        // the least random ones of such a generator. The remainder gives a depth from 0 to just
        // under 200. The first draw, 3554416254, shifts to 13884438 and leaves 777238, about 11.86
        // units.
        e.viewZ = TScFixed::fromRaw(int32_t(x >> 8) % (200 * O));
    }
    return entries;
}

void BM_TranslucentSortPairwise(benchmark::State& state) {
    const auto entries = meshEntries();
    std::vector<int32_t> order(entries.size());
    for (auto _ : state) {
        // The entries are const and the result goes to a separate array, so each iteration sorts
        // the same unsorted keys and no time is spent restoring them.
        TSeRenderQueue::sortMeshesPairwise(entries.data(), int32_t(entries.size()), order.data());
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_TranslucentSortPairwise);

void BM_TranslucentSortStable(benchmark::State& state) {
    const auto entries = meshEntries();
    std::vector<int32_t> order(entries.size());
    for (auto _ : state) {
        TSeRenderQueue::sortMeshes(entries.data(), int32_t(entries.size()), order.data());
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_TranslucentSortStable);

TSeParticleDefinition busyDefinition() {
    // The braces zero the whole record, so a field not assigned below is zero, the x and z
    // acceleration among them.
    TSeParticleDefinition d{};
    for (int i = 0; i < 3; ++i) {
        d.velocityRetention[i] = 0xF000;
        d.emissionExtents[i] = O;
        d.bounds[i] = 50 * O;
        d.velocityModulator[i] = {1, O / 4, O};
    }
    d.flags = 0x3F;
    d.acceleration[1] = -O / 16;
    d.emissionRate = 4000 * O;
    d.lifetime = 5000;
    d.particleSize = O;
    d.timeScale = O;
    d.alphaBirth = 255 * O;
    d.sizeBirth = d.sizeDeath = O;
    d.angularVelocity = O / 64;
    return d;
}

// A pool of 2 000 particles, all alive.
std::unique_ptr<TSeParticleSystem> fullSystem() {
    std::unique_ptr<TSeParticleSystem> ps(new TSeParticleSystem());
    ps->setDefinition(busyDefinition());
    ps->setMaxParticles(2000);
    // The definition and the limit are in place before the first update. The loop stops as soon as
    // the pool is full, and the cap of 25 updates ends it even if the emission never fills the
    // pool.
    for (int i = 0; i < 25 && ps->getLiveCount() < 2000; ++i) ps->update(40 * O);
    return ps;
}

void BM_ParticleUpdate2000(benchmark::State& state) {
    auto ps = fullSystem();
    for (auto _ : state) ps->update(40 * O);
    // Read after the timed updates, so the report shows how many particles were really alive at
    // the end instead of assuming 2 000.
    state.counters["live"] = ps->getLiveCount();
}
BENCHMARK(BM_ParticleUpdate2000);

// Argument 0: a quad buffer per particle; 1: one buffer reused for the flush.
void BM_ParticleFlush2000(benchmark::State& state) {
    tsc_test::Fake2DDevice device(320, 240);
    std::unique_ptr<TSeRenderQueue> queue(TSeRenderQueue::create());
    queue->setQuadBufferReuse(state.range(0) != 0);
    std::unique_ptr<TSeRenderContext> context(TSeRenderContext::create(nullptr, &device));
    auto ps = fullSystem();
    for (auto _ : state) {
        // Both the queueing and the flush are timed. The system is not updated in this loop, so
        // each iteration draws the same particles.
        ps->render(queue.get());
        queue->flush(context.get());
        // The recording device keeps its draws and its log; without clearing them they would grow
        // with each iteration. The clearing is not part of the flush, so the clock is stopped for
        // it.
        state.PauseTiming();
        device.draws.clear();
        device.log.clear();
        state.ResumeTiming();
    }
    state.counters["particles"] = ps->getLiveCount();
}
BENCHMARK(BM_ParticleFlush2000)->Arg(0)->Arg(1);

// The same flush on the GL device over Mesa's llvmpipe (headless), where each quad is uploaded to
// the driver; a 2 000-particle cloud 40 units ahead of a camera looking along +z.
void BM_ParticleFlush2000GL(benchmark::State& state) {
    TScGLDevice device;
    TScGLTarget target;
    target.width = 320;
    target.height = 240;
    // The target has to be known before open() is called.
    device.setTarget(target);
    if (!device.open(0)) {
        state.SkipWithError("no headless EGL/GLES device");
        // The function returns without entering the timed loop, so a machine without such a device
        // reports a skipped benchmark and the others still run.
        return;
    }
    tscSetGraphicsDevice(&device);
    {
        // The inner block makes the particles, the context and the queue go away while the device
        // is still the registered one; only then is the registration cleared.
        std::unique_ptr<TSeRenderQueue> queue(TSeRenderQueue::create());
        queue->setQuadBufferReuse(state.range(0) != 0);
        std::unique_ptr<TSeRenderContext> context(TSeRenderContext::create(nullptr, &device));
        TScMatrix4 projection;
        // The depths 0.5 and 500 and the rectangle of 320 by 240 appear again in the viewport
        // below and in the target's size; change them together.
        projection.setPerspective(TScFixed::fromInt(240), TScFixed::fromInt(320), TScFixed::fromRaw(O),
                                  TScFixed::fromRaw(O / 2), TScFixed::fromInt(500), TScFixed::fromInt(0),
                                  TScFixed::fromInt(320), TScFixed::fromInt(0), TScFixed::fromInt(240));
        device.setMatrix(MATRIX_PROJECTION, projection);
        device.setMatrix(MATRIX_VIEW, translation(0, 0, 0));
        device.setMatrix(MATRIX_WORLD, translation(0, 0, 40 * O));
        device.setViewport(TScViewport{0, 0, 320, 240, TScFixed::fromRaw(O / 2), TScFixed::fromInt(500)});
        auto ps = fullSystem();
        for (auto _ : state) {
            ps->render(queue.get());
            queue->flush(context.get());
            // GL calls may return before their work is done. glFinish waits for it, so the drawing
            // of a flush is charged to its own iteration.
            device.entries().glFinish();
        }
        state.counters["particles"] = ps->getLiveCount();
    }
    tscSetGraphicsDevice(nullptr);
}
// llvmpipe rasterises on worker threads, whose work the processor time of the calling thread would
// miss, so wall-clock time is used.
BENCHMARK(BM_ParticleFlush2000GL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2 000 geometries in 40 groups of 50 spread along +x, half of them behind the camera.
void BM_RenderTraversal2000(benchmark::State& state) {
    tsc_test::Fake2DDevice device(320, 240);
    device.keepBoundsCulling = true;
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 0);
    graph->setRootIndex(0);
    TSeGraphCamera* camera = TSeGraphCamera::create(graph.get(), 1);
    graph->attach(0, 1);
    camera->setProjection(TScFixed::fromRaw(O), 0, 0, 320, 240, TScFixed::fromRaw(O / 2),
                          TScFixed::fromInt(500));
    graph->setActiveCameraIndex(1);
    // Indices 0 and 1 belong to the root and the camera. Each group then takes one index and each
    // of its 50 geometries two, with its sprite, which makes 4 042 nodes in all.
    int32_t next = 2;
    for (int32_t g = 0; g < 40; ++g) {
        TSeGraphGroup* group = TSeGraphGroup::create(graph.get(), next++);
        // Lays the groups out in eight columns 10 units apart, x from -40 to 30, and five rows 40
        // units apart, z from -80 to 80. Group 19 has column 3 and row 2, so it goes to (-10, 0,
        // 0).
        group->setLocalMatrix(translation((g % 8 - 4) * 10 * O, 0, (g / 8 - 2) * 40 * O));
        group->setInParentBounds(true);
        graph->attach(0, group->getIndex());
        for (int32_t k = 0; k < 50; ++k) {
            TSeGraphGeometry* geometry = TSeGraphGeometry::create(graph.get(), next++);
            // Within its group a geometry sits on a grid of ten by five, one unit apart: number 37
            // is at (7, 3, 0) relative to the group.
            geometry->setLocalMatrix(translation((k % 10) * O, (k / 10) * O, 0));
            geometry->setInParentBounds(true);
            graph->attach(group->getIndex(), geometry->getIndex());
            TSeGraphSprite* sprite = TSeGraphSprite::create(graph.get(), next++);
            sprite->setSize(TScFixed::fromRaw(O / 2), TScFixed::fromRaw(O / 2));
            sprite->setSizeMode(TSeGraphSprite::SIZE_WORLD);
            graph->attach(geometry->getIndex(), sprite->getIndex());
        }
    }
    // Called once the tree is complete, so that it covers all the nodes attached above.
    settle(root);
    std::unique_ptr<TSeRenderContext> context(TSeRenderContext::create(graph.get(), &device));
    context->setSkipSprites(true);
    // The render pass runs once, ahead of the loop. Nothing moves afterwards, so only the
    // traversal itself is timed.
    graph->updateRenderPass(context.get());
    size_t calls = 0;
    for (auto _ : state) {
        // Emptied before each traversal so that the size read below counts the calls of one
        // traversal only. The clock keeps running here, so this small cost is included in the
        // figure.
        device.log.clear();
        graph->render(context.get());
        calls = device.log.size();
    }
    state.counters["device calls"] = double(calls);
}
BENCHMARK(BM_RenderTraversal2000);

}  // namespace
