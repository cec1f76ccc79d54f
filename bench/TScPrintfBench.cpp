// The engine formatter against glibc snprintf on the same formats and arguments.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "engine/core/text/TScPrintf.h"

namespace {

// Each case formats one typical line; the index selects it in both benchmarks.
template <typename Fn>
int formatCase(int which, char* buf, int size, Fn fn) {
    // The cases pass different argument types, so fn must be an object with a templated call
    // operator; a plain function pointer would fit only one case.
    switch (which) {
        case 0:
            return fn(buf, size, "%d", 1234567);
        case 1:
            return fn(buf, size, "%s-flares.ini", "data/levels/canyon");
        case 2:
            return fn(buf, size, "%5d|%-5d|%05d|%x", 42, 42, -42, 0xBEEF);
        case 3:
            return fn(buf, size, "%8.3f %f", 3.14159, -2.5);
        default:
            return fn(buf, size, "[%s] %s:%d %s (%u ms)", "INFO", "TScGraph", 412, "loaded", 37u);
    }
}
// Indexed by the same number as the switch above, so a new case needs a name at the same position
// and a wider DenseRange in both registrations.
const char* const kNames[] = {"int", "pattern", "fields", "float", "logline"};

struct Tsc {
    template <typename... A>
    int operator()(char* buf, int size, const char* format, A... args) const {
        return tscSnprintf(buf, size, format, args...);
    }
};
struct Glibc {
    template <typename... A>
    int operator()(char* buf, int size, const char* format, A... args) const {
        return std::snprintf(buf, static_cast<size_t>(size), format, args...);
    }
};

template <typename Fn>
void run(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    // The longest line, the log line, takes 34 characters, so no case is truncated.
    char buf[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatCase(which, buf, sizeof buf, Fn()));
        // Makes the compiler assume the buffer is read, so the formatted characters must really be
        // stored.
        benchmark::ClobberMemory();
    }
    state.SetLabel(kNames[which]);
}

void BM_tscVsnprintf(benchmark::State& state) {
    run<Tsc>(state);
}
void BM_snprintf(benchmark::State& state) {
    run<Glibc>(state);
}
// DenseRange includes both ends, giving the five cases 0 to 4.
BENCHMARK(BM_tscVsnprintf)->DenseRange(0, 4);
BENCHMARK(BM_snprintf)->DenseRange(0, 4);

}  // namespace
