// The data hub's state machine with its blank-screen transitions, its screen slot and its input
// chain, over the standard test content.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/shell/TScKeys.h"
#include "engine/core/shell/TScListenerList.h"
#include "engine/gui/TSeScreen.h"
#include "game/app/GameData.h"
#include "game/app/flow/GameState.h"
#include "tests/game/app/data/GameDataTestSupport.h"

namespace {

// Keeps the changes as (from, to) pairs in the order they are reported, so a test can check the
// whole path, the blank state included, and not just where it ends.
class StateLog : public TScAppStateListener {
public:
    void onStateChange(int32_t from, int32_t to) override { changes.emplace_back(from, to); }
    std::vector<std::pair<int32_t, int32_t>> changes;
};

// Writes every call it gets.
class RecordingScreen : public TSeScreen {
public:
    using TSeScreen::onKeyDown;
    using TSeScreen::onKeyUp;
    using TSeScreen::onPointerDown;
    using TSeScreen::onPointerMove;
    using TSeScreen::onPointerUp;
    void enter() override { log.push_back("enter"); }
    void leave() override { log.push_back("leave"); }
    void update() override { log.push_back("update"); }
    void paint() override { log.push_back("paint"); }
    bool onPointerDown(int32_t x, int32_t y) override { return add("down", x, y); }
    bool onPointerMove(int32_t x, int32_t y) override { return add("move", x, y); }
    bool onPointerUp(int32_t x, int32_t y) override { return add("up", x, y); }
    bool onKeyDown(int32_t key) override { return add("key", key); }
    bool onKeyUp(int32_t key) override { return add("keyUp", key); }
    bool onControlKeyDown(int32_t code) override { return add("control", code); }
    bool onControlKeyUp(int32_t code) override { return add("controlUp", code); }
    // Swaps the log out and leaves it empty, so a check sees just the calls made since the
    // previous take().
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> log;

private:
    // The default of -1 for `b` stands for no second number: add("key", 81) writes "key 81" and
    // add("down", 10, 20) writes "down 10,20". A negative second coordinate would be left out of
    // the text.
    bool add(const char* what, int32_t a, int32_t b = -1) {
        std::string s = std::string(what) + " " + std::to_string(a);
        if (b >= 0)
            s += "," + std::to_string(b);
        log.push_back(s);
        return false;
    }
};

class GameDataHubTest : public game_test::GameDataTest {
protected:
    // Brings the hub to STATE_MAIN_MENU with an empty change log. The log is attached before
    // applyState(), so whatever that call reports is cleared afterwards and the tests count from
    // the menu. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        GameDataTest::SetUp();
        writeStandardContent();
        ASSERT_NE(createGameData(), nullptr);
        gameData->addListener(&states);
        gameData->applyState(STATE_MAIN_MENU);
        states.changes.clear();
    }
    // The engine clock moves by `ms`, then one frame of the hub.
    void frameAfter(uint32_t ms) {
        // The clock moves first, so the frame already sees the new time. With 0 a frame runs
        // without time passing.
        fake->tickCount += ms;
        gameData->update();
    }
    using Changes = std::vector<std::pair<int32_t, int32_t>>;

    // The hub is given the address of this log, so it has to outlive the test body; as a fixture
    // member it does.
    StateLog states;
};

}  // namespace

TEST_F(GameDataHubTest, ARequestShowsTheBlankStateBetweenTheTwoStates) {
    // Even with both times at 0 the change takes two frames: the request itself changes nothing,
    // the first frame shows the blank state and the second the state asked for.
    gameData->requestState(STATE_CHAMPIONSHIP_BAR, 0, 0);
    EXPECT_EQ(gameData->getState(), STATE_MAIN_MENU);
    frameAfter(0);
    EXPECT_EQ(gameData->getState(), STATE_BLANK);
    frameAfter(0);
    EXPECT_EQ(gameData->getState(), STATE_CHAMPIONSHIP_BAR);
    // Both pairs start from 4, the main menu: the second change is reported as coming from the
    // state before the blank, not from 85.
    EXPECT_EQ(states.changes, (Changes{{4, 85}, {4, 21}}));
    EXPECT_EQ(gameData->getPreviousState(), -1);
    frameAfter(1000);
    EXPECT_EQ(states.changes.size(), 2u) << "nothing pending";
}

TEST_F(GameDataHubTest, DelayThenBlankTimeOnTheEngineClock) {
    // Counted from the request, the menu still shows at 299 ms, the blank state comes at 300,
    // still shows at 799 and gives way at 800. Both limits take effect on the exact millisecond.
    gameData->requestState(STATE_HIGH_SCORE_MENU, 300, 500);
    frameAfter(299);
    EXPECT_EQ(gameData->getState(), STATE_MAIN_MENU) << "the current screen shows 300 ms more";
    frameAfter(1);
    EXPECT_EQ(gameData->getState(), STATE_BLANK);
    frameAfter(499);
    EXPECT_EQ(gameData->getState(), STATE_BLANK);
    frameAfter(1);
    EXPECT_EQ(gameData->getState(), STATE_HIGH_SCORE_MENU);
    EXPECT_EQ(states.changes, (Changes{{4, 85}, {4, 46}}));
}

