/*
 * Tests the timer queue against a clock that each test sets and moves by hand. start fixes the
 * clock, add arms timers, moveTo advances the time, and fire calls the listeners, which record
 * timer, time and overdue time in fired. A timer is due once the clock is past its deadline, not
 * when it reaches it. The table test repeats its cases near both wraps of the 32-bit clock; the
 * others cover changes from callbacks, re-arming and memory.
 */
#include <functional>

#include "engine/core/math/TScFixed.h"
#include "engine/net/scheduler/TScNetTimerQueue.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/net/NetTestSupport.h"

namespace {
using tsc_test::NetTest;

struct Fired {
    char timer;
    int32_t at;  // clock when fired, from the case's start
    int32_t overdue;
    // Needed to compare whole vectors of firings with EXPECT_EQ.
    bool operator==(const Fired& o) const { return timer == o.timer && at == o.at && overdue == o.overdue; }
};

// Makes a failed comparison readable, for example B@101+1 for B fired at 101, 1 ms overdue.
std::ostream& operator<<(std::ostream& out, const Fired& f) {
    return out << f.timer << "@" << f.at << "+" << f.overdue;
}

class TScNetTimerQueueTest : public NetTest {
protected:
    struct Timer : TScTimerListener {
        char name = '?';
        TScNetTimerQueueTest* test = nullptr;
        std::function<void()> onFire;
        void onTimer(int32_t overdue) override {
            // The wrapping subtraction keeps the time relative to the case's start even when the
            // clock has wrapped since.
            test->fired.push_back(Fired{name, tscSub32(test->clock(), test->base), overdue});
            if (onFire)
                onFire();
        }
    };

    void SetUp() override {
        NetTest::SetUp();
        for (int32_t i = 0; i < 4; ++i) {
            timers[i].name = static_cast<char>('A' + i);
            timers[i].test = this;
        }
    }
    // Starts the case at engine clock base (set directly) and time 0.
    void start(int32_t clockBase) {
        // base is kept for onTimer, which subtracts it. The clock is written after getTick, so the
        // value set here is the one that stands.
        base = clockBase;
        TScCore::getTick();
        TScCore::getContext()->clock = base;
        now = 0;
    }
    // Moves the clock to time t of the case.
    void moveTo(int32_t t) {
        // t must not lie before now: going from 60 back to 50 would turn -10 into an advance of
        // 4294967286 ms.
        advance(static_cast<uint32_t>(t - now));
        now = t;
    }
    // Takes 'A' to 'D' only; the index is not checked.
    Timer& timer(char name) { return timers[name - 'A']; }
    TScNetTimerQueue* queue() { return tscNetTimerQueue(); }

    Timer timers[4];
    std::vector<Fired> fired;
    int32_t base = 0;
    int32_t now = 0;
};

struct Arm {
    int32_t at;
    char timer;
    int32_t delay;
};

// arms and ticks must each be in rising time order, because the test merges the two lists by
// looking only at their next elements.
struct TimerCase {
    const char* what;
    std::vector<Arm> arms;
    std::vector<int32_t> ticks;
    std::vector<Fired> expected;
};
}  // namespace

TEST_F(TScNetTimerQueueTest, FiresEveryDueTimerInDeadlineOrder) {
    // Overdue is the clock minus the deadline. With A, B and C due at 300, 100 and 250, a tick at
    // 400 gives B 300, C 150 and A 100. In the case of the later, shorter timer the deadlines are
    // 15000 + 8000 = 23000 for A and 20000 + 2666 = 22666 for B, so each stays silent at its
    // deadline and fires 1 ms after it.
    const TimerCase cases[] = {
        {"strictly more than the delay", {{0, 'A', 100}}, {100, 101, 500}, {{'A', 101, 1}}},
        {"the overdue time", {{0, 'A', 100}}, {150}, {{'A', 150, 50}}},
        {"delay 0 waits for the clock to move", {{10, 'A', 0}}, {10, 11}, {{'A', 11, 1}}},
        // T1 armed 5000 ms before T2 with delay 8000; T2 (2666) is due first and fires first.
        {"a later, shorter timer goes first",
         {{15000, 'A', 8000}, {20000, 'B', 2666}},
         {22666, 22667, 23000, 23001},
         {{'B', 22667, 1}, {'A', 23001, 1}}},
        {"a gap timer armed behind a long one is not held back",
         {{0, 'A', 4000}, {100, 'B', 2000}},
         {2101, 4001},
         {{'B', 2101, 1}, {'A', 4001, 1}}},
        {"all due timers fire in one tick, by deadline",
         {{0, 'A', 300}, {0, 'B', 100}, {50, 'C', 200}},
         {400},
         {{'B', 400, 300}, {'C', 400, 150}, {'A', 400, 100}}},
        // From the shifted clocks, A's deadline lies past a wrap and B's before it.
        {"deadlines either side of a wrap",
         {{0, 'A', 5000}, {0, 'B', 100}},
         {101, 5000, 5001},
         {{'B', 101, 1}, {'A', 5001, 1}}},
        {"equal deadlines fire in arming order",
         {{0, 'A', 200}, {100, 'B', 100}, {150, 'C', 50}},
         {201},
         {{'A', 201, 1}, {'B', 201, 1}, {'C', 201, 1}}},
    };
    // Each case from clock 0, and across the wraps of the clock as unsigned and as signed.
    for (const int32_t clockBase : {0, -4096, 0x7FFFF000}) {
        // Both shifted clocks wrap after 4096 ms: -4096 is 0xFFFFF000 and runs over to 0, while
        // 0x7FFFF000 reaches 0x80000000 and turns negative. A deadline 5000 ms ahead therefore
        // lies behind the wrap and one 100 ms ahead before it.
        for (const TimerCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", clock from " + std::to_string(clockBase));
            fired.clear();
            start(clockBase);
            size_t arm = 0, tick = 0;
            while (arm < c.arms.size() || tick < c.ticks.size()) {
                // Arming at a time comes before a tick at the same time.
                if (arm < c.arms.size() && (tick == c.ticks.size() || c.arms[arm].at <= c.ticks[tick])) {
                    moveTo(c.arms[arm].at);
                    ASSERT_TRUE(queue()->add(c.arms[arm].delay, &timer(c.arms[arm].timer)));
                    ++arm;
                } else {
                    moveTo(c.ticks[tick++]);
                    queue()->fire();
                }
            }
            EXPECT_EQ(fired, c.expected);
            // Comes to 0 in these cases, as each armed timer also fires.
            EXPECT_EQ(queue()->getCount(), static_cast<int32_t>(c.arms.size() - c.expected.size()));
            // Clears what a failed case may have left armed, so that it cannot fire in the next
            // one. Timers that are no longer armed are passed to remove as well.
            for (Timer& t : timers) queue()->remove(&t);
        }
    }
}

