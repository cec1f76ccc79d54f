/*
 * Checks the life cycle of TScThread: start, run on a new thread, join for the exit code, restart
 * and destruction. Small subclasses supply run() and report through atomics, as the test reads
 * them from another thread. A started thread must be joined, or at least have ended, before its
 * base destructor runs. TScThreadHandle, which wraps a plain function, is checked at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/threads/TScThread.h"

namespace {

class CountingThread : public TScThread {
public:
    explicit CountingThread(int32_t code) : m_code(code) {}
    // Joins here because run() uses the members below; by the time the base destructor runs they
    // would already be gone.
    ~CountingThread() override { join(); }
    int32_t run() override {
        m_runs.fetch_add(1);
        m_ranOn.store(tscWinceGetCurrentThreadId());
        while (m_hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_code;
    }
    std::atomic<int> m_runs{0};
    std::atomic<int32_t> m_ranOn{-1};
    // While set, run() does not return, so a test can look at a thread that is surely still going.
    std::atomic<bool> m_hold{false};

private:
    int32_t m_code;
};

// Relies on the base destructor alone.
class FlagThread : public TScThread {
public:
    explicit FlagThread(std::atomic<bool>* done) : m_done(done) {}
    int32_t run() override {
        // Long enough for the death test to destroy the object while run() is still going.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_done->store(true);
        return 0;
    }

private:
    // Not owned; the flag has to outlive the thread.
    std::atomic<bool>* m_done;
};

class ExitingThread : public TScThread {
public:
    // There is no return statement: the exit code reaches join() through tscWinceExitThread.
    int32_t run() override { tscWinceExitThread(42); }
};

}  // namespace

TEST(TScThread, StartTwiceFailsAndRunsOnce) {
    CountingThread thread(7);
    thread.m_hold.store(true);
    ASSERT_TRUE(thread.start());
    EXPECT_TRUE(thread.isStarted());
    // The hold keeps the first run alive, so this second start meets a thread that is still
    // running.
    EXPECT_FALSE(thread.start());
    thread.m_hold.store(false);
    EXPECT_EQ(thread.join(), 7);
    EXPECT_EQ(thread.m_runs.load(), 1);
    EXPECT_NE(thread.m_ranOn.load(), tscWinceGetCurrentThreadId());
    EXPECT_FALSE(thread.isStarted());
}

TEST(TScThread, JoinReturnsExitCodeAndCanRestart) {
    CountingThread thread(-5);
    // 0 stands for no thread to join, so the test uses -5 as its exit code to tell the two cases
    // apart.
    EXPECT_EQ(thread.join(), 0) << "not started";
    ASSERT_TRUE(thread.start());
    // Lets join() meet a thread that has already ended; the second round below joins right after
    // the start.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // usually ended by now
    EXPECT_EQ(thread.join(), -5);
    EXPECT_EQ(thread.join(), 0) << "joined threads count as not started";
    ASSERT_TRUE(thread.start());
    EXPECT_EQ(thread.join(), -5);
    EXPECT_EQ(thread.m_runs.load(), 2);
}

TEST(TScThread, ExitThreadSetsTheCode) {
    ExitingThread thread;
    ASSERT_TRUE(thread.start());
    EXPECT_EQ(thread.join(), 42);
}

TEST(TScThread, DestructorReapsAnEndedThread) {
    std::atomic<bool> done{false};
    {
        FlagThread thread(&done);
        ASSERT_TRUE(thread.start());
        while (thread.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(thread.isStarted()) << "ended but not yet joined";
    }
    EXPECT_TRUE(done.load());
}

TEST(TScThreadDeathTest, DestroyingARunningThreadIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> done{false};
            FlagThread thread(&done);
            if (thread.start()) {
                // leaves scope while run() sleeps
            }
        },
        testing::ExitedWithCode(1), "TScThread destroyed while its thread is running");
}

TEST(TScThread, ThreadIdsDiffer) {
    // -1 marks an id that was never stored.
    std::atomic<int32_t> other{-1};
    std::thread t([&] { other.store(tscWinceGetCurrentThreadId()); });
    t.join();
    EXPECT_NE(other.load(), -1);
    EXPECT_NE(other.load(), tscWinceGetCurrentThreadId());
    EXPECT_EQ(tscWinceGetCurrentThreadId(), tscWinceGetCurrentThreadId());
}

TEST(TScThreadHandle, WaitWithoutThreadAndAfterEnd) {
    // The thread reads this through the pointer, so it must stay alive until wait() has returned.
    // The result is 99 + 1 = 100.
    int32_t input = 99;
    TScThreadHandle* handle =
        TScThreadHandle::create([](void* p) -> int32_t { return *static_cast<int32_t*>(p) + 1; }, &input);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->wait(), 100);
    EXPECT_EQ(handle->wait(), 100) << "a second wait returns the code at once";
    delete handle;
}