TEST_F(GameDataHubTest, SwitchBlanksAtOnceAndDirectRequestsDoNot) {
    // Unlike requestState(), this has changed the state by the time it returns; just the step from
    // the blank state to the target waits for a frame.
    gameData->switchState(STATE_PROFILE_MENU);
    EXPECT_EQ(gameData->getState(), STATE_BLANK) << "at once";
    frameAfter(0);
    EXPECT_EQ(gameData->getState(), STATE_PROFILE_MENU);
    EXPECT_EQ(states.changes, (Changes{{4, 85}, {4, 48}}));

    // The engine's own request changes state without the blank.
    states.changes.clear();
    // The qualified name picks the base class's two-argument request over the hub's own
    // three-argument one. The log then holds a single change, 48 to 82, with no 85 between.
    gameData->TScAppState::requestState(STATE_OPTIONS, 0);
    frameAfter(0);
    EXPECT_EQ(states.changes, (Changes{{48, 82}}));
}

TEST_F(GameDataHubTest, TheScreenEntersLeavesAndIsUpdatedThenPaintedEachFrame) {
    // Both screens live on the stack, so the test ends with setController(nullptr) to take the
    // last one out of the hub before they are destroyed.
    RecordingScreen a, b;
    gameData->setController(&a);
    EXPECT_EQ(a.take(), (std::vector<std::string>{"enter"}));
    frameAfter(16);
    EXPECT_EQ(a.take(), (std::vector<std::string>{"update", "paint"}));
    // One call makes the old screen leave and the new one enter. The two keep separate logs, so
    // the order between "leave" and "enter" is not checked here.
    gameData->setController(&b);
    EXPECT_EQ(a.take(), (std::vector<std::string>{"leave"}));
    EXPECT_EQ(b.take(), (std::vector<std::string>{"enter"}));
    EXPECT_EQ(gameData->getInputController(), &b);
    gameData->setController(nullptr);
    EXPECT_EQ(b.take(), (std::vector<std::string>{"leave"}));
}

TEST_F(GameDataHubTest, InputReachesTheScreenByKindOfKeyAndIsDroppedWithoutOne) {
    TScContext* context = TScCore::getContext();
    RecordingScreen screen;
    gameData->setController(&screen);
    // Drops the "enter" note, so that the list compared below holds input alone.
    screen.take();
    // 'Q' stays a platform code; space becomes the engine's TSC_KEY_A.
    tscDispatchKeyEvent(context, 'Q', true);
    tscDispatchKeyEvent(context, 'Q', false);
    tscDispatchKeyEvent(context, TSC_VK_SPACE, true);
    tscDispatchKeyEvent(context, TSC_VK_SPACE, false);
    // The last argument tells the kinds apart: 1 arrives as down, 0 as move and -1 as up. The
    // coordinates differ so that a mixed-up event would show.
    tscDispatchPointerEvent(context, 10, 20, 1);
    tscDispatchPointerEvent(context, 11, 21, 0);
    tscDispatchPointerEvent(context, 12, 22, -1);
    const std::string a = std::to_string(TSC_KEY_A);
    EXPECT_EQ(screen.take(), (std::vector<std::string>{"key 81", "keyUp 81", "control " + a, "controlUp " + a,
                                                       "down 10,20", "move 11,21", "up 12,22"}));
    gameData->setController(nullptr);
    // Drops the "leave" note; otherwise the log would not be empty even if the input below were
    // dropped.
    screen.take();
    tscDispatchKeyEvent(context, 'Q', true);
    tscDispatchPointerEvent(context, 10, 20, 1);
    EXPECT_TRUE(screen.take().empty());
    // The screen is not an engine listener itself: only the hub's chain is.
    EXPECT_EQ(context->inputListeners->commit(), 1);
}

TEST_F(GameDataHubTest, DeletingTheHubTakesItsInputChainOutOfTheEngine) {
    TScContext* context = TScCore::getContext();
    // commit() gives 1 while the hub exists and 0 once it is deleted, which is how the test sees
    // the chain go.
    EXPECT_EQ(context->inputListeners->commit(), 1);
    delete gameData;
    // Clears the global pointer so that later code cannot reach the deleted hub through it.
    gameData = nullptr;
    EXPECT_EQ(context->inputListeners->commit(), 0);
    // Nothing is compared after this event: the point is that dispatching with no listener left
    // returns normally.
    tscDispatchKeyEvent(context, 'Q', true);
}
