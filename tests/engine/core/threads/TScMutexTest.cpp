/*
 * Checks that TScMutex is recursive, excludes other threads and ends the process on a wrong
 * unlock. The tests take the lock several times on one thread and watch through atomic flags
 * whether a second thread gets in. The lock must be released as often as it was taken, and by the
 * thread that took it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/threads/TScMutex.h"
#include "engine/core/threads/TScThread.h"

namespace {

// Tries the lock on another thread and reports whether it got it within the wait.
bool otherThreadAcquires(TScMutex& mutex, std::chrono::milliseconds wait) {
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        mutex.lock();
        acquired.store(true);
        // Released at once, so a successful try leaves the mutex free for the caller.
        mutex.unlock();
    });
    auto until = std::chrono::steady_clock::now() + wait;
    while (!acquired.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bool result = acquired.load();
    if (!result) {
        // Let the waiter finish before the test's mutex goes away.
        other.detach();
    } else {
        other.join();
    }
    return result;
}

}  // namespace

TEST(TScMutex, ThreeLocksNeedThreeUnlocksBeforeAnotherThreadGetsIn) {
    TScMutex mutex;
    mutex.lock();
    mutex.lock();
    mutex.lock();
    std::atomic<int> stage{0};
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        // Set just before lock(), so the main thread starts unlocking only once the waiter is
        // about to block.
        stage.store(1);
        mutex.lock();
        acquired.store(true);
        mutex.unlock();
    });
    while (stage.load() == 0) std::this_thread::yield();
    // Makes two of the three unlocks, with 2 and then 1 locks still held. The third comes after
    // the loop and is the one that lets the waiter in.
    for (int remaining = 3; remaining > 1; --remaining) {
        mutex.unlock();
        // Gives a waiter that was wrongly let in time to show it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(acquired.load()) << "got in with " << remaining - 1 << " locks still held";
    }
    mutex.unlock();
    waiter.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_FALSE(mutex.isHeldByCurrentThread());
}

TEST(TScMutex, SerialisesThreads) {
    TScMutex* mutex = TScMutex::create();
    ASSERT_NE(mutex, nullptr);
    int counter = 0;  // plain int: only the lock keeps the increments whole
    std::thread threads[4];
    for (auto& t : threads)
        t = std::thread([&] {
            // Four threads of 20000 rounds make 80000. Locking twice per round means that a mutex
            // which miscounts its depth would either block its own thread or let another in early.
            for (int i = 0; i < 20000; ++i) {
                mutex->lock();
                mutex->lock();
                ++counter;
                mutex->unlock();
                mutex->unlock();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
    // Shows that the paired unlocks left the mutex free. The 5 seconds are only an upper bound;
    // the helper returns as soon as the lock is taken.
    EXPECT_TRUE(otherThreadAcquires(*mutex, std::chrono::seconds(5)));
    delete mutex;
}

TEST(TScMutexDeathTest, UnlockFromAnotherThreadIsFatal) {
    // In this style the child process runs the test binary afresh instead of continuing from a
    // bare fork, which suits a statement that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TScMutex mutex;
            mutex.lock();
            std::thread other([&] { mutex.unlock(); });
            other.join();
        },
        testing::ExitedWithCode(1), "TScMutex::unlock\\(\\) called before TScMutex::lock\\(\\)");
}

TEST(TScMutexDeathTest, UnlockOfAFreeMutexIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is a regular expression matched against the child's stderr, so the parentheses
    // are escaped.
    EXPECT_EXIT(
        {
            TScMutex mutex;
            mutex.unlock();
        },
        testing::ExitedWithCode(1), "TScMutex::unlock\\(\\) called before TScMutex::lock\\(\\)");
}
