// Menu navigation: one focus move per key press, the click sounds, the on-screen keyboard's cursor
// and the soft keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/shell/TScKeys.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/gui/widgets/TSeGuiTextField.h"
#include "game/app/widgets/VirtualKeyboard.h"
#include "tests/game/app/screens/MenuTestSupport.h"

using menu_test::MenuScreenTest;
using Calls = std::vector<std::string>;

namespace {

// Three buttons at x = 0 that can take the focus, and two soft keys at x = 100 that focus=none
// keeps out of it. The pointer tests depend on these positions: (5,35) is on b, (105,35) on
// softright and (105,5) on softleft.
const std::string kButtons =
    "0.type=button\n0.name=a\na.position=0,0\n"
    "1.type=button\n1.name=b\nb.position=0,30\n"
    "2.type=button\n2.name=c\nc.position=0,60\n"
    "3.type=button\n3.name=softleft\nsoftleft.position=100,0\nsoftleft.focus=none\n"
    "4.type=button\n4.name=softright\nsoftright.position=100,30\nsoftright.focus=none\n";
// The layout gives no sizes, so the 40x20 image sets the area in which a button is hit.
const std::string kButtonLook = "default.button.image=img\nimage:img=40x20.tga\n";
const int32_t kA = static_cast<int32_t>(TSC_KEY_A);
const int32_t kStart = static_cast<int32_t>(TSC_KEY_START);
const int32_t kUp = static_cast<int32_t>(TSC_KEY_UP);
const int32_t kDown = static_cast<int32_t>(TSC_KEY_DOWN);
const int32_t kLeft = static_cast<int32_t>(TSC_KEY_LEFT);
const int32_t kRight = static_cast<int32_t>(TSC_KEY_RIGHT);

}  // namespace

// A press on an arrow plays the sound and locks the navigation at once, the focus changes in
// update(), and the release of that same key unlocks. The steps below take these apart one by one.
TEST_F(MenuScreenTest, AHeldKeyMovesTheFocusOnceAndLocksTheOtherKeysUntilReleased) {
    start(kButtons, kButtonLook);
    screen->enter();
    TSeGuiFocusGroup* group = screen->getFocusGroup();
    ASSERT_EQ(group->getFocused(), screen->widget("a"));

    const uint32_t before = channel(SFX_MENU_MOVE);
    screen->onControlKeyDown(kDown);
    EXPECT_NE(channel(SFX_MENU_MOVE), before) << "the move sound";
    EXPECT_EQ(group->getFocused(), screen->widget("a")) << "applied at the next update";
    screen->update();
    EXPECT_EQ(group->getFocused(), screen->widget("b"));
    // Held: repeats, A and START are ignored until the key comes up; another key's release does
    // not unlock.
    screen->onControlKeyDown(kDown);
    screen->onControlKeyDown(kA);
    screen->onControlKeyDown(kStart);
    screen->onControlKeyUp(kUp);
    screen->update();
    EXPECT_EQ(group->getFocused(), screen->widget("b"));
    // The empty list shows that A and START called neither back() nor onAction() while Down was
    // held.
    EXPECT_TRUE(screen->take().empty());
    EXPECT_TRUE(screen->isNavigationLocked());
    screen->onControlKeyUp(kDown);
    EXPECT_FALSE(screen->isNavigationLocked());

    const uint32_t select = channel(SFX_MENU_SELECT);
    // A asks to go back and hands on its key code, while START acts on the focused widget. Neither
    // locks the navigation: START is heard although A has not been released.
    screen->onControlKeyDown(kA);
    EXPECT_EQ(screen->take(), (Calls{"back b " + std::to_string(kA)}));
    EXPECT_NE(channel(SFX_MENU_SELECT), select);
    screen->onControlKeyDown(kStart);
    EXPECT_EQ(screen->take(), (Calls{"action b"}));
    // The second up and down codes move like the arrows.
    screen->onControlKeyDown(0xBC00004);
    screen->update();
    EXPECT_EQ(group->getFocused(), screen->widget("a"));
    // The lock belongs to the code that set it, so the release must carry the same code and not
    // that of the arrow.
    screen->onControlKeyUp(0xBC00004);
    screen->onControlKeyDown(kUp);
    screen->update();
    // Up from a, the first member, goes to c and not to a soft key, since those are not in the
    // group.
    EXPECT_EQ(group->getFocused(), screen->widget("c")) << "wraps around";
}

