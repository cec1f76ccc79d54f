// One network scheduler tick (due-timer check, posted tasks, one poll and its scans) with idle
// datagram sockets and queued timers, against a bare poll over the same descriptors: the floor
// any readiness check pays.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <memory>
#include <vector>

#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/net/scheduler/TScNetScheduler.h"
#include "engine/net/sockets/TScSocket.h"
#include "engine/platform/TScPosixSockets.h"

namespace {
// Both benchmarks build the same rig of bound, idle loopback sockets and then repeat one call on
// it: the scheduler's tick, or a poll with no wait. Setup happens before the timed loop, and
// teardown when the benchmark function returns, so neither is measured. If networking or a socket
// fails to start, ok() is false and the benchmark is skipped with an error. The listener's
// callback is empty because its timers are there to be checked, not to fire.
struct NeverDue : TScTimerListener {
    void onTimer(int32_t) override {}
};

// A context with networking started and `count` bound, idle datagram sockets.
class NetworkRig {
public:
    explicit NetworkRig(int32_t count) {
        tscSetSocketApiDouble(tscPosixSockets());
        TScAppPrefs prefs{};
        TScCore::createContext(&prefs);
        m_started = tscNetStart();
        // Fields not set below stay zero; a zero port lets the system pick a free one for each
        // socket.
        TScSockAddrIn any{};
        any.family = TSC_AF_INET;
        any.address = tscNetAddress(127, 0, 0, 1);
        for (int32_t i = 0; i < count && m_started; ++i) {
            auto socket = std::make_unique<TScSocket>();
            uint32_t on = 1;
            if (socket->create(TSC_AF_INET, TSC_SOCK_DGRAM, 0) != 0 || socket->ioctl(TSC_FIONBIO, &on) != 0 ||
                socket->bind(&any, 0) != 0) {
                m_started = false;
                break;
            }
            m_sockets.push_back(std::move(socket));
        }
        // The queue receives addresses of this rig's own array, which stays alive through
        // tscNetStop() because members are destroyed after the destructor's body.
        for (NeverDue& t : m_timers) tscNetTimerQueue()->add(1 << 30, &t);
    }
    ~NetworkRig() {
        // Sockets go first, while networking and the socket functions they were created with are
        // still in place.
        m_sockets.clear();
        tscNetStop();
        // The pointer is kept because the current context is cleared before its destructor runs
        // and its memory is released.
        TScContext* c = TScCore::getContext();
        TScCore::destroyContext(c);
        TScCore::setContext(nullptr);
        c->~TScContext();
        tscWinceFreeSystem(c);
        tscSetSocketApiDouble(nullptr);
    }
    bool ok() const { return m_started; }
    std::vector<pollfd> descriptors() const {
        std::vector<pollfd> fds;
        for (const auto& s : m_sockets) fds.push_back(pollfd{s->getDescriptor(), POLLIN, 0});
        return fds;
    }

private:
    bool m_started = false;
    std::vector<std::unique_ptr<TScSocket>> m_sockets;
    NeverDue m_timers[4];
};

void BM_TScNetSchedulerTick(benchmark::State& state) {
    NetworkRig rig(static_cast<int32_t>(state.range(0)));
    if (!rig.ok()) {
        state.SkipWithError("no sockets");
        return;
    }
    TScNetScheduler* scheduler = TScCore::getNetworkScheduler();
    for (auto _ : state) benchmark::DoNotOptimize(scheduler->tick());
}
BENCHMARK(BM_TScNetSchedulerTick)->Arg(2)->Arg(64);

void BM_BarePollFloor(benchmark::State& state) {
    NetworkRig rig(static_cast<int32_t>(state.range(0)));
    if (!rig.ok()) {
        state.SkipWithError("no sockets");
        return;
    }
    std::vector<pollfd> fds = rig.descriptors();
    // A timeout of 0 makes poll return at once, so no waiting is timed.
    for (auto _ : state) benchmark::DoNotOptimize(::poll(fds.data(), fds.size(), 0));
}
BENCHMARK(BM_BarePollFloor)->Arg(2)->Arg(64);
}  // namespace
