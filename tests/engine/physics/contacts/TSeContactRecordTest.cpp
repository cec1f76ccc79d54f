/*
 * Tests the doubly linked contact list and the pool that supplies its records. The fixture gives
 * each of its tests a fresh list and pool; records are taken from the pool, tagged through ownNode
 * and linked in, and the list is then walked both ways so that a broken link in either direction
 * shows. The pool has a chain of its own, followed with getPoolNext and separate from the list's
 * links, and a reset hands the same records out again. The records stay with the pool, so no test
 * deletes one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/contacts/TSeContactPool.h"

namespace {

class TSeContactListTest : public testing::Test {
protected:
    void SetUp() override {
        list.reset(TSeContactList::create());
        // Eight records serve seven takes, because the first of the chain is not handed out. That
        // is just enough for the test that takes the most.
        pool.reset(TSeContactPool::create(8));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(pool, nullptr);
    }
    // A record from the pool tagged with its own node index.
    TSeContactRecord* record(int32_t tag) {
        TSeContactRecord* r = pool->take();
        EXPECT_NE(r, nullptr);
        r->ownNode = tag;
        return r;
    }
    std::vector<int32_t> forward() const {
        std::vector<int32_t> tags;
        for (TSeContactRecord* r = list->getFirst(); r != nullptr; r = r->getNext()) {
            tags.push_back(r->ownNode);
        }
        return tags;
    }
    // Follows the previous links from the end. Comparing it with forward() catches an insert or
    // removal that mended one direction and not the other.
    std::vector<int32_t> backward() const {
        std::vector<int32_t> tags;
        for (TSeContactRecord* r = list->getLast(); r != nullptr; r = r->getPrev()) {
            tags.push_back(r->ownNode);
        }
        return tags;
    }

    std::unique_ptr<TSeContactList> list;
    std::unique_ptr<TSeContactPool> pool;
};

using Tags = std::vector<int32_t>;

}  // namespace

TEST_F(TSeContactListTest, NewAndClearedListsAreEmpty) {
    EXPECT_EQ(list->getFirst(), nullptr);
    EXPECT_EQ(list->getLast(), nullptr);
    list->removeFirst();  // nothing to remove
    list->removeLast();
    TSeContactRecord* a = record(1);
    TSeContactRecord* b = record(2);
    list->append(a);
    list->append(b);
    list->clear();
    EXPECT_EQ(list->getFirst(), nullptr);
    EXPECT_EQ(list->getLast(), nullptr);
    // Clearing leaves the records as they were.
    EXPECT_EQ(a->ownNode, 1);
    EXPECT_EQ(a->getNext(), b);
}

TEST_F(TSeContactListTest, AppendPushFrontAndRemove) {
    list->append(record(2));
    list->append(record(3));
    list->pushFront(record(1));
    EXPECT_EQ(forward(), (Tags{1, 2, 3}));
    EXPECT_EQ(backward(), (Tags{3, 2, 1}));
    // The record called on is the anchor and the argument is the new one: 9 lands after 1, and 8
    // before 3.
    list->getFirst()->insertAfter(record(9));
    list->getLast()->insertBefore(record(8));
    EXPECT_EQ(forward(), (Tags{1, 9, 2, 8, 3}));
    list->removeFirst();
    list->removeLast();
    EXPECT_EQ(forward(), (Tags{9, 2, 8}));
    EXPECT_EQ(backward(), (Tags{8, 2, 9}));
    // A record outside any list links nothing in.
    TSeContactRecord* loose = record(7);
    TSeContactRecord* other = record(6);
    loose->insertAfter(other);
    loose->insertBefore(other);
    list->append(nullptr);
    EXPECT_EQ(loose->getNext(), nullptr);
    EXPECT_EQ(forward(), (Tags{9, 2, 8}));
}

TEST_F(TSeContactListTest, ReadersUnlinkAndStepOn) {
    for (int32_t tag = 1; tag <= 5; ++tag) {
        list->append(record(tag));
    }
    // Consume the odd records while walking: each unlinked record still leads to its successor.
    Tags seen;
    for (TSeContactRecord* r = list->getFirst(); r != nullptr; r = r->getNext()) {
        seen.push_back(r->ownNode);
        if (r->ownNode % 2 != 0) {
            // Unlinking joins the neighbours but keeps the record's own links, which the loop's
            // getNext() relies on. If they were cleared, the walk would end after record 1.
            r->unlink();
        }
    }
    EXPECT_EQ(seen, (Tags{1, 2, 3, 4, 5}));
    EXPECT_EQ(forward(), (Tags{2, 4}));
    EXPECT_EQ(backward(), (Tags{4, 2}));
}

TEST_F(TSeContactListTest, UnlinkingTheOnlyRecordEmptiesTheList) {
    TSeContactRecord* only = record(1);
    list->append(only);
    only->unlink();
    EXPECT_EQ(list->getFirst(), nullptr);
    EXPECT_EQ(list->getLast(), nullptr);
    EXPECT_EQ(only->getNext(), nullptr);
    EXPECT_EQ(only->getPrev(), nullptr);
}

TEST(TSeContactPool, HandsOutTheChainAfterItsFirstRecordThenGrows) {
    std::unique_ptr<TSeContactPool> pool(TSeContactPool::create(3));
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->getCount(), 3);
    TSeContactRecord* a = pool->take();
    TSeContactRecord* b = pool->take();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->getPoolNext(), b);
    // Three records cover two takes, so the count has not moved yet.
    EXPECT_EQ(pool->getCount(), 3);
    // The third take grows the chain by 3 / 2 + 1 = 2 and hands out the first new record.
    TSeContactRecord* c = pool->take();
    EXPECT_EQ(pool->getCount(), 5);
    EXPECT_EQ(b->getPoolNext(), c);
    TSeContactRecord* d = pool->take();
    EXPECT_EQ(c->getPoolNext(), d);
    EXPECT_EQ(pool->getCount(), 5);
    pool->take();
    // Five records serve four takes, so this fifth one grows the chain by 3, to 8.
    EXPECT_EQ(pool->getCount(), 5 + 5 / 2 + 1);
    // After a rewind the same records come back in the same order.
    pool->reset();
    EXPECT_EQ(pool->take(), a);
    EXPECT_EQ(pool->take(), b);
}

TEST(TSeContactPool, AHundredRecordsServeNinetyNineTakes) {
    std::unique_ptr<TSeContactPool> pool(TSeContactPool::create(100));
    ASSERT_NE(pool, nullptr);
    for (int round = 0; round < 2; ++round) {
        // Resetting a pool that has handed out nothing is allowed. In the second round it makes
        // the same 99 records available, so the count stays at 100.
        pool->reset();
        for (int i = 0; i < 99; ++i) {
            ASSERT_NE(pool->take(), nullptr);
        }
        EXPECT_EQ(pool->getCount(), 100);
    }
    // The hundredth take since the last reset finds the chain used up and adds 100 / 2 + 1 = 51
    // records.
    ASSERT_NE(pool->take(), nullptr);
    EXPECT_EQ(pool->getCount(), 151);
    EXPECT_EQ(TSeContactPool::create(0), nullptr);
}
