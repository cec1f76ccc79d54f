/*
 * Checks how push and toggle buttons turn pointer, key and focus changes into events, how an image
 * button sizes, places and paints its parts, and how a check box picks an image. The press cases
 * feed input to the root component and compare the strings collected in an EventLog, so routing is
 * covered along with the button's own rule. The painting cases set focus, armed flag and state,
 * call paint() and read back what the fake images and printer recorded. Those records pile up
 * across paints and are cleared before a new one is measured.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/gui/widgets/TSeGuiButton.h"
#include "engine/gui/widgets/TSeGuiCheckBox.h"
#include "engine/gui/widgets/TSeGuiImageButton.h"
#include "tests/engine/gui/GuiTestSupport.h"

using namespace tsc_test;

namespace {

// A root taking keys, and the button under test (0, 0, 20 x 20) focused in a group with another
// member to take the focus away.
template <class Button>
class PressTree {
public:
    // The group has to exist before the inits that receive its pointer. It is also declared first,
    // so it is destroyed last, after the components that joined it.
    PressTree() {
        group.reset(TSeGuiFocusGroup::create());
        EXPECT_TRUE(root.init(nullptr, 0, 0, 640, 480, 0, true, nullptr, 0));
        // The root is given no focus group, so it needs this setting to take the keys that run()
        // hands to it.
        root.setKeysWithoutFocus(true);
        // The button holds the focus once the tree is built: the key cases start with 'k' and no
        // 'F' before it.
        EXPECT_TRUE(button.init(&root, 0, 0, 20, 20, 0, true, group.get(), 0));
        EXPECT_TRUE(other.init(&root, 100, 0, 20, 20, 0, true, group.get(), 1));
        // Listening starts after the inits, so the log holds nothing from the set-up.
        log.listenTo(&button, "b");
    }
    // Plays one step. Pointer kinds use both numbers, key kinds read a alone, and focus kinds
    // ignore both. Input enters at the root, which must route it to the button.
    void run(char kind, int32_t a, int32_t b) {
        switch (kind) {
            case 'd':
                root.onPointerDown(a, b);
                break;
            case 'm':
                root.onPointerMove(a, b);
                break;
            case 'u':
                root.onPointerUp(a, b);
                break;
            case 'k':
                root.onKeyDown(a);
                break;
            case 'K':
                root.onKeyUp(a);
                break;
            case 'f':
                group->setFocus(&other);
                break;
            // Stands for 'F', but any unknown letter lands here too, so a mistyped kind in a step
            // quietly gives the button the focus.
            default:
                group->setFocus(&button);
                break;
        }
    }
    std::unique_ptr<TSeGuiFocusGroup> group;
    TSeGuiComponent root, other;
    Button button;
    EventLog log;
};

struct Step {
    char kind;  // d/m/u pointer at (a, b); k/K key a down/up; f focus away; F focus back
    int32_t a, b;
};

}  // namespace

// The action fires on release, not on press, and needs the button armed at that moment. The two
// kinds differ when the focus goes away in between: after k13, f, F, K13 the push button reports
// no action, while the toggle still reports one.
TEST(TSeGuiButton, PressDragReleaseAndFocusLoss) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> button;  // events of a push button
        std::vector<std::string> toggle;  // events of a toggle button, which also flips
    };
    // The action is told before the up event that causes it, so the order of these strings
    // matters.
    const std::vector<std::string> click{"down(b,5,5)", "action(b)", "up(b,5,5)"};
    // The button covers 20 x 20, so (50, 50) is outside and (6, 6) inside. It still hears moves
    // and the release out there because it took the press. Keys 13 and 32 arm it; 65 does not.
    const Case cases[] = {
        {"press and release", {{'d', 5, 5}, {'u', 5, 5}}, click, click},
        {"dragged off and released outside",
         {{'d', 5, 5}, {'m', 50, 50}, {'u', 50, 50}},
         {"down(b,5,5)", "move(b,50,50)", "up(b,50,50)"},
         {"down(b,5,5)", "move(b,50,50)", "up(b,50,50)"}},
        {"dragged off and back",
         {{'d', 5, 5}, {'m', 50, 50}, {'m', 6, 6}, {'u', 6, 6}},
         {"down(b,5,5)", "move(b,50,50)", "move(b,6,6)", "action(b)", "up(b,6,6)"},
         {"down(b,5,5)", "move(b,50,50)", "move(b,6,6)", "action(b)", "up(b,6,6)"}},
        {"an action key",
         {{'k', 13, 0}, {'K', 13, 0}},
         {"keyDown(b,13)", "action(b)", "keyUp(b,13)"},
         {"keyDown(b,13)", "action(b)", "keyUp(b,13)"}},
        {"the second action key",
         {{'k', 32, 0}, {'K', 32, 0}},
         {"keyDown(b,32)", "action(b)", "keyUp(b,32)"},
         {"keyDown(b,32)", "action(b)", "keyUp(b,32)"}},
        {"focus lost and regained between key down and up",
         {{'k', 13, 0}, {'f', 0, 0}, {'F', 0, 0}, {'K', 13, 0}},
         {"keyDown(b,13)", "keyUp(b,13)"},
         {"keyDown(b,13)", "action(b)", "keyUp(b,13)"}},
        {"a toggle stays armed and fires on another action key's release",
         {{'k', 13, 0}, {'f', 0, 0}, {'F', 0, 0}, {'K', 32, 0}},
         {"keyDown(b,13)", "keyUp(b,32)"},
         {"keyDown(b,13)", "action(b)", "keyUp(b,32)"}},
        {"another key takes the base rule and arms nothing",
         {{'k', 65, 0}, {'K', 65, 0}},
         {"keyDown(b,65)", "keyUp(b,65)"},
         {"keyDown(b,65)", "keyUp(b,65)"}},
    };
    auto fires = [](const std::vector<std::string>& events) {
        int32_t n = 0;
        // The comparison yields 0 or 1, so the sum counts the actions.
        for (const std::string& e : events) n += e == "action(b)";
        return n;
    };
    // Both kinds get a new tree for each case, so no armed flag, state or focus carries over.
    for (const Case& c : cases) {
        PressTree<TSeGuiButton> push;
        for (const Step& s : c.steps) push.run(s.kind, s.a, s.b);
        EXPECT_EQ(push.log.take(), c.button) << c.what;
        EXPECT_FALSE(push.button.isArmed()) << c.what;

        PressTree<TSeGuiToggleButton> toggle;
        for (const Step& s : c.steps) toggle.run(s.kind, s.a, s.b);
        EXPECT_EQ(toggle.log.take(), c.toggle) << c.what;
        // A toggle starts at 0 and flips once per action, so its final state is the parity of the
        // expected actions: one action gives 1, none gives 0.
        EXPECT_EQ(toggle.button.getState(), fires(c.toggle) % 2) << c.what;
    }
}

TEST(TSeGuiButton, TheToggleStateFlipsBeforeTheActionIsTold) {
    PressTree<TSeGuiToggleButton> t;
    std::vector<int32_t> statesHeard;
    // The state is read inside the callback. Read after the release, it would look the same
    // whether the flip came before or after the action.
    t.log.onEvent = [&](const std::string& e, TSeGuiComponent*) {
        if (e == "action(b)")
            statesHeard.push_back(t.button.getState());
    };
    // Three clicks take the state from 0 to 1, 0 and 1, and each new value must already be visible
    // when its action is heard.
    for (int i = 0; i < 3; ++i) {
        t.run('d', 1, 1);
        t.run('u', 1, 1);
    }
    EXPECT_EQ(statesHeard, (std::vector<int32_t>{1, 0, 1}));
}

TEST(TSeGuiButton, ADisabledButtonConsumesEverythingAndChangesNothing) {
    PressTree<TSeGuiButton> t;
    TSeGuiComponent child;
    // The child covers (1, 1), the point used below, and reports to the same log, so one empty log
    // shows that neither the button nor its child heard anything.
    ASSERT_TRUE(child.init(&t.button, 0, 0, 5, 5, 0, true, nullptr, 0));
    t.log.listenTo(&child, "child");
    t.button.setEnabled(false);
    // The calls go straight to the button, since the root would skip a disabled one. A true result
    // means the input was consumed.
    TSeGuiButton& b = t.button;
    EXPECT_TRUE(b.onPointerDown(1, 1));
    EXPECT_FALSE(b.isArmed());
    EXPECT_TRUE(b.onPointerMove(1, 1));
    EXPECT_TRUE(b.onPointerUp(1, 1));
    EXPECT_TRUE(b.onKeyDown(13));
    EXPECT_TRUE(b.onKeyUp(13));
    // Key 65 arms nothing even on an enabled button, yet a disabled one must consume it as well.
    EXPECT_TRUE(b.onKeyDown(65));
    EXPECT_FALSE(b.isArmed());
    EXPECT_FALSE(b.isPressed());
    EXPECT_TRUE(t.log.take().empty());
    // Its parent passes it over, so a sibling under it still hears the press.
    EventLog siblingLog;
    siblingLog.listenTo(&t.other, "other");
    // Moves the sibling from (100, 0) to the button's place, so that (1, 1) lies in both.
    t.other.setPosition(0, 0);
    t.root.onPointerDown(1, 1);
    EXPECT_EQ(siblingLog.take(), (std::vector<std::string>{"down(other,1,1)"}));
    EXPECT_TRUE(t.log.take().empty());
}

TEST(TSeGuiImageButton, SizeAndCaptionPlacement) {
    struct Case {
        const char* what;
        bool withImage;  // 40 x 20
        const char* caption;
        // A width or height of -1 asks for the size of the image or, without one, of the caption.
        // A negative caption offset asks for centring, decided separately for x and y.
        int32_t width, height, captionX, captionY;
        int32_t wantWidth, wantHeight, wantCaptionX, wantCaptionY;
    };
    // The measuring printer makes "OK" 12 x 10.
    const Case cases[] = {
        {"size from the image, caption centred", true, "OK", -1, -1, -1, -1, 40, 20, 14, 5},
        {"size from the caption without an image", false, "OK", -1, -1, -1, -1, 12, 10, 0, 0},
        {"a given size wins; centring truncates", false, "OK", 17, 15, -1, -1, 17, 15, 2, 2},
        {"a caption offset of 0 or more replaces the centring", true, "OK", -1, -1, 0, 3, 40, 20, 0, 3},
        {"only a negative offset keeps the centring", true, "OK", -1, -1, 7, -5, 40, 20, 7, 5},
        {"no caption: offsets 0", true, nullptr, -1, -1, -1, -1, 40, 20, 0, 0},
        {"no image and no caption keeps -1", false, nullptr, -1, 8, -1, -1, -1, 8, 0, 0},
    };
    // Centring halves the space left over: "OK" in 40 x 20 gives (40 - 12) / 2 = 14 and (20 - 10)
    // / 2 = 5. In 17 x 15 both halves are 2.5 and become 2.
    for (const Case& c : cases) {
        FakeImages images;
        MeasuringPrinter printer;
        FakeImage* image = c.withImage ? images.make(40, 20) : nullptr;
        std::unique_ptr<TSeGuiImageButton> b(
            TSeGuiImageButton::create(nullptr, image, nullptr, nullptr, c.caption, &printer, nullptr, 0, 0,
                                      c.captionX, c.captionY, 0, 0, 0, 0, c.width, c.height, 0, 0));
        ASSERT_TRUE(b) << c.what;
        EXPECT_EQ(b->getWidth(), c.wantWidth) << c.what;
        EXPECT_EQ(b->getHeight(), c.wantHeight) << c.what;
        EXPECT_EQ(b->getCaptionX(), c.wantCaptionX) << c.what;
        EXPECT_EQ(b->getCaptionY(), c.wantCaptionY) << c.what;
        // No pressed or focused image was passed, so both fall back to the plain one, which is
        // null in the cases without an image.
        EXPECT_EQ(b->getPressedImage(), image) << c.what;
        EXPECT_EQ(b->getFocusedImage(), image) << c.what;
    }
}

TEST(TSeGuiImageButton, PaintsTheImageOfItsStateAndTheCaptionOverIt) {
    FakeImages images;
    MeasuringPrinter printer;
    FakeImage* plain = images.make(40, 20);
    FakeImage* pressed = images.make(40, 20);
    FakeImage* focused = images.make(40, 20);
    std::unique_ptr<TSeGuiFocusGroup> group(TSeGuiFocusGroup::create());
    TSeGuiComponent root, other;
    ASSERT_TRUE(root.init(nullptr, 0, 0, 640, 480, 0, true, nullptr, 0));
    // This second member gives the group somewhere to put the focus when the button must not have
    // it.
    ASSERT_TRUE(other.init(&root, 0, 0, 1, 1, 0, true, group.get(), 0));
    // At (100, 50); image offset (2, 3); pressed shift (1, 4); caption "OK" centred at (14, 5).
    std::unique_ptr<TSeGuiImageButton> b(TSeGuiImageButton::create(&root, plain, pressed, focused, "OK",
                                                                   &printer, group.get(), 100, 50, -1, -1, 1,
                                                                   4, 2, 3, -1, -1, 0, 1));
    ASSERT_TRUE(b);
    FakeImage* childImage = images.make(4, 4);
    // The child has neither caption nor group, so it adds exactly one draw and no print to the
    // records.
    std::unique_ptr<TSeGuiImageButton> child(TSeGuiImageButton::create(b.get(), childImage, nullptr, nullptr,
                                                                       nullptr, nullptr, nullptr, 1, 1, -1,
                                                                       -1, 0, 0, 0, 0, -1, -1, 0, 0));
    ASSERT_TRUE(child);

    struct Case {
        const char* what;
        bool focus, armed;
        FakeImage* image;
        int32_t captionX, captionY;
    };
    // Armed wins over focused, and focused over plain. Arming also moves the caption by the
    // pressed shift, from 100 + 14 = 114 to 115 and from 50 + 5 = 55 to 59.
    const Case cases[] = {
        {"plain", false, false, plain, 114, 55},
        {"focused", true, false, focused, 114, 55},
        {"armed", true, true, pressed, 115, 59},
        {"armed without focus", false, true, pressed, 115, 59},
    };
    for (const Case& c : cases) {
        group->setFocus(c.focus ? static_cast<TSeGuiComponent*>(b.get()) : &other);
        // Set after the focus, because a push button may lose its armed flag when the focus leaves
        // it, and the last case wants it armed without focus.
        b->setArmed(c.armed);
        images.draws().clear();
        printer.prints.clear();
        b->paint();
        ASSERT_EQ(images.draws().size(), 2u) << c.what;
        EXPECT_EQ(images.draws()[0].image, c.image) << c.what;
        // The image stays at 100 + 2 and 50 + 3 in all four cases: the pressed shift applies to
        // the caption, not to the image.
        EXPECT_EQ(images.draws()[0].x, 102) << c.what;
        EXPECT_EQ(images.draws()[0].y, 53) << c.what;
        EXPECT_EQ(images.draws()[1].image, childImage) << c.what << ": the child over the button";
        // The child is placed from the button's corner, 100 + 1, and the image offset of 2 does
        // not move it.
        EXPECT_EQ(images.draws()[1].x, 101) << c.what;
        ASSERT_EQ(printer.prints.size(), 1u) << c.what;
        const MeasuringPrinter::Print& p = printer.prints[0];
        EXPECT_EQ(p.text, "OK");
        EXPECT_EQ(p.x, c.captionX) << c.what;
        EXPECT_EQ(p.y, c.captionY) << c.what;
        EXPECT_EQ(p.mode, int32_t(BLEND_COPY));
        EXPECT_EQ(p.opacity, 127);
        EXPECT_FALSE(p.clipped);
    }
}

TEST(TSeGuiCheckBox, SizeFromTheFirstImageAndTheImageOfEachState) {
    FakeImages images;
    FakeImage* off = images.make(16, 12);
    // The images are passed as on, on pressed, on focused, then the same three for off. Here only
    // plain off is given, so the size must come from it.
    std::unique_ptr<TSeGuiCheckBox> onlyOff(TSeGuiCheckBox::create(
        nullptr, nullptr, nullptr, nullptr, off, nullptr, nullptr, nullptr, 0, 0, -1, -1, 0, 0));
    ASSERT_TRUE(onlyOff);
    EXPECT_EQ(onlyOff->getWidth(), 16);
    EXPECT_EQ(onlyOff->getHeight(), 12);
    onlyOff->setState(1);
    onlyOff->paint();
    // A missing image is replaced within its own state, as off pressed is below, but never by an
    // image of the other state.
    EXPECT_TRUE(images.draws().empty()) << "state 1 without an on image shows nothing";
    onlyOff->setState(0);
    onlyOff->setArmed(true);
    onlyOff->paint();
    ASSERT_EQ(images.draws().size(), 1u);
    EXPECT_EQ(images.draws()[0].image, off) << "off pressed defaults to off";

    std::unique_ptr<TSeGuiCheckBox> none(TSeGuiCheckBox::create(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, -1, 5, 0, 0));
    ASSERT_TRUE(none);
    // With no image to measure, a width of -1 stays -1 and the given height is kept.
    EXPECT_EQ(none->getWidth(), -1);
    EXPECT_EQ(none->getHeight(), 5);

    // These are 20 x 20 while off is 16 x 12, so the width tells which image set the size.
    FakeImage* on = images.make(20, 20);
    FakeImage* onPressed = images.make(20, 20);
    FakeImage* onFocused = images.make(20, 20);
    FakeImage* offPressed = images.make(20, 20);
    FakeImage* offFocused = images.make(20, 20);
    std::unique_ptr<TSeGuiFocusGroup> group(TSeGuiFocusGroup::create());
    TSeGuiComponent other;
    ASSERT_TRUE(other.init(nullptr, 0, 0, 1, 1, 0, true, group.get(), 0));
    std::unique_ptr<TSeGuiCheckBox> box(TSeGuiCheckBox::create(
        nullptr, on, onPressed, onFocused, off, offPressed, offFocused, group.get(), 30, 40, -1, -1, 0, 1));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->getWidth(), 20) << "on comes first";
    struct Case {
        int32_t state;
        bool armed, focused;
        FakeImage* image;
    };
    // As with the image button, armed wins over focused in both states.
    const Case cases[] = {
        {1, false, false, on},  {1, false, true, onFocused},  {1, true, true, onPressed},
        {0, false, false, off}, {0, false, true, offFocused}, {0, true, false, offPressed},
    };
    for (const Case& c : cases) {
        box->setState(c.state);
        box->setArmed(c.armed);
        // The focus is set after the armed flag here. In the last case it moves from the box to
        // the other member, and the box must still paint as armed.
        group->setFocus(c.focused ? static_cast<TSeGuiComponent*>(box.get()) : &other);
        images.draws().clear();
        box->paint();
        ASSERT_EQ(images.draws().size(), 1u);
        EXPECT_EQ(images.draws()[0].image, c.image) << c.state << c.armed << c.focused;
        EXPECT_EQ(images.draws()[0].x, 30);
        EXPECT_EQ(images.draws()[0].y, 40);
    }
}
