/*
 * Checks how a GUI screen passes painting, pointer, key and character input on to its tree of
 * components. Most tests put a screen on a fake device, attach an event log to the components,
 * send input and compare the recorded strings, so both the receivers and their order are fixed.
 * Key input has two routes: the control-key path, and the key path, which the dispatch calls take
 * first and on which focus moves and button presses happen. Two further tests derive from the
 * screen, one replacing its own methods and the other its root component. The last one feeds PC
 * keys through the input multiplexer and contrasts the two routes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/shell/TScDeviceServices.h"
#include "engine/core/shell/TScInputMultiplexer.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/gui/TSeGuiScreen.h"
#include "engine/gui/widgets/TSeGuiButton.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/engine/gui/GuiTestSupport.h"

using namespace tsc_test;

namespace {

const int32_t kKeyA = int32_t(TSC_KEY_A);
const int32_t kKeyC = int32_t(TSC_KEY_C);

// Builds the text the event log records for a key, such as "keyDown(W,65)". It is needed where the
// value comes from an engine key constant and so cannot be written out in the expected string.
std::string code(const char* event, const char* who, int32_t value) {
    return std::string(event) + "(" + who + "," + std::to_string(value) + ")";
}

// Counts its paints.
class CountingComponent : public TSeGuiComponent {
public:
    void paint() override {
        ++paints;
        // An override that leaves this out would cut off the painting of everything below the
        // component.
        paintChildren();
    }
    bool onControlKeyDown(int32_t code) override {
        ++controlKeys;
        // Counting must not change the outcome, so the base class still handles the key and
        // supplies the result.
        return TSeGuiComponent::onControlKeyDown(code);
    }
    int32_t paints = 0;
    int32_t controlKeys = 0;
};

}  // namespace

// Without a device there is nothing to size the root from, so create returns null. Otherwise the
// root takes the device's size, sits at the origin and accepts keys although it belongs to no
// focus group.
TEST(TSeGuiScreen, CreateNeedsADeviceAndCoversItsScreen) {
    EXPECT_EQ(TSeGuiScreen::create(nullptr), nullptr);
    Fake2DDevice device(320, 240);
    std::unique_ptr<TSeGuiScreen> screen(TSeGuiScreen::create(&device));
    ASSERT_TRUE(screen);
    TSeGuiComponent* root = screen->getRoot();
    EXPECT_EQ(screen->getDevice(), &device);
    EXPECT_EQ(root->getAbsoluteX(), 0);
    EXPECT_EQ(root->getAbsoluteY(), 0);
    EXPECT_EQ(root->getWidth(), 320);
    EXPECT_EQ(root->getHeight(), 240);
    EXPECT_EQ(root->getLayer(), 0);
    EXPECT_TRUE(root->isVisible());
    EXPECT_TRUE(root->getKeysWithoutFocus());
    EXPECT_EQ(root->getFocusGroup(), nullptr);
}

// Runs a table of input scripts, each against a new screen with one focused widget W, and compares
// the full list of events. An empty list means that neither the root nor W heard anything.
TEST(TSeGuiScreen, RoutesScreenOperationsIntoItsTree) {
    struct Case {
        const char* what;
        std::function<void(TSeGuiScreen&)> run;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"a press outside the root reaches no widget", [](TSeGuiScreen& s) { s.onPointerDown(700, 10); }, {}},
        {"a release outside the root reaches the tree while the root is pressed",
         [](TSeGuiScreen& s) {
             // The press marks the root as pressed, so the release is delivered even at (700,
             // 500). W sits at (10, 10) and sees coordinates relative to itself: 20 becomes 10,
             // and 700 and 500 become 690 and 490.
             s.onPointerDown(20, 20);
             s.onPointerUp(700, 500);
         },
         {"down(root,20,20)", "down(W,10,10)", "up(root,700,500)", "up(W,690,490)"}},
        {"a move outside an unpressed root reaches nothing",
         [](TSeGuiScreen& s) {
             // No press came before, so the root has no claim on a pointer outside its area, and
             // both the move and the release are dropped.
             s.onPointerMove(700, 10);
             s.onPointerUp(700, 10);
         },
         {}},
        {"a hidden root hears no moves or releases",
         [](TSeGuiScreen& s) {
             s.getRoot()->setVisible(false);
             s.onPointerMove(20, 20);
             s.onPointerUp(20, 20);
         },
         {}},
        {"platform keys sent to the screen's key slots change nothing",
         [](TSeGuiScreen& s) {
             // Going through the base class uses the slots that callers see who know only a
             // TSeScreen. Even 9, the focus key on the key path, has no effect here.
             TSeScreen& screen = s;
             screen.onKeyDown(13);
             screen.onKeyUp(13);
             screen.onKeyDown(9);
         },
         {}},
        {"an engine key code travels the control-key path",
         [](TSeGuiScreen& s) {
             s.onControlKeyDown(kKeyC);
             s.onControlKeyUp(kKeyC);
         },
         {code("controlDown", "root", kKeyC), code("controlDown", "W", kKeyC),
          code("controlUp", "root", kKeyC), code("controlUp", "W", kKeyC)}},
        {"dispatching an engine key code takes the key path, then the control-key path",
         [](TSeGuiScreen& s) {
             // One dispatch call yields four events for an engine key: the root and W on the key
             // path, then the same two on the control-key path.
             s.dispatchKeyDown(kKeyC);
             s.dispatchKeyUp(kKeyC);
         },
         {code("keyDown", "root", kKeyC), code("keyDown", "W", kKeyC), code("controlDown", "root", kKeyC),
          code("controlDown", "W", kKeyC), code("keyUp", "root", kKeyC), code("keyUp", "W", kKeyC),
          code("controlUp", "root", kKeyC), code("controlUp", "W", kKeyC)}},
        {"dispatching a platform key takes the key path only",
         [](TSeGuiScreen& s) { s.dispatchKeyDown(65); },
         {"keyDown(root,65)", "keyDown(W,65)"}},
        {"characters from the input-listener slot go down the tree as bytes",
         [](TSeGuiScreen& s) { s.onChar(0xE9); },
         {"char(root,233)", "char(W,233)"}},
        {"a root that takes no keys hears none",
         [](TSeGuiScreen& s) {
             // The root is in no focus group, so this flag is what lets keys in. With it off, the
             // whole tree below is cut off from keys and characters, and dispatchKeyDown reports
             // false.
             s.getRoot()->setKeysWithoutFocus(false);
             s.onControlKeyDown(kKeyC);
             s.onControlKeyUp(kKeyC);
             EXPECT_FALSE(s.dispatchKeyDown(9));
             s.dispatchKeyUp(kKeyC);
             s.onChar(65);
         },
         {}},
        {"the focus key reaches the focused widget only when dispatched",
         [](TSeGuiScreen& s) {
             // On the control-key path 9 is an ordinary code and reaches W. On the key path the
             // root logs it, but W does not, because the key is used up for moving the focus. The
             // release counts as handled yet leaves no event.
             s.onControlKeyDown(9);
             EXPECT_TRUE(s.dispatchKeyDown(9));
             EXPECT_TRUE(s.dispatchKeyUp(9));
         },
         {"controlDown(root,9)", "controlDown(W,9)", "keyDown(root,9)"}},
    };
    // Everything is rebuilt for each case, so pressed state, visibility and key flags cannot leak
    // into the next. The locals are destroyed in reverse order, which takes down the widget before
    // its group and screen.
    for (const Case& c : cases) {
        Fake2DDevice device;
        std::unique_ptr<TSeGuiScreen> screen(TSeGuiScreen::create(&device));
        ASSERT_TRUE(screen);
        std::unique_ptr<TSeGuiFocusGroup> group(TSeGuiFocusGroup::create());
        TSeGuiComponent w;
        // As the sole member of the group, W holds the focus from the start, so keys reach it
        // without a press first.
        ASSERT_TRUE(w.init(screen->getRoot(), 10, 10, 50, 50, 0, true, group.get(), 0));
        EventLog log;
        log.listenTo(screen->getRoot(), "root");
        log.listenTo(&w, "W");
        c.run(*screen);
        EXPECT_EQ(log.take(), c.events) << c.what;
    }
}

// Overrides paint and the pointer methods of the screen and shows that calls made through
// TSeScreen land in them, while the root below stays an ordinary component.
TEST(TSeGuiScreen, ADerivedScreenOverridesTheScreenSideAlone) {
    // Paints and presses through the screen side, then hands them to its root.
    class Screen : public TSeGuiScreen {
    public:
        void paint() override {
            ++paints;
            getRoot()->paint();
        }
        bool onPointerDown(int32_t x, int32_t y) override {
            ++presses;
            // The press goes to the root directly and the release through the base class, so both
            // ways of passing input on are covered.
            return getRoot()->onPointerDown(x, y);
        }
        bool onPointerUp(int32_t x, int32_t y) override {
            ++releases;
            return TSeGuiScreen::onPointerUp(x, y);
        }
        int32_t paints = 0, presses = 0, releases = 0;
    };
    Fake2DDevice device;
    Screen screen;
    // A derived screen is not made by create, so init has to be called, and succeed, before the
    // root is used.
    ASSERT_TRUE(screen.init(&device));
    CountingComponent widget;
    ASSERT_TRUE(widget.init(screen.getRoot(), 0, 0, 10, 10, 0, true, nullptr, 0));
    EventLog log;
    log.listenTo(&widget, "widget");

    TSeScreen& asScreen = screen;
    asScreen.paint();
    asScreen.onPointerDown(5, 5);
    asScreen.onPointerUp(5, 5);
    EXPECT_EQ(screen.paints, 1);
    EXPECT_EQ(widget.paints, 1);
    EXPECT_EQ(screen.presses, 1);
    EXPECT_EQ(screen.releases, 1);
    // The widget lies at the origin, so its coordinates equal those of the screen. One event for
    // each call shows that nothing is delivered twice.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"down(widget,5,5)", "up(widget,5,5)"}));
}

TEST(TSeGuiScreen, ADerivedScreenOverridesTheComponentSideAlone) {
    class Screen : public TSeGuiScreen {
    public:
        // The base class is constructed before ownRoot, so its constructor must do no more than
        // keep the reference. The component is put to use from init on.
        Screen() : TSeGuiScreen(ownRoot) {}
        CountingComponent ownRoot;
    };
    Fake2DDevice device;
    Screen screen;
    ASSERT_TRUE(screen.init(&device));
    EXPECT_EQ(screen.getRoot(), &screen.ownRoot);
    // The fake device is 640 wide when no size is given, so this shows that init also sizes a root
    // supplied from outside.
    EXPECT_EQ(screen.ownRoot.getWidth(), 640);
    TSeScreen& asScreen = screen;
    asScreen.paint();
    asScreen.onControlKeyDown(kKeyC);
    EXPECT_EQ(screen.ownRoot.paints, 1);
    EXPECT_EQ(screen.ownRoot.controlKeys, 1);
}

TEST(TSeGuiScreen, TabAndEnterFromAPcKeyboardTakeTheControlKeyPath) {
    // The PC counts as a newer handheld: the multiplexer turns Tab into TSC_KEY_A and Enter into
    // TSC_KEY_C, leaving rawKey as it was.
    const TScWinceState saved = tscWinceState();
    // The multiplexer reads these process-wide settings to decide how to translate keys, so they
    // are set before any key is sent and put back at the end.
    tscWinceState().platformFlags = TSC_PLATFORM_POCKETPC | TSC_PLATFORM_CE4;
    tscWinceState().gapiInputOpen = 0;

    Fake2DDevice device;
    std::unique_ptr<TSeGuiScreen> screen(TSeGuiScreen::create(&device));
    ASSERT_TRUE(screen);
    std::unique_ptr<TSeGuiFocusGroup> group(TSeGuiFocusGroup::create());
    // Both buttons share a group, with places 0 and 1, so the first has the focus at the start and
    // the second is next in line.
    TSeGuiButton first, second;
    ASSERT_TRUE(first.init(screen->getRoot(), 0, 0, 50, 20, 0, true, group.get(), 0));
    ASSERT_TRUE(second.init(screen->getRoot(), 0, 30, 50, 20, 0, true, group.get(), 1));
    EventLog log;
    log.listenTo(&first, "first");
    log.listenTo(&second, "second");

    // Hands each key to the screen by its kind, as the game's dispatcher does, and remembers the
    // raw keys.
    struct Router : TScInputListener {
        int32_t onKeyDown(TScKeyEvent* e) override {
            // The raw key is recorded while the translated one is routed, so the test can check
            // that translation leaves rawKey alone.
            raw.push_back(e->rawKey);
            return tseRouteKey(*screen, e->key, true) ? 1 : 0;
        }
        int32_t onKeyUp(TScKeyEvent* e) override { return tseRouteKey(*screen, e->key, false) ? 1 : 0; }
        TSeScreen* screen = nullptr;
        std::vector<int32_t> raw;
    } router;
    router.screen = screen.get();
    TScInputMultiplexer multiplexer;
    ASSERT_TRUE(multiplexer.addListener(&router, 0));
    for (int32_t key : {9, 13}) {
        // Both fields start out equal, so any difference the router sees is the multiplexer's
        // doing.
        TScKeyEvent down{key, key};
        multiplexer.onKeyDown(&down);
        TScKeyEvent up{key, key};
        multiplexer.onKeyUp(&up);
    }
    EXPECT_EQ(router.raw, (std::vector<int32_t>{9, 13}));
    // Both keys arrive at the first button as control keys. There is no action event and nothing
    // for the second button, so this route neither presses nor moves the focus.
    EXPECT_EQ(log.take(), (std::vector<std::string>{
                              code("controlDown", "first", kKeyA), code("controlUp", "first", kKeyA),
                              code("controlDown", "first", kKeyC), code("controlUp", "first", kKeyC)}))
        << "neither moves the focus nor presses the button";
    EXPECT_EQ(group->getFocused(), &first);

    // A caller that passes the raw keys to the key path gets the focus move and the press.
    EXPECT_TRUE(screen->dispatchKeyDown(9));
    EXPECT_TRUE(screen->dispatchKeyUp(9));
    EXPECT_EQ(group->getFocused(), &second);
    EXPECT_TRUE(screen->dispatchKeyDown(13));
    EXPECT_TRUE(screen->dispatchKeyUp(13));
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"keyDown(second,13)", "action(second)", "keyUp(second,13)"}));
    // The settings are global to the process and would otherwise carry over into later tests.
    tscWinceState() = saved;
}
