// Colliders and the collision manager. Informational: no library in Debian answers these questions
// the same way (a 16-bit height grid probed by points, a scene graph's contact records), so the
// figures stand on their own. The race-like scene is the one the no-allocation test steps
// (tests/engine/physics/colliders/ColliderScenes.h).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/physics/collision/TSeContact.h"
#include "engine/physics/contacts/TSeContactPool.h"
#include "tests/engine/physics/colliders/ColliderScenes.h"

using namespace tse_colliders;

namespace {

// The race scene's 128 x 128 height field with rolling heights, and probe points spread over it.
struct Ground {
    Ground() {
        std::vector<uint16_t> heights(128 * 128);
        for (uint32_t i = 0; i < heights.size(); ++i)
            heights[i] = static_cast<uint16_t>(4000 + (i * 2654435761u >> 20) % 2000);
        field = static_cast<TSeGraphHeightFieldCollider*>(race.scene.graph()->getNode(2));
        field->setGrid(128, 128, heights.data(), nullptr);
        std::mt19937 random(1);
        std::uniform_real_distribution<double> along(0.5, 126.5);
        for (int32_t i = 0; i < 1024; ++i) points.push_back(v3(along(random), 2.5, along(random)));
    }
    RaceScene race;
    TSeGraphHeightFieldCollider* field;
    std::vector<TScVector3> points;
};

void BM_HeightFieldSampleSurface(benchmark::State& state) {
    Ground g;
    TSeContact contact;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.field->sampleSurface(g.points[i++ & 1023], &contact));
        benchmark::DoNotOptimize(contact);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeightFieldSampleSurface);

// Spheres of radius 2.0 around the probe points at 2.5: the lowest point lies under the ground.
void BM_HeightFieldCollideSphere(benchmark::State& state) {
    Ground g;
    TSeContact contact;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.field->collideSphere(g.points[i++ & 1023], fx(2.0), &contact));
        benchmark::DoNotOptimize(contact);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeightFieldCollideSphere);

// A car-sized box under the ground: eight point probes and contacts per call.
void BM_HeightFieldCollideBox(benchmark::State& state) {
    Ground g;
    const TSeBox box{v3(-1, -2.2, -2), v3(1, -1.2, 2)};
    std::vector<TScMatrix4> placements;
    for (const TScVector3& p : g.points) placements.push_back(placedAt(p));
    TSeContact contacts[TSeGraphCollider::kContactRoom];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.field->collideBox(box, placements[i++ & 1023], contacts));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeightFieldCollideBox);

// One collision-manager update of the race-like scene (8 ticking cars, 128 x 128 height field,
// 200 static boxes): every car's pair tests and records.
void BM_CollisionManagerUpdate(benchmark::State& state) {
    RaceScene race;
    race.step(0);
    for (auto _ : state) race.manager->update();
    state.counters["records"] = static_cast<double>(race.manager->getPool()->getCount());
}
BENCHMARK(BM_CollisionManagerUpdate)->Unit(benchmark::kMicrosecond);

// The whole collision work of a step: the cars move, the collision pass, the manager's update.
void BM_CollisionStep(benchmark::State& state) {
    RaceScene race;
    int32_t n = 0;
    for (auto _ : state) race.step(n++);
}
BENCHMARK(BM_CollisionStep)->Unit(benchmark::kMicrosecond);

// Rasterizing 20 000 triangles (a 100 x 100 quad grid over the box, as a list) into a 128 x 128
// grid, the work of a finished load.
void BM_HeightFieldRasterize(benchmark::State& state) {
    ColliderScene scene;
    scene.group(1, 0, v3(0, 0, 0));
    TSeGraphHeightFieldCollider* field = scene.heightField(2, 1, 128, 128, v3(0, 0, 0), v3(127, 16, 127), 0);
    MeshDouble* mesh = scene.mesh(3, 0, placedAt(v3(0, 0, 0)));
    std::vector<TScVector3> vertices;
    const double cell = 127.0 / 100;
    const auto at = [&](int32_t i, int32_t j) {
        return v3(i * cell, 4 + 0.05 * ((i * 7 + j * 13) % 40), j * cell);
    };
    for (int32_t j = 0; j < 100; ++j) {
        for (int32_t i = 0; i < 100; ++i) {
            vertices.insert(vertices.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
            vertices.insert(vertices.end(), {at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    mesh->addSubMesh(vertices, PRIM_TRIANGLES);
    field->setSourceGeometry(*scene.graph()->getNode(3));
    scene.refresh();
    for (auto _ : state) {
        field->fillHeights(0);
        field->updateShape();
        benchmark::DoNotOptimize(field->getHeights()[64 * 128 + 64]);
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_HeightFieldRasterize)->Unit(benchmark::kMillisecond);

}  // namespace
