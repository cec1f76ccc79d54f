/*
 * Tests a task list that runs its posts in passes. Each task adds its letter to a shared string,
 * so the result of a pass shows what ran and in which order. A post made during a pass waits for
 * the next one, while an unpost takes effect at once, even on the pass under way.
 */
#include <functional>

#include "engine/net/scheduler/TScNetTaskList.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/net/NetTestSupport.h"

namespace {
using tsc_test::NetTest;

struct Task : TScNetTask {
    char name = '?';
    std::string* log = nullptr;
    // Lets a test post or unpost from inside a running task.
    std::function<void()> onRun;
    void run() override {
        *log += name;
        if (onRun)
            onRun();
    }
};

class TScNetTaskListTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        for (int32_t i = 0; i < 3; ++i) {
            tasks[i].name = static_cast<char>('A' + i);
            tasks[i].log = &log;
        }
    }
    // Runs one pass and returns what ran in it.
    std::string pass() {
        log.clear();
        list()->run();
        return log;
    }
    TScNetTaskList* list() { return tscNetTaskList(); }

    Task tasks[3];
    Task& a = tasks[0];
    Task& b = tasks[1];
    Task& c = tasks[2];
    std::string log;
};
}  // namespace

TEST_F(TScNetTaskListTest, RunsEachPostOnceInOrderAndLaterPostsNextPass) {
    EXPECT_EQ(list()->post(&a), 1);
    list()->post(&b);
    list()->post(&a);  // posted twice: runs twice
    a.onRun = [&] { list()->post(&c); };
    EXPECT_EQ(list()->getCount(), 3);
    EXPECT_EQ(pass(), "ABA");
    EXPECT_EQ(list()->getCount(), 2) << "C, posted twice during the pass";
    a.onRun = nullptr;
    EXPECT_EQ(pass(), "CC");
    EXPECT_EQ(pass(), "");
}

TEST_F(TScNetTaskListTest, SelfPostingTaskRunsOncePerPass) {
    a.onRun = [&] { list()->post(&a); };
    list()->post(&a);
    // Each run leaves one new post waiting, so a pass ends after one A and does not loop on it.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(pass(), "A");
    list()->unpost(&a);
    EXPECT_EQ(pass(), "");
}

TEST_F(TScNetTaskListTest, TaskUnpostedDuringThePassDoesNotRun) {
    // A takes back B's waiting run in this pass and C's first run; C's second still runs.
    a.onRun = [&] {
        list()->unpost(&b);
        list()->unpost(&c);
    };
    list()->post(&a);
    list()->post(&b);
    list()->post(&c);
    list()->post(&c);
    EXPECT_EQ(pass(), "AC");
    // Unposting from the list between passes, the tail included, keeps appending right.
    a.onRun = nullptr;
    list()->post(&a);
    list()->post(&b);
    list()->unpost(&b);
    list()->post(&c);
    list()->unpost(&a);
    // Posted A, B and C, with B taken back while it was the tail and A while it was the head, so C
    // alone is left.
    EXPECT_EQ(list()->getCount(), 1);
    list()->post(&b);
    EXPECT_EQ(pass(), "CB");
}

TEST_F(TScNetTaskListTest, RePostingAllocatesNothingOnceNodesExist) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    a.onRun = [&] { list()->post(&a); };
    list()->post(&a);
    list()->post(&b);
    // This pass makes the list create its nodes, including one for A's post from within the pass,
    // before the probe starts counting.
    pass();
    tsc_test::AllocationProbe probe;
    for (int32_t i = 0; i < 5; ++i) {
        list()->post(&b);
        // A already waits from its own post in the previous pass, so it runs ahead of the B posted
        // just now.
        EXPECT_EQ(pass(), "AB");
    }
    EXPECT_EQ(probe.allocations(), 0);
}
