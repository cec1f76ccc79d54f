// The engine heap against glibc on a game-like mix, and TScMutex against std::recursive_mutex.
#include <benchmark/benchmark.h>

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
// blocks dominate as in the game), a full one is released; lifetimes are random.
const std::vector<Operation>& gameMix() {
    static const std::vector<Operation> trace = [] {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<double> logSize(std::log(8.0), std::log(4096.0));
        std::vector<bool> full(kSlots, false);
        std::vector<Operation> ops;
        ops.reserve(kOperations);
        for (int i = 0; i < kOperations; ++i) {
            int32_t slot = static_cast<int32_t>(rng() % kSlots);
            int32_t bytes = full[slot] ? 0 : static_cast<int32_t>(std::exp(logSize(rng)));
            full[slot] = !full[slot];
            ops.push_back({slot, bytes});
        }
        return ops;
    }();
    return trace;
}

const uint32_t kGamePools[] = {0x600000, 0x200000, 0x200000, 0x200000, 0x200000, 0};

void BM_GameMix_TScMemoryManager(benchmark::State& state) {
    const std::vector<Operation>& ops = gameMix();
    TScMemoryManager heap;
    heap.init(kGamePools);
    heap.setLocking(state.range(0) != 0);
    const int compactEvery = static_cast<int>(state.range(1));
    std::vector<void*> slots(kSlots, nullptr);
    for (auto _ : state) {
        int untilCompact = compactEvery;
        for (const Operation& op : ops) {
            if (compactEvery && --untilCompact == 0) {
                heap.compact();
                untilCompact = compactEvery;
            }
            if (op.bytes) {
                slots[op.slot] = heap.alloc(op.bytes);
                benchmark::DoNotOptimize(slots[op.slot]);
            } else {
                heap.free(slots[op.slot]);
                slots[op.slot] = nullptr;
            }
        }
        state.PauseTiming();
        for (void*& p : slots) {
            heap.free(p);
            p = nullptr;
        }
        heap.compact();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
    state.counters["peakKB"] = heap.getPeakUsedWords() * 4.0 / 1024;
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
    const std::vector<Operation>& ops = gameMix();
    std::vector<void*> slots(kSlots, nullptr);
    for (auto _ : state) {
        for (const Operation& op : ops) {
            if (op.bytes) {
                slots[op.slot] = std::malloc(static_cast<size_t>(op.bytes));
                benchmark::DoNotOptimize(slots[op.slot]);
            } else {
                std::free(slots[op.slot]);
                slots[op.slot] = nullptr;
            }
        }
        state.PauseTiming();
        for (void*& p : slots) {
            std::free(p);
            p = nullptr;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_GameMix_GlibcMalloc)->Unit(benchmark::kMillisecond);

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
