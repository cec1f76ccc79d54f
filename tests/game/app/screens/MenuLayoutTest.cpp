// Layout files and the widget factory of the menu screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/gui/widgets/TSeGuiCheckBox.h"
#include "engine/gui/widgets/TSeGuiImageSlider.h"
#include "engine/gui/widgets/TSeGuiLabel.h"
#include "engine/gui/widgets/TSeGuiPrinterTextField.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/widgets/MaskedButton.h"
#include "game/app/widgets/PanelWidget.h"
#include "game/app/widgets/VirtualKeyboard.h"
#include "tests/game/app/screens/MenuTestSupport.h"

using menu_test::MenuScreenTest;

namespace {

// Follows the record list from getFirstWidget() through getNext() and writes each record as
// "index:name", so one comparison checks which records exist, their index from the layout and
// their order in the list. With no widgets made the result is an empty vector.
std::vector<std::string> names(const MenuScreen* screen) {
    std::vector<std::string> out;
    for (WidgetRecord* r = screen->getFirstWidget(); r; r = r->getNext())
        out.push_back(std::to_string(r->getIndex()) + ":" + r->getName());
    return out;
}

}  // namespace

// The five entries cover the ways a record can drop out. Type names are matched by case, so
// "Button" at index 1 makes nothing but does not stop the reading. Index 3 has a type and no name,
// which ends the list, so the complete entry at index 4 is not reached.
TEST_F(MenuScreenTest, RecordsEndAtTheFirstGapAndUnknownTypesAreSkipped) {
    start(
        "0.type=label\n0.name=a\n"
        "1.type=Button\n1.name=wrongcase\n"
        "2.type=button\n2.name=b\n"
        "3.type=slider\n"  // no name: the list ends here
        "4.type=label\n4.name=after\n"
        "a.printer=p1\na.text=A\n",
        "default.button.image=img\nimage:img=40x20.tga\n");
    // start() has only loaded the layout; the widgets are made here.
    screen->enter();
    // A record keeps its index from the file, so the skipped entry leaves a hole: 2 and 0 are
    // there and 1 is not.
    EXPECT_EQ(names(screen), (std::vector<std::string>{"2:b", "0:a"})) << "newest first";
    EXPECT_EQ(screen->findWidget("wrongcase"), nullptr);
    EXPECT_EQ(screen->findWidget("after"), nullptr);
    screen->leave();
    // leave() has to clear both the record list and the root's children. A child left behind would
    // be a second copy of the widget after the next enter().
    EXPECT_EQ(screen->getFirstWidget(), nullptr);
    EXPECT_EQ(screen->getRoot()->getChildCount(), 0) << "the widgets left the root";
    // Entered again: made again from the loaded layout.
    screen->enter();
    EXPECT_EQ(names(screen).size(), 2u);
}

