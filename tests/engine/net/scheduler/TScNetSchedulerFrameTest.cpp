// The shell's own frame loop drives networking: the frame tick ticks the scheduler before the
// frame controllers, and the context's teardown frees a scheduler nobody stopped.
#include "engine/net/scheduler/TScNetScheduler.h"
#include "tests/engine/net/NetTestSupport.h"

namespace {
// One object plays app, frame controller, timer listener and network task, so a single run records
// how their callbacks interleave. The constructor queues one datagram, one timer and one task
// before the first frame.
class NetApp : public TScApp, public TScFrameController, public TScTimerListener, public TScNetTask {
public:
    NetApp() {
        TScCore::addFrameController(this, 0);
        tsc_test::openDatagram(m_in, &m_log);
        tsc_test::openDatagram(m_out, nullptr);
        const TScSockAddrIn to = tsc_test::loopback(tsc_test::localPort(m_in));
        // The datagram waits at m_in until the scheduler polls in the first frame.
        m_out.sendTo("ping", 4, &to);
        tscNetTimerQueue()->add(60, this);
        tscNetTaskList()->post(this);
    }
    void onTick() override {
        fakeNote("app:onTick");
        // Each frame takes 40 ms.
        TScFakePlatform::active()->tickCount += 40;
    }
    void onTimer(int32_t overdue) override { fakeNote("net:timer(" + std::to_string(overdue) + ")"); }
    void run() override { fakeNote("net:task"); }

private:
    // Declared before the sockets, so it is destroyed after them and m_in never outlives its
    // listener.
    struct Log : tsc_test::SocketLog {
        void onDatagram(const uint8_t* data, int32_t length, TScAddress*, int32_t) override {
            fakeNote("net:datagram(" + std::string(reinterpret_cast<const char*>(data), length) + ")");
        }
    } m_log;
    TScSocket m_in, m_out;
};

// The scheduler has to run before NetApp is built, because the constructor uses the timer queue
// and the task list at once.
bool netInitHook(TScNullCompressor*) {
    fakeNote("hook:init");
    if (!tscNetStart())
        return false;
    new NetApp();
    return true;
}

class TScNetSchedulerFrameTest : public TScWinceShell {};
}  // namespace

TEST_F(TScNetSchedulerFrameTest, FrameTickDispatchesTimersTasksAndDatagrams) {
    // The close message ends the run after three onTick calls, enough for the clock to pass the 60
    // ms timer.
    fake->postAtFrame(4, TSC_WM_CLOSE);
    int32_t code = -1;
    // The shell may return its code or leave by TScFakeExit; both end up in code, and -1 would
    // show that neither set it.
    try {
        code = tscWinceMain(nullptr, 5, netInitHook, testPrefsHook, "boltrun");
    } catch (const TScFakeExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
    // Frames at clock 0, 40 and 80: the 60 ms timer fires 20 ms late in the third.
    EXPECT_EQ(fake->filtered({"app:onTick", "net:"}), (std::vector<std::string>{
                                                          "net:task",
                                                          "net:datagram(ping)",
                                                          "app:onTick",
                                                          "app:onTick",
                                                          "net:timer(20)",
                                                          "app:onTick",
                                                      }));
    EXPECT_EQ(TScCore::getContext(), nullptr) << "the run ended in order";
}
