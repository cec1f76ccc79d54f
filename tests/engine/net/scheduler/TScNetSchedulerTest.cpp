/*
 * Tests the life of the network scheduler and the order of work within a tick. The fixture
 * provides a running scheduler, which tests stop and start again through tscNetStop and
 * tscNetStart. While none runs, the poller, the timer queue and the task list are null and the
 * context's hooks are cleared.
 */
#include "engine/net/scheduler/TScNetScheduler.h"
#include "engine/platform/TScPosixSockets.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/net/NetTestSupport.h"

namespace {
using tsc_test::NetTest;

class TScNetSchedulerTest : public NetTest {};

struct Recorder : TScTimerListener, TScNetTask {
    std::vector<std::string>* log;
    explicit Recorder(std::vector<std::string>* l) : log(l) {}
    void onTimer(int32_t) override { log->push_back("timer"); }
    void run() override { log->push_back("task"); }
};

struct DatagramLog : tsc_test::SocketLog {
    // Must be set before a datagram arrives, since onDatagram uses it without a check.
    std::vector<std::string>* log = nullptr;
    void onDatagram(const uint8_t*, int32_t, TScAddress*, int32_t) override { log->push_back("datagram"); }
};

// A sockets layer whose start-up fails.
struct RefusingStartup : TScPosixSockets {
    int32_t startup(uint16_t) override { return TSC_WSAVERNOTSUPPORTED; }
};
}  // namespace

TEST_F(TScNetSchedulerTest, TickFiresTimersThenRunsTasksThenPolls) {
    std::vector<std::string> log;
    Recorder recorder(&log);
    DatagramLog receiver;
    receiver.log = &log;
    TScSocket in, out;
    tsc_test::openDatagram(in, &receiver);
    tsc_test::openDatagram(out, nullptr);
    const TScSockAddrIn to = tsc_test::loopback(tsc_test::localPort(in));
    // Datagram, task and timer are set up in the reverse of the expected order, so the log can
    // only get its order from the tick.
    ASSERT_EQ(out.sendTo("x", 1, &to), 1);
    tscNetTaskList()->post(&recorder);
    tscNetTimerQueue()->add(5, &recorder);
    // 10 ms is past the 5 ms delay, so the timer is due in this one tick.
    advance(10);
    EXPECT_EQ(tick(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"timer", "task", "datagram"}));
}

TEST_F(TScNetSchedulerTest, StartKeepsTheRunningSchedulerAndStopEmptiesTheSlot) {
    TScContext* c = TScCore::getContext();
    TScNetScheduler* first = c->networkScheduler;
    ASSERT_NE(first, nullptr);
    EXPECT_NE(c->foreign.tickNetScheduler, nullptr);
    // A second start is refused and must leave the running scheduler in place.
    EXPECT_FALSE(tscNetStart());
    EXPECT_EQ(c->networkScheduler, first);

    // Objects that outlive the scheduler let go of it harmlessly.
    Recorder late(nullptr);
    auto* socket = new TScSocket();
    tsc_test::openDatagram(*socket, nullptr);
    tscNetTimerQueue()->add(100, &late);
    tscNetStop();
    EXPECT_EQ(c->networkScheduler, nullptr);
    EXPECT_EQ(c->foreign.tickNetScheduler, nullptr);
    EXPECT_EQ(c->foreign.destroyNetScheduler, nullptr);
    EXPECT_EQ(tscNetPoller(), nullptr);
    EXPECT_EQ(tscNetTimerQueue(), nullptr);
    EXPECT_EQ(tscNetTaskList(), nullptr);
    EXPECT_EQ(socket->close(), 0);
    delete socket;
    // Stopping with an empty slot must do nothing.
    tscNetStop();

    // A new start after a stop works.
    EXPECT_TRUE(tscNetStart());
    EXPECT_NE(c->networkScheduler, nullptr);
}

TEST_F(TScNetSchedulerTest, StartFailsWithoutUsableSocketsLayer) {
    tscNetStop();
    RefusingStartup refusing;
    // The double is taken out again right after the attempt, because refusing is a local and the
    // later starts should meet the usual sockets layer.
    tscSetSocketApiDouble(&refusing);
    EXPECT_FALSE(tscNetStart());
    tscSetSocketApiDouble(nullptr);
    EXPECT_EQ(TScCore::getNetworkScheduler(), nullptr);

    // The plain platform has no network at all.
    tscSetPlatform(nullptr);
    EXPECT_FALSE(tscNetStart());
    tscSetPlatform(fake);
    EXPECT_EQ(TScCore::getNetworkScheduler(), nullptr);
}

TEST_F(TScNetSchedulerTest, OutOfMemoryAtEveryStepOfStartLeavesNothingBehind) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    tscNetStop();
    const int64_t allocations = tsc_test::forEachAllocationFailure([](tsc_test::AllocationProbe& probe) {
        const bool started = tscNetStart();
        // A start with any refused allocation must report failure, and one without must succeed.
        EXPECT_EQ(started, !probe.failed());
        // A failed init leaves its scheduler in the slot; stop removes it either way.
        EXPECT_EQ(TScCore::getNetworkScheduler() != nullptr && tscNetPoller() != nullptr, started);
        // Stop comes before the count of live blocks, since a failed start still has its scheduler
        // to free.
        tscNetStop();
        EXPECT_EQ(probe.liveBlocks(), 0);
    });
    // Guards against a run in which start made no allocation and so tested nothing.
    EXPECT_GT(allocations, 0);
}
