/*
 * Verifies that the allocation probe counts the engine's allocations, refuses a chosen one and
 * follows the blocks that are still live. Requests go through the engine's allocation functions, a
 * private heap or the non-throwing operator new, and the probe's counters are read afterwards. A
 * probe covers the scope in which it is declared, so what is set up before it does not count. The
 * order of heap, probe and allocation therefore matters in each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "engine/core/memory/TScAlloc.h"
#include "engine/core/memory/TScAllocProbe.h"
#include "engine/core/memory/TScMemoryManager.h"
#include "engine/core/threads/TScDetachedThread.h"
#include "tests/engine/core/AllocationProbe.h"

using tsc_test::AllocationProbe;

namespace {

class IdleJob : public TScDetachedThread {
protected:
    // The job is allocated and released without being started, so this body exists to make the
    // class concrete.
    int32_t run() override { return 0; }
};

// A private heap, installed for the engine's routing only where a case asks for it.
class ProbeHeap {
public:
    ProbeHeap() {
        uint32_t pools[] = {0x10000, 0};
        heap.init(pools);
    }
    // The destructor body runs before the heap member is destroyed, so the engine's routing never
    // points at a dead heap, even when a failed assertion leaves a test early.
    ~ProbeHeap() { tscSetHeap(nullptr); }
    TScMemoryManager heap;
};

// Keeps the compiler from eliding an allocation whose block is only released.
template <typename T>
T* escape(T* pointer) {
    // The empty assembly emits no instruction, but it takes the pointer as input and declares
    // memory as touched, so the compiler must assume the block is used. Otherwise it may drop a
    // matching new and delete, and the count would be 0.
    asm volatile("" : : "g"(pointer) : "memory");
    return pointer;
}

}  // namespace

TEST(TScAllocProbe, CountsEachEnginePathOnce) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    struct Case {
        const char* what;
        int64_t allocations;
        std::function<void(TScMemoryManager&)> run;
    };
    const Case cases[] = {
        {"tscMalloc without a heap", 1, [](TScMemoryManager&) { tscFree(escape(tscMalloc(64))); }},
        {"tscRealloc of null", 1, [](TScMemoryManager&) { tscFree(escape(tscRealloc(nullptr, 64))); }},
        {"tscHeapNew of 0 bytes", 1, [](TScMemoryManager&) { tscHeapDelete(escape(tscHeapNew(0, 0))); }},
        {"new (std::nothrow) array", 1,
         [](TScMemoryManager&) { delete[] escape(new (std::nothrow) char[10]); }},
        {"new (std::nothrow) object", 1, [](TScMemoryManager&) { delete escape(new (std::nothrow) int(5)); }},
        {"a detached worker", 1,
         [](TScMemoryManager&) {
             IdleJob* job = new (std::nothrow) IdleJob;
             // A fatal assertion returns from the lambda alone, which must return void for it; the
             // checks in the loop below still run.
             ASSERT_NE(job, nullptr);
             job->release();
         }},
        {"heap alloc, calloc, realloc", 3,
         [](TScMemoryManager& heap) {
             // All three requests come to 32 bytes, and realloc of null acts as a plain
             // allocation, so the case counts 3.
             heap.free(heap.alloc(32));
             heap.free(heap.calloc(4, 8));
             heap.free(heap.realloc(nullptr, 32));
         }},
        {"tscMalloc through an installed heap", 1,
         [](TScMemoryManager& heap) {
             // The request passes through two layers, tscMalloc and the heap, and must still count
             // once.
             tscSetHeap(&heap);
             tscFree(escape(tscMalloc(64)));
             tscSetHeap(nullptr);
         }},
        {"throwing new is not the engine's", 0,
         [](TScMemoryManager&) { std::make_unique<std::string>(200, 'x').reset(); }},
        {"empty requests and releasing through realloc", 2,
         [](TScMemoryManager& heap) {
             // Requests for 0 bytes return null and are not counted. The total of 2 comes from the
             // two 16-byte blocks, which a realloc to 0 then releases.
             EXPECT_EQ(tscMalloc(0), nullptr);
             EXPECT_EQ(heap.alloc(0), nullptr);
             EXPECT_EQ(heap.realloc(escape(heap.alloc(16)), 0), nullptr);
             EXPECT_EQ(tscRealloc(escape(tscMalloc(16)), 0), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The heap is set up before the probe is armed, so its own memory is not among the counted
        // allocations.
        ProbeHeap heap;
        AllocationProbe probe;
        c.run(heap.heap);
        EXPECT_EQ(probe.allocations(), c.allocations);
        EXPECT_EQ(probe.liveBlocks(), 0);
        EXPECT_EQ(heap.heap.getUsedWords(), 0) << "heap blocks are given back";
    }
}

TEST(TScAllocProbe, FailsOnlyTheChosenAllocationAndFollowsWhatIsLive) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    // Allocated before the probe is armed, so that releasing it later can show that foreign blocks
    // do not lower the live count.
    void* older = tscMalloc(8);
    AllocationProbe probe(3);
    void* first = tscMalloc(16);
    char* second = new (std::nothrow) char[16];
    void* third = tscMalloc(16);
    int* fourth = new (std::nothrow) int(4);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    EXPECT_TRUE(probe.failed());
    // The refused request counts as an allocation but not as a live block: 4 requests, 3 blocks.
    EXPECT_EQ(probe.allocations(), 4);
    EXPECT_EQ(probe.liveBlocks(), 3);
    tscFree(older);  // older than the probe: not one of its blocks
    tscFree(first);
    delete[] second;
    // Three blocks have been released, but older was never counted, so 3 - 2 = 1 remains, which is
    // fourth.
    EXPECT_EQ(probe.liveBlocks(), 1);
    delete fourth;
    EXPECT_EQ(probe.liveBlocks(), 0);
}

TEST(TScAllocProbe, RefusedReallocKeepsTheBlock) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    ProbeHeap heap;
    heap.heap.setOutOfMemoryFatal(true);  // a refusal is no exhaustion: callers see null
    for (bool onHeap : {false, true}) {
        SCOPED_TRACE(onHeap ? "engine heap" : "system allocator");
        tscSetHeap(onHeap ? &heap.heap : nullptr);
        char* block = static_cast<char*>(tscMalloc(16));
        ASSERT_NE(block, nullptr);
        // Fifteen characters and the terminator fill the 16 bytes exactly, so a lost or cut block
        // shows in the comparisons below.
        std::memcpy(block, "fifteen letters", 16);
        {
            // The inner scope ends this probe before the next one is armed, so the later realloc
            // is not refused.
            AllocationProbe probe(1);
            EXPECT_EQ(tscRealloc(block, 4096), nullptr);
            EXPECT_TRUE(probe.failed());
        }
        EXPECT_STREQ(block, "fifteen letters");
        {
            // A followed block stays followed when it moves; an older one stays unseen.
            AllocationProbe probe;
            char* grown = static_cast<char*>(tscRealloc(block, 4096));
            ASSERT_NE(grown, nullptr);
            // The old address is invalid once the block has been grown, so block must be updated
            // before it is read or freed again.
            block = grown;
            void* fresh = tscMalloc(16);
            fresh = tscRealloc(fresh, 8192);
            ASSERT_NE(fresh, nullptr);
            // Blocks inside the engine heap do not enter the live count; their return is checked
            // through getUsedWords() at the end. With the system allocator only fresh is counted,
            // as block is older than the probe.
            EXPECT_EQ(probe.liveBlocks(), onHeap ? 0 : 1);
            tscFree(fresh);
            EXPECT_EQ(probe.liveBlocks(), 0);
        }
        EXPECT_STREQ(block, "fifteen letters");
        // Freed while the routing of this pass is still installed, so the block goes back to the
        // allocator it came from.
        tscFree(block);
    }
    EXPECT_EQ(heap.heap.getUsedWords(), 0);
}

TEST(TScAllocProbe, WatchesTheArmingThreadUnlessToldOtherwise) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    auto allocateElsewhere = [] {
        std::thread other([] { tscFree(escape(tscMalloc(32))); });
        // Joining makes sure the allocation and its release are over before the counters are read.
        other.join();
    };
    {
        AllocationProbe probe(1);
        allocateElsewhere();  // would have failed had it been watched
        EXPECT_EQ(probe.allocations(), 0);
        EXPECT_FALSE(probe.failed());
    }
    {
        // The same helper now counts once, because the scope takes in threads other than the one
        // that armed the probe.
        AllocationProbe probe(0, TScAllocProbe::SCOPE_ALL_THREADS);
        allocateElsewhere();
        EXPECT_EQ(probe.allocations(), 1);
        EXPECT_EQ(probe.liveBlocks(), 0);
    }
}
