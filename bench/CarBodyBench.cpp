// The car body on the engine's dynamics scene (tests/game/race/car/CarBodyScenes.h): one 40 ms
// simulation step of three driven cars on a height field (collision pass and contacts, the
// physics manager's midpoint sub-steps with the wheel forces, each car's contact response), and
// CarBody::integrate alone for one car. Reported in microseconds against the 40 000 us of a step:
// no library does this job in 16.16, so the figures are information, not a comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tests/game/race/car/CarBodyScenes.h"

using namespace car_test;

namespace {

constexpr int32_t kGround = 1;
constexpr int32_t kFirstCar = 100;
constexpr int32_t kCars = 3;
// Cars go back to their start this often, so that a long run keeps driving on the field.
constexpr int32_t kRestartSteps = 100;

struct ThreeCars {
    ThreeCars() {
        scene.ground(kGround, 33, 2048);
        for (int32_t c = 0; c < kCars; ++c) bodies.push_back(addTestCar(scene, kFirstCar + 20 * c, start(c)));
        scene.load();
        restart();
    }
    static TScVector3 start(int32_t c) { return v3(8 + 8 * c, 1.8, 4); }
    void restart() {
        for (int32_t c = 0; c < kCars; ++c) {
            TScMatrix4 m = placedAt(start(c));
            bodies[c]->resetToTransform(m);
            bodies[c]->placeWheels();
            bodies[c]->drive(fx(2), fx(0.05));
            bodies[c]->setSteering(fx(0.1 * c));
        }
    }

    tse_dynamics::DynamicsScene scene;
    std::vector<CarBody*> bodies;
};

void BM_Car_ThreeCarStep(benchmark::State& state) {
    ThreeCars cars;
    int32_t n = 0;
    for (auto _ : state) {
        cars.scene.step();
        if (++n % kRestartSteps == 0) {
            state.PauseTiming();
            cars.restart();
            state.ResumeTiming();
        }
    }
    state.counters["step_budget_us"] = 40000;
}
BENCHMARK(BM_Car_ThreeCarStep)->Unit(benchmark::kMicrosecond);

// Both midpoint stages of one car with its four wheels in contact.
void BM_CarBody_Integrate(benchmark::State& state) {
    ThreeCars cars;
    cars.scene.step(20);
    CarBody* body = cars.bodies[0];
    for (auto _ : state) {
        body->beginStep();
        body->integrate(TSePhysicsManager::INTEGRATOR_MIDPOINT, 0);
        body->integrate(TSePhysicsManager::INTEGRATOR_MIDPOINT, 1);
        benchmark::DoNotOptimize(body->getState().position);
    }
    state.counters["step_budget_us"] = 40000;
}
BENCHMARK(BM_CarBody_Integrate)->Unit(benchmark::kMicrosecond);

}  // namespace