TEST_F(TScNetTimerQueueTest, ListenersMayRemoveAndReArmFromTheirCallback) {
    start(0);
    TScNetTimerQueue* q = queue();
    // A, due first, disarms B (also due) and re-arms itself with delay 0 and C with a negative
    // delay: none of them fires again in this pass.
    timer('A').onFire = [&] {
        q->remove(&timer('B'));
        q->add(0, &timer('A'));
        // The deadline 100 - 5 = 95 has already passed, yet C has to wait for the next pass.
        q->add(-5, &timer('C'));
    };
    q->add(10, &timer('A'));
    q->add(20, &timer('B'));
    moveTo(100);
    q->fire();
    // A was due at 10, so it is 90 overdue. B was due at 20 and would have fired too had A not
    // removed it.
    EXPECT_EQ(fired, (std::vector<Fired>{{'A', 100, 90}}));
    EXPECT_TRUE(q->contains(&timer('A')));
    EXPECT_FALSE(q->contains(&timer('B')));

    // Without this, A would arm itself and C again and the queue would not end up empty.
    timer('A').onFire = nullptr;
    fired.clear();
    moveTo(101);
    q->fire();
    // C's deadline of 95 comes before A's of 100, although A was armed first.
    EXPECT_EQ(fired, (std::vector<Fired>{{'C', 101, 6}, {'A', 101, 1}}));
    EXPECT_EQ(q->getCount(), 0);
}

TEST_F(TScNetTimerQueueTest, AddRestartAndRescheduleCountFromNow) {
    start(0);
    TScNetTimerQueue* q = queue();
    // Without a timer, restart and reschedule change nothing.
    q->restart(&timer('A'));
    EXPECT_FALSE(q->reschedule(50, &timer('A')));
    EXPECT_EQ(q->getCount(), 0);

    q->add(100, &timer('A'));
    q->add(100, &timer('B'));
    q->add(100, &timer('C'));
    moveTo(60);
    // At 60 the new deadlines are 560 for A, 160 for B with its old delay of 100, and 70 for C.
    // Had one of them kept its first deadline of 100, it would fire at 161 with 61 overdue.
    q->add(500, &timer('A'));  // replaces A's timer
    q->restart(&timer('B'));
    EXPECT_TRUE(q->reschedule(10, &timer('C')));
    EXPECT_EQ(q->getCount(), 3);
    for (int32_t t : {71, 161, 560, 561}) {
        moveTo(t);
        q->fire();
    }
    EXPECT_EQ(fired, (std::vector<Fired>{{'C', 71, 1}, {'B', 161, 1}, {'A', 561, 1}}));
}

TEST_F(TScNetTimerQueueTest, ReArmingAllocatesNothingOnceNodesExist) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    start(0);
    TScNetTimerQueue* q = queue();
    q->add(10, &timer('A'));
    q->add(10, &timer('B'));
    // Removing both timers leaves their two nodes for reuse, which the adds under the probe rely
    // on.
    q->remove(&timer('A'));
    q->remove(&timer('B'));
    timer('A').onFire = [&] { q->add(10, &timer('A')); };
    tsc_test::AllocationProbe probe;
    q->add(10, &timer('A'));
    q->add(30, &timer('B'));
    for (int32_t t = 20; t <= 200; t += 20) {
        moveTo(t);
        q->fire();
        // B is pushed back every 20 ms with a delay of 30, to 50, 70 and so on, so it never comes
        // due. A re-arms for 10 ms later and fires at each of the ten ticks, which makes up the 10
        // firings below.
        q->restart(&timer('B'));
    }
    EXPECT_EQ(probe.allocations(), 0);
    EXPECT_EQ(fired.size(), 10u);
}

TEST_F(TScNetTimerQueueTest, OutOfMemoryRefusesTheTimer) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    start(0);
    {
        // The block ends the probe before the queue is examined.
        tsc_test::AllocationProbe probe(1);
        EXPECT_FALSE(queue()->add(10, &timer('A')));
    }
    EXPECT_FALSE(queue()->contains(&timer('A')));
    EXPECT_EQ(queue()->getCount(), 0);
}
