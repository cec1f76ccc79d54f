/*
 * Exercises a list of untyped pointers: order, index bounds, removal, duplicates and failed
 * allocations. Elements are told apart by address, and the tail is checked after changes because
 * appending goes on from it.
 */
#include <vector>

#include "engine/net/scheduler/TScNetList.h"
#include "tests/engine/core/AllocationProbe.h"

namespace {
// Works only for lists of int pointers, since the untyped result of get is cast without a check.
std::vector<int> contents(const TScNetList& list) {
    std::vector<int> out;
    for (int32_t i = 0; i < list.count(); ++i) out.push_back(*static_cast<int*>(list.get(i)));
    return out;
}
}  // namespace

TEST(TScNetList, KeepsPointersInOrder) {
    int v[6] = {0, 1, 2, 3, 4, 5};
    TScNetList list;
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
    EXPECT_EQ(list.removeAt(0), nullptr);
    ASSERT_TRUE(list.append(&v[2]));
    ASSERT_TRUE(list.prepend(&v[0]));
    ASSERT_TRUE(list.append(&v[4]));
    ASSERT_TRUE(list.insertAt(1, &v[1]));
    // The list holds 0, 1, 2, 4 here, so index 4 equals the count and is still allowed; index 7 on
    // six elements is not.
    ASSERT_TRUE(list.insertAt(4, &v[5]));  // at the end
    ASSERT_TRUE(list.insertAt(3, &v[3]));
    EXPECT_FALSE(list.insertAt(7, &v[0]));
    EXPECT_FALSE(list.insertAt(-1, &v[0]));
    EXPECT_EQ(contents(list), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(list.first(), &v[0]);
    EXPECT_EQ(list.last(), &v[5]);
    EXPECT_EQ(list.get(6), nullptr);
    EXPECT_EQ(list.indexOf(&v[3]), 3);

    EXPECT_EQ(list.removeAt(5), &v[5]);  // the tail: appending goes on from the new one
    EXPECT_TRUE(list.remove(&v[0]));
    EXPECT_FALSE(list.remove(&v[0]));
    ASSERT_TRUE(list.append(&v[0]));
    ASSERT_TRUE(list.append(&v[2]));  // duplicates are kept; remove takes the first
    EXPECT_TRUE(list.remove(&v[2]));
    // Before the last remove the list was 1, 2, 3, 4, 0, 2.
    EXPECT_EQ(contents(list), (std::vector<int>{1, 3, 4, 0, 2}));
    EXPECT_EQ(list.last(), &v[2]);

    list.clear();
    EXPECT_EQ(list.count(), 0);
    // An append that still followed the old tail would go wrong here.
    ASSERT_TRUE(list.append(&v[1]));
    EXPECT_EQ(list.first(), list.last());
}

TEST(TScNetList, OutOfMemoryLeavesTheListUnchanged) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    int v[2] = {0, 1};
    TScNetList list;
    ASSERT_TRUE(list.append(&v[0]));
    for (int32_t operation = 0; operation < 3; ++operation) {
        // A new probe in each round makes each of the three operations meet its own refused
        // allocation.
        tsc_test::AllocationProbe probe(1);
        const bool added = operation == 0   ? list.append(&v[1])
                           : operation == 1 ? list.prepend(&v[1])
                                            : list.insertAt(1, &v[1]);
        EXPECT_FALSE(added) << operation;
    }
    EXPECT_EQ(contents(list), (std::vector<int>{0}));
    // A tail moved before the allocation had succeeded would show here.
    EXPECT_EQ(list.last(), &v[0]);
}
