/*
 * Sends allocations to the installed engine heap or, with none, to the system allocator, and
 * returns released blocks to whichever one owns them. Ownership is judged by address alone: first
 * the current heap's range, then the range last retired, and only then the system allocator. The
 * placement operators, tscMalloc and tscFree all funnel into tscHeapNew and tscHeapDelete.
 * tscSetHeap must run while the outgoing heap still has its pools, because it asks that heap for
 * the range to retire.
 */
#include "engine/core/memory/TScAlloc.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "engine/core/memory/TScAllocProbe.h"
#include "engine/core/memory/TScMemoryManager.h"

namespace {

std::atomic<TScMemoryManager*> g_heap{nullptr};
// Pools of the last heap removed: their memory is gone, so releases inside it are dropped.
std::atomic<uintptr_t> g_retiredBegin{0};
std::atomic<uintptr_t> g_retiredEnd{0};

bool inRetiredPools(const void* pointer) {
    uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    return p >= g_retiredBegin.load() && p < g_retiredEnd.load();
}

#if defined(TESSERA_SANITIZE)
constexpr bool kSystemOnly = true;
#else
constexpr bool kSystemOnly = false;
#endif

TScMemoryManager* routedHeap() {
    return kSystemOnly ? nullptr : g_heap.load();
}

}  // namespace

void tscSetHeap(TScMemoryManager* heap) {
    TScMemoryManager* old = g_heap.exchange(heap);
    if (old && old != heap) {
        g_retiredBegin.store(reinterpret_cast<uintptr_t>(old->rangeBegin()));
        g_retiredEnd.store(reinterpret_cast<uintptr_t>(old->rangeEnd()));
    }
    if (heap) {
        // Half-open ranges overlap when each begins before the other ends. An empty range (0, 0)
        // on either side therefore overlaps nothing.
        uintptr_t begin = reinterpret_cast<uintptr_t>(heap->rangeBegin());
        uintptr_t end = reinterpret_cast<uintptr_t>(heap->rangeEnd());
        // A new heap mapped where an old one was: its blocks are live again.
        if (begin < g_retiredEnd.load() && end > g_retiredBegin.load()) {
            g_retiredBegin.store(0);
            g_retiredEnd.store(0);
        }
    }
}

TScMemoryManager* tscGetHeap() {
    return g_heap.load();
}

void* tscHeapNew(size_t size, int32_t flags) {
    if (size == 0)
        size = 1;
    // The heap takes a signed 32-bit byte count, so larger sizes must stop before the cast below.
    if (size > INT32_MAX)
        return nullptr;
    if (TScMemoryManager* heap = routedHeap())
        return heap->alloc(static_cast<int32_t>(size), flags);
    return tscSystemAlloc(size);
}

void tscHeapDelete(void* pointer) {
    if (!pointer)
        return;
    if (TScMemoryManager* heap = routedHeap()) {
        if (heap->contains(pointer)) {
            heap->free(pointer);
            return;
        }
    }
    if (inRetiredPools(pointer))
        return;
    tscSystemFree(pointer);
}

void* tscMalloc(size_t size) {
    if (size == 0)
        return nullptr;
    return tscHeapNew(size, 0);
}

void* tscRealloc(void* pointer, size_t size) {
    if (size > INT32_MAX)
        return nullptr;
    // Settled before the routing, since tscSystemRealloc needs a size above 0.
    if (size == 0) {
        tscFree(pointer);
        return nullptr;
    }
    // A system block allocated before the heap was installed fails contains() and is resized by
    // the system allocator, so it never changes owner.
    TScMemoryManager* heap = routedHeap();
    if (heap && (!pointer || heap->contains(pointer)))
        return heap->realloc(pointer, static_cast<int32_t>(size));
    if (pointer && inRetiredPools(pointer))
        return nullptr;
    return tscSystemRealloc(pointer, size);
}

void tscFree(void* pointer) {
    tscHeapDelete(pointer);
}

void* operator new(size_t size, int flags) noexcept {
    return tscHeapNew(size, flags);
}
void* operator new[](size_t size, int flags) noexcept {
    return tscHeapNew(size, flags);
}
void operator delete(void* pointer, int) noexcept {
    tscHeapDelete(pointer);
}
void operator delete[](void* pointer, int) noexcept {
    tscHeapDelete(pointer);
}
