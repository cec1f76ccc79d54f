/*
 * Drives a focus group through its own calls and through key and pointer input given to a root
 * component, then compares the focused member and the events heard. Input enters at the root,
 * which passes it on to its children, while the group decides which member has the focus. Joining
 * order and tab order differ on purpose in these trees, so a mix-up of the two would show. Every
 * table case builds its own tree and does not depend on the others.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/shell/TScKeys.h"
#include "engine/gui/TSeGuiComponent.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "tests/engine/gui/GuiTestSupport.h"

using namespace tsc_test;

namespace {

// A root that takes keys without the focus, over three members that join A, B, C with tab
// indices 2, 0, 1 (so the tab order is B, C, A); each has a listener.
class FocusTree {
public:
    FocusTree() {
        // The group must exist before the members join through init. As the first field it is also
        // destroyed last, after the components that point to it.
        group.reset(TSeGuiFocusGroup::create());
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(root.init(nullptr, 0, 0, 640, 480, 0, true, nullptr, 0));
        root.setKeysWithoutFocus(true);
        // A joins first and so gets the focus, although its tab index 2 puts it last in the tab
        // order.
        EXPECT_TRUE(a.init(&root, 0, 0, 10, 10, 0, true, group.get(), 2));
        EXPECT_TRUE(b.init(&root, 20, 0, 10, 10, 0, true, group.get(), 0));
        EXPECT_TRUE(c.init(&root, 40, 0, 10, 10, 0, true, group.get(), 1));
        log.listenTo(&root, "root");
        log.listenTo(&a, "A");
        log.listenTo(&b, "B");
        log.listenTo(&c, "C");
    }
    // Names come from the log, so a component has to be registered there before it can be
    // reported.
    std::string focused() {
        TSeGuiComponent* f = group->getFocused();
        return f ? log.names[f] : "none";
    }

    std::unique_ptr<TSeGuiFocusGroup> group;
    TSeGuiComponent root, a, b, c;
    EventLog log;
};

}  // namespace

TEST(TSeGuiFocusGroup, MembersSortByTabIndexWhileTheFirstToJoinHoldsTheFocus) {
    FocusTree t;
    ASSERT_EQ(t.group->getMemberCount(), 3);
    EXPECT_EQ(t.group->getMember(0), &t.b);
    EXPECT_EQ(t.group->getMember(1), &t.c);
    EXPECT_EQ(t.group->getMember(2), &t.a);
    EXPECT_EQ(t.focused(), "A");
    EXPECT_TRUE(t.a.hasFocus());
    EXPECT_FALSE(t.b.hasFocus());

    // A new tab index re-sorts; an equal index goes after its equals.
    t.a.setTabIndex(0);
    // B already has index 0, so A lines up behind it and the order becomes B, A, C.
    EXPECT_EQ(t.group->indexOf(&t.a), 1);
    EXPECT_EQ(t.group->indexOf(&t.root), -1);
    // Removing the focused member leaves it focused; moves start from the beginning.
    t.group->remove(&t.a);
    // The group keeps A focused although it is no longer a member. With no place to move on from,
    // focusNext takes the first member, B.
    EXPECT_EQ(t.focused(), "A");
    t.group->focusNext();
    EXPECT_EQ(t.focused(), "B");
    EXPECT_FALSE(t.a.hasFocus());
    t.group->setFocus(nullptr);
    // With no focus at all, going backwards starts at the end, so C is picked from B and C.
    t.group->focusPrevious();
    EXPECT_EQ(t.focused(), "C");
}

TEST(TSeGuiFocusGroup, KeySequences) {
    struct Step {
        char kind;  // d key down, u key up, c control key down, h character
        int32_t key;
        const char* focusAfter;
    };
    // setup runs on a fresh tree before the first key. Focus changes made there write no events,
    // so the expected list holds just what the steps cause.
    struct Case {
        const char* what;
        std::function<void(FocusTree&)> setup;
        const char* focusAfterSetup;
        std::vector<Step> steps;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"the focus key walks the tab order and wraps; its release reaches nobody",
         [](FocusTree&) {},
         "A",
         {{'d', 9, "B"}, {'u', 9, "B"}, {'d', 9, "C"}, {'d', 9, "A"}},
         {"keyDown(root,9)", "keyDown(root,9)", "keyDown(root,9)"}},
        {"every other member disabled or hidden: the focus stays",
         [](FocusTree& t) {
             // With both other members out of reach the focus key has nowhere to go. It is
             // consumed all the same, and A does not hear it.
             t.b.setEnabled(false);
             t.c.setVisible(false);
         },
         "A",
         {{'d', 9, "A"}},
         {"keyDown(root,9)"}},
        {"hiding a member without the focus moves nothing, hiding the focused one moves it",
         [](FocusTree& t) {
             // C is hidden first, so when A goes as well, B is the one member left that can take
             // the focus.
             t.c.setVisible(false);
             EXPECT_EQ(t.focused(), "A");
             t.a.setVisible(false);
         },
         "B",
         {{'d', 65, "B"}},
         {"keyDown(root,65)", "keyDown(B,65)"}},
        {"disabling the focused member moves the focus",
         [](FocusTree& t) { t.a.setEnabled(false); },
         "B",
         {{'d', 9, "C"}},
         {"keyDown(root,9)"}},
        {"other keys reach the focused member and members taking keys without focus",
         [](FocusTree& t) { t.c.setKeysWithoutFocus(true); },
         "A",
         {{'d', 65, "A"}, {'u', 65, "A"}},
         {"keyDown(root,65)", "keyDown(A,65)", "keyDown(C,65)", "keyUp(root,65)", "keyUp(A,65)",
          "keyUp(C,65)"}},
        {"a disabled member hears no keys even when it takes them without focus",
         [](FocusTree& t) {
             // Being disabled outweighs taking keys without the focus.
             t.c.setKeysWithoutFocus(true);
             t.c.setEnabled(false);
         },
         "A",
         {{'d', 65, "A"}},
         {"keyDown(root,65)", "keyDown(A,65)"}},
        {"with the previous-focus key -1 no real key moves backwards",
         [](FocusTree&) {},
         "A",
         {{'d', 8, "A"}, {'u', 8, "A"}},
         {"keyDown(root,8)", "keyDown(A,8)", "keyUp(root,8)", "keyUp(A,8)"}},
        {"a previous-focus key walks backwards and its release is consumed",
         [](FocusTree& t) {
             // Set on the root and on all members. From A, the last in tab order, three presses
             // lead to C, B and back to A.
             for (TSeGuiComponent* m : {&t.root, &t.a, &t.b, &t.c}) m->setPreviousFocusKey(8);
         },
         "A",
         {{'d', 8, "C"}, {'d', 8, "B"}, {'d', 8, "A"}, {'u', 8, "A"}},
         {"keyDown(root,8)", "keyDown(root,8)", "keyDown(root,8)"}},
        {"control keys and characters never move the focus",
         [](FocusTree&) {},
         "A",
         {{'c', 9, "A"}, {'h', 9, "A"}, {'c', int32_t(TSC_KEY_A), "A"}},
         {"controlDown(root,9)", "controlDown(A,9)", "char(root,9)", "char(A,9)",
          "controlDown(root,197132295)", "controlDown(A,197132295)"}},
    };
    for (const Case& c : cases) {
        FocusTree t;
        c.setup(t);
        EXPECT_EQ(t.focused(), c.focusAfterSetup) << c.what;
        for (const Step& s : c.steps) {
            // Keys are given to the root, never straight to a member, so each step also tests how
            // they are passed down.
            bool consumed = false;
            switch (s.kind) {
                case 'd':
                    consumed = t.root.onKeyDown(s.key);
                    break;
                case 'u':
                    consumed = t.root.onKeyUp(s.key);
                    break;
                case 'c':
                    consumed = t.root.onControlKeyDown(s.key);
                    break;
                default:
                    consumed = t.root.onChar(s.key);
                    break;
            }
            // Plain components consume only focus keys.
            const bool focusKey = (s.kind == 'd' || s.kind == 'u') &&
                                  (s.key == 9 || (s.key == 8 && t.a.getPreviousFocusKey() == 8));
            // Key 9 must be consumed even if the focus can't move, and key 8 just in the case that
            // makes it the previous-focus key. Control keys and characters with the same numbers
            // are not consumed.
            EXPECT_EQ(consumed, focusKey) << c.what << ": " << s.kind << s.key;
            EXPECT_EQ(t.focused(), s.focusAfter) << c.what << ": " << s.kind << s.key;
        }
        // Read once after all steps, so the order of events across steps is checked too.
        EXPECT_EQ(t.log.take(), c.events) << c.what;
    }
}

TEST(TSeGuiFocusGroup, PointerSequences) {
    struct Step {
        char kind;  // d down, m move, u up
        int32_t x, y;
    };
    // back covers (0, 0) to (99, 99) and front (50, 50) to (149, 149), so they share the square
    // from 50 to 99. Members hear positions relative to themselves: (60, 60) reaches front as (10,
    // 10). A press focuses each child it reaches in turn, which leaves the upper one focused;
    // moves and releases don't change the focus.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> events;
        const char* focusAfter;
    };
    const Case cases[] = {
        {"overlapping children both hear a press, lower layer first",
         {{'d', 60, 60}},
         {"down(root,60,60)", "down(back,60,60)", "down(front,10,10)"},
         "front"},
        {"disabled and hidden children hear nothing",
         {{'d', 210, 10}, {'d', 310, 10}, {'m', 210, 10}, {'u', 310, 10}},
         {"down(root,210,10)", "down(root,310,10)", "move(root,210,10)", "up(root,310,10)"},
         "back"},
        {"a pressed child hears moves and the release after the pointer left it",
         {{'d', 10, 10}, {'m', 500, 400}, {'u', 500, 400}},
         {"down(root,10,10)", "down(back,10,10)", "move(root,500,400)", "move(back,500,400)",
          "up(root,500,400)", "up(back,500,400)"},
         "back"},
        {"once released, moves outside reach no child",
         {{'d', 120, 120}, {'u', 120, 120}, {'m', 500, 400}},
         {"down(root,120,120)", "down(front,70,70)", "up(root,120,120)", "up(front,70,70)",
          "move(root,500,400)"},
         "front"},
        {"moves inside reach every child under the pointer",
         {{'m', 60, 60}},
         {"move(root,60,60)", "move(back,60,60)", "move(front,10,10)"},
         "back"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TSeGuiFocusGroup> group(TSeGuiFocusGroup::create());
        TSeGuiComponent root, back, front, disabled, hidden;
        ASSERT_TRUE(root.init(nullptr, 0, 0, 640, 480, 0, true, nullptr, 0));
        // front joins before back but has the higher layer, so the order of events shows the
        // layers and not the order of arrival.
        ASSERT_TRUE(front.init(&root, 50, 50, 100, 100, 1, true, group.get(), 1));
        ASSERT_TRUE(back.init(&root, 0, 0, 100, 100, 0, true, group.get(), 0));
        ASSERT_TRUE(disabled.init(&root, 200, 0, 50, 50, 0, true, group.get(), 2));
        ASSERT_TRUE(hidden.init(&root, 300, 0, 50, 50, 0, false, group.get(), 3));
        disabled.setEnabled(false);
        // front was the first to join and holds the focus, so it is handed to back to give every
        // case the same start.
        group->setFocus(&back);
        EventLog log;
        log.listenTo(&root, "root");
        log.listenTo(&back, "back");
        log.listenTo(&front, "front");
        log.listenTo(&disabled, "disabled");
        log.listenTo(&hidden, "hidden");
        // The group focuses a member before its listeners hear the press.
        log.onEvent = [&](const std::string& e, TSeGuiComponent* who) {
            // rfind with position 0 tests whether the text starts with "down(". root is left out
            // because it belongs to no group and can't be focused.
            if (e.rfind("down(", 0) == 0 && who != &root) {
                EXPECT_EQ(group->getFocused(), who) << e;
            }
        };
        for (const Step& s : c.steps) {
            const bool consumed = s.kind == 'd'   ? root.onPointerDown(s.x, s.y)
                                  : s.kind == 'm' ? root.onPointerMove(s.x, s.y)
                                                  : root.onPointerUp(s.x, s.y);
            // Plain components pass pointer input on without consuming it, even if a child heard
            // it.
            EXPECT_FALSE(consumed) << c.what;
        }
        EXPECT_EQ(log.take(), c.events) << c.what;
        EXPECT_EQ(log.names[group->getFocused()], c.focusAfter) << c.what;
    }
}
