// Fixed-point scalar functions against the float functions of libm on the same inputs. The sine
// and cosine of one angle share their phase on both sides (GCC turns sin plus cos into sincosf).
// Arc tangent stays informational: its CORDIC steps cannot beat hardware floats bit for bit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMath.h"

namespace {

// Times 16.16 fixed-point sine and cosine, square roots and arc tangent beside their libm float
// counterparts. Arguments are prepared before the timed loop from one seeded generator, and the
// float side converts the same raw values. Each pass folds its results into a fresh accumulator
// handed to DoNotOptimize, so the calculations cannot be dropped, and the rate is reported per
// input.
constexpr int kCount = 1024;

// Deterministic spread of 16.16 inputs in [lo, hi).
std::vector<int32_t> inputs(int32_t lo, int32_t hi) {
    // Bounds are raw values and hi must exceed lo, since the span is the divisor below. For -(8 <<
    // 16) and 8 << 16 the span is 1048576, so results run from -524288 (-8.0) to 524287, just
    // under 8.0. The fixed seed makes equal bounds give equal inputs.
    std::vector<int32_t> v(kCount);
    uint32_t s = 0x12345678u;
    for (int i = 0; i < kCount; ++i) {
        s = s * 1664525u + 1013904223u;
        v[i] = lo + static_cast<int32_t>(s % static_cast<uint32_t>(hi - lo));
    }
    return v;
}

std::vector<float> asFloats(const std::vector<int32_t>& v) {
    std::vector<float> f(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // Raw 98304 becomes 1.5. A float has 24 significant bits, so raw values up to 16777216
        // (256.0) convert exactly; larger ones, which the square root inputs reach, may round.
        f[i] = static_cast<float>(v[i]) / 65536.0f;
    }
    return f;
}

void BM_TScMath_SinCos(benchmark::State& state) {
    const auto in = inputs(-(8 << 16), 8 << 16);
    for (auto _ : state) {
        int32_t acc = 0;
        for (int32_t a : in) {
            TScFixed s, c;
            TScMath::sinCos(TScFixed::fromRaw(a), &s, &c);
            acc += s.raw() + c.raw();
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TScMath_SinCos);

void BM_Libm_SinCosf(benchmark::State& state) {
    const auto in = asFloats(inputs(-(8 << 16), 8 << 16));
    for (auto _ : state) {
        float acc = 0;
        for (float a : in) {
            acc += std::sin(a) + std::cos(a);
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Libm_SinCosf);

void BM_TScMath_Sqrt(benchmark::State& state) {
    // Starting at 0 keeps negative arguments out. Roots stay below 31.63, about 2072431 raw, so
    // 1024 of them still sum to less than 2^31 in acc.
    const auto in = inputs(0, 1000 << 16);
    for (auto _ : state) {
        int32_t acc = 0;
        for (int32_t a : in) {
            acc += TScMath::sqrt(TScFixed::fromRaw(a)).raw();
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TScMath_Sqrt);

void BM_TScMath_SqrtFast(benchmark::State& state) {
    const auto in = inputs(0, 1000 << 16);
    for (auto _ : state) {
        int32_t acc = 0;
        for (int32_t a : in) {
            acc += TScMath::sqrtFast(TScFixed::fromRaw(a)).raw();
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TScMath_SqrtFast);

void BM_Libm_Sqrtf(benchmark::State& state) {
    const auto in = asFloats(inputs(0, 1000 << 16));
    for (auto _ : state) {
        float acc = 0;
        for (float a : in) {
            acc += std::sqrt(a);
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Libm_Sqrtf);

void BM_TScMath_Atan2(benchmark::State& state) {
    const auto ys = inputs(-(100 << 16), 100 << 16);
    const auto xs = inputs(-(50 << 16), 150 << 16);
    for (auto _ : state) {
        int32_t acc = 0;
        for (int i = 0; i < kCount; ++i) {
            acc += TScMath::atan2(TScFixed::fromRaw(ys[i]), TScFixed::fromRaw(xs[i])).raw();
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TScMath_Atan2);

// Both ranges cross zero, so the quadrant must come from the signs of y and x, not from their
// ratio alone.
void BM_Libm_Atan2f(benchmark::State& state) {
    const auto ys = asFloats(inputs(-(100 << 16), 100 << 16));
    const auto xs = asFloats(inputs(-(50 << 16), 150 << 16));
    for (auto _ : state) {
        float acc = 0;
        for (int i = 0; i < kCount; ++i) {
            acc += std::atan2(ys[i], xs[i]);
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Libm_Atan2f);

}  // namespace
