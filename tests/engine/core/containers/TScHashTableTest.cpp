/*
 * Checks the hashed string key, the hash functions for the plain key types, and the chained hash
 * table built on them. A key's hash, taken as unsigned, picks one of 128 buckets; entries within a
 * bucket keep insertion order, and iteration goes through the buckets in rising order. Several
 * tests therefore choose keys by bucket and compare the exact sequence of values. The final test
 * fails allocations one by one to show that an insert either happens completely or not at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/containers/TScHashString.h"
#include "engine/core/containers/TScHashTable.h"
#include "engine/core/containers/TScHashTraits.h"
#include "tests/engine/core/AllocationProbe.h"

namespace {

// Collects values in the table's own iteration order, so comparing the result with a list checks
// the order as well as the contents.
template <typename Table>
std::vector<int32_t> valuesInOrder(const Table& t) {
    std::vector<int32_t> out;
    for (auto it = t.begin(); it != t.end(); it.next()) out.push_back(it.value());
    return out;
}

using Ints = std::vector<int32_t>;

// Hash values below were computed independently (Python, signed bytes, mod 2^32).
TEST(TScHashString, HashAndStorage) {
    const TScHashString ab("ab");
    EXPECT_EQ(ab.getHash(), 777);  // 97 * 7 + 98
    // 777 = 6 * 128 + 9.
    EXPECT_EQ((TScHashTable<TScHashString, int32_t>::bucketOf(ab)), 9);
    // A hundred characters overflow 32 bits many times over, so this pins down the wrapping.
    EXPECT_EQ(TScHashString(std::string(100, 'z').c_str()).getHash(), static_cast<int32_t>(2275241376u));
    // The two bytes above 0x7F count as -61 and -87: after "caf" the hash is 5632, then 5632 * 7 -
    // 61 = 39363, and 39363 * 7 - 87 = 275454. Unsigned bytes would give another value.
    EXPECT_EQ(TScHashString("caf\xC3\xA9").getHash(), 275454);

    // 62 characters are the longest text kept inside the object; one more moves it to the heap.
    const std::string s62(62, 'k'), s63(63, 'k');
    TScHashString inl(s62.c_str()), heap(s63.c_str());
    EXPECT_TRUE(inl.isInline());
    EXPECT_FALSE(heap.isInline());
    EXPECT_EQ(std::string(inl.getText()), s62);
    EXPECT_EQ(std::string(heap.getText()), s63);

    // A string without text and a string with empty text are different keys: the first has a null
    // pointer, the second a valid one.
    const TScHashString empty, null(nullptr), blank("");
    EXPECT_EQ(empty.getText(), nullptr);
    EXPECT_EQ(null.getHash(), 0);
    EXPECT_STREQ(blank.getText(), "");
    EXPECT_TRUE(TScHashString::equals(empty, null));
    EXPECT_FALSE(TScHashString::equals(empty, blank));
}

TEST(TScHashString, CopyAndAssign) {
    const std::string longText(80, 'q');
    TScHashString a(longText.c_str());
    TScHashString b(a);
    EXPECT_NE(b.getText(), a.getText());  // own heap copy
    EXPECT_TRUE(TScHashString::equals(a, b));
    EXPECT_EQ(b.getHash(), a.getHash());

    TScHashString c("short");
    c = a;
    EXPECT_FALSE(c.isInline());
    c = "tiny";
    EXPECT_TRUE(c.isInline());
    EXPECT_EQ(c.getHash(), TScHashString::computeHash("tiny"));
    c = *&c;  // self-assignment (spelled so that clang does not flag it)
    EXPECT_STREQ(c.getText(), "tiny");
    // The source lies inside the buffer being overwritten, so the assignment has to cope with
    // overlap.
    c = c.getText() + 2;  // from its own buffer
    EXPECT_STREQ(c.getText(), "ny");
    // The source is in the heap block that this assignment gives up, so the text must be copied
    // out before the block is freed. 80 - 20 = 60 characters fit inline.
    a = a.getText() + 20;  // from its own heap copy, now short enough to go inline
    EXPECT_EQ(std::string(a.getText()), std::string(60, 'q'));
    EXPECT_TRUE(a.isInline());
}

TEST(TScHashTraits, HashesAndEquality) {
    // Unlike TScHashString, this hash multiplies after adding each character, so the last one is
    // scaled by 31 too.
    EXPECT_EQ(TScHashTraitsString::hashOf("ab"), 96255u);  // 97*31^2 + 98*31
    EXPECT_EQ(TScHashTraitsString::hashOf("caf\xC3\xA9"), 2926844850u);
    EXPECT_EQ(TScHashTraitsString::hashOf(nullptr), 0u);
    EXPECT_TRUE(TScHashTraitsString::equals("x", std::string("x").c_str()));
    EXPECT_FALSE(TScHashTraitsString::equals("x", nullptr));
    // Signed keys are sign-extended to 32 bits before they become unsigned: -1 turns into
    // 0xFFFFFFFF, not 0xFF.
    EXPECT_EQ(TScHashTraitsS8::hashOf(-1), 0xFFFFFFFFu);
    EXPECT_EQ(TScHashTraitsU8::hashOf(255), 255u);
    EXPECT_EQ(TScHashTraitsS16::hashOf(-2), 0xFFFFFFFEu);
    EXPECT_EQ(TScHashTraitsU16::hashOf(65535), 65535u);
    EXPECT_EQ(TScHashTraitsInt::hashOf(-129), 0xFFFFFF7Fu);
    EXPECT_EQ(TScHashTraitsUInt::hashOf(7u), 7u);
    // Buckets take the hash as unsigned: negative keys land high, never at a negative index.
    EXPECT_EQ((TScHashTable<int32_t, int32_t>::bucketOf(-1)), 127);
    EXPECT_EQ((TScHashTable<int16_t, int32_t>::bucketOf(-2)), 126);
    // 96255 = 751 * 128 + 127.
    EXPECT_EQ((TScHashTable<const char*, int32_t>::bucketOf("ab")), 127);
}

TEST(TScHashTable, InsertFindAndDuplicates) {
    TScHashTable<TScHashString, int32_t> t;
    // For a new key insert returns the value just stored; for an existing key it returns the value
    // it replaced. The result alone does not tell the two cases apart, so the size is checked too.
    EXPECT_EQ(t.insert("speed", 1), 1);
    EXPECT_EQ(t.insert("speed", 2), 1);  // replaced: the previous value comes back
    EXPECT_EQ(t.size(), 1);
    EXPECT_EQ(t.find("speed").value(), 2);
    const std::string longKey(70, 'k');
    t.insert(longKey.c_str(), 3);
    EXPECT_EQ(t.find(longKey.c_str()).value(), 3);
    EXPECT_STREQ(t.find(longKey.c_str()).key().getText(), longKey.c_str());
    EXPECT_TRUE(t.find("Speed") == t.end());
    EXPECT_TRUE(t.find(TScHashString()) == t.end());

    auto it = t.find("speed");
    // setValue writes through to the entry and returns the old value.
    EXPECT_EQ(it.setValue(5), 2);
    EXPECT_EQ(t.find("speed").value(), 5);
}

TEST(TScHashTable, IteratesBucketsInOrderThenInsertionOrder) {
    TScHashTable<int32_t, int32_t> t;
    // Buckets: 130, 2 and 258 share bucket 2; 1 and 129 share bucket 1.
    for (int32_t k : {130, 2, 1, 258, 129}) t.insert(k, k);
    // Bucket 1 comes first although its keys were inserted third and last; within bucket 2 the
    // order is that of insertion.
    EXPECT_EQ(valuesInOrder(t), (Ints{1, 129, 130, 2, 258}));

    EXPECT_TRUE(t.remove(2));  // middle of its bucket
    EXPECT_EQ(valuesInOrder(t), (Ints{1, 129, 130, 258}));
    EXPECT_TRUE(t.remove(1));
    EXPECT_TRUE(t.remove(129));  // bucket 1 now empty and gone
    EXPECT_FALSE(t.remove(129));
    EXPECT_EQ(valuesInOrder(t), (Ints{130, 258}));
    EXPECT_EQ(t.begin().key(), 130);
    EXPECT_TRUE(t.remove(258));  // tail of its bucket
    // 386 = 3 * 128 + 2 joins bucket 2 just after its tail was removed. If the bucket still
    // regarded 258 as its last node, the new entry would be lost.
    t.insert(386, 386);
    EXPECT_EQ(valuesInOrder(t), (Ints{130, 386}));
    EXPECT_EQ(t.size(), 2);

    // The end iterator can be used without harm: it reads as zero, ignores writes and stays at the
    // end when advanced.
    auto end = t.end();
    EXPECT_EQ(end.key(), 0);
    EXPECT_EQ(end.value(), 0);
    EXPECT_EQ(end.setValue(9), 0);
    end.next();
    EXPECT_TRUE(end == t.end());

    t.clear();
    EXPECT_EQ(t.size(), 0);
    EXPECT_TRUE(t.begin() == t.end());
    // A cleared table must accept new entries.
    t.insert(5, 50);
    EXPECT_EQ(valuesInOrder(t), (Ints{50}));
}

TEST(TScHashTable, ManyKeysOfEachKind) {
    TScHashTable<TScHashString, int32_t> names;
    TScHashTable<uint16_t, int32_t> packs;
    TScHashTable<int16_t, int32_t> receivers;
    for (int32_t i = 0; i < 1000; ++i) {
        names.insert(("node_" + std::to_string(i)).c_str(), i);
        // The largest product is 999 * 61 = 60939, below 65536, so no key wraps and all thousand
        // are distinct.
        packs.insert(static_cast<uint16_t>(i * 61), i);
        receivers.insert(static_cast<int16_t>(i - 500), i);
    }
    EXPECT_EQ(names.size(), 1000);
    EXPECT_EQ(packs.size(), 1000);
    EXPECT_EQ(receivers.size(), 1000);
    for (int32_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(names.find(("node_" + std::to_string(i)).c_str()).value(), i);
        ASSERT_EQ(packs.find(static_cast<uint16_t>(i * 61)).value(), i);
        ASSERT_EQ(receivers.find(static_cast<int16_t>(i - 500)).value(), i);
    }
    int32_t visited = 0, lastBucket = -1;
    for (auto it = names.begin(); it != names.end(); it.next(), ++visited) {
        // A thousand names in 128 buckets force long chains. The bucket index may repeat from one
        // entry to the next but must never fall.
        const int32_t b = decltype(names)::bucketOf(it.key());
        EXPECT_GE(b, lastBucket);
        lastBucket = b;
    }
    EXPECT_EQ(visited, 1000);
    for (int32_t i = 0; i < 1000; i += 2) EXPECT_TRUE(names.remove(("node_" + std::to_string(i)).c_str()));
    EXPECT_EQ(names.size(), 500);
    EXPECT_EQ(static_cast<int32_t>(valuesInOrder(names).size()), 500);
    EXPECT_TRUE(names.find("node_2") == names.end());
    EXPECT_EQ(names.find("node_3").value(), 3);
}

TEST(TScHashTable, ValuesArePointersTheOwnerDeletes) {
    TScHashTable<TScHashString, std::string*> t;
    t.insert("a", new std::string("alpha"));
    t.insert("b", new std::string("beta"));
    // A missing key yields the end iterator, whose value is null for pointers.
    EXPECT_EQ(t.find("missing").value(), nullptr);
    EXPECT_EQ(*t.find("b").value(), "beta");
    // The table does not own what its values point to. They are deleted first, while the iterator
    // can still reach them, and clear() then drops the stale pointers.
    for (auto it = t.begin(); it != t.end(); it.next()) delete it.value();
    t.clear();
    EXPECT_EQ(t.size(), 0);
}

}  // namespace

// Each insert either completes or leaves the table as it was, whichever allocation runs out; and
// lookups allocate nothing. The keys are made first: a long key converted from text inside the
// insert would itself come out empty when memory runs out.
TEST(TScHashTable, OutOfMemoryAtEveryStepLeavesTheTableWhole) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    const std::string longText(80, 'q');
    const TScHashString keys[] = {"short", longText.c_str(), "other"};  // buckets 60, 64 and 24
    const int64_t allocations = tsc_test::forEachAllocationFailure([&](tsc_test::AllocationProbe& probe) {
        {
            TScHashTable<TScHashString, int32_t> table;
            Ints kept;
            for (int32_t i = 0; i < 3; ++i) {
                const bool failedBefore = probe.failed();
                table.insert(keys[i], i);
                const bool refused = probe.failed() && !failedBefore;
                // Only the insert during which the failure happened counts as refused; later
                // inserts in the same pass find memory again and must succeed.
                if (!refused)
                    kept.push_back(i);
                EXPECT_EQ(table.find(keys[i]).isEnd(), refused) << "key " << i;
            }
            EXPECT_EQ(table.size(), static_cast<int32_t>(kept.size()));
            Ints values = valuesInOrder(table);
            // Iteration goes by bucket, 24 before 60 before 64, which gives the values 2, 0, 1;
            // sorting restores the insertion order of kept.
            std::sort(values.begin(), values.end());
            EXPECT_EQ(values, kept);
        }
        EXPECT_EQ(probe.liveBlocks(), 0);
    });
    // A node and a bucket list per key, and the long key's copy.
    EXPECT_EQ(allocations, 7);

    TScHashTable<TScHashString, int32_t> table;
    for (int32_t i = 0; i < 3; ++i) table.insert(keys[i], i);
    // Created after the table is filled, so only the lookups and the replacement below are
    // counted.
    tsc_test::AllocationProbe probe;
    EXPECT_EQ(table.find(keys[1]).value(), 1);
    EXPECT_EQ(table.insert(keys[2], 9), 2) << "replacing a value";
    EXPECT_EQ(valuesInOrder(table).size(), 3u);
    EXPECT_EQ(probe.allocations(), 0);
}
