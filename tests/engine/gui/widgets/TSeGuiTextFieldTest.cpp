/*
 * Checks the text widgets and the picture: what a text field does with characters, how widgets
 * work out their size, and what they draw. A MeasuringPrinter stands in for the font, measuring 6
 * x 10 per letter and recording prints, while FakeImages records image draws, so positions can be
 * compared as plain numbers. Characters go straight into a field, and an EventLog shows which of
 * them reach listeners and children. Focus depends on who joins a group first, so the order in
 * which components are made matters. The cursor test sets the engine clock by hand for each paint.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/gui/widgets/TSeGuiLabel.h"
#include "engine/gui/widgets/TSeGuiPicture.h"
#include "engine/gui/widgets/TSeGuiPrinterTextField.h"
#include "engine/gui/widgets/TSeGuiTextField.h"
#include "tests/engine/core/ShellTestSupport.h"
#include "tests/engine/gui/GuiTestSupport.h"

using namespace tsc_test;

namespace {

// A text offset of -1 leaves the field to work it out. When create refuses its arguments the
// result is an empty pointer, which the size test relies on.
std::unique_ptr<TSeGuiPrinterTextField> makeField(TScPrinter* printer, TSeGuiFocusGroup* group,
                                                  int32_t maxLength, TSc2DImage* background = nullptr,
                                                  TSc2DImage* cursor = nullptr, int32_t blink = 0,
                                                  int32_t textX = -1, int32_t textY = -1) {
    return std::unique_ptr<TSeGuiPrinterTextField>(
        TSeGuiPrinterTextField::create(nullptr, background, nullptr, cursor, printer, group, 5, 7, maxLength,
                                       nullptr, blink, -1, -1, textX, textY, 0, 0));
}

}  // namespace

TEST(TSeGuiTextField, Editing) {
    // Each row gets a new field with room for three characters. A focused field reports an
    // accepted character as an action first and then as the character itself, and its child hears
    // nothing.
    struct Case {
        const char* what;
        bool printerField;  // else a plain text field, which accepts every character
        bool focused;
        std::vector<int32_t> chars;
        const char* text;
        std::vector<std::string> events;  // the field's, then its key-taking child's
    };
    // Only the low byte of a character counts: 0x1FC is stored and reported as 0xFC, which is 252,
    // and 0x100 becomes zero. Dropped characters leave no event, whereas backspace on an empty
    // field and carriage return are reported though the text stays the same.
    const Case cases[] = {
        {"up to the max length; a fourth character is consumed and dropped",
         true,
         true,
         {'a', 'b', 'c', 'd'},
         "abc",
         {"action(f)", "char(f,97)", "action(f)", "char(f,98)", "action(f)", "char(f,99)"}},
        {"backspace shortens, and tells even on an empty field",
         true,
         true,
         {'a', 8, 8},
         "",
         {"action(f)", "char(f,97)", "action(f)", "char(f,8)", "action(f)", "char(f,8)"}},
        {"carriage return tells and stays out of the text",
         true,
         true,
         {'a', 13},
         "a",
         {"action(f)", "char(f,97)", "action(f)", "char(f,13)"}},
        {"the printer field refuses tab", true, true, {9}, "", {}},
        {"the plain field takes tab", false, true, {9}, "\t", {"action(f)", "char(f,9)"}},
        {"Latin-1 characters are kept as bytes; the low byte decides",
         true,
         true,
         {0xE9, 0x1FC},
         "\xE9\xFC",
         {"action(f)", "char(f,233)", "action(f)", "char(f,252)"}},
        {"a zero byte would end the text early and is dropped",
         true,
         true,
         {0x100, 'x'},
         "x",
         {"action(f)", "char(f,120)"}},
        {"an unfocused field passes characters on to its listeners and children",
         true,
         false,
         {'a', 8},
         "",
         {"char(f,97)", "char(child,97)", "char(f,8)", "char(child,8)"}},
    };
    for (const Case& c : cases) {
        // The printer and the group are declared before the field because it gets plain pointers
        // to them and must be destroyed first.
        MeasuringPrinter printer;
        std::unique_ptr<TSeGuiFocusGroup> group(TSeGuiFocusGroup::create());
        TSeGuiComponent other;
        if (!c.focused) {
            // Joining the group ahead of the field gives this component the focus, so the field
            // starts without it.
            ASSERT_TRUE(other.init(nullptr, 0, 0, 1, 1, 0, true, group.get(), 0));
        }
        std::unique_ptr<TSeGuiTextField> field;
        if (c.printerField) {
            field = makeField(&printer, group.get(), 3);
        } else {
            field = std::make_unique<TSeGuiTextField>();
            // The plain field gets its buffer here, with the same limit of three that makeField
            // passes for the printer field.
            ASSERT_TRUE(field->allocate(3));
            ASSERT_TRUE(field->init(nullptr, 0, 0, 10, 10, 0, true, group.get(), 0));
        }
        ASSERT_TRUE(field);
        ASSERT_EQ(field->hasFocus(), c.focused);
        TSeGuiComponent child;
        ASSERT_TRUE(child.init(field.get(), 0, 0, 1, 1, 0, true, nullptr, 0));
        // The child belongs to no focus group and needs this flag to receive characters. Its
        // silence in the focused rows then shows that the field kept them, not that the child
        // could not hear.
        child.setKeysWithoutFocus(true);
        EventLog log;
        log.listenTo(field.get(), "f");
        log.listenTo(&child, "child");
        // A focused field returns true even for characters it drops, such as tab or a fourth
        // letter; an unfocused one returns false.
        for (int32_t ch : c.chars) EXPECT_EQ(field->onChar(ch), c.focused) << c.what;
        EXPECT_EQ(std::string(field->getText()), c.text) << c.what;
        EXPECT_EQ(field->getLength(), int32_t(std::string(c.text).size())) << c.what;
        EXPECT_EQ(log.take(), c.events) << c.what;
        if (c.focused) {
            // The field is disabled while it has the focus: it still consumes the character, but
            // neither stores nor reports it.
            field->setEnabled(false);
            EXPECT_TRUE(field->onChar('z')) << c.what;
            EXPECT_EQ(std::string(field->getText()), c.text) << c.what << ": disabled";
            EXPECT_TRUE(log.take().empty());
        }
    }
}

TEST(TSeGuiTextField, SetTextCopiesAtMostTheMaxLength) {
    TSeGuiTextField field;
    // The limit counts characters without the terminator: allocate(4) holds all of "abcd".
    ASSERT_TRUE(field.allocate(4));
    field.setText("abcdef");
    EXPECT_STREQ(field.getText(), "abcd");
    // A shorter text replaces the longer one completely; nothing of "abcd" may show after "xy".
    field.setText("xy");
    EXPECT_STREQ(field.getText(), "xy");
    EXPECT_EQ(field.getLength(), 2);
    // Null is accepted and empties the text.
    field.setText(nullptr);
    EXPECT_STREQ(field.getText(), "");
    EXPECT_FALSE(field.allocate(-1));
}

TEST(TSeGuiPrinterTextField, SizeFromWAndTextOffsets) {
    struct Case {
        const char* what;
        bool background;  // 80 x 30
        int32_t maxLength, letterSpacing, textX, textY;
        int32_t width, height, wantTextX, wantTextY;
    };
    // "W" measures 6 x 10.
    const Case cases[] = {
        {"max length x (W + letter spacing) wide, one W high", false, 8, 1, -1, -1, 56, 10, 0, 0},
        {"letter spacing 0", false, 3, 0, -1, -1, 18, 10, 0, 0},
        {"size from the background; the text as far from the left as from the top", true, 8, 1, -1, -1, 80,
         30, 10, 10},
        {"given offsets win", true, 8, 1, 2, 0, 80, 30, 2, 0},
    };
    for (const Case& c : cases) {
        FakeImages images;
        MeasuringPrinter printer;
        // The spacing has to be set before the field is made, since it enters the width worked out
        // there.
        printer.setLetterSpacing(c.letterSpacing);
        auto field = makeField(&printer, nullptr, c.maxLength, c.background ? images.make(80, 30) : nullptr,
                               nullptr, 0, c.textX, c.textY);
        ASSERT_TRUE(field) << c.what;
        EXPECT_EQ(field->getWidth(), c.width) << c.what;
        EXPECT_EQ(field->getHeight(), c.height) << c.what;
        EXPECT_EQ(field->getTextX(), c.wantTextX) << c.what;
        EXPECT_EQ(field->getTextY(), c.wantTextY) << c.what;
    }
    MeasuringPrinter printer;
    // A field needs a printer to measure with and room for at least one character. At 6 px per
    // letter INT32_MAX letters would need about 12.9 billion pixels, so create has to refuse
    // instead of wrapping.
    EXPECT_FALSE(makeField(nullptr, nullptr, 8));
    EXPECT_FALSE(makeField(&printer, nullptr, 0));
    EXPECT_FALSE(makeField(&printer, nullptr, INT32_MAX)) << "too wide for 32 bits";
}

namespace {

// The engine clock runs on the fake platform's millisecond count.
class TSeGuiPrinterTextFieldTest : public TScWinceShell {
protected:
    void SetUp() override {
        TScWinceShell::SetUp();
        fake->tickCount = 0;
        TScAppPrefs prefs{};
        TScCore::createContext(&prefs);
    }
};

}  // namespace

TEST_F(TSeGuiPrinterTextFieldTest, PaintsBackgroundTextAndABlinkingCursor) {
    FakeImages images;
    MeasuringPrinter printer;
    FakeImage* background = images.make(80, 30);
    FakeImage* focusedBackground = images.make(80, 30);
    FakeImage* cursor = images.make(2, 10);
    std::unique_ptr<TSeGuiFocusGroup> group(TSeGuiFocusGroup::create());
    TSeGuiComponent other;
    // This component joins the group before the field, so the first row can paint an unfocused
    // field.
    ASSERT_TRUE(other.init(nullptr, 0, 0, 1, 1, 0, true, group.get(), 0));
    // At (5, 7), text at (10, 10) inside it.
    std::unique_ptr<TSeGuiPrinterTextField> field(
        TSeGuiPrinterTextField::create(nullptr, background, focusedBackground, cursor, &printer, group.get(),
                                       5, 7, 8, "ab", 500, -1, -1, -1, -1, 0, 1));
    ASSERT_TRUE(field);

    struct Case {
        bool focused;
        uint32_t clock;  // engine clock at the paint
        FakeImage* backgroundDrawn;
        bool cursorShown;
    };
    // The cursor shows in the second half of each 500 ms period, strictly after 250: 250 hides it,
    // 251 and 499 show it, 500 starts over, and 1751 is 251 into its period. At 300 it would show,
    // but that field has no focus.
    const Case cases[] = {
        {false, 300, background, false},       {true, 0, focusedBackground, false},
        {true, 250, focusedBackground, false}, {true, 251, focusedBackground, true},
        {true, 499, focusedBackground, true},  {true, 500, focusedBackground, false},
        {true, 1751, focusedBackground, true},
    };
    for (const Case& c : cases) {
        group->setFocus(c.focused ? static_cast<TSeGuiComponent*>(field.get()) : &other);
        // The clock is written directly because the rows also go back in time, from 300 to 0.
        // Matching lastTickCount to the platform's count leaves no elapsed time to be added on
        // top.
        TScContext* context = TScCore::getContext();
        context->clock = int32_t(c.clock);
        context->lastTickCount = fake->tickCount;
        images.draws().clear();
        printer.prints.clear();
        field->paint();
        ASSERT_FALSE(images.draws().empty());
        EXPECT_EQ(images.draws()[0].image, c.backgroundDrawn) << c.clock;
        EXPECT_EQ(images.draws()[0].x, 5);
        EXPECT_EQ(images.draws()[0].y, 7);
        // The exact count also rules out a second background draw, and it guards the access to
        // draws()[1] below.
        ASSERT_EQ(images.draws().size(), c.cursorShown ? 2u : 1u) << c.clock;
        if (c.cursorShown) {
            EXPECT_EQ(images.draws()[1].image, cursor);
            // Field x 5, text offset 10, and two letters of 6 px put the cursor at 27.
            EXPECT_EQ(images.draws()[1].x, 5 + 10 + 12) << "after the text";
            EXPECT_EQ(images.draws()[1].y, 7 + 10);
        }
        ASSERT_EQ(printer.prints.size(), 1u);
        EXPECT_EQ(printer.prints[0].text, "ab");
        EXPECT_EQ(printer.prints[0].x, 15);
        EXPECT_EQ(printer.prints[0].y, 17);
        EXPECT_EQ(printer.prints[0].mode, int32_t(BLEND_COPY));
        EXPECT_EQ(printer.prints[0].opacity, 127);
    }
}

TEST(TSeGuiLabel, SizeTextAndPaint) {
    MeasuringPrinter printer;
    struct Case {
        const char* text;
        int32_t width, height;
        int32_t wantWidth, wantHeight;
    };
    // A size of -1 is measured from the text, five letters giving 30 x 10, and width and height
    // are decided separately. A label without text still gets 1 x 1.
    const Case cases[] = {
        {"Hello", -1, -1, 30, 10},
        {nullptr, -1, -1, 1, 1},
        {"Hello", 50, -1, 50, 10},
        {"Hello", -1, 4, 30, 4},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TSeGuiLabel> label(
            TSeGuiLabel::create(nullptr, c.text, &printer, 0, 0, c.width, c.height, 0));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->getWidth(), c.wantWidth) << (c.text ? c.text : "null");
        EXPECT_EQ(label->getHeight(), c.wantHeight) << (c.text ? c.text : "null");
    }
    // A label is refused without a printer even when its text is valid.
    EXPECT_FALSE(TSeGuiLabel::create(nullptr, "x", nullptr, 0, 0, -1, -1, 0));

    TSeGuiComponent root;
    ASSERT_TRUE(root.init(nullptr, 20, 30, 100, 100, 0, true, nullptr, 0));
    std::unique_ptr<TSeGuiLabel> label(TSeGuiLabel::create(&root, "Hi", &printer, 4, 5, -1, -1, 0));
    ASSERT_TRUE(label);
    root.paint();
    // The labels in the loop above shared this printer, so a count of one also shows that
    // measuring prints nothing.
    ASSERT_EQ(printer.prints.size(), 1u);
    EXPECT_EQ(printer.prints[0].text, "Hi");
    EXPECT_EQ(printer.prints[0].x, 24);
    EXPECT_EQ(printer.prints[0].y, 35);
    EXPECT_EQ(printer.prints[0].opacity, 127);
    // "Longer" would measure 36, but the width stays at the 12 of "Hi".
    ASSERT_TRUE(label->setText("Longer"));
    EXPECT_EQ(label->getWidth(), 12) << "the size is not measured again";
    ASSERT_TRUE(label->setText(nullptr));
    // The earlier print is cleared first, so an empty list means that a label with null text
    // printed nothing.
    printer.prints.clear();
    root.paint();
    EXPECT_TRUE(printer.prints.empty());
}

TEST(TSeGuiPicture, SizePaintAndKeysForItsChildren) {
    FakeImages images;
    FakeImage* image = images.make(30, 20);
    TSeGuiComponent root;
    ASSERT_TRUE(root.init(nullptr, 0, 0, 640, 480, 0, true, nullptr, 0));
    // The root is in no focus group; with this flag it takes keys and can hand them down towards
    // the focused component.
    root.setKeysWithoutFocus(true);
    std::unique_ptr<TSeGuiPicture> picture(TSeGuiPicture::create(&root, image, 10, 15, -1, 8, 0));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->getWidth(), 30);
    // Width -1 comes from the image, while the given height of 8 wins over the image's 20.
    EXPECT_EQ(picture->getHeight(), 8);
    EXPECT_TRUE(picture->getKeysWithoutFocus());

    std::unique_ptr<TSeGuiFocusGroup> group(TSeGuiFocusGroup::create());
    std::unique_ptr<TSeGuiPicture> inner(
        TSeGuiPicture::create(picture.get(), images.make(4, 4), 1, 1, -1, -1, 0));
    ASSERT_TRUE(inner);
    TSeGuiComponent focused;
    ASSERT_TRUE(focused.init(picture.get(), 0, 0, 1, 1, 0, true, group.get(), 0));
    EventLog log;
    log.listenTo(&focused, "focused");
    // The key travels from the root through the picture to the focused child, which works because
    // the picture has the same flag set on creation.
    root.onKeyDown(65);
    EXPECT_EQ(log.take(), std::vector<std::string>{"keyDown(focused,65)"});

    root.paint();
    // Two draws are expected, the picture and then the inner one at 10 + 1 = 11; the focused
    // component draws no image.
    ASSERT_EQ(images.draws().size(), 2u);
    EXPECT_EQ(images.draws()[0].image, image);
    EXPECT_EQ(images.draws()[0].x, 10);
    EXPECT_EQ(images.draws()[0].y, 15);
    EXPECT_EQ(images.draws()[1].x, 11) << "children over the picture";

    FakeImage* other = images.make(50, 60);
    std::unique_ptr<TSeGuiPicture> empty(TSeGuiPicture::create(nullptr, nullptr, 0, 0, -1, 9, 0));
    ASSERT_TRUE(empty);
    // With no image to measure, the -1 stays as the width until setImage supplies one. The given
    // height of 9 is kept then, not replaced by the image's 60.
    EXPECT_EQ(empty->getWidth(), -1);
    empty->setImage(other);
    EXPECT_EQ(empty->getWidth(), 50);
    EXPECT_EQ(empty->getHeight(), 9);
}