TEST_F(MenuScreenTest, TheKeyboardCursorMovesInsideAndTheFocusOnlyAtItsEdges) {
    start(
        "0.type=textfield\n0.name=name\nname.focus=1\n"
        "1.type=virtualkeyboard\n1.name=kb\nkb.dispatch=name\nkb.keys=ABCDEFGHI\nkb.columns=3\n"
        "kb.position=0,40\n"
        "2.type=button\n2.name=ok\nok.focus=2\nok.position=0,200\n",
        kButtonLook + "default.textfield.printer=p1\ndefault.virtualkeyboard.printer=p1\n");
    screen->enter();
    TSeGuiFocusGroup* group = screen->getFocusGroup();
    VirtualKeyboard* kb = screen->getKeyboard();
    ASSERT_NE(kb, nullptr);
    ASSERT_EQ(group->getFocused(), screen->widget("name"));

    const uint32_t moveSound = channel(SFX_MENU_MOVE);
    // Down twice moves the cursor only: no lock, no sound, the focus stays.
    for (int32_t row = 1; row <= 2; ++row) {
        screen->onControlKeyDown(kDown);
        screen->update();
        // One row down adds the 3 columns: index 0 to 3 to 6.
        EXPECT_EQ(kb->getCursorIndex(), 3 * row);
        EXPECT_FALSE(screen->isNavigationLocked());
        EXPECT_EQ(group->getFocused(), screen->widget("name"));
    }
    // Left and right wrap in the row and never leave the keyboard.
    screen->onControlKeyDown(kLeft);
    // From 6, the first key of the bottom row, left wraps to 8, the last key of the same row.
    EXPECT_EQ(kb->getCursorIndex(), 8);
    screen->onControlKeyDown(kRight);
    screen->onControlKeyDown(kRight);
    // Right from 8 wraps to 6, and the second press gives 7.
    EXPECT_EQ(kb->getCursorIndex(), 7);
    EXPECT_FALSE(screen->isNavigationLocked());
    EXPECT_EQ(channel(SFX_MENU_MOVE), moveSound);

    // START presses the cursor's key; its release sends the character to the field.
    screen->onControlKeyDown(kStart);
    // START still reports the action for the focused field, besides pressing the key under the
    // cursor.
    EXPECT_EQ(screen->take(), (Calls{"action name"}));
    screen->onControlKeyUp(kStart);
    // Index 7 of ABCDEFGHI is H.
    EXPECT_STREQ(static_cast<TSeGuiTextField*>(screen->widget("name"))->getText(), "H");

    // Down from the bottom row: the edge moves the focus on, still without the move sound.
    screen->onControlKeyDown(kDown);
    EXPECT_TRUE(screen->isNavigationLocked());
    screen->update();
    EXPECT_EQ(group->getFocused(), screen->widget("ok"));
    // The cursor keeps its place while the focus is elsewhere, so the last step of this test goes
    // on from 7 to 6.
    EXPECT_EQ(kb->getCursorIndex(), 7);
    EXPECT_EQ(channel(SFX_MENU_MOVE), moveSound);
    screen->onControlKeyUp(kDown);
    // Away from the keyboard's target the arrows are plain focus moves.
    screen->onControlKeyDown(kUp);
    EXPECT_NE(channel(SFX_MENU_MOVE), moveSound);
    screen->update();
    EXPECT_EQ(group->getFocused(), screen->widget("name"));
    screen->onControlKeyUp(kUp);
    screen->onControlKeyDown(kLeft);
    EXPECT_EQ(kb->getCursorIndex(), 6);
}

// A press plays the move sound and the release plays the select sound, but only when it is over
// the widget that was pressed. The action follows the same rule.
TEST_F(MenuScreenTest, ClickSoundsPlayOnPressAndOnlyForAReleaseOverThePressedWidget) {
    start(kButtons, kButtonLook);
    screen->enter();
    uint32_t move = channel(SFX_MENU_MOVE);
    uint32_t select = channel(SFX_MENU_SELECT);
    screen->onPointerDown(5, 5);
    EXPECT_NE(channel(SFX_MENU_MOVE), move);
    // Read again because the first press has changed the channel; compared with the older value,
    // the second press would seem to have sounded even if it had not.
    move = channel(SFX_MENU_MOVE);
    screen->onPointerUp(300, 300);
    EXPECT_EQ(channel(SFX_MENU_SELECT), select) << "released outside";
    EXPECT_TRUE(screen->take().empty()) << "no action";
    screen->onPointerDown(5, 35);
    EXPECT_NE(channel(SFX_MENU_MOVE), move) << "a new press";
    screen->onPointerUp(6, 36);
    EXPECT_NE(channel(SFX_MENU_SELECT), select);
    EXPECT_EQ(screen->take(), (Calls{"action b"}));
}

// A soft key is clicked like any button and reports its own action first. MenuScreen::onAction
// then adds the second call: softright goes back with the code of the A key, and softleft acts on
// the focused widget.
TEST_F(MenuScreenTest, SoftKeysActOnTheFocusedWidgetAndGoBack) {
    start(kButtons, kButtonLook);
    screen->enter();
    screen->onPointerDown(105, 35);
    screen->onPointerUp(105, 35);
    EXPECT_EQ(screen->take(), (Calls{"action softright", "back softright " + std::to_string(kA)}));
    screen->onPointerDown(105, 5);
    screen->onPointerUp(105, 5);
    // The action goes to a, so clicking a soft key has not taken the focus from it.
    EXPECT_EQ(screen->take(), (Calls{"action softleft", "action a"}));
}

// A label does not join the focus group, which leaves it empty. Then A does not even go back, and
// Down sets no lock that would wait for a release.
TEST_F(MenuScreenTest, AScreenWithoutFocusableWidgetsHearsNoControlKeys) {
    start("0.type=label\n0.name=only\nonly.text=Hi\nonly.printer=p1\n");
    screen->enter();
    screen->onControlKeyDown(kA);
    screen->onControlKeyDown(kDown);
    EXPECT_TRUE(screen->take().empty());
    EXPECT_FALSE(screen->isNavigationLocked());
}
