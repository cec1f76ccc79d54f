/*
 * Checks the counting of TScSemaphore: posts are stored when nobody waits, each wait takes one,
 * and a timed wait reports whether it got one. The blocking tests run waiters on other threads and
 * pass results back through atomics, reading the final count only after the join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/threads/TScSemaphore.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t millisecondsSince(Clock::time_point start) {
    // The cast drops fractions, so 29.9 ms gives 29 and a result of 30 means that the full 30 ms
    // have passed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

TEST(TScSemaphore, PostsMadeBeforeAnyWaitAreKept) {
    // Starts at 2, one post makes 3, three takes bring it to 0 and the fourth fails. A negative
    // start value counts as 0.
    TScSemaphore semaphore(2);
    EXPECT_TRUE(semaphore.post());
    EXPECT_EQ(semaphore.getCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(semaphore.waitFor(0)) << "take " << i;
    EXPECT_FALSE(semaphore.waitFor(0));
    EXPECT_EQ(semaphore.getCount(), 0);
    EXPECT_EQ(TScSemaphore(-4).getCount(), 0);
}

TEST(TScSemaphore, TimedWaitRunsOutWithoutAPost) {
    TScSemaphore semaphore;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(semaphore.waitFor(30));
    // Only a lower bound is checked, since a loaded machine may wake the thread late.
    EXPECT_GE(millisecondsSince(start), 30);
    EXPECT_EQ(semaphore.getCount(), 0);
}

TEST(TScSemaphore, PostWakesABlockedWaiter) {
    TScSemaphore semaphore;
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        semaphore.wait();
        woke.store(true);
    });
    // Time for the waiter to block, or to return wrongly without a post.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(woke.load()) << "returned without a post";
    semaphore.post();
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(semaphore.getCount(), 0);

    // A timed waiter is woken by the post, long before its time runs out.
    std::atomic<bool> taken{false};
    std::thread timed([&] { taken.store(semaphore.waitFor(60000)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Clock::time_point posted = Clock::now();
    semaphore.post();
    timed.join();
    EXPECT_TRUE(taken.load());
    // Half of the 60 second timeout: a waiter that missed the post would come back far later,
    // while a slow machine still passes.
    EXPECT_LT(millisecondsSince(posted), 30000);
}

TEST(TScSemaphore, EveryPostIsTakenExactlyOnce) {
    TScSemaphore* semaphore = TScSemaphore::create();
    ASSERT_NE(semaphore, nullptr);
    constexpr int kProducers = 4;
    constexpr int kPostsEach = 5000;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kProducers; ++c)
        threads.emplace_back([&] {
            // Four consumers take 5000 each, which matches the 4 * 5000 = 20000 posts. The totals
            // must stay equal, or a consumer would wait forever and the join below would hang. A
            // lost post shows up as that same hang, a surplus one as a count other than 0.
            for (int i = 0; i < kPostsEach; ++i) {
                semaphore->wait();
                taken.fetch_add(1);
            }
        });
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&] {
            for (int i = 0; i < kPostsEach; ++i) semaphore->post();
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(taken.load(), kProducers * kPostsEach);
    EXPECT_EQ(semaphore->getCount(), 0);
    delete semaphore;
}

TEST(TScSemaphore, CountStopsAtItsMaximum) {
    TScSemaphore semaphore(INT32_MAX);
    // A post at the maximum is refused and leaves the count unchanged instead of wrapping. Taking
    // one makes room, so the next post succeeds.
    EXPECT_FALSE(semaphore.post());
    EXPECT_EQ(semaphore.getCount(), INT32_MAX);
    EXPECT_TRUE(semaphore.waitFor(0));
    EXPECT_TRUE(semaphore.post());
}
