/*
 * Checks the untyped dynamic array, which copies elements of a fixed byte size in and out through
 * pointers, and a small rectangle type. The array tests follow the count and the capacity
 * separately: adding raises the count, while the capacity moves in steps or by explicit request.
 * Most of them compare the whole contents after a change, so a misplaced shift shows up as well as
 * a wrong count. One test repeats a run of adds with allocations failing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/containers/TScDynamicArray.h"
#include "engine/core/math/TScRectangle.h"
#include "tests/engine/core/AllocationProbe.h"

namespace {

// Reads each slot as int32_t, so it suits only arrays created with that element size.
std::vector<int32_t> contents(const TScDynamicArray& a) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < a.size(); ++i) out.push_back(*static_cast<const int32_t*>(a.get(i)));
    return out;
}

using Ints = std::vector<int32_t>;

TEST(TScDynamicArray, GrowsByFixedStep) {
    TScDynamicArray a(sizeof(int32_t));
    ASSERT_TRUE(a.allocate(10));
    EXPECT_EQ(a.getGrowStep(), 10);
    // add returns the new count. The first ten fill the allocated room and the eleventh grows it
    // by the step of 10, to 20.
    for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(a.add(&i), i + 1);
    EXPECT_EQ(a.getCapacity(), 20);
    EXPECT_EQ(contents(a), (Ints{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    TScDynamicArray lazy(sizeof(int32_t));  // no allocate: the first add grows from nothing
    int32_t v = 7;
    EXPECT_EQ(lazy.last(), nullptr);
    EXPECT_EQ(lazy.add(&v), 1);
    EXPECT_EQ(lazy.getCapacity(), 10);
    EXPECT_EQ(*static_cast<int32_t*>(lazy.last()), 7);

    lazy.setGrowStep(3);
    // One element is already there, so the tenth of these adds is the eleventh element. It finds
    // 10 slots full and grows by 3, to 13.
    for (int32_t i = 0; i < 10; ++i) lazy.add(&i);
    EXPECT_EQ(lazy.getCapacity(), 13);
    lazy.setGrowStep(0);  // full and no step: the insert is refused
    for (int32_t i = lazy.size(); i < lazy.getCapacity(); ++i) lazy.add(&i);
    EXPECT_EQ(lazy.add(&v), 13);
    EXPECT_EQ(lazy.size(), 13);

    // A refused allocation must leave the existing eleven elements alone.
    EXPECT_FALSE(a.allocate(0));
    EXPECT_EQ(a.size(), 11);
}

TEST(TScDynamicArray, InsertSetRemove) {
    TScDynamicArray a(sizeof(int32_t));
    int32_t v[] = {10, 20, 30, 40};
    a.add(&v[0]);
    a.add(&v[2]);
    EXPECT_EQ(a.insert(3, &v[3]), 2);  // past count: nothing
    EXPECT_EQ(a.insert(-1, &v[3]), 2);
    EXPECT_EQ(a.insert(1, &v[1]), 3);
    EXPECT_EQ(a.insert(3, &v[3]), 4);  // at count: appends
    EXPECT_EQ(contents(a), (Ints{10, 20, 30, 40}));

    int32_t x = 99;
    a.set(5, &x);
    EXPECT_EQ(contents(a), (Ints{10, 20, 30, 40}));
    // Index 4 equals the count, so this appends, whereas index 5 above was one too far and changed
    // nothing.
    a.set(4, &x);
    a.set(0, &x);
    EXPECT_EQ(contents(a), (Ints{99, 20, 30, 40, 99}));

    // remove returns the count from before the call: 5 for the refused index and 5 again for the
    // removal that leaves four elements.
    EXPECT_EQ(a.remove(5), 5);
    EXPECT_EQ(a.remove(1), 5);
    EXPECT_EQ(contents(a), (Ints{99, 30, 40, 99}));
    EXPECT_EQ(a.find(&v[3]), 2);
    EXPECT_EQ(a.find(&v[1]), -1);
    // Only the first match goes: of the two 99s, the one at the end stays.
    a.removeValue(&x);
    EXPECT_EQ(contents(a), (Ints{30, 40, 99}));
    a.removeValue(&v[0]);
    EXPECT_EQ(a.size(), 3);

    // A capacity below the count cuts elements off the end, here the 99.
    a.setCapacity(2);
    EXPECT_EQ(a.getCapacity(), 2);
    EXPECT_EQ(contents(a), (Ints{30, 40}));
    a.clear();
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.getCapacity(), 2);
}

TEST(TScDynamicArray, ComparesWholeElementsByteForByte) {
    // Two int16_t members leave no padding. In a struct with padding, the unspecified bytes would
    // take part in the comparison and equal values could differ.
    struct Pair {
        int16_t a;
        int16_t b;
    };
    TScDynamicArray a(sizeof(Pair));
    const Pair p1{1, 2}, p2{1, 3}, p3{2, 2};
    a.add(&p1);
    a.add(&p2);
    a.add(&p3);
    EXPECT_EQ(a.find(&p2), 1);
    EXPECT_EQ(a.find(&p3), 2);
    const Pair q{3, 1};
    EXPECT_EQ(a.find(&q), -1);
}

// Growing the storage may fail at any step; the array then keeps its elements and its capacity,
// and the next add tries again.
TEST(TScDynamicArray, OutOfMemoryWhileGrowingKeepsTheContents) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    const int64_t allocations = tsc_test::forEachAllocationFailure([](tsc_test::AllocationProbe& probe) {
        {
            TScDynamicArray a(sizeof(int32_t));
            a.setGrowStep(2);
            Ints expected;
            for (int32_t v = 1; v <= 5; ++v) {
                const bool failedBefore = probe.failed();
                const int32_t capacity = a.getCapacity();
                const int32_t count = a.add(&v);
                // failed() stays set once an allocation has failed, so comparing it with its
                // earlier value picks out the one add that was refused. If growing to 4 fails, 3
                // is lost, the next add grows again, and the array ends as 1, 2, 4, 5.
                if (probe.failed() && !failedBefore) {
                    EXPECT_EQ(count, static_cast<int32_t>(expected.size())) << "adding " << v;
                    EXPECT_EQ(a.getCapacity(), capacity);
                } else {
                    expected.push_back(v);
                }
                EXPECT_EQ(contents(a), expected);
            }
        }
        // Checked after the inner scope has destroyed the array, so any block still alive is a
        // leak.
        EXPECT_EQ(probe.liveBlocks(), 0);
    });
    EXPECT_EQ(allocations, 3) << "capacities 2, 4 and 6";
}

TEST(TScRectangle, SetAndClear) {
    TScRectangle r;
    r.set(1, -2, 30, 40);
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.y, -2);
    EXPECT_EQ(r.width, 30);
    EXPECT_EQ(r.height, 40);
    r.clear();
    // The OR is zero only when all four fields are.
    EXPECT_EQ(r.x | r.y | r.width | r.height, 0);
}

}  // namespace
