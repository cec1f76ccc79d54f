/*
 * Drives a state object on a hand-moved clock to check when requested states take effect and whom
 * they are reported to. A request only records a state and a due time; update() returns that time
 * while it waits, makes the switch once it is reached, and returns -1 with nothing pending.
 * setState() switches at once and calls the listeners itself.
 */
#include "engine/core/shell/TScAppState.h"
#include "tests/engine/core/ShellTestSupport.h"

namespace {
struct StateLog : TScAppStateListener {
    std::vector<std::pair<int32_t, int32_t>> changes;
    TScAppState* requestFrom = nullptr;
    void onStateChange(int32_t o, int32_t n) override {
        changes.emplace_back(o, n);
        if (requestFrom) {
            // Being called from within update(), this request must outlive the switch in progress:
            // state 5 asks for 15, which waits for the next update. Clearing the pointer stops a
            // further request at each later change.
            requestFrom->requestState(n + 10, 0);
            requestFrom = nullptr;
        }
    }
};

// Context with the fake's controllable millisecond count.
class TScAppStateTest : public TScWinceShell {
protected:
    void SetUp() override {
        TScWinceShell::SetUp();
        // Must precede createContext: the engine clock counts from the value found there, so 5000
        // becomes clock 0.
        fake->tickCount = 5000;
        TScAppPrefs prefs{};
        TScCore::createContext(&prefs);
    }
    void advance(uint32_t ms) { fake->tickCount += ms; }
};
}  // namespace

TEST_F(TScAppStateTest, DelayedRequestsFallDueAtTheirTimeExactly) {
    TScAppState* s = TScAppState::create();
    ASSERT_NE(s, nullptr);
    StateLog log;
    s->addListener(&log);
    EXPECT_EQ(s->getState(), -1);
    EXPECT_EQ(s->update(), -1) << "no request";

    s->requestState(3, 100);  // clock 0 -> due 100
    advance(50);
    s->requestState(4, 100);  // replaces: due 150
    advance(99);
    EXPECT_EQ(s->update(), 150);
    EXPECT_TRUE(log.changes.empty());
    advance(1);
    s->update();
    EXPECT_EQ(s->getState(), 4);
    EXPECT_EQ(log.changes, (std::vector<std::pair<int32_t, int32_t>>{{-1, 4}})) << "only the later request";
    EXPECT_EQ(s->update(), -1);

    // A request with delay 0 happens on the next update; a listener may request from inside.
    log.requestFrom = s;
    s->requestState(5, 0);
    s->update();
    EXPECT_EQ(s->getState(), 5);
    EXPECT_EQ(s->getRequestedState(), 15);
    s->update();
    EXPECT_EQ(s->getState(), 15);
    delete s;
}

TEST_F(TScAppStateTest, SetStateTellsEveryListenerInOrderEvenWithoutChange) {
    TScAppState s;
    ASSERT_TRUE(s.init());
    std::vector<int> order;
    struct Tagged : TScAppStateListener {
        int tag;
        std::vector<int>* order;
        // Packs listener, old and new state into one number: tag 1 going from -1 to 2 gives 100 -
        // 10 + 2 = 92.
        void onStateChange(int32_t o, int32_t n) override { order->push_back(tag * 100 + o * 10 + n); }
    };
    Tagged a, b;
    a.tag = 1;
    b.tag = 2;
    a.order = b.order = &order;
    s.addListener(&a);
    s.addListener(&b);
    s.addListener(&a);
    for (int i = 0; i < 6; ++i)  // grows past the initial five
        s.addListener(&b);
    s.setState(2);
    s.setState(2);
    // Nine entries (a, b, a and six more b) times two calls; index 9 therefore starts the second
    // call.
    ASSERT_EQ(order.size(), 18u);
    EXPECT_EQ(order[0], 100 - 10 + 2);
    EXPECT_EQ(order[1], 200 - 10 + 2);
    EXPECT_EQ(order[9], 122) << "old = new still told";
    order.clear();
    s.removeListener(&a);
    s.setState(3);
    EXPECT_EQ(order.front(), 223);
    EXPECT_EQ(order[1], 123) << "only the first entry was removed";
}