// One layout holds each widget type with values that differ from one another, so that a property
// read into the wrong field shows up. Sizes that the layout leaves out come from the images named
// in the settings.
TEST_F(MenuScreenTest, EveryTypeIsMadeWithItsPropertiesAndLayoutWidgetsTakeNoKeysUnfocused) {
    start(
        "0.type=panel\n0.name=box\nbox.image=panel\nbox.position=10,20\n"
        "1.type=button\n1.name=ok\nok.parent=box\nok.text=OK\nok.position=5,6\nok.size=50,30\n"
        "ok.graphics.offset=2,3\nok.text.offset=4,5\nok.z=3\n"
        "2.type=label\n2.name=title\ntitle.text=car.fast\n"
        "3.type=checkbox\n3.name=check\n"
        "4.type=slider\n4.name=volume\nvolume.value.min=0.5\nvolume.value.max=2.5\nvolume.value=1.25\n"
        "volume.orientation=0\nvolume.thumb.size=4,6\n"
        "5.type=textfield\n5.name=field\nfield.maxlength=12\nfield.text=Ada\nfield.blinkrate=250\n"
        "6.type=virtualkeyboard\n6.name=keys\nkeys.dispatch=field\nkeys.keys=ABCDEFG\nkeys.rows=0\n"
        "keys.columns=3\nkeys.spacing=1,2\n",
        "image:panel=100x80.tga\nimage:track=60x8.tga\nimage:thumb=8x8.tga\nimage:on=12x12.tga\n"
        "default.button.printer=p1\ndefault.label.printer=p1\ndefault.textfield.printer=p1\n"
        "default.virtualkeyboard.printer=p1\ndefault.slider.image=track\ndefault.slider.image.thumb=thumb\n"
        "default.checkbox.image.on=on\ndefault.checkbox.image.off=on\n");
    screen->enter();
    auto* box = dynamic_cast<PanelWidget*>(screen->widget("box"));
    auto* ok = dynamic_cast<MaskedButton*>(screen->widget("ok"));
    auto* title = dynamic_cast<TSeGuiLabel*>(screen->widget("title"));
    auto* check = dynamic_cast<TSeGuiCheckBox*>(screen->widget("check"));
    auto* volume = dynamic_cast<TSeGuiImageSlider*>(screen->widget("volume"));
    auto* field = dynamic_cast<TSeGuiPrinterTextField*>(screen->widget("field"));
    auto* keys = dynamic_cast<VirtualKeyboard*>(screen->widget("keys"));
    // dynamic_cast gives null for a missing widget and for one of another class, so this one check
    // covers both, and it must come before the pointers are used below.
    ASSERT_TRUE(box && ok && title && check && volume && field && keys);
    EXPECT_EQ(box->getWidth(), 100) << "size from the image";
    EXPECT_EQ(ok->getParent(), box);
    // The button's position is relative to its parent: 10 + 5 = 15 across and 20 + 6 = 26 down.
    // The graphics offset 2,3 and the text offset 4,5 do not move the widget itself.
    EXPECT_EQ(ok->getAbsoluteX(), 15);
    EXPECT_EQ(ok->getAbsoluteY(), 26);
    EXPECT_EQ(ok->getWidth(), 50);
    EXPECT_EQ(ok->getCaptionX(), 4);
    EXPECT_EQ(ok->getLayer(), 3);
    EXPECT_STREQ(title->getText(), "Fast car") << "a text key is localised";
    // No size is given, so the check box takes the 12 pixels of its 12x12 image.
    EXPECT_EQ(check->getWidth(), 12);
    // The value is 16.16 fixed point: 1.25 x 65536 = 81920 = 0x14000. It lies between the limits
    // 0.5 and 2.5, so it is kept as given.
    EXPECT_EQ(volume->getValue(), 0x14000);
    // The layout's thumb size 4,6 wins over the 8x8 thumb image.
    EXPECT_EQ(volume->getThumbWidth(), 4);
    EXPECT_STREQ(field->getText(), "Ada");
    EXPECT_EQ(field->getMaxLength(), 12);
    // The keyboard finds its target by the name in its dispatch property. The field stands before
    // it in the file, so it has been made by then.
    EXPECT_EQ(keys->getTarget(), field);
    EXPECT_EQ(keys->getColumns(), 3);
    // A row count of 0 asks for as many rows as the keys need, and a part-filled row counts: two
    // rows of 3 hold 6 keys, and the seventh opens a third.
    EXPECT_EQ(keys->getRows(), 3) << "7 keys over 3 columns";
    EXPECT_EQ(screen->getKeyboard(), keys);
    // The screen hands out the control keys itself, so a widget that also took them without the
    // focus, or had action keys of its own, would answer the same press a second time.
    for (WidgetRecord* r = screen->getFirstWidget(); r; r = r->getNext()) {
        SCOPED_TRACE(r->getName());
        EXPECT_FALSE(r->getWidget()->getKeysWithoutFocus());
        EXPECT_EQ(r->getWidget()->getActionKey1(), 0);
        EXPECT_EQ(r->getWidget()->getActionKey2(), 0);
    }
    // Focusable in file order: the button first; labels, panels and keyboards never.
    EXPECT_EQ(screen->getFocusGroup()->getFocused(), ok);
    EXPECT_EQ(title->getFocusGroup(), nullptr);
    EXPECT_EQ(keys->getFocusGroup(), nullptr);
    // Images are made with position and pivot.
    EXPECT_NE(std::find(builder.built.begin(), builder.built.end(), "100x80.tga 4104"), builder.built.end());
}

// The three buttons differ in where their printer name stands: "own" has it in the layout, "other"
// has it only in the settings, and "none" has a layout name that matches no printer.
TEST_F(MenuScreenTest, PrintersComeFromTheLayoutOrTheTypeDefaultNeverFromTheWidgetsSetting) {
    start(
        "0.type=button\n0.name=own\nown.printer=p2\nown.text=X\n"
        "1.type=button\n1.name=other\nother.text=X\n"
        "2.type=button\n2.name=none\nnone.printer=nosuchprinter\nnone.text=X\n",
        "default.button.printer=p1\nother.printer=p2\n");
    screen->enter();
    ResourceStack* stack = gameData->getResourceStack();
    // static_cast checks nothing, so these names must stay buttons in the layout above.
    EXPECT_EQ(static_cast<MaskedButton*>(screen->widget("own"))->getPrinter(), stack->getPrinter("p2"));
    // The line other.printer=p2 is in the settings, where only the type default counts, so the
    // button gets p1.
    EXPECT_EQ(static_cast<MaskedButton*>(screen->widget("other"))->getPrinter(), stack->getPrinter("p1"));
    // A layout name that cannot be found still replaces the type default; the button does not fall
    // back to p1.
    EXPECT_EQ(static_cast<MaskedButton*>(screen->widget("none"))->getPrinter(), nullptr)
        << "a name that is no printer sets none";
    // The type defaults alone.
    EXPECT_EQ(screen->readTypeDefaults("button").printer, stack->getPrinter("p1"));
    EXPECT_EQ(screen->readTypeDefaults("label").printer, nullptr);
}

