// The number parsers read every value of every settings file; strtof/strtol are the reference.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/core/text/TScString.h"

namespace {

// Each iteration parses one fixed array of seven strings, either with the engine's parser or with
// its C library counterpart, and the rate is reported in strings. The parser pairs share their
// array, so they do equal work.
const char* const kFloats[] = {"1.5", "-0.25", "640", "3.14159", "1.5e2", "0.0001", "12345.678"};
const char* const kInts[] = {"42", "-17", "640", "1000000", "65535", "7", "-2147483647"};

void BM_tscParseFloat(benchmark::State& state) {
    for (auto _ : state) {
        for (const char* t : kFloats) benchmark::DoNotOptimize(tscParseFloat(t));
    }
    // The 7 is the length of kFloats and must change with it, or the reported rate is wrong.
    state.SetItemsProcessed(state.iterations() * 7);
}
BENCHMARK(BM_tscParseFloat);

void BM_strtof(benchmark::State& state) {
    for (auto _ : state) {
        for (const char* t : kFloats) benchmark::DoNotOptimize(std::strtof(t, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * 7);
}
BENCHMARK(BM_strtof);

void BM_tscParseInt(benchmark::State& state) {
    for (auto _ : state) {
        for (const char* t : kInts) benchmark::DoNotOptimize(tscParseInt(t));
    }
    state.SetItemsProcessed(state.iterations() * 7);
}
BENCHMARK(BM_tscParseInt);

void BM_strtol(benchmark::State& state) {
    for (auto _ : state) {
        // Base 10 is explicit, so a leading zero would not select octal.
        for (const char* t : kInts) benchmark::DoNotOptimize(std::strtol(t, nullptr, 10));
    }
    state.SetItemsProcessed(state.iterations() * 7);
}
BENCHMARK(BM_strtol);

}  // namespace
