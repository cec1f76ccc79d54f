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

// The same shape where a full slot is resized to a new size instead of released half of the time:
// bytes on a full slot is the new size, 0 releases it.
const std::vector<Operation>& resizeMix() {
    static const std::vector<Operation> trace = [] {
        std::mt19937 rng(4321);
        std::uniform_real_distribution<double> logSize(std::log(8.0), std::log(4096.0));
        std::vector<bool> full(kSlots, false);
        std::vector<Operation> ops;
        ops.reserve(kOperations);
        for (int i = 0; i < kOperations; ++i) {
            int32_t slot = static_cast<int32_t>(rng() % kSlots);
            const bool release = full[slot] && rng() % 2;
            int32_t bytes = release ? 0 : static_cast<int32_t>(std::exp(logSize(rng)));
            full[slot] = !release;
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
                void* const p = heap.alloc(op.bytes);
                benchmark::DoNotOptimize(p);
                slots[op.slot] = p;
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
                void* const p = std::malloc(static_cast<size_t>(op.bytes));
                benchmark::DoNotOptimize(p);
                slots[op.slot] = p;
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

void BM_ResizeMix_TScMemoryManager(benchmark::State& state) {
    const std::vector<Operation>& ops = resizeMix();
    TScMemoryManager heap;
    heap.init(kGamePools);
    std::vector<void*> slots(kSlots, nullptr);
    for (auto _ : state) {
        for (const Operation& op : ops) {
            void* p = slots[op.slot];
            if (!p) {
                p = heap.alloc(op.bytes);
            } else if (op.bytes) {
                p = heap.realloc(p, op.bytes);
            } else {
                heap.free(p);
                p = nullptr;
            }
            benchmark::DoNotOptimize(static_cast<const void*>(p));
            slots[op.slot] = p;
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
}
BENCHMARK(BM_ResizeMix_TScMemoryManager)->Unit(benchmark::kMillisecond);

void BM_ResizeMix_GlibcRealloc(benchmark::State& state) {
    const std::vector<Operation>& ops = resizeMix();
    std::vector<void*> slots(kSlots, nullptr);
    for (auto _ : state) {
        for (const Operation& op : ops) {
            void* p = slots[op.slot];
            if (!p) {
                p = std::malloc(static_cast<size_t>(op.bytes));
            } else if (op.bytes) {
                p = std::realloc(p, static_cast<size_t>(op.bytes));
            } else {
                std::free(p);
                p = nullptr;
            }
            benchmark::DoNotOptimize(static_cast<const void*>(p));
            slots[op.slot] = p;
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
BENCHMARK(BM_ResizeMix_GlibcRealloc)->Unit(benchmark::kMillisecond);

// The game mix with every other allocation taken from the top of a free block (the search walks
// down from the highest addresses); glibc has no such placement, so its side is plain malloc.
void BM_TopMix_TScMemoryManager(benchmark::State& state) {
    const std::vector<Operation>& ops = gameMix();
    TScMemoryManager heap;
    heap.init(kGamePools);
    std::vector<void*> slots(kSlots, nullptr);
    for (auto _ : state) {
        int32_t flags = 0;
        for (const Operation& op : ops) {
            if (op.bytes) {
                flags ^= TScMemoryManager::kAllocTop;
                void* const p = heap.alloc(op.bytes, flags);
                benchmark::DoNotOptimize(p);
                slots[op.slot] = p;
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
}
BENCHMARK(BM_TopMix_TScMemoryManager)->Unit(benchmark::kMillisecond);

// One compaction after the first 200,000 operations of the mix (about 10,000 free blocks to merge),
// against glibc's nearest whole-heap pass: malloc_trim(0), which consolidates glibc's fast bins
// and also hands free pages back to the system (glibc merges neighbours on every free anyway).
constexpr int kCompactPrefix = 200000;

void BM_Compact_TScMemoryManager(benchmark::State& state) {
    const std::vector<Operation>& ops = gameMix();
    TScMemoryManager heap;
    heap.init(kGamePools);
    std::vector<void*> slots(kSlots, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kCompactPrefix; ++i) {
            const Operation& op = ops[static_cast<size_t>(i)];
            heap.free(slots[op.slot]);
            slots[op.slot] = op.bytes ? heap.alloc(op.bytes) : nullptr;
        }
        state.ResumeTiming();
        heap.compact();
        state.PauseTiming();
        for (void*& p : slots) {
            heap.free(p);
            p = nullptr;
        }
        heap.compact();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Compact_TScMemoryManager)->Unit(benchmark::kMicrosecond);

void BM_Compact_GlibcMallocTrim(benchmark::State& state) {
    const std::vector<Operation>& ops = gameMix();
    std::vector<void*> slots(kSlots, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kCompactPrefix; ++i) {
            const Operation& op = ops[static_cast<size_t>(i)];
            std::free(slots[op.slot]);
            slots[op.slot] = op.bytes ? std::malloc(static_cast<size_t>(op.bytes)) : nullptr;
        }
        state.ResumeTiming();
        malloc_trim(0);
        state.PauseTiming();
        for (void*& p : slots) {
            std::free(p);
            p = nullptr;
        }
        state.ResumeTiming();
    }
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
