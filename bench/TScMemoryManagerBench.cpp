// The engine heap against glibc on a game-like mix, and TScMutex against std::recursive_mutex.
// Results go through DoNotOptimize as const values: GCC drops the store of a vector element
// handed to its writable form. These run first in the binary (see CMakeLists.txt): once any thread has
// started, glibc leaves its single-thread fast path for good, and the GL device benchmark starts Mesa's
// threads.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <vector>

#include "engine/core/memory/TScMemoryManager.h"
#include "engine/core/threads/TScMutex.h"

namespace {

constexpr int kOperations = 1000000;
constexpr int kSlots = 4096;

struct Operation {
    int32_t slot;
    int32_t bytes;  // 0: release the slot
};

// 1M operations on 4096 slots: an empty slot gets a block of 8 B-4 KiB (log-uniform, so small
// blocks dominate as in the game), a full one is released; lifetimes are random. With resizing, a
// full slot is resized to a new size (its bytes) instead of released (bytes 0) half of the time.
std::vector<Operation> makeTrace(uint32_t seed, bool resizing) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> logSize(std::log(8.0), std::log(4096.0));
    std::vector<bool> full(kSlots, false);
    std::vector<Operation> ops;
    ops.reserve(kOperations);
    for (int i = 0; i < kOperations; ++i) {
        const int32_t slot = static_cast<int32_t>(rng() % kSlots);
        const bool release = full[slot] && (!resizing || rng() % 2);
        const int32_t bytes = release ? 0 : static_cast<int32_t>(std::exp(logSize(rng)));
        full[slot] = !release;
        ops.push_back({slot, bytes});
    }
    return ops;
}

const std::vector<Operation>& gameMix() {
    static const std::vector<Operation> trace = makeTrace(1234, false);
    return trace;
}

const std::vector<Operation>& resizeMix() {
    static const std::vector<Operation> trace = makeTrace(4321, true);
    return trace;
}

const uint32_t kGamePools[] = {0x600000, 0x200000, 0x200000, 0x200000, 0x200000, 0};

// The engine heap and glibc behind one face, so that every mix runs the same loop on both.
struct EngineHeap {
    TScMemoryManager heap;
    EngineHeap() { heap.init(kGamePools); }
    void* alloc(int32_t bytes, int32_t flags) { return heap.alloc(bytes, flags); }
    void* resize(void* p, int32_t bytes) { return heap.realloc(p, bytes); }
    void release(void* p) { heap.free(p); }
    void compact() { heap.compact(); }
};
// glibc merges neighbours on every free; its nearest whole-heap pass is malloc_trim(0), which
// consolidates its fast bins and also hands free pages back to the system.
struct Glibc {
    void* alloc(int32_t bytes, int32_t) { return std::malloc(static_cast<size_t>(bytes)); }
    void* resize(void* p, int32_t bytes) { return std::realloc(p, static_cast<size_t>(bytes)); }
    void release(void* p) { std::free(p); }
    void compact() { malloc_trim(0); }
};

struct MixOptions {
    bool resize = false;   // a full slot with bytes is resized instead of released
    bool topHalf = false;  // every other allocation from the top of a free block
    int compactEvery = 0;  // an explicit compaction every so many operations
};

constexpr MixOptions kResizing{true, false, 0};

// One pass over a trace: an empty slot gets a block, a full one is resized or released.
template <class A>
void replay(A& a, const std::vector<Operation>& ops, size_t count, std::vector<void*>& slots,
            const MixOptions& o) {
    int32_t flags = 0;
    int untilCompact = o.compactEvery;
    for (size_t i = 0; i < count; ++i) {
        const Operation& op = ops[i];
        if (o.compactEvery && --untilCompact == 0) {
            a.compact();
            untilCompact = o.compactEvery;
        }
        void* p = slots[op.slot];
        if (!p) {
            flags ^= o.topHalf ? TScMemoryManager::kAllocTop : 0;
            p = a.alloc(op.bytes, flags);
        } else if (o.resize && op.bytes) {
            p = a.resize(p, op.bytes);
        } else {
            a.release(p);
            p = nullptr;
        }
        benchmark::DoNotOptimize(static_cast<const void*>(p));
        slots[op.slot] = p;
    }
}