// The file lists "second" before "first", so the order of joining and the order of the tab indices
// disagree, and the test can tell which of the two decides what.
TEST_F(MenuScreenTest, FocusOrderFollowsTheTabIndicesAndNoneStaysOut) {
    start(
        "0.type=button\n0.name=second\nsecond.focus=2\n"
        "1.type=button\n1.name=first\nfirst.focus=1\n"
        "2.type=button\n2.name=never\nnever.focus=none\n",
        "default.button.image=img\nimage:img=40x20.tga\n");
    screen->enter();
    TSeGuiFocusGroup* group = screen->getFocusGroup();
    ASSERT_EQ(group->getMemberCount(), 2);
    // Members are sorted by their focus value, 1 before 2, whatever order they were made in.
    EXPECT_EQ(group->getMember(0), screen->widget("first"));
    EXPECT_EQ(group->getMember(1), screen->widget("second"));
    EXPECT_EQ(screen->widget("never")->getFocusGroup(), nullptr);
    // Sorting does not move the focus: "second" was made first and took it as the only member, and
    // "first" going in ahead of it leaves it there.
    EXPECT_EQ(group->getFocused(), screen->widget("second")) << "the first to join";
}

// Properties are read straight from the loaded layout, with no enter(), so no widgets are made. A
// position is moved back by half or all of the text's size and forward by half or all of the box's
// size.
TEST_F(MenuScreenTest, AlignmentMovesTheTextByItsMeasuredSize) {
    // Every label says "Hello" at (10, 40): 30 x 10 with the test printer.
    struct Case {
        // Property lines without the widget's name, parted by newlines; the loop below puts the
        // name in front of each.
        const char* keys;
        // The expected position after alignment, written as start, minus text share, plus box
        // share.
        int32_t x, y;
    };
    // The first case gives 10 - 15 + 100 = 95. A size of 0 or less on an axis adds nothing, as in
    // the sixth case, where width -1 leaves x at -5 while height 21 gives y = 51. An unknown word
    // such as "middle" moves nothing, and neither does an empty text, which measures zero.
    const Case cases[] = {
        {"halign=center\nsize=200,0", 10 - 15 + 100, 40},
        {"halign=center", 10 - 15, 40},
        {"halign=right\nsize=200,0", 10 - 30 + 200, 40},
        {"valign=center\nsize=0,50", 10, 40 - 5 + 25},
        {"valign=bottom", 10, 40 - 10},
        {"halign=center\nvalign=bottom\nsize=-1,21", 10 - 15, 40 - 10 + 21},
        {"halign=middle", 10, 40},
        {"halign=center\ntext=", 10, 40},
    };
    std::string layout;
    // Printer, position and text come from the type defaults, so each label states only its
    // alignment. Without a printer there would be nothing to measure the text with.
    std::string settings =
        "default.label.printer=p1\ndefault.label.position=10,40\ndefault.label.text=Hello\n";
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = "l" + std::to_string(index);
        layout += std::to_string(index) + ".type=label\n" + std::to_string(index) + ".name=" + name + "\n";
        std::string keys = c.keys;
        // Cuts the case's text at the newlines. For label 0 it adds "l0.halign=center" and
        // "l0.size=200,0". When no newline is left, end is npos: substr then takes the rest, and
        // at becomes npos and ends the loop.
        for (size_t at = 0; at != std::string::npos;) {
            const size_t end = keys.find('\n', at);
            layout += name + "." + keys.substr(at, end == std::string::npos ? end : end - at) + "\n";
            at = end == std::string::npos ? end : end + 1;
        }
        ++index;
    }
    // Type-level alignment accumulates with the widget's own, and the position moves once.
    layout += "typed.valign=bottom\n";
    start(layout, settings +
                      "default.button.halign=center\ndefault.button.printer=p1\n"
                      "default.button.text=Hello\ndefault.button.position=10,40\n");
    // Counted again from 0 so that the names match the ones written into the layout above.
    index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const WidgetProperties p =
            screen->readWidgetProperties("label", ("l" + std::to_string(index++)).c_str());
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
    // The button "typed" has no numbered entry, as its properties are read by name alone. Centring
    // comes from the type and the bottom alignment from its own line: x = -5, y = 30. Moving the
    // position once for the type and again for the widget would give x = -20.
    const WidgetProperties typed = screen->readWidgetProperties("button", "typed");
    EXPECT_EQ(typed.x, 10 - 15);
    EXPECT_EQ(typed.y, 40 - 10);
    // The type's own reading is aligned too, by the centring alone, so y stays at 40.
    const WidgetProperties defaults = screen->readTypeDefaults("button");
    EXPECT_EQ(defaults.x, 10 - 15);
    EXPECT_EQ(defaults.y, 40);
}

