/*
 * Builds small component trees on the stack and checks paint order, hit testing, pointer delivery
 * and listener notification. Painting is observed through components that log their names, events
 * through listeners that write each one as text. Children are attached by passing the parent to
 * init, together with position, size, layer and visibility. Most expectations are therefore plain
 * strings or tables of points, compared after each change to a tree.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/shell/TScKeys.h"
#include "engine/gui/TSeGuiComponent.h"
#include "tests/engine/gui/GuiTestSupport.h"

using namespace tsc_test;

namespace {

// Records its name when painted, then paints its children.
class Probe : public TSeGuiComponent {
public:
    // The log is borrowed and must outlive the probe.
    Probe(const char* name, std::vector<std::string>* log) : name(name), log(log) {}
    void paint() override {
        // Logging before the children are painted puts a parent ahead of its subtree in the log.
        log->push_back(name);
        paintChildren();
    }
    std::string name;
    std::vector<std::string>* log;
};

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

}  // namespace

TEST(TSeGuiComponent, ChildOrderFollowsLayersAndHiddenSubtreesAreSkipped) {
    std::vector<std::string> painted;
    TSeGuiComponent root;
    ASSERT_TRUE(root.init(nullptr, 0, 0, 640, 480, 0, true, nullptr, 0));
    Probe a("a", &painted), b("b", &painted), c("c", &painted), d("d", &painted), inner("inner", &painted);
    ASSERT_TRUE(a.init(&root, 0, 0, 10, 10, 1, true, nullptr, 0));
    ASSERT_TRUE(b.init(&root, 0, 0, 10, 10, 0, true, nullptr, 0));
    ASSERT_TRUE(c.init(&root, 0, 0, 10, 10, 1, true, nullptr, 0));
    ASSERT_TRUE(d.init(&root, 0, 0, 10, 10, -1, true, nullptr, 0));
    ASSERT_TRUE(inner.init(&c, 0, 0, 5, 5, 0, true, nullptr, 0));

    // Steps build on each other: each starts from the tree the one before it left, so they can't
    // be reordered or run alone. Hiding c, for example, is undone at the start of the next step.
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* order;
    };
    const Step steps[] = {
        {"lower layers first, equal layers in arrival order", [] {}, "d b a c inner"},
        {"raising b re-sorts it", [&] { b.setLayer(2); }, "d a c inner b"},
        {"setting a's own layer again moves it behind its equals", [&] { a.setLayer(1); }, "d c inner a b"},
        {"a hidden child hides its subtree", [&] { c.setVisible(false); }, "d a b"},
        {"a hidden leaf alone",
         [&] {
             c.setVisible(true);
             inner.setVisible(false);
         },
         "d c a b"},
        {"removal gives the old count, then -1",
         [&] {
             // The return value is the count before the removal, 4 for a, b, c and d; inner
             // belongs to c and isn't counted. A component that is no longer a child gives -1.
             EXPECT_EQ(root.removeChild(&d), 4);
             EXPECT_EQ(root.removeChild(&d), -1);
         },
         "c a b"},
    };
    for (const Step& s : steps) {
        s.change();
        painted.clear();
        // root is a plain component and logs nothing, so the expected strings start with its first
        // child.
        root.paint();
        EXPECT_EQ(joined(painted), s.order) << s.what;
    }
    // Three children are still attached here, yet the result is 0, unlike removeChild, which
    // reports the old count.
    EXPECT_EQ(root.removeAllChildren(), 0);
    EXPECT_EQ(root.getChildCount(), 0);
}

TEST(TSeGuiComponent, HitTestUsesAbsolutePositionsWithOpenEdgesAndUnboundedSizes) {
    // A 30 x 20 child at (15, 25) covers x 15 to 44 and y 25 to 44; 45 is outside on both axes. A
    // size of -1 lifts the far limit of that axis, but the near edge and the other axis still
    // count, so (14, 25) and (20, 45) miss a child of -1 x 20.
    struct Case {
        int32_t width, height;
        bool moveParent;  // parent moved from (10, 20) to (100, 200) before the test
        int32_t x, y;
        bool inside;
    };
    // The child sits at (5, 5) in its parent: absolute (15, 25), or (105, 205) once moved.
    const Case cases[] = {
        {30, 20, false, 15, 25, true},         {30, 20, false, 14, 25, false}, {30, 20, false, 15, 24, false},
        {30, 20, false, 44, 44, true},         {30, 20, false, 45, 30, false}, {30, 20, false, 30, 45, false},
        {-1, 20, false, 2000000000, 25, true}, {-1, 20, false, 14, 25, false}, {-1, 20, false, 20, 45, false},
        {30, -1, false, 20, 2000000000, true}, {30, -1, false, 45, 30, false}, {-1, -1, false, 15, 25, true},
        {30, 20, true, 15, 25, false},         {30, 20, true, 105, 205, true}, {30, 20, true, 134, 224, true},
        {30, 20, true, 135, 224, false},
    };
    for (const Case& c : cases) {
        TSeGuiComponent parent, child, grandchild;
        ASSERT_TRUE(parent.init(nullptr, 10, 20, 50, 50, 0, true, nullptr, 0));
        ASSERT_TRUE(child.init(&parent, 5, 5, c.width, c.height, 0, true, nullptr, 0));
        ASSERT_TRUE(grandchild.init(&child, 1, 2, 3, 3, 0, true, nullptr, 0));
        if (c.moveParent) {
            // The move must reach two levels down: 100 + 5 + 1 = 106 and 200 + 5 + 2 = 207 for the
            // grandchild. The parent then shrinks to 7 x 7, and the child is still hit at (134,
            // 224), so its hit area is not cut to the parent.
            parent.setPosition(100, 200);
            // A size change moves nothing.
            parent.setSize(7, 7);
            EXPECT_EQ(grandchild.getAbsoluteX(), 106);
            EXPECT_EQ(grandchild.getAbsoluteY(), 207);
        }
        EXPECT_EQ(child.contains(c.x, c.y), c.inside)
            << c.width << "x" << c.height << (c.moveParent ? " moved" : "") << " at " << c.x << "," << c.y;
    }
}

TEST(TSeGuiComponent, HiddenAndDisabledChildrenHearNoPointer) {
    TSeGuiComponent root, hidden, inner, disabled;
    ASSERT_TRUE(root.init(nullptr, 0, 0, 640, 480, 0, true, nullptr, 0));
    // Hidden from the start through init. inner is itself visible and enabled and lies under the
    // first press, so its silence comes from its parent.
    ASSERT_TRUE(hidden.init(&root, 0, 0, 100, 100, 0, false, nullptr, 0));
    ASSERT_TRUE(inner.init(&hidden, 10, 10, 10, 10, 0, true, nullptr, 0));
    ASSERT_TRUE(disabled.init(&root, 200, 0, 100, 100, 0, true, nullptr, 0));
    disabled.setEnabled(false);
    EventLog log;
    log.listenTo(&root, "root");
    log.listenTo(&hidden, "hidden");
    log.listenTo(&inner, "inner");
    log.listenTo(&disabled, "disabled");
    // Each press lands on a child that may not hear it. root still tells its own listeners and
    // returns false.
    EXPECT_FALSE(root.onPointerDown(15, 15));
    EXPECT_FALSE(root.onPointerDown(250, 50));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"down(root,15,15)", "down(root,250,50)"}));
}

TEST(TSeGuiComponent, AListenerAddedDuringANotificationIsToldInIt) {
    TSeGuiComponent c;
    ASSERT_TRUE(c.init(nullptr, 3, 4, 10, 10, 0, true, nullptr, 0));
    EventLog first, late;
    first.listenTo(&c, "c");
    // Gives late the name for its texts without registering it; that happens during the
    // notification.
    late.name(&c, "c");
    // Runs inside the notification, before first records the event. The check for an empty log
    // keeps late from being added again once it has heard something.
    first.onEvent = [&](const std::string&, TSeGuiComponent* component) {
        if (late.events.empty())
            component->addListener(&late);
    };
    struct Notice {
        std::function<void()> send;
        const char* heard;
    };
    const Notice notices[] = {
        {[&] { c.notifyAction(); }, "action(c)"},
        {[&] { c.notifyKeyDown(65); }, "keyDown(c,65)"},
        {[&] { c.notifyKeyUp(65); }, "keyUp(c,65)"},
        {[&] { c.notifyChar(0xE9); }, "char(c,233)"},
        {[&] { c.notifyControlKeyDown(TSC_KEY_C); }, "controlDown(c,197132297)"},
        {[&] { c.notifyControlKeyUp(TSC_KEY_C); }, "controlUp(c,197132297)"},
        {[&] { c.notifyPointerDown(1, 2); }, "down(c,1,2)"},
        {[&] { c.notifyPointerUp(1, 2); }, "up(c,1,2)"},
        {[&] { c.notifyPointerMove(1, 2); }, "move(c,1,2)"},
    };
    for (const Notice& n : notices) {
        // Puts late back outside and empties both logs, so that every kind of notice meets the
        // same start. In the first round late was not yet added, so removing an unknown listener
        // must do no harm.
        c.removeListener(&late);
        late.events.clear();
        first.events.clear();
        n.send();
        // The notify calls pass their arguments on as they are: (1, 2) stays (1, 2) although the
        // component sits at (3, 4).
        EXPECT_EQ(first.events, std::vector<std::string>{n.heard});
        EXPECT_EQ(late.events, std::vector<std::string>{n.heard}) << "added while " << n.heard << " was told";
    }
}