template <class A>
void releaseAll(A& a, std::vector<void*>& slots) {
    for (void*& p : slots) {
        a.release(p);
        p = nullptr;
    }
    a.compact();
}

template <class A>
void runMix(benchmark::State& state, A& a, const std::vector<Operation>& ops, const MixOptions& o) {
    std::vector<void*> slots(kSlots, nullptr);
    for (auto _ : state) {
        replay(a, ops, ops.size(), slots, o);
        state.PauseTiming();
        releaseAll(a, slots);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}

void BM_GameMix_TScMemoryManager(benchmark::State& state) {
    EngineHeap a;
    a.heap.setLocking(state.range(0) != 0);
    MixOptions o;
    o.compactEvery = static_cast<int>(state.range(1));
    runMix(state, a, gameMix(), o);
    state.counters["peakKB"] = a.heap.getPeakUsedWords() * 4.0 / 1024;
}
// locking: the heap lock taken as in the game (heap-locking flag on). compactEvery: an explicit
// compaction every so many operations (0: only the ones failed searches run).
BENCHMARK(BM_GameMix_TScMemoryManager)
    ->ArgNames({"locking", "compactEvery"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 10000})
    ->Args({1, 1000})
    ->Unit(benchmark::kMillisecond);

void BM_GameMix_GlibcMalloc(benchmark::State& state) {
    Glibc a;
    runMix(state, a, gameMix(), MixOptions());
}
BENCHMARK(BM_GameMix_GlibcMalloc)->Unit(benchmark::kMillisecond);

void BM_ResizeMix_TScMemoryManager(benchmark::State& state) {
    EngineHeap a;
    runMix(state, a, resizeMix(), kResizing);
}
BENCHMARK(BM_ResizeMix_TScMemoryManager)->Unit(benchmark::kMillisecond);

void BM_ResizeMix_GlibcRealloc(benchmark::State& state) {
    Glibc a;
    runMix(state, a, resizeMix(), kResizing);
}
BENCHMARK(BM_ResizeMix_GlibcRealloc)->Unit(benchmark::kMillisecond);

// The game mix with every other allocation taken from the top of a free block (the search walks
// down from the highest addresses); glibc has no such placement, so its pair is the plain mix.
void BM_TopMix_TScMemoryManager(benchmark::State& state) {
    EngineHeap a;
    runMix(state, a, gameMix(), MixOptions{false, true, 0});
}
BENCHMARK(BM_TopMix_TScMemoryManager)->Unit(benchmark::kMillisecond);

// One whole-heap pass after the first 200,000 operations of the mix (about 10,000 free blocks
// for the engine to merge).
constexpr size_t kCompactPrefix = 200000;

template <class A>
void compactAfterPrefix(benchmark::State& state, A& a) {
    std::vector<void*> slots(kSlots, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        replay(a, gameMix(), kCompactPrefix, slots, MixOptions());
        state.ResumeTiming();
        a.compact();
        state.PauseTiming();
        releaseAll(a, slots);
        state.ResumeTiming();
    }
}

void BM_Compact_TScMemoryManager(benchmark::State& state) {
    EngineHeap a;
    compactAfterPrefix(state, a);
}
BENCHMARK(BM_Compact_TScMemoryManager)->Unit(benchmark::kMicrosecond);

void BM_Compact_GlibcMallocTrim(benchmark::State& state) {
    Glibc a;
    compactAfterPrefix(state, a);
}
BENCHMARK(BM_Compact_GlibcMallocTrim)->Unit(benchmark::kMicrosecond);

void BM_Uncontended_TScMutex(benchmark::State& state) {
    TScMutex mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(BM_Uncontended_TScMutex);

void BM_Uncontended_StdRecursiveMutex(benchmark::State& state) {
    std::recursive_mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(BM_Uncontended_StdRecursiveMutex);

// Re-entry, as in heap calls made inside a locked section.
void BM_Reentrant_TScMutex(benchmark::State& state) {
    TScMutex mutex;
    mutex.lock();
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
    mutex.unlock();
}
BENCHMARK(BM_Reentrant_TScMutex);

void BM_Reentrant_StdRecursiveMutex(benchmark::State& state) {
    std::recursive_mutex mutex;
    mutex.lock();
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
    mutex.unlock();
}
BENCHMARK(BM_Reentrant_StdRecursiveMutex);

}  // namespace
