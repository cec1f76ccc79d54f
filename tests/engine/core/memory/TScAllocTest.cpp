/*
 * Exercises tscMalloc, tscHeapNew and their counterparts, first with no heap installed and then
 * with a 64 KB heap set through tscSetHeap. The installed heap is global state: SetUp points it at
 * the fixture's member, and TearDown clears it before that member is destroyed. heap.contains
 * tells which allocator served a block, and getUsedWords returning to zero shows that the release
 * reached the same heap. Under TESSERA_SANITIZE the routing expectations flip to the system
 * allocator.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/memory/TScAlloc.h"
#include "engine/core/memory/TScMemoryManager.h"

namespace {

#if defined(TESSERA_SANITIZE)
constexpr bool kRouted = false;  // everything on the system allocator, visible to ASan
#else
constexpr bool kRouted = true;
#endif

class TScAlloc : public testing::Test {
protected:
    void SetUp() override {
        uint32_t pools[] = {0x10000, 0};
        heap.init(pools);
        tscSetHeap(&heap);
    }
    void TearDown() override { tscSetHeap(nullptr); }
    TScMemoryManager heap;
};

}  // namespace

TEST(tscMalloc, SystemAllocatorWithoutHeap) {
    ASSERT_EQ(tscGetHeap(), nullptr);
    char* p = static_cast<char*>(tscMalloc(64));
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, 64);
    p = static_cast<char*>(tscRealloc(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[63], 1);
    tscFree(p);
    EXPECT_EQ(tscMalloc(0), nullptr);
    // Unlike tscMalloc(0), a zero-byte tscHeapNew must give a non-null pointer, as operator new
    // does.
    void* q = tscHeapNew(0, 0);
    EXPECT_NE(q, nullptr);
    tscHeapDelete(q);
}

TEST_F(TScAlloc, RoutesToTheInstalledHeap) {
    char* p = static_cast<char*>(tscMalloc(100));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.contains(p), kRouted);
    std::memset(p, 7, 100);
    p = static_cast<char*>(tscRealloc(p, 3000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.contains(p), kRouted);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 7);
    tscFree(p);
    EXPECT_EQ(heap.getUsedWords(), 0);

    // The extra argument picks an overloaded operator new; a delete expression could not pass it
    // back, so the matching operator delete is called by hand.
    void* q = new (1) int(3);
    EXPECT_EQ(heap.contains(q), kRouted);
    ::operator delete(q, 1);
    EXPECT_EQ(heap.getUsedWords(), 0);
    EXPECT_TRUE(heap.check());
}

TEST_F(TScAlloc, RefusesSizesBeyondInt32) {
    EXPECT_EQ(tscMalloc(static_cast<size_t>(INT32_MAX) + 1), nullptr);
    EXPECT_EQ(tscHeapNew(SIZE_MAX, 0), nullptr);
    void* p = tscMalloc(10);
    // Cut to 32 bits, 1 << 33 would become 0, which the heap's realloc takes as a release, so the
    // size must be checked before it is narrowed.
    EXPECT_EQ(tscRealloc(p, static_cast<size_t>(1) << 33), nullptr);
    tscFree(p);  // still valid after the refused growth
    EXPECT_EQ(heap.getUsedWords(), 0);
}

TEST_F(TScAlloc, SystemBlocksGoBackToTheSystem) {
    // As from the C++ runtime's own operators: outside the pools, released with free.
    char* system = static_cast<char*>(std::malloc(50));
    ASSERT_NE(system, nullptr);
    std::strcpy(system, "system");
    system = static_cast<char*>(tscRealloc(system, 5000));
    ASSERT_NE(system, nullptr);
    EXPECT_FALSE(heap.contains(system));
    EXPECT_STREQ(system, "system");
    tscFree(system);
    tscHeapDelete(std::malloc(10));
    EXPECT_EQ(heap.getUsedWords(), 0);
}

TEST_F(TScAlloc, BlocksOfARemovedHeapAreDropped) {
    if (!kRouted)
        GTEST_SKIP() << "no heap blocks under the sanitizer";
    void* p = tscMalloc(100);
    ASSERT_NE(p, nullptr);
    tscSetHeap(nullptr);
    // The pools are about to go with the heap; handing p to free() would corrupt the system heap.
    tscFree(p);
    EXPECT_EQ(tscRealloc(p, 200), nullptr);
    EXPECT_TRUE(heap.contains(p));
    EXPECT_EQ(heap.getBlockSize(p), 112) << "still allocated: the release was dropped";
}
