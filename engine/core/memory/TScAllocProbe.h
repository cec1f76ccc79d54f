#pragma once
// A test seam over the engine's allocation paths: it counts allocations, makes a chosen one fail,
// and follows the blocks allocated while it watches, so tests can show that a frame allocates
// nothing and that running out of memory at any step leaves no leak and no half-built object.
// Only tests arm it. Unarmed, an allocation or release pays one predictable branch on a relaxed
// load.
//
// Where it hooks, so that every engine allocation is seen exactly once:
// - TScMemoryManager::alloc, calloc and realloc: the engine heap, called directly or through
//   tscMalloc, tscRealloc and the game's global operators. Refusal only: the heap counts its own
//   blocks (getBlockCount, getUsedWords), which is the leak check for heap tests.
// - tscSystemAlloc, tscSystemRealloc and tscSystemFree below: the system allocator behind
//   tscHeapNew and tscRealloc when no heap is installed (as in unit tests) and behind
//   TScDetachedThread's objects. These blocks are followed from allocation to release.
// - In the test binary, its own non-throwing global operator new and every operator delete
//   (tests/engine/core/memory/ProbedOperators.cpp) call the three functions above. Unit tests do
//   not link the game's global operators, and this is how the engine's `new (std::nothrow)`
//   reaches the probe there. The throwing operator new is left alone: the C++ runtime,
//   GoogleTest and the platform layer's standard containers allocate through it, never the engine.
//
// Under TESSERA_SANITIZE the probe is compiled out: AddressSanitizer owns the allocator there, and
// tests that need the probe skip.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

class TScAllocProbe {
public:
    enum Scope : int32_t {
        SCOPE_CALLING_THREAD = 0,  // only the thread that armed the probe
        SCOPE_ALL_THREADS = 1,
    };

    // False where the probe is compiled out.
    static constexpr bool isAvailable() { return kAvailable; }

    // Starts watching from a clean slate; one watcher at a time. failAt > 0 makes that allocation
    // from now fail (1: the next one); 0 fails none.
    static void arm(int64_t failAt, Scope scope = SCOPE_CALLING_THREAD);
    static void disarm();

    // Allocations seen since arm(), the failed one included.
    static int64_t getAllocations();
    // True once the chosen allocation has been made to fail.
    static bool hasFailed();
    // Followed blocks allocated since arm() and not yet released; -1 when more were live at once
    // than the probe can follow.
    static int32_t getLiveBlocks();

    // Hook for the heap's allocation paths: true when this allocation must fail.
    static bool refuses() { return isArmed() && refusesArmed(); }

private:
    friend void* tscSystemAlloc(size_t size);
    friend void* tscSystemRealloc(void* block, size_t size);
    friend void tscSystemFree(void* block);

#if defined(TESSERA_SANITIZE)
    static constexpr bool kAvailable = false;
    static bool isArmed() {
        return false;
    }
#else
    static constexpr bool kAvailable = true;
    static bool isArmed() {
        return s_armed.load(std::memory_order_relaxed);
    }
#endif

    static bool refusesArmed();
    static void* allocArmed(size_t size);
    static void* reallocArmed(void* block, size_t size);
    static void releaseArmed(void* block);

    static inline std::atomic<bool> s_armed{false};
};

// The system allocator as the engine uses it, in sight of the probe. Same contracts as malloc,
// realloc and free, except that tscSystemRealloc needs a size above 0.
inline void* tscSystemAlloc(size_t size) {
    return TScAllocProbe::isArmed() ? TScAllocProbe::allocArmed(size) : std::malloc(size);
}
inline void* tscSystemRealloc(void* block, size_t size) {
    return TScAllocProbe::isArmed() ? TScAllocProbe::reallocArmed(block, size) : std::realloc(block, size);
}
inline void tscSystemFree(void* block) {
    if (TScAllocProbe::isArmed())
        TScAllocProbe::releaseArmed(block);
    std::free(block);
}
