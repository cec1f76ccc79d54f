/*
 * Pins down the order and timing rules of the listener list, first directly and then through the
 * input multiplexer that delivers events from it. Adds and removes go to a pending state; commit()
 * makes them visible to getCount() and get(), and returns the new count. That split lets a
 * listener change the list while a delivery is running. The multiplexer tests read a shared log,
 * in which the key numbers also show who changed the event before whom.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/shell/TScInputMultiplexer.h"
#include "engine/core/shell/TScListenerList.h"

namespace {
// Commits first, so calling this also publishes pending changes; a test that wants to see the old
// view must read getCount() and get() before it. Entries must point to C strings that outlive the
// list.
std::vector<std::string> snapshotNames(TScListenerList& list) {
    std::vector<std::string> out;
    int32_t n = list.commit();
    for (int32_t i = 0; i < n; ++i) out.push_back(static_cast<const char*>(list.get(i)));
    return out;
}
}  // namespace

TEST(TScListenerList, OrdersByDescendingPriorityNewestFirstAmongEquals) {
    TScListenerList list;
    char a[] = "A", b[] = "B", c[] = "C", d[] = "D";
    ASSERT_TRUE(list.add(a, 5));
    ASSERT_TRUE(list.add(b, 5));
    ASSERT_TRUE(list.add(c, 10));
    EXPECT_EQ(snapshotNames(list), (std::vector<std::string>{"C", "B", "A"}));
    ASSERT_TRUE(list.add(d, -1));
    EXPECT_EQ(snapshotNames(list), (std::vector<std::string>{"C", "B", "A", "D"}));
    EXPECT_EQ(list.getCapacity(), 4);
}

TEST(TScListenerList, ChangesShowOnlyAfterCommit) {
    TScListenerList list;
    char a[] = "A", b[] = "B";
    list.add(a, 0);
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(list.commit(), 1);
    list.add(b, 1);
    list.remove(a);
    // Both changes are still pending: the visible list holds A alone, although B was added and A
    // removed since the last commit.
    EXPECT_EQ(list.getCount(), 1);
    EXPECT_STREQ(static_cast<const char*>(list.get(0)), "A");
    EXPECT_EQ(snapshotNames(list), (std::vector<std::string>{"B"}));
    list.clear();
    EXPECT_EQ(list.getCount(), 1);
    EXPECT_EQ(list.commit(), 0);
    EXPECT_EQ(list.getCapacity(), 2) << "arrays never shrink";
}

TEST(TScListenerList, RemoveTakesOnlyTheFirstOfDuplicates) {
    TScListenerList list;
    char a[] = "A", b[] = "B";
    list.add(a, 1);
    list.add(b, 1);
    list.add(a, 1);
    EXPECT_TRUE(list.remove(a));
    // Newest first among equals gives A, B, A before the removal. Taking the first match drops the
    // newer A and leaves B, A.
    EXPECT_EQ(snapshotNames(list), (std::vector<std::string>{"B", "A"}));
    EXPECT_TRUE(list.remove(a));
    EXPECT_FALSE(list.remove(a));
    EXPECT_EQ(snapshotNames(list), (std::vector<std::string>{"B"}));
    TScListenerList empty;
    EXPECT_FALSE(empty.remove(a));
}

namespace {
// Listeners that change the multiplexer's list while a delivery runs.
struct Recorder : TScInputListener {
    std::string name;
    std::vector<std::string>* log;
    TScInputMultiplexer* mux = nullptr;
    TScInputListener* toRemove = nullptr;
    TScInputListener* toAdd = nullptr;
    int32_t result = 0;
    int32_t onKeyDown(TScKeyEvent* e) override {
        log->push_back(name + ":" + std::to_string(e->key));
        if (toRemove)
            mux->removeListener(toRemove);
        if (toAdd)
            mux->addListener(toAdd, -10);
        // Cleared after one use, so the second delivery makes no further changes to the list.
        toRemove = toAdd = nullptr;
        e->key += 1;  // later listeners see the change: one record for all
        return result;
    }
};
}  // namespace

TEST(TScListenerList, ChangesDuringADeliveryTakeEffectAtTheNextOne) {
    std::vector<std::string> log;
    TScInputMultiplexer mux;
    Recorder first, second, late;
    first.name = "first";
    second.name = "second";
    late.name = "late";
    for (Recorder* r : {&first, &second, &late}) {
        r->log = &log;
        r->mux = &mux;
    }
    first.toRemove = &second;
    first.toAdd = &late;
    mux.addListener(&first, 2);
    mux.addListener(&second, 1);
    TScKeyEvent e{100, 100};
    mux.forwardKey(&e, true);
    // The first listener gets 100, removes the second, adds the late one and raises the key to
    // 101. The second still gets 101, because the running delivery keeps its committed list.
    EXPECT_EQ(log, (std::vector<std::string>{"first:100", "second:101"}));
    log.clear();
    e = TScKeyEvent{100, 100};
    mux.forwardKey(&e, true);
    EXPECT_EQ(log, (std::vector<std::string>{"first:100", "late:101"}));
}

TEST(TScInputMultiplexer, TranslatesKeysAndReturnsTheLastResult) {
    std::vector<std::string> log;
    TScInputMultiplexer mux;
    Recorder a, b;
    a.name = "a";
    b.name = "b";
    a.log = b.log = &log;
    a.result = 7;
    b.result = 9;
    EXPECT_EQ(mux.forwardChar('x'), 0) << "no listener: 0";
    mux.addListener(&a, 1);
    mux.addListener(&b, 0);
    TScKeyEvent e{38, 38};
    EXPECT_EQ(mux.onKeyDown(&e), 9);
    EXPECT_EQ(e.rawKey, 38);
    // Raw key 38 is translated once to 0xBC00000 before delivery. Listener a raises it by one, so
    // b sees 0xBC00001, while rawKey stays 38. The result is 9 from b, the last one called, not 7
    // from a.
    EXPECT_EQ(log,
              (std::vector<std::string>{"a:" + std::to_string(0xBC00000), "b:" + std::to_string(0xBC00001)}));
}
