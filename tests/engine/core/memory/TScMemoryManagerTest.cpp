/*
 * Checks TScMemoryManager from the outside: sizes, splitting, merging, reallocation, the reserve,
 * locking and fatal exits. Most tests set up pools with make, issue requests whose word counts are
 * worked out by hand, and then call expectConsistent, which pairs the heap's own check with the
 * free-memory formula. Block layout is read back through drawMap, which mapBlocks turns into a
 * list. Sizes come in two units: requests and getBlockSize count bytes, while pool, used and map
 * figures count 4-byte words. The death tests build a heap of their own inside a child process.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "engine/core/memory/TScMemoryManager.h"

namespace {

// One block as seen in the map. The length includes the header word, so 4 * words matches
// getBlockSize for an allocated block.
struct MapBlock {
    int32_t start;  // word index in the map
    int32_t words;
    bool allocated;
};

// The heap's own picture of its pools, split into blocks.
std::vector<MapBlock> mapBlocks(TScMemoryManager& heap) {
    // One cell per word in a single row, so a cell's index is also its word index across all pools
    // laid end to end.
    std::vector<int32_t> cells(static_cast<size_t>(heap.getTotalWords()), -1);
    heap.drawMap(cells.data(), heap.getTotalWords(), 1);
    std::vector<MapBlock> blocks;
    for (int32_t i = 0; i < static_cast<int32_t>(cells.size()); ++i) {
        // 0xffff marks a block's header word, and the cell after it gives the state: 0xc00000 for
        // allocated, 0 for free. Reading i + 1 relies on a block having at least 4 words.
        if (cells[i] == 0xffff) {
            blocks.push_back({i, 1, cells[i + 1] == 0xc00000});
        } else {
            // The fatal ASSERT macros need a function returning void, so this one records the
            // failure and then leaves the loop by hand, before back() is called on an empty
            // vector.
            EXPECT_FALSE(blocks.empty());
            if (blocks.empty())
                break;
            EXPECT_EQ(cells[i], blocks.back().allocated ? 0xc00000 : 0) << "word " << i;
            ++blocks.back().words;
        }
    }
    return blocks;
}

int32_t largestFree(TScMemoryManager& heap) {
    int32_t largest = 0;
    for (const MapBlock& b : mapBlocks(heap))
        if (!b.allocated && b.words > largest)
            largest = b.words;
    return largest;
}

int32_t freeBlockCount(TScMemoryManager& heap) {
    int32_t count = 0;
    for (const MapBlock& b : mapBlocks(heap)) count += b.allocated ? 0 : 1;
    return count;
}

class TScMemoryManagerTest : public testing::Test {
protected:
    // Takes the sizes by value because init expects a list ended by 0, which is appended here. A
    // test may call it again to set the same heap up afresh.
    void make(std::vector<uint32_t> sizes) {
        sizes.push_back(0);
        heap.init(sizes.data());
    }
    void expectConsistent() {
        EXPECT_TRUE(heap.check());
        // getBlockCount counts splits, not blocks: it is 0 for fresh pools and rises with each
        // block cut off. One header word is deducted per split. For a 24-word pool with 8 words in
        // use and one split this gives 4 * (24 - 1 - 8) = 60 bytes, exactly the payload of the
        // 16-word rest.
        EXPECT_EQ(heap.getFreeMemory(),
                  4 * (heap.getTotalWords() - heap.getBlockCount() - heap.getUsedWords()));
    }
    TScMemoryManager heap;
};

}  // namespace

TEST(TScMemoryManagerSizes, RequestToBlockWords) {
    // Header word plus payload, rounded up to 16-byte granules (computed by hand: 4 * ceil((b+4)/16)).
    struct Case {
        // 64 bits wide because the header pushes the largest request past int32: 2147483647 + 4
        // bytes round up to 134217729 granules, which are 536870916 words.
        int64_t bytes;
        int64_t words;
    } cases[] = {{0, 0},   {-5, 0},  {1, 4},    {12, 4},     {13, 8},      {16, 8},
                 {28, 8},  {29, 12}, {44, 12},  {45, 16},    {60, 16},     {61, 20},
                 {76, 20}, {77, 24}, {100, 28}, {1000, 252}, {4096, 1028}, {INT32_MAX, 536870916}};
    for (const Case& c : cases)
        EXPECT_EQ(TScMemoryManager::blockWordsFor(c.bytes), c.words) << c.bytes << " bytes";
}

TEST_F(TScMemoryManagerTest, FreshPoolsAndAlignment) {
    make({0x600000, 0x200000, 100});
    EXPECT_EQ(heap.getPoolCount(), 3);
    // 0x600000 bytes divided by 4. Pool sizes are rounded up to 16 bytes, but no header is added
    // to them as it is to a request.
    EXPECT_EQ(heap.getPoolWords(0), 0x180000);
    EXPECT_EQ(heap.getPoolWords(2), 28) << "100 bytes round up to 112";
    EXPECT_EQ(heap.getTotalWords(), 0x180000 + 0x80000 + 28);
    EXPECT_EQ(heap.getFreeMemory(), 4 * heap.getTotalWords());
    expectConsistent();
    for (int32_t bytes : {1, 7, 12, 13, 100, 5000}) {
        void* p = heap.alloc(bytes);
        ASSERT_NE(p, nullptr);
        // The pointer handed out lies one header word past the block's start. Since block sizes
        // are multiples of 16 bytes, an aligned first payload keeps the later ones in the pool
        // aligned too; a block size off that grid would break this for its successors.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << bytes;
        EXPECT_EQ(heap.getBlockSize(p), 4 * TScMemoryManager::blockWordsFor(bytes));
        EXPECT_TRUE(heap.contains(p));
    }
    expectConsistent();
    EXPECT_EQ(heap.alloc(0), nullptr);
    EXPECT_EQ(heap.alloc(-1), nullptr);
}

// A 16-byte request takes 8 words. A free block splits when the rest would exceed 4 words.
TEST_F(TScMemoryManagerTest, SplitOrWholeUse) {
    make({96});  // one free block of 24 words
    void* p = heap.alloc(16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.getBlockSize(p), 32);
    std::vector<MapBlock> blocks = mapBlocks(heap);
    ASSERT_EQ(blocks.size(), 2u);
    // 24 - 8 = 16 words remain, more than the limit of 4, so they become a block of their own.
    EXPECT_EQ(blocks[1].words, 16) << "rest of 16 words goes to small list 12";
    EXPECT_FALSE(blocks[1].allocated);
    EXPECT_EQ(heap.getBlockCount(), 1);
    // The rest is served straight from its small list: exactly the remaining words.
    void* q = heap.alloc(60);
    // 60 bytes plus the header are 64 bytes, or 16 words, so the rest is used up without another
    // split.
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(static_cast<char*>(q) - static_cast<char*>(p), 32);
    EXPECT_EQ(heap.getBlockSize(q), 64);
    expectConsistent();
    heap.destroy();

    make({48});  // one free block of 12 words = 8 + 4: used whole
    p = heap.alloc(16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.getBlockSize(p), 48);
    // The 4 spare words stay with the block, so no split is counted and all 12 words are booked as
    // used, though the request needed only 8.
    EXPECT_EQ(heap.getBlockCount(), 0);
    EXPECT_EQ(heap.getUsedWords(), 12);
    expectConsistent();
}

TEST_F(TScMemoryManagerTest, MergingIsDeferredUntilCompactionOrAFailingSearch) {
    make({1024});               // 256 words
    void* a = heap.alloc(240);  // 64 words each
    void* b = heap.alloc(240);
    void* c = heap.alloc(240);
    void* d = heap.alloc(240);
    ASSERT_TRUE(a && b && c && d);
    // Three splits make four blocks; the fourth takes the last 64 words whole. The result is -12,
    // so free memory is a signed estimate that drops below zero in a full pool, and callers must
    // not treat it as unsigned.
    EXPECT_EQ(heap.getFreeMemory(), 4 * (256 - 3 - 256));
    heap.free(a);
    heap.free(b);
    EXPECT_EQ(freeBlockCount(heap), 2) << "neighbours stay apart after release";
    EXPECT_EQ(heap.getBlockCount(), 3);
    expectConsistent();
    heap.compact();
    EXPECT_EQ(freeBlockCount(heap), 1);
    // Joining a and b undoes one split, so the count falls from 3 to 2 and one header word becomes
    // usable again.
    EXPECT_EQ(heap.getBlockCount(), 2);
    expectConsistent();

    heap.free(c);
    EXPECT_EQ(freeBlockCount(heap), 2);
    // 192 words fit only in the merged run of all three.
    void* big = heap.alloc(700);
    // 700 bytes need 176 words, while the free blocks hold 128 and 64. The first search therefore
    // fails, the heap compacts and searches again, and the joined run starts at a's old address.
    EXPECT_EQ(big, a);
    expectConsistent();
}

TEST_F(TScMemoryManagerTest, DoubleFreeAndForeignPointers) {
    make({4096});
    void* p = heap.alloc(100);
    void* q = heap.alloc(100);
    heap.free(p);
    int32_t used = heap.getUsedWords();
    int32_t free = heap.getFreeMemory();
    // A second release must leave both counters alone; subtracting the block's words twice would
    // throw off every later free-memory estimate.
    heap.free(p);
    EXPECT_EQ(heap.getUsedWords(), used);
    EXPECT_EQ(heap.getFreeMemory(), free);
    EXPECT_EQ(heap.getBlockSize(p), 0) << "not allocated";
    EXPECT_EQ(heap.getBlockSize(nullptr), 0);
    heap.free(nullptr);
    expectConsistent();

    int local[8] = {};
    EXPECT_EQ(heap.getBlockSize(local), 0);
    EXPECT_EQ(heap.realloc(local, 10), nullptr);
    // Never handed to the system allocator: ignored in release builds, caught in debug builds.
    EXPECT_DEBUG_DEATH(heap.free(local), "outside the pools");
    // This address is inside the pools but not at the start of a payload, and it is rejected like
    // a foreign one.
    EXPECT_DEBUG_DEATH(heap.free(static_cast<char*>(q) + 4), "outside the pools");
    // In debug builds the bad releases ran in a child process, in release builds in this one, so
    // this shows there that they were ignored.
    EXPECT_EQ(heap.getUsedWords(), used);
    expectConsistent();
}

TEST_F(TScMemoryManagerTest, ReallocInPlaceAndMoves) {
    make({4096});                                   // 1024 words
    char* a = static_cast<char*>(heap.alloc(100));  // 28 words
    char* b = static_cast<char*>(heap.alloc(100));
    char* c = static_cast<char*>(heap.alloc(100));
    ASSERT_TRUE(a && b && c);
    std::memset(b, 0x5b, 100);

    // Same block size: same pointer, nothing changes.
    EXPECT_EQ(heap.realloc(b, 105), b);
    // 105 + 4 bytes still round up to 112, the size the block already has.
    EXPECT_EQ(heap.getBlockSize(b), 112);

    // Shrink: same pointer, the upper part becomes a free block.
    EXPECT_EQ(heap.realloc(b, 40), b);
    // 40 bytes need 12 words, so 16 of the 28 words are split off above b.
    EXPECT_EQ(heap.getBlockSize(b), 48);
    expectConsistent();

    // Grow forward into that free part.
    EXPECT_EQ(heap.realloc(b, 100), b);
    EXPECT_EQ(heap.getBlockSize(b), 112);
    // Only the first 40 bytes are promised: the shrink gave up the rest, and the free block made
    // from it may have overwritten them.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(b[i], 0x5b);
    expectConsistent();

    // Grow backward: a is free before b, c allocated after it.
    heap.free(a);
    // b needs 48 words and its upper neighbour c is in use. a and b together have 28 + 28 = 56, so
    // the block now starts at a, the payload moves down, and the 8 words left over become free.
    char* moved = static_cast<char*>(heap.realloc(b, 180));
    EXPECT_EQ(moved, a);
    EXPECT_EQ(heap.getBlockSize(moved), 4 * TScMemoryManager::blockWordsFor(180));
    for (int i = 0; i < 40; ++i) ASSERT_EQ(moved[i], 0x5b) << i;
    expectConsistent();

    // Neither neighbour free: a new block, copy, old one released.
    char* d = static_cast<char*>(heap.alloc(100));
    ASSERT_NE(heap.alloc(100), nullptr);  // keeps d's upper neighbour allocated
    std::memset(d, 0x3d, 100);
    // 400 bytes need 104 words against d's 28, with c allocated below and the block just made
    // above.
    char* e = static_cast<char*>(heap.realloc(d, 400));
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e, d);
    EXPECT_EQ(heap.getBlockSize(d), 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(e[i], 0x3d);
    expectConsistent();

    // Null and zero.
    void* f = heap.realloc(nullptr, 50);
    EXPECT_NE(f, nullptr);
    int32_t used = heap.getUsedWords();
    EXPECT_EQ(heap.realloc(f, 0), nullptr);
    // Size 0 acts as a release: f's 16 words leave the used count, and the null result is no
    // failure here.
    EXPECT_EQ(heap.getUsedWords(), used - TScMemoryManager::blockWordsFor(50));
    EXPECT_EQ(heap.realloc(nullptr, 0), nullptr);
    expectConsistent();
}

TEST_F(TScMemoryManagerTest, FailedGrowthKeepsTheOldBlock) {
    make({1024});
    char* a = static_cast<char*>(heap.alloc(500));
    char* b = static_cast<char*>(heap.alloc(400));
    ASSERT_TRUE(a && b);
    std::memset(a, 0x11, 500);
    int32_t used = heap.getUsedWords();
    // a holds 512 bytes and the estimate of free memory is 4 * (256 - 2 - 232) = 88, which
    // together stay below 800. As with the standard realloc, null means the caller still owns the
    // old block, so its size and contents must be untouched.
    EXPECT_EQ(heap.realloc(a, 800), nullptr);
    EXPECT_EQ(heap.getBlockSize(a), 4 * TScMemoryManager::blockWordsFor(500));
    EXPECT_EQ(heap.getUsedWords(), used);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(a[i], 0x11);
    expectConsistent();
}

// Growing backwards needs to know whether the block below is free. A free block's size sits in its
// last word, but in an allocated block that word belongs to the caller and can hold anything, so
// it may be trusted only once the neighbour is known to be free.
TEST_F(TScMemoryManagerTest, TopAllocationIsNeverGrownIntoBackwards) {
    make({4096});                                  // 1024 words
    void* a = heap.alloc(1000);                    // 252 words
    char* y = static_cast<char*>(heap.alloc(60));  // 16 words
    // The remaining 756 words: 752 wanted, the spare 4 words go with the block.
    void* z = heap.alloc(3000);
    ASSERT_TRUE(a && y && z);
    // With z taking all 756 words, y has no free space above it and can grow only downwards or by
    // moving.
    EXPECT_EQ(largestFree(heap), 0);
    heap.free(a);
    char* top = static_cast<char*>(heap.alloc(100, TScMemoryManager::kAllocTop));  // 28 words
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top + 112, y) << "taken from the high end, right below y";
    // Make top's last word look like a free block's footer.
    std::memset(top, 0x77, 108);
    int32_t fakeFooter = 28;
    // The payload has 108 bytes, so this fills its last word, directly below y's header.
    std::memcpy(top + 108 - 4, &fakeFooter, 4);
    std::memset(y, 0x44, 60);
    // y has 16 words and needs 40. Believing the fake size would make 28 + 16 = 44 look
    // sufficient, and y would grow over top's live data.
    char* grown = static_cast<char*>(heap.realloc(y, 150));
    ASSERT_NE(grown, nullptr);
    EXPECT_FALSE(grown >= top && grown < top + 112);
    EXPECT_EQ(grown, static_cast<char*>(a)) << "moved to the free lower part";
    // Stops at 104 because bytes 104 to 107 hold the fake footer, not the fill.
    for (int i = 0; i < 104; ++i) ASSERT_EQ(top[i], 0x77) << i;
    for (int i = 0; i < 60; ++i) ASSERT_EQ(grown[i], 0x44) << i;
    expectConsistent();
}

TEST_F(TScMemoryManagerTest, ReserveIsKeptBackUnlessEntered) {
    make({8192});
    heap.setReserveBytes(1000);
    int32_t free = heap.getFreeMemory();
    // Granting this would leave 999 bytes free, one short of the reserve.
    EXPECT_EQ(heap.alloc(free - 999), nullptr);
    EXPECT_EQ(heap.calloc(1, free - 999), nullptr);
    EXPECT_EQ(heap.getUsedWords(), 0);
    // Entering is counted, so each useReserve(true) needs its own useReserve(false) before the
    // reserve is held back again.
    heap.useReserve(true);
    EXPECT_EQ(heap.getReserveNesting(), 1);
    void* p = heap.alloc(free - 999);
    EXPECT_NE(p, nullptr);
    heap.useReserve(false);
    heap.free(p);

    p = heap.alloc(100);
    ASSERT_NE(p, nullptr);
    free = heap.getFreeMemory();
    // Growth that would eat into the reserve is refused and keeps the block.
    EXPECT_EQ(heap.realloc(p, heap.getBlockSize(p) + free - 999), nullptr);
    EXPECT_EQ(heap.getBlockSize(p), 112);
    EXPECT_NE(heap.realloc(p, 2000), nullptr);
    expectConsistent();
}

TEST_F(TScMemoryManagerTest, OversizedAndOverflowingRequests) {
    make({8192});
    EXPECT_EQ(heap.alloc(INT32_MAX), nullptr);
    EXPECT_EQ(heap.calloc(65536, 65536), nullptr) << "count x size overflows int32";
    EXPECT_EQ(heap.calloc(-1, 10), nullptr);
    heap.useReserve(true);
    EXPECT_EQ(heap.alloc(INT32_MAX), nullptr);
    heap.useReserve(false);
    unsigned char* z = static_cast<unsigned char*>(heap.calloc(10, 30));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(z[i], 0);
    expectConsistent();
}

TEST_F(TScMemoryManagerTest, OverflowingCallocIsRefusedInsideTheReserve) {
    // The pool would serve the wrapped 32-bit product (65536 bytes); inside the reserve nothing
    // but the overflow check stands between the request and a 4 GB clear.
    make({256 * 1024});
    heap.useReserve(true);
    EXPECT_EQ(heap.calloc(65537, 65536), nullptr);
    // Both products are 2^32 + 65536; swapping the factors shows that the check does not depend on
    // which one is larger.
    EXPECT_EQ(heap.calloc(65536, 65537), nullptr);
    heap.useReserve(false);
    EXPECT_EQ(heap.getUsedWords(), 0);
    expectConsistent();
}

TEST_F(TScMemoryManagerTest, LargeListIndexAcrossRegions) {
    make({0x40000});  // 256 KB: 8 regions of 32 KB
    std::vector<void*> blocks;
    // Each block takes 304 words, or 1216 bytes, so about 27 fit in a region and the 200 blocks
    // reach into all eight.
    for (int i = 0; i < 200; ++i) blocks.push_back(heap.alloc(1200));
    for (void* p : blocks) ASSERT_NE(p, nullptr);
    // Release from the top down and alternately so insertions land in every region.
    for (int i = 199; i >= 0; i -= 2) heap.free(blocks[i]);
    EXPECT_TRUE(heap.check());
    // The even blocks go in between free neighbours already listed, so these insertions land in
    // the middle of the address order, not at its ends.
    for (int i = 0; i < 200; i += 2) heap.free(blocks[i]);
    EXPECT_TRUE(heap.check());
    // 200 released blocks and the unused tail are 201 separate free blocks until this joins them.
    heap.compact();
    EXPECT_EQ(freeBlockCount(heap), 1);
    EXPECT_EQ(heap.getUsedWords(), 0);
    expectConsistent();
}

TEST_F(TScMemoryManagerTest, SeededRandomSequence) {
    make({0x10000, 0x8000, 0x4000});
    // A block the test still owns. bytes is the size asked for, not the block's size, and fill is
    // the value every payload byte should hold.
    struct Live {
        unsigned char* p;
        int32_t bytes;
        unsigned char fill;
    };
    std::vector<Live> live;
    std::mt19937 rng(20261217);
    auto expectFilled = [](const Live& l) {
        for (int32_t i = 0; i < l.bytes; ++i)
            if (l.p[i] != l.fill)
                return false;
        return true;
    };
    auto randomSize = [&]() {
        // Mostly small, a tail up to 4 KB.
        return (rng() % 4 == 0) ? static_cast<int32_t>(1 + rng() % 4096)
                                : static_cast<int32_t>(1 + rng() % 120);
    };
    int nulls = 0;
    for (int step = 0; step < 12000; ++step) {
        // Out of ten draws, five allocate, three release and two reallocate. Allocations outnumber
        // releases, so the pools fill up and failure paths are reached. With nothing live, an
        // allocation is forced.
        uint32_t op = rng() % 10;
        if (op < 5 || live.empty()) {
            int32_t bytes = randomSize();
            int32_t flags = (rng() % 8 == 0) ? TScMemoryManager::kAllocTop : 0;
            int32_t freeBefore = heap.getFreeMemory();
            auto* p = static_cast<unsigned char*>(heap.alloc(bytes, flags));
            if (!p) {
                ++nulls;
                // Only when the free-memory estimate refuses it, or when no free block fits even after
                // the compaction the failed search ran.
                if (freeBefore >= bytes) {
                    // The search fails only after compacting, so the map read here already shows
                    // merged blocks. A free block large enough at this point would mean the search
                    // missed it.
                    ASSERT_LT(largestFree(heap), TScMemoryManager::blockWordsFor(bytes)) << "step " << step;
                }
            } else {
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
                unsigned char fill = static_cast<unsigned char>(rng());
                std::memset(p, fill, static_cast<size_t>(bytes));
                live.push_back({p, bytes, fill});
            }
        } else if (op < 8) {
            size_t i = rng() % live.size();
            ASSERT_TRUE(expectFilled(live[i])) << "step " << step;
            heap.free(live[i].p);
            // Order in the list does not matter, so the last entry fills the gap.
            live[i] = live.back();
            live.pop_back();
        } else {
            size_t i = rng() % live.size();
            int32_t bytes = randomSize();
            int32_t oldSize = heap.getBlockSize(live[i].p);
            auto* p = static_cast<unsigned char*>(heap.realloc(live[i].p, bytes));
            if (!p) {
                ++nulls;
                ASSERT_EQ(heap.getBlockSize(live[i].p), oldSize) << "old block kept, step " << step;
                ASSERT_TRUE(expectFilled(live[i])) << "step " << step;
            } else {
                Live moved{p, bytes, live[i].fill};
                // Only the smaller of the old and new sizes is sure to be preserved. This must be
                // checked before the memset below refills the block at its new size.
                Live kept{p, std::min(bytes, live[i].bytes), live[i].fill};
                ASSERT_TRUE(expectFilled(kept)) << "payload kept, step " << step;
                std::memset(p, moved.fill, static_cast<size_t>(bytes));
                live[i] = moved;
            }
        }
        if (step % 500 == 499)
            heap.compact();

        ASSERT_TRUE(heap.check()) << "step " << step;
        int64_t sum = 0;
        for (const Live& l : live) {
            int32_t size = heap.getBlockSize(l.p);
            int64_t wanted = 4 * TScMemoryManager::blockWordsFor(l.bytes);
            ASSERT_GE(size, wanted) << "step " << step;
            // Block sizes step by 16 bytes and a rest above 16 bytes is split off, so the excess
            // is either 0 or 16.
            ASSERT_LE(size, wanted + 16) << "at most one spare granule, step " << step;
            sum += size;
        }
        // Every used word must belong to a block still in the list; a lost block or a release
        // booked wrongly shows up at this step instead of at the end.
        ASSERT_EQ(sum, 4 * static_cast<int64_t>(heap.getUsedWords())) << "step " << step;
        ASSERT_EQ(heap.getFreeMemory(),
                  4 * (heap.getTotalWords() - heap.getBlockCount() - heap.getUsedWords()));
        if (step % 256 == 0) {
            for (const Live& l : live) ASSERT_TRUE(expectFilled(l)) << "step " << step;
        }
    }
    EXPECT_GT(nulls, 0) << "the sequence should reach exhaustion";
    for (const Live& l : live) heap.free(l.p);
    heap.compact();
    EXPECT_EQ(heap.getUsedWords(), 0);
    // Zero splits means each of the three pools is a single block again.
    EXPECT_EQ(heap.getBlockCount(), 0);
    EXPECT_EQ(heap.getFreeMemory(), 4 * heap.getTotalWords());
    EXPECT_TRUE(heap.check());
}

TEST_F(TScMemoryManagerTest, ThreadsShareTheLockedHeap) {
    make({0x100000});
    // Has to be set before the first thread starts, since the threads call the heap with no
    // locking of their own.
    heap.setLocking(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            // Each thread has its own generator and its own list, which leaves the heap as the
            // only object they share. With at most 50 blocks of up to 300 bytes per thread, the 1
            // MB pool stays far from full.
            std::mt19937 rng(static_cast<uint32_t>(t));
            std::vector<void*> mine;
            for (int i = 0; i < 5000; ++i) {
                if (mine.size() < 50 && rng() % 2) {
                    void* p = heap.alloc(static_cast<int32_t>(1 + rng() % 300));
                    if (p)
                        mine.push_back(p);
                } else if (!mine.empty()) {
                    heap.free(mine.back());
                    mine.pop_back();
                }
            }
            for (void* p : mine) heap.free(p);
        });
    // The counters are read only after all threads have ended and released what they held.
    for (auto& t : threads) t.join();
    EXPECT_EQ(heap.getUsedWords(), 0);
    EXPECT_TRUE(heap.check());
}

// Ending with a block taken whole from the head of the large list, then starting over.
TEST_F(TScMemoryManagerTest, InitAgainAfterUse) {
    make({4096});
    void* a = heap.alloc(1000);
    ASSERT_NE(heap.alloc(100), nullptr);
    void* c = heap.alloc(1000);
    ASSERT_NE(heap.alloc(100), nullptr);
    heap.free(a);
    heap.free(c);
    // a and c are both free with exactly the 252 words needed; the lower address wins.
    EXPECT_EQ(heap.alloc(1000), a);
    make({4096});
    EXPECT_TRUE(heap.check());
    EXPECT_EQ(freeBlockCount(heap), 1);
    // Needs 1004 of the 1024 words, so it succeeds only if nothing from the earlier round still
    // occupies the pool.
    EXPECT_NE(heap.alloc(4000), nullptr);
    expectConsistent();
}

TEST_F(TScMemoryManagerTest, DrawMapStopsWhenFull) {
    make({128, 64});  // pools of 32 and 16 words
    void* p = heap.alloc(12);
    ASSERT_NE(p, nullptr);
    std::vector<int32_t> cells(12, -1);
    // 5 columns by 2 rows allow 10 cells, so the last two keep their -1. The result is 2 here and
    // also below, where nothing is drawn, so it is not a count of cells written.
    EXPECT_EQ(heap.drawMap(cells.data(), 5, 2), 2);
    const std::vector<int32_t> expected = {0xffff, 0xc00000, 0xc00000, 0xc00000,  // 4-word block
                                           0xffff, 0,        0,        0,
                                           0,      0,        -1,       -1};  // rest, cut off
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(heap.drawMap(nullptr, 0, 0), 2);
}

TEST_F(TScMemoryManagerTest, PeakUseIsRecorded) {
    make({8192});
    void* p = heap.alloc(1000);
    void* q = heap.alloc(1000);
    heap.free(p);
    heap.free(q);
    // 1000 bytes take 252 words and both blocks were live together; releasing them does not lower
    // the peak.
    EXPECT_EQ(heap.getPeakUsedWords(), 2 * 252);
}

TEST(TScMemoryManagerDeathTest, OutOfMemoryIsFatalWhenAsked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint32_t pools[] = {16384, 0};
    // The statement runs in a child process, and exit code 3 would mean that the heap returned
    // instead of ending it. Each block takes 504 words, so releasing four leaves an estimate of 4
    // * (4096 - 8 - 2016) = 8288 bytes. That lets 5000 through to the search, which finds no run
    // of the 1252 words needed even after compacting.
    EXPECT_EXIT(
        {
            TScMemoryManager heap;
            heap.init(pools);
            heap.setOutOfMemoryFatal(true);
            // Alternate 2 KB blocks; release every other one: 8 KB free, no run over 2 KB.
            void* blocks[8];
            for (void*& b : blocks) b = heap.alloc(2000);
            for (int i = 0; i < 8; i += 2) heap.free(blocks[i]);
            if (heap.getFreeMemory() > 5000)
                heap.alloc(5000);
            std::_Exit(3);
        },
        testing::ExitedWithCode(1), "^Out of memory - 5000B\n$");
}

TEST(TScMemoryManagerDeathTest, RequestAboveAllFreeMemoryIsFatalWhenAsked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint32_t pools[] = {16384, 0};
    {
        TScMemoryManager heap;
        heap.init(pools);
        EXPECT_EQ(heap.alloc(20000), nullptr) << "not fatal unless asked";
        // Eating into the reserve is only refused, fatal flag or not.
        heap.setOutOfMemoryFatal(true);
        heap.setReserveBytes(1000);
        // The request would fit in free memory and fails only because 500 bytes would remain of
        // the 1000 reserved. It runs in the test's own process, so a fatal exit here would end the
        // whole run.
        EXPECT_EQ(heap.alloc(heap.getFreeMemory() - 500), nullptr);
        EXPECT_EQ(heap.calloc(1, heap.getFreeMemory() - 500), nullptr);
    }
    const struct {
        const char* what;
        void (*request)(TScMemoryManager& heap);
    } cases[] = {
        {"alloc", [](TScMemoryManager& heap) { heap.alloc(20000); }},
        {"calloc", [](TScMemoryManager& heap) { heap.calloc(4, 5000); }},
        {"growing realloc", [](TScMemoryManager& heap) { heap.realloc(heap.alloc(100), 20000); }},
        {"alloc with a reserve",
         [](TScMemoryManager& heap) {
             // 20000 bytes exceed the whole 16384-byte pool, so a reserve must not turn this fatal
             // case into a plain refusal.
             heap.setReserveBytes(1000);
             heap.alloc(20000);
         }},
        {"alloc inside the reserve",
         [](TScMemoryManager& heap) {
             heap.useReserve(true);
             heap.alloc(20000);
         }},
    };
    for (const auto& c : cases) {
        // Every case asks for 20000 bytes in total, calloc as 4 * 5000, so one expected message
        // serves them all.
        EXPECT_EXIT(
            {
                TScMemoryManager heap;
                heap.init(pools);
                heap.setOutOfMemoryFatal(true);
                c.request(heap);
                std::_Exit(3);
            },
            testing::ExitedWithCode(1), "^Out of memory - 20000B\n$")
            << c.what;
    }
}

TEST(TScMemoryManagerDeathTest, PoolsThatCannotBeHadAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The sizes add up to 4294836224 bytes, which is the 4194176 KB in the message. The sum
    // exceeds int32, so signed 32-bit arithmetic would report a wrong figure.
    uint32_t pools[] = {0x7fff0000, 0x7fff0000, 0};
    EXPECT_EXIT(
        {
            TScMemoryManager heap;
            heap.init(pools);
        },
        testing::ExitedWithCode(1), "Not enough memory to launch application. 4194176 KB required.");
    // A message passed to init is printed when the pools cannot be had.
    EXPECT_EXIT(
        {
            TScMemoryManager heap;
            heap.init(pools, "No room");
        },
        testing::ExitedWithCode(1), "No room");
}
