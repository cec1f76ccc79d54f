/*
 * Checks how the ticker turns engine time into steps, what a step does to managers and groups, and
 * how the visibility, audio and state managers do their work. Time comes from a fake millisecond
 * count: a test advances it, and the next graph tick takes it in and runs the steps that are due.
 * Groups, recording managers, drivers and screens write to a shared log, so comparing the log
 * checks the order of calls as well as the calls. Both fixtures create the engine context before
 * the objects under test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/shell/TScListenerList.h"
#include "engine/gui/TSeScreen.h"
#include "engine/scene/control/TSeNodeController.h"
#include "engine/scene/managers/TSeGraphAudioManager.h"
#include "engine/scene/managers/TSeGraphStateManager.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/managers/TSeVisibilityManager.h"
#include "engine/scene/sound/TSeGraphMicrophone.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "tests/engine/core/ShellTestSupport.h"
#include "tests/engine/scene/SceneTestSupport.h"

using namespace tse_scene_test;

namespace {

// Writes to the same log as the counting groups, so a controller's calls can be placed around the
// tick. The log is borrowed and must outlive the driver.
class LoggingDriver : public TSeNodeController {
public:
    explicit LoggingDriver(Log* log) : m_log(log) {}
    void preTick(TSeGraphGroup* node, int32_t) override {
        m_log->push_back("pre:" + std::to_string(node->getIndex()));
    }
    void postTick(TSeGraphGroup* node, int32_t) override {
        m_log->push_back("post:" + std::to_string(node->getIndex()));
    }

private:
    Log* m_log;
};

// An engine context whose clock the fake's millisecond count drives, a graph with a ticker and a
// counting root that ticks.
class TSeGraphTickerTest : public TScWinceShell {
protected:
    void SetUp() override {
        TScWinceShell::SetUp();
        // The count is set before the context is created and the ticker is reset last, so no time
        // is pending when a test begins.
        fake->tickCount = 5000;
        TScAppPrefs prefs{};
        TScCore::createContext(&prefs);
        graph.reset(TSeGraph::create());
        ASSERT_TRUE(graph);
        root = CountingGroup::create(graph.get(), 0, &log);
        ASSERT_TRUE(root);
        graph->setRootIndex(0);
        root->setTicking(true);
        graph->setTicker(&ticker);
        ticker.reset();
    }
    // Nothing runs here: the time stays pending until the ticker next reads the clock.
    void advance(uint32_t ms) { fake->tickCount += ms; }
    // Ticks once and returns the number of steps run.
    int32_t tickSteps() {
        log.clear();
        graph->tick();
        int32_t n = 0;
        // A search from position 0 backwards matches at the start of the string alone. A ticking
        // group logs one entry per step, so the count equals the steps only while a single group
        // ticks.
        for (const std::string& s : log) n += s.rfind("tick", 0) == 0;
        return n;
    }
    void setClock(int32_t ms) {
        TScContext* c = TScCore::getContext();
        c->clock = ms;
        // Setting the last tick count to the current one leaves no difference for the next
        // reading, so the clock goes on from exactly ms.
        c->lastTickCount = fake->tickCount;
    }

    // Declared before the graph, the log is destroyed after it and outlives the groups that write
    // to it.
    Log log;
    std::unique_ptr<TSeGraph> graph;
    CountingGroup* root = nullptr;
    TSeGraphTicker ticker;
};

}  // namespace

TEST_F(TSeGraphTickerTest, PendingTimeBecomesSteps) {
    // The step is 40 ms, and it runs once at least 39 ms are pending. 239 ms give five steps and
    // leave 39, enough for a sixth that ends 1 ms ahead; 38 ms give none and stay 38 behind.
    struct Case {
        uint32_t pending;
        int32_t steps;
        int32_t ahead;  // processed time minus accumulated clock
    };
    for (const Case& c :
         {Case{38, 0, -38}, Case{39, 1, 1}, Case{40, 1, 0}, Case{200, 5, 0}, Case{239, 6, 1}}) {
        ticker.reset();
        advance(c.pending);
        EXPECT_EQ(tickSteps(), c.steps) << c.pending << " ms pending";
        EXPECT_EQ(ticker.getTime() - ticker.getAccumulatedClock(), c.ahead) << c.pending << " ms pending";
    }
    ticker.reset();
    advance(38);
    EXPECT_EQ(tickSteps(), 0);
    advance(1);
    EXPECT_EQ(tickSteps(), 1) << "pending time carries over between frames";
}

TEST_F(TSeGraphTickerTest, AStepFlushesPassesManagersThenTicks) {
    RecordingCollisionManager collision("col", &log);
    RecordingPhysicsManager physics("phy", &log);
    Recording<TSeGraphStateManager> state("state", &log);
    graph->setCollisionManager(&collision);
    graph->setPhysicsManager(&physics);
    graph->setStateManager(&state);
    LoggingDriver driver(&log);
    root->setController(&driver);
    TSeGraphHelper::create(graph.get(), 5);
    // The attach waits in the queue until the next step begins, where the three managers hear of
    // it before collision or physics run.
    graph->queueAttach(0, 5);
    const int32_t start = ticker.getTime();
    advance(80);
    graph->tick();
    const std::string t1 = std::to_string(start + 40), t2 = std::to_string(start + 80);
    // 80 ms hold two steps. Each moves the scene time first, since its groups already see start +
    // 40 or start + 80. Collision updates before physics steps, and the controller's calls enclose
    // the tick. The attach shows up in the first step alone.
    EXPECT_EQ(log, (Log{"col:attach(0,5)", "phy:attach(0,5)", "state:attach(0,5)", "traverse8:0",
                        "col:update", "phy:step", "pre:0", "tick@" + t1 + ":0", "post:0", "traverse8:0",
                        "col:update", "phy:step", "pre:0", "tick@" + t2 + ":0", "post:0"}));
    EXPECT_EQ(ticker.getRemainingTime(), 0);
}

TEST_F(TSeGraphTickerTest, RateAndStep) {
    struct Case {
        int32_t hz;
        bool taken;
        int32_t step, rate;
    };
    // The step is 1000 / hz in whole milliseconds: 30 gives 33, and 1000 / 33 gives back 30.
    // Refused rates keep the former values, so the rows after 30 depend on it and cannot be
    // reordered. 1001 would give a step of 0.
    for (const Case& c : {Case{25, true, 40, 25}, Case{30, true, 33, 30}, Case{0, false, 33, 30},
                          Case{-4, false, 33, 30}, Case{1001, false, 33, 30}, Case{1000, true, 1, 1000}}) {
        EXPECT_EQ(ticker.setRate(c.hz), c.taken) << c.hz;
        EXPECT_EQ(ticker.getStep(), c.step) << c.hz;
        EXPECT_EQ(ticker.getRate(), c.rate) << c.hz;
    }
    EXPECT_FALSE(ticker.setStep(0));
    EXPECT_FALSE(ticker.setStep(-40));
    EXPECT_EQ(ticker.getStep(), 1);

    ticker.setStep(40);
    ticker.setVariableStep();
    EXPECT_FALSE(ticker.isFixedStep());
    ticker.reset();
    EXPECT_EQ(tickSteps(), 1) << "variable step: one step per frame";
    // With a fixed step of 40 these 500 ms would give 12 steps.
    advance(500);
    const int32_t before = ticker.getTime();
    EXPECT_EQ(tickSteps(), 1);
    EXPECT_EQ(ticker.getTime() - before, 40) << "still advanced by the step";
    ASSERT_TRUE(ticker.setRate(25));
    EXPECT_TRUE(ticker.isFixedStep());
}

TEST_F(TSeGraphTickerTest, PauseFreezesTheSceneTimeAndResumeSkipsThePause) {
    advance(40);
    EXPECT_EQ(tickSteps(), 1);
    const int32_t t = ticker.getTime();
    ticker.pause();
    EXPECT_TRUE(ticker.isPaused());
    advance(500);
    EXPECT_EQ(tickSteps(), 0);
    EXPECT_EQ(ticker.getTime(), t);
    ticker.resume();
    EXPECT_FALSE(ticker.isPaused());
    // No time passes between the resume and this tick, so a step here could come from the pause
    // alone.
    EXPECT_EQ(tickSteps(), 0) << "the paused interval is not caught up";
    advance(40);
    EXPECT_EQ(tickSteps(), 1);
    EXPECT_EQ(ticker.getTime(), t + 40);
}

// A ticker that runs its own steps, as a game's does: it takes in the clock, then moves the
// scene time step by step.
class SplitTicker : public TSeGraphTicker {
public:
    using TSeGraphTicker::advanceProcessedTime;
    using TSeGraphTicker::takeInClock;
};

TEST_F(TSeGraphTickerTest, TakingInTheClockLeavesTheStepsToTheCaller) {
    SplitTicker split;
    graph->setTicker(&split);
    split.reset();
    const int32_t start = split.getTime();
    advance(200);
    // 200 / 40 = 5 steps are due, and they are returned rather than run.
    EXPECT_EQ(split.takeInClock(), 5);
    EXPECT_EQ(split.getTime(), start) << "the scene time waits for the steps";
    EXPECT_TRUE(log.empty()) << "nothing of a step runs";
    split.advanceProcessedTime();
    split.advanceProcessedTime();
    EXPECT_EQ(split.getTime(), start + 80);
    EXPECT_EQ(split.takeInClock(), 3) << "the steps not run stay due";
    split.pause();
    advance(400);
    EXPECT_EQ(split.takeInClock(), 0);
    split.resume();
    // The 400 ms would have added ten steps.
    EXPECT_EQ(split.takeInClock(), 3) << "the paused interval is not taken in";
    // The graph outlives the local ticker, so the fixture's own is put back before split is
    // destroyed.
    graph->setTicker(&ticker);
}

TEST_F(TSeGraphTickerTest, SetTimeAndOffset) {
    ticker.setTime(10000);
    EXPECT_EQ(graph->getTime(), 10000);
    advance(80);
    EXPECT_EQ(tickSteps(), 2);
    EXPECT_EQ(graph->getTime(), 10080) << "continues from the time set";

    const int32_t clock = ticker.now();
    // The offset moves the ticker's clock at once; the second argument decides whether the scene
    // time follows.
    ticker.setTimeOffset(3000, false);
    EXPECT_EQ(ticker.getTimeOffset(), 3000);
    EXPECT_EQ(ticker.now(), clock + 3000);
    EXPECT_EQ(graph->getTime(), 10080) << "without resync the scene time stays";
    ticker.setTimeOffset(3000, true);
    EXPECT_EQ(graph->getTime(), clock + 3000);
    // The fake count has not moved since clock was read, so dropping the offset brings the scene
    // time back to that very value.
    ticker.reset();
    EXPECT_EQ(ticker.getTimeOffset(), 0);
    EXPECT_EQ(graph->getTime(), clock);
}

TEST_F(TSeGraphTickerTest, TheClockWrapsAt32Bits) {
    // The first start passes INT32_MAX and turns negative within the first second; the second goes
    // from -1 to 0, where the unsigned value wraps.
    for (int32_t start : {INT32_MAX - 100, -101}) {
        setClock(start);
        ticker.reset();
        // Unsigned values keep the difference defined across the wrap, where signed subtraction
        // could overflow.
        uint32_t previous = static_cast<uint32_t>(ticker.getTime());
        for (int i = 0; i < 4; ++i) {
            advance(1000);
            EXPECT_EQ(tickSteps(), 25) << start << ", tick " << i;
            const uint32_t now = static_cast<uint32_t>(ticker.getTime());
            EXPECT_EQ(now - previous, 1000u) << start << ", tick " << i;
            previous = now;
        }
        advance(299999);  // the longest jump the engine clock takes in
        // 299,999 is 7,499 * 40 + 39, and the 39 left are enough for one more step.
        EXPECT_EQ(tickSteps(), 7500);
    }
}

TEST_F(TSeGraphTickerTest, TheTickWalkSkipsTickDisabledSubtrees) {
    // root -> a (tick disabled) -> b (ticking); root -> c (ticking); root -> d (neither)
    CountingGroup* g[4];
    // g[i - 1] holds node i, so g[0] is a, g[1] is b, logged as 2, and g[2] is c, logged as 3.
    for (int32_t i = 1; i <= 4; ++i) g[i - 1] = CountingGroup::create(graph.get(), i, &log);
    graph->attach(0, 1);
    graph->attach(1, 2);
    graph->attach(0, 3);
    graph->attach(0, 4);
    root->setTicking(false);
    g[1]->setTicking(true);
    g[2]->setTicking(true);
    g[0]->setTickEnabled(false);
    ASSERT_TRUE(root->isSubtreeTicking());
    advance(40);
    log.clear();
    // Visiting directly runs the walk without a step, so the scene time stays where it was.
    ticker.visit(root);
    EXPECT_EQ(log, Log{"tick@" + std::to_string(ticker.getTime()) + ":3"});

    TSeVisibilityManager visibility;
    graph->setVisibilityManager(&visibility);
    log.clear();
    graph->updateVisibility();
    // The child attached last comes first in its parent's list, so 3 is reached before 1 and its
    // child 2.
    EXPECT_EQ(log, (Log{"frame:3", "frame:2"})) << "the frame walk still enters it; list order";
}

TEST_F(TSeGraphTickerTest, AttachingACollidableOrAudibleGroupMarksItsAncestors) {
    TSeGraphAudioManager* audio = TSeGraphAudioManager::create();
    ASSERT_TRUE(audio);
    graph->setAudioManager(audio);
    // root -> a; new groups attached under a.
    TSeGraphGroup* a = TSeGraphGroup::create(graph.get(), 1);
    graph->attach(0, 1);
    TSeGraphGroup* collidable = TSeGraphGroup::create(graph.get(), 2);
    TSeGraphGroup* audible = TSeGraphGroup::create(graph.get(), 3);
    TSeGraphHelper* helper = TSeGraphHelper::create(graph.get(), 4);
    // The flags are set before attaching, because the ancestors are marked during the attach.
    collidable->setCollidableLocal(true);
    audible->setAudibleLocal(true);
    helper->setAudibleLocal(true);

    // The helper goes first, while a is still unmarked; after the groups, the audible check would
    // prove nothing.
    graph->attach(1, 4);
    EXPECT_FALSE(a->isAudible()) << "only groups carry it up";
    EXPECT_FALSE(a->isCollidable()) << "a helper is collidable from birth, and is no group";
    graph->attach(1, 2);
    EXPECT_TRUE(a->isCollidable());
    EXPECT_TRUE(root->isCollidable());
    EXPECT_FALSE(a->isAudible());
    graph->attach(1, 3);
    EXPECT_TRUE(a->isAudible());
    EXPECT_TRUE(root->isAudible());
    // Marks are not taken back, so a marked group may have nothing collidable left beneath it.
    graph->detach(2);
    EXPECT_TRUE(a->isCollidable()) << "detaching changes nothing";
    // The graph lives on in the fixture, so it must let go of the manager before the delete.
    graph->setAudioManager(nullptr);
    delete audio;
}

TEST(TSeVisibilityManager, FrameWalkCallsTickingGroups) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    Log log;
    const std::vector<CountingGroup*> g = countingTree(graph.get(), 4, &log, {{0, 1}, {1, 2}, {0, 3}});
    g[2]->setTicking(true);
    g[0]->setTicking(true);
    TSeVisibilityManager visibility;
    visibility.update();  // not installed: no graph, nothing to walk
    EXPECT_TRUE(log.empty());
    graph->setVisibilityManager(&visibility);
    graph->updateVisibility();
    // Group 1 does not tick but is walked through to reach 2. The order follows the tree, not the
    // order in which ticking was switched on.
    EXPECT_EQ(log, (Log{"frame:0", "frame:2"}));
}

TEST(TSeGraphAudioManager, AudioWalkCallsTickingGroupsWithAudioChildren) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    Log log;
    // root -> {1 (ticking, sound), 2 -> 3 (ticking, microphone)}; 2 neither ticks nor has audio.
    const std::vector<CountingGroup*> g = countingTree(graph.get(), 4, &log, {{0, 1}, {0, 2}, {2, 3}});
    TSeGraphSoundSource::create(graph.get(), 10);
    TSeGraphMicrophone::create(graph.get(), 11);
    graph->attach(1, 10);
    graph->attach(3, 11);
    std::unique_ptr<TSeGraphAudioManager> audio(TSeGraphAudioManager::create());
    graph->setAudioManager(audio.get());
    graph->updateAudioNodes();
    EXPECT_TRUE(log.empty()) << "nothing ticks yet";
    g[1]->setTicking(true);
    g[3]->setTicking(true);
    graph->updateAudioNodes();
    EXPECT_EQ(log, (Log{"audio:3", "audio:1"})) << "list order: group 2 was attached last";
    log.clear();
    g[1]->setTicking(false);
    graph->updateAudioNodes();
    // Group 1 still has its sound source, so an audio child without ticking is not enough.
    EXPECT_EQ(log, Log{"audio:3"});
}

namespace {

// Keeps the name and log pointers without copying what they point to, so both must outlive the
// screen.
class ScreenDouble : public TSeScreen {
public:
    ScreenDouble(const char* name, Log* log) : m_name(name), m_log(log) {}
    void enter() override { note("enter"); }
    void leave() override { note("leave"); }
    void update() override { note("update"); }
    void paint() override { note("paint"); }

private:
    void note(const char* what) { m_log->push_back(std::string(m_name) + ":" + what); }
    const char* m_name;
    Log* m_log;
};

class TSeGraphStateManagerTest : public TScWinceShell {
protected:
    void SetUp() override {
        TScWinceShell::SetUp();
        TScAppPrefs prefs{};
        TScCore::createContext(&prefs);
        manager.reset(TSeGraphStateManager::create());
        ASSERT_TRUE(manager);
    }
    // The engine's input listeners in delivery order.
    std::vector<void*> listeners() {
        TScListenerList* list = TScCore::getContext()->inputListeners;
        // Committing first makes the count and order reflect the additions and removals made so
        // far.
        list->commit();
        std::vector<void*> out;
        for (int32_t i = 0; i < list->getCount(); ++i) out.push_back(list->get(i));
        return out;
    }
    Log log;
    std::unique_ptr<TSeGraphStateManager> manager;
};

}  // namespace

TEST_F(TSeGraphStateManagerTest, SwitchingControllersMovesTheInput) {
    ScreenDouble a("a", &log), b("b", &log);
    TScInputListener other;
    TScCore::addInputListener(&other, 5);
    manager->setInputController(&a);
    EXPECT_EQ(log, Log{"a:enter"});
    // The cast to TScInputListener comes before the conversion to void*, since the listener base
    // may sit at another address than the screen. Priority 5 puts the other listener ahead of the
    // controller.
    EXPECT_EQ(listeners(), (std::vector<void*>{&other, static_cast<TScInputListener*>(&a)}))
        << "no controller before: nothing is cleared";

    // This time a controller was in place, so the switch clears the whole list, the priority 5
    // listener included.
    manager->setInputController(&b);
    EXPECT_EQ(log, (Log{"a:enter", "a:leave", "b:enter"}));
    TScInputListener above, below;
    TScCore::addInputListener(&above, 1);
    TScCore::addInputListener(&below, -1);
    EXPECT_EQ(listeners(), (std::vector<void*>{&above, static_cast<TScInputListener*>(&b), &below}))
        << "every former listener removed, the new one at priority 0";

    log.clear();
    // Setting the same controller goes through a full switch, which also drops the listeners above
    // and below it.
    manager->setInputController(&b);
    EXPECT_EQ(log, (Log{"b:leave", "b:enter"})) << "the same controller again";
    EXPECT_EQ(listeners(), (std::vector<void*>{static_cast<TScInputListener*>(&b)}));
    EXPECT_EQ(manager->getInputController(), &b);

    log.clear();
    manager->setInputController(nullptr);
    EXPECT_EQ(log, Log{"b:leave"});
    EXPECT_TRUE(listeners().empty());
}

TEST_F(TSeGraphStateManagerTest, UpdatePerformsTheDueRequestThenUpdatesAndPaints) {
    struct Listener : TScAppStateListener {
        Log* log;
        void onStateChange(int32_t o, int32_t n) override { log->push_back(call("state", "change", o, n)); }
    } listener;
    listener.log = &log;
    manager->addListener(&listener);
    manager->update();
    EXPECT_TRUE(log.empty());
    ScreenDouble screen("s", &log);
    manager->setInputController(&screen);
    // The request is carried out by the next update: the log is cleared after this call, and the
    // change still shows up.
    manager->requestState(3, 0);
    log.clear();
    manager->update();
    // The state is -1 until a request is performed. The change is announced before the screen
    // updates and paints.
    EXPECT_EQ(log, (Log{"state:change(-1,3)", "s:update", "s:paint"}));
    EXPECT_EQ(manager->getState(), 3);
    // The manager outlives the local screen, so the screen is taken out here rather than leaving a
    // pointer to a destroyed object.
    manager->setInputController(nullptr);
}