// Names may occur twice. A search after enter() sees all the records, while a parent name is
// looked up as each widget is made and sees only the earlier ones.
TEST_F(MenuScreenTest, NamesFindTheNewestWidgetAndParentsTheNewestMadeSoFar) {
    start(
        "0.type=panel\n0.name=twin\n"
        "1.type=label\n1.name=child\nchild.parent=twin\nchild.text=a\n"
        "2.type=panel\n2.name=twin\n"
        "3.type=label\n3.name=orphan\norphan.parent=later\norphan.text=b\n"
        "4.type=panel\n4.name=later\n",
        "default.label.printer=p1\n");
    screen->enter();
    WidgetRecord* twin = screen->findWidget("twin");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->getIndex(), 2);
    // Reading the layer also shows that the child has a parent to compare in the next line.
    EXPECT_EQ(screen->widget("child")->getParent()->getLayer(), 0);
    EXPECT_NE(screen->widget("child")->getParent(), twin->getWidget()) << "the twin made before it";
    EXPECT_EQ(screen->widget("orphan")->getParent(), screen->getRoot()) << "a parent not made yet";
    EXPECT_TRUE(screen->isWidgetNamed(twin->getWidget(), "twin"));
    EXPECT_FALSE(screen->isWidgetNamed(twin->getWidget(), "Twin"));
    EXPECT_EQ(screen->findWidget("TWIN"), nullptr);
}

// A mask has to be read pixel by pixel for hit tests, so it is built with flags of its own. The
// later half covers a screen whose layout could not be loaded.
TEST_F(MenuScreenTest, MasksAreMadeReadableAndAMissingLayoutMakesNoWidgets) {
    start("0.type=button\n0.name=b\nb.image=img\nb.image.mask=mask\n",
          "image:img=40x20.tga\nimage:mask=mask-40x20.tga\n");
    screen->enter();
    auto* b = static_cast<MaskedButton*>(screen->widget("b"));
    ASSERT_NE(b->getMaskImage(), nullptr);
    // StubBuilder logs the flags as a decimal number, so the expected value goes through to_string
    // as well.
    EXPECT_NE(
        std::find(builder.built.begin(), builder.built.end(), "mask-40x20.tga " + std::to_string(0x21008)),
        builder.built.end());
    // The mask is 40 wide with its left 20 columns set: x = 5 falls on a set pixel and x = 25 on a
    // clear one, although both lie inside the button.
    EXPECT_TRUE(b->hitTest(5, 5));
    EXPECT_FALSE(b->hitTest(25, 5)) << "the mask's right half is zero";
    screen->leave();

    // A failed load also drops the layout loaded before, so the old widgets cannot come back on
    // the next enter(). It is called after leave(), with no widgets standing.
    EXPECT_FALSE(screen->loadLayout("no-such-layout.ini"));
    EXPECT_EQ(screen->getLayout(), nullptr);
    EXPECT_EQ(screen->getLayoutName(), nullptr);
    EXPECT_FALSE(screen->loadLayout(nullptr));
    screen->enter();
    EXPECT_EQ(screen->getFirstWidget(), nullptr);
    EXPECT_FALSE(screen->createWidgets());
}

// Values are clamped to -32767..32767 on reading, the same distance on both sides, and a value
// inside the range, such as the 7, passes unchanged.
TEST_F(MenuScreenTest, CoordinatesFromABrokenFileAreKeptToTheScreenRange) {
    start(
        "0.type=button\n0.name=far\nfar.position=-2147483648,7\nfar.size=2147483647,40000\n"
        "far.text.offset=99999,-99999\n",
        "default.button.image=img\nimage:img=40x20.tga\n");
    const WidgetProperties p = screen->readWidgetProperties("button", "far");
    // Were -2147483648 kept, a pointer at x = 0 would have a relative position of 2147483648,
    // which does not fit int32_t. With the clamp it is 32767.
    EXPECT_EQ(p.x, -32767);
    EXPECT_EQ(p.y, 7);
    EXPECT_EQ(p.width, 32767);
    EXPECT_EQ(p.height, 32767);
    EXPECT_EQ(p.textOffsetX, 32767);
    EXPECT_EQ(p.textOffsetY, -32767);
    screen->enter();
    // The pointer walks over it without overflowing a relative position.
    screen->onPointerDown(0, 10);
    screen->onPointerUp(0, 10);
    EXPECT_NE(screen->widget("far"), nullptr);
}
