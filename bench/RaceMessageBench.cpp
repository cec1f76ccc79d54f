// A car state written into the session's send buffer and read back through the receivers' check,
// as both devices do for every car every 160 ms. Informational: no library does this job; the
// figure sits against the 40 ms step budget.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "game/race/multi/RaceMessage.h"

namespace {

CarStateMessage movingCar() {
    CarStateMessage m;
    m.time = 123456;
    m.segment = 17;
    m.steering = TScFixed::fromRaw(-0x4000);
    m.throttleMode = 1;
    m.position.set(TScFixed::fromRaw(0x123456), TScFixed::fromRaw(0x8000), TScFixed::fromRaw(-0x654321));
    m.orientation.set(TScFixed::fromRaw(0), TScFixed::fromRaw(0xB505), TScFixed::fromRaw(0),
                      TScFixed::fromRaw(0xB505));
    m.linearVelocity.set(TScFixed::fromRaw(0x140000), TScFixed::fromRaw(-0x2000), TScFixed::fromRaw(0x30000));
    m.angularVelocity.set(TScFixed::fromRaw(0x100), TScFixed::fromRaw(-0x8000), TScFixed::fromRaw(0x40));
    m.nitroBurning = 1;
    return m;
}

void BM_CarStateWrite(benchmark::State& state) {
    const CarStateMessage m = movingCar();
    uint8_t buffer[MultiplayerSession::SEND_BUFFER_SIZE];
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.write(buffer, sizeof buffer));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CarStateWrite);

void BM_CarStateRead(benchmark::State& state) {
    uint8_t buffer[MultiplayerSession::SEND_BUFFER_SIZE];
    const int32_t n = movingCar().write(buffer, sizeof buffer);
    CarStateMessage m;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.read(buffer, n));
        benchmark::DoNotOptimize(m.position);
    }
}
BENCHMARK(BM_CarStateRead);

}  // namespace
