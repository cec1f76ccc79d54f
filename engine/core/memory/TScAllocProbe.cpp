#include "engine/core/memory/TScAllocProbe.h"

#include <cstring>
#include <mutex>

#include "engine/core/threads/TScThread.h"

namespace {

// Open addressing over block addresses; 0 is a free slot, kGone one whose block was released.
constexpr int32_t kSlots = 1 << 13;
constexpr uintptr_t kGone = 1;

// Everything below is guarded by g_lock; the armed paths are slow on purpose, never the hooks.
std::mutex g_lock;
int32_t g_thread = 0;  // the watched thread, 0 for all
int64_t g_allocations = 0;
int64_t g_failAt = 0;
bool g_failed = false;
uintptr_t g_slots[kSlots];
int32_t g_live = 0;
bool g_overflow = false;

uint32_t slotOf(uintptr_t block) {
    return static_cast<uint32_t>((block >> 4) * 0x9E3779B97F4A7C15ull >> 40) & (kSlots - 1);
}

void follow(void* block) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(block);
    for (uint32_t i = slotOf(key), n = 0; n < kSlots; i = (i + 1) & (kSlots - 1), ++n) {
        if (g_slots[i] == 0 || g_slots[i] == kGone) {
            g_slots[i] = key;
            ++g_live;
            return;
        }
    }
    g_overflow = true;
}

// False when the block was not followed (allocated before arm() or on an unwatched thread).
bool forget(uintptr_t key) {
    for (uint32_t i = slotOf(key), n = 0; n < kSlots && g_slots[i] != 0; i = (i + 1) & (kSlots - 1), ++n) {
        if (g_slots[i] == key) {
            g_slots[i] = kGone;
            --g_live;
            return true;
        }
    }
    return false;
}

// Counts the allocation when it is watched; true when it is the one to fail. Needs g_lock.
bool countRefusing(bool* watched) {
    *watched = g_thread == 0 || g_thread == tscWinceGetCurrentThreadId();
    if (!*watched)
        return false;
    ++g_allocations;
    if (g_allocations != g_failAt)
        return false;
    g_failed = true;
    return true;
}

}  // namespace

void TScAllocProbe::arm(int64_t failAt, Scope scope) {
    if (!kAvailable)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    g_thread = scope == SCOPE_ALL_THREADS ? 0 : tscWinceGetCurrentThreadId();
    g_allocations = 0;
    g_failAt = failAt;
    g_failed = false;
    std::memset(g_slots, 0, sizeof g_slots);
    g_live = 0;
    g_overflow = false;
    s_armed.store(true, std::memory_order_relaxed);
}

void TScAllocProbe::disarm() {
    std::lock_guard<std::mutex> hold(g_lock);
    s_armed.store(false, std::memory_order_relaxed);
}

int64_t TScAllocProbe::getAllocations() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_allocations;
}

bool TScAllocProbe::hasFailed() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_failed;
}

int32_t TScAllocProbe::getLiveBlocks() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_overflow ? -1 : g_live;
}

bool TScAllocProbe::refusesArmed() {
    std::lock_guard<std::mutex> hold(g_lock);
    bool watched = false;
    return isArmed() && countRefusing(&watched);
}

void* TScAllocProbe::allocArmed(size_t size) {
    std::lock_guard<std::mutex> hold(g_lock);
    bool watched = false;
    // Disarmed since the hook looked: an ordinary allocation.
    if (!isArmed())
        return std::malloc(size);
    if (countRefusing(&watched))
        return nullptr;
    void* block = std::malloc(size);
    if (block && watched)
        follow(block);
    return block;
}

void* TScAllocProbe::reallocArmed(void* block, size_t size) {
    // Under the lock as a whole: the old address may be handed out again the moment realloc
    // lets go of it, and another thread's allocation must not be forgotten in its place.
    std::lock_guard<std::mutex> hold(g_lock);
    bool watched = false;
    if (!isArmed())
        return std::realloc(block, size);
    if (countRefusing(&watched))
        return nullptr;
    // Kept as a number: the old block is gone once realloc has moved it.
    const uintptr_t old = reinterpret_cast<uintptr_t>(block);
    void* moved = std::realloc(block, size);
    if (!moved || reinterpret_cast<uintptr_t>(moved) == old)
        return moved;
    // A block that was followed stays followed; one older than the probe stays unseen.
    if (old == 0 ? watched : forget(old))
        follow(moved);
    return moved;
}

void TScAllocProbe::releaseArmed(void* block) {
    if (!block)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (isArmed())
        forget(reinterpret_cast<uintptr_t>(block));
}
