/*
 * Runs fatal stops in child processes and tells the paths apart by exit code: 7 or 8 come from a
 * handler's own _exit, 1 from the stop when the handler returns or fails again. The text on the
 * error output shows which failure had the last word.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "engine/core/shell/TScFatal.h"
#include "engine/core/threads/TScMutex.h"

namespace {

// Exits 7 when the quit flag was already set on entry, 8 otherwise.
void quitCheckingHandler(const char*) {
    _exit(tscIsQuitRequested() ? 7 : 8);
}

void returningHandler(const char*) {}

void failingHandler(const char*) {
    tscFatal("second failure");
}

}  // namespace

TEST(tscFatalDeathTest, QuitFlagIsSetBeforeTheHandlerRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            tscSetFatalHandler(&quitCheckingHandler);
            std::thread worker([] {
                // The mutex was never locked and the caller is a worker, so this unlock is what
                // raises the fatal stop; no tscFatal call is needed.
                TScMutex mutex;
                mutex.unlock();  // misuse off the main thread
            });
            worker.join();
        },
        testing::ExitedWithCode(7), "");
}

TEST(tscFatalDeathTest, AReturningHandlerStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            tscSetFatalHandler(&returningHandler);
            tscFatal("stopped anyway");
        },
        testing::ExitedWithCode(1), "stopped anyway");
}

TEST(tscFatalDeathTest, AFatalStopInsideTheHandlerEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            tscSetFatalHandler(&failingHandler);
            tscFatal("first failure");
        },
        testing::ExitedWithCode(1), "second failure");
}
