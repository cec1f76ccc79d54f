// The instructions in process and the reader of whole text files under them: the file of the
// language with its fallback, every byte from a library and from disk, the scroll limits of the
// buttons, and scrolling while a direction key is held on "ok".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/app/data/ContentRegistry.h"
#include "game/app/data/PersistentData.h"
#include "game/menus/info/InstructionsScreen.h"
#include "game/menus/info/MenuTextFile.h"
#include "tests/game/menus/info/InfoTestSupport.h"

using namespace info_test;
using menus_test::kDown;
using menus_test::kLeft;
using menus_test::kRight;
using menus_test::kUp;

namespace {

class InstructionsScreenTest : public InfoScreensTest {
protected:
    // The game with both instruction files, `layout` replacing the test layout when given, in
    // language 1 (code "eng") unless another is asked for.
    InstructionsScreen* enterInstructions(const std::string& english,
                                          const std::string& fallback = "fallback\n", int32_t language = 1,
                                          const std::string& layout = "") {
        gameFiles.push_back({"english.txt", english});
        gameFiles.push_back({"fallback.txt", fallback});
        std::map<std::string, std::string> layouts;
        if (!layout.empty())
            layouts["instructions.ini"] = layout;
        startInfo("", menus_test::carsAndTracks(), layouts);
        gameData->getSaveData()->setLanguage(static_cast<uint16_t>(language));
        gameData->getContentRegistry()->reloadLanguage();
        return enter(InstructionsScreen::create(&device, graph));
    }
    void focus(const char* name) { screen->getFocusGroup()->setFocus(widget(name)); }
    InstructionsScreen* instructions() const { return static_cast<InstructionsScreen*>(screen); }
    // The offset after a paint, which measures the text against the label.
    int32_t paintedOffset() {
        screen->paint();
        return instructions()->getOffset();
    }
    // Lines scrolled by updates while the clock runs `ms` in steps of one millisecond.
    int32_t scrolledWithin(uint32_t ms) {
        const int32_t before = instructions()->getOffset();
        for (uint32_t t = 0; t < ms; ++t) {
            advanceClock(1);
            screen->update();
        }
        return instructions()->getOffset() - before;
    }
};

}  // namespace

TEST_F(InstructionsScreenTest, TheLanguagesFileOrElseTheFallback) {
    enterInstructions("english\n", "fallback\n");
    const struct {
        int32_t language;
        const char* text;
    } cases[] = {{2, "fallback\n"}, {1, "english\n"}, {3, "fallback\n"}};
    EXPECT_STREQ(instructions()->getText(), "english\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        screen->leave();
        gameData->getSaveData()->setLanguage(static_cast<uint16_t>(c.language));
        gameData->getContentRegistry()->reloadLanguage();
        screen->enter();
        EXPECT_STREQ(instructions()->getText(), c.text);
    }
}

TEST_F(InstructionsScreenTest, WithoutAFileNameThereIsNoText) {
    enterInstructions("english\n", "fallback\n", 2,
                      "0.type=label\n0.name=text\ntext.position=20,40\ntext.size=200,50\n"
                      "1.type=button\n1.name=ok\n");
    EXPECT_EQ(instructions()->getText(), nullptr);
    screen->paint();
    for (const Print& p : printer()->prints) EXPECT_FALSE(p.clipped) << "no text printed into the label";
}

// Any byte, the last one included, from a library entry and from a file on disk; an empty file
// is an empty text; names leaving the data root are refused.
TEST_F(InstructionsScreenTest, TextFilesKeepEveryByteFromALibraryAndFromDisk) {
    const std::string bytes("Lap\0one\r\n\xE9t\xE9\xFF", 13);
    gameFiles.push_back({"inlib.txt", bytes});
    startInfo();
    putFile("ondisk.txt", bytes);
    putFile("empty.txt", "");
    putFile("inside/x.txt", "x");
    for (const char* name : {"inlib.txt", "ondisk.txt"}) {
        SCOPED_TRACE(name);
        int32_t length = -1;
        std::unique_ptr<char[]> text(readMenuText(name, &length));
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(length, 13);
        EXPECT_EQ(std::string(text.get(), 13), bytes);
        EXPECT_EQ(text[13], '\0');
    }
    int32_t length = -1;
    std::unique_ptr<char[]> empty(readMenuText("empty.txt", &length));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(empty[0], '\0');
    for (const std::string& refused : {std::string("missing.txt"), std::string("inside/../ondisk.txt"),
                                       path("ondisk.txt"), std::string()}) {
        SCOPED_TRACE(refused);
        length = -1;
        std::unique_ptr<char[]> text(readMenuText(refused.empty() ? nullptr : refused.c_str(), &length));
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(length, 0);
    }
}

// The label is 50 pixels high and prints 10-pixel lines: five lines show.
TEST_F(InstructionsScreenTest, ButtonsScrollWithinTheText) {
    enterInstructions(numberedLines(12));
    screen->paint();
    EXPECT_EQ(instructions()->getVisibleLines(), 5);
    EXPECT_EQ(instructions()->getTextLines(), 12);
    activate("prev");
    EXPECT_EQ(paintedOffset(), 0);
    for (int32_t i = 0; i < 10; ++i) activate("next");
    EXPECT_EQ(paintedOffset(), 7) << "the last line at the bottom edge";
    printer()->prints.clear();
    screen->paint();
    ASSERT_FALSE(printer()->prints.empty());
    const Print& text = printer()->prints.back();
    EXPECT_EQ(text.x, 20);
    EXPECT_EQ(text.y, 40 - 7 * LinePrinter::kLine);
    ASSERT_TRUE(text.clipped);
    EXPECT_EQ(std::vector<int32_t>({text.clip.x, text.clip.y, text.clip.width, text.clip.height}),
              std::vector<int32_t>({20, 40, 200, 50}));
    activate("prev");
    EXPECT_EQ(paintedOffset(), 6);
    activate("ok");
    EXPECT_EQ(requested(), 60);
}

TEST_F(InstructionsScreenTest, ATextThatFitsDoesNotScroll) {
    enterInstructions(numberedLines(5));
    screen->paint();
    activate("next");
    EXPECT_EQ(paintedOffset(), 0);
    focus("ok");
    screen->onControlKeyDown(kDown);
    EXPECT_EQ(scrolledWithin(1000), 0);
}

// Held on "ok", down and right scroll down, up and left up: the first step at the next update,
// then one per 1000 / rate ms, until the text's end; any release stops it.
TEST_F(InstructionsScreenTest, AHeldKeyScrollsAtTheRateUntilTheEnd) {
    enterInstructions(numberedLines(40));
    screen->paint();
    ASSERT_EQ(instructions()->getRate(), 8);
    focus("ok");
    screen->onControlKeyDown(kDown);
    screen->update();
    EXPECT_EQ(instructions()->getOffset(), 1) << "the first step comes at once";
    EXPECT_EQ(scrolledWithin(124), 0);
    EXPECT_EQ(scrolledWithin(1), 1);
    EXPECT_EQ(scrolledWithin(1000), 8) << "8 lines per second";
    EXPECT_EQ(scrolledWithin(10000), 35 - 10) << "stops at the last page";
    screen->onControlKeyDown(kLeft);
    screen->update();
    EXPECT_EQ(instructions()->getOffset(), 34);
    screen->onControlKeyUp(kLeft);
    EXPECT_EQ(scrolledWithin(1000), 0);
    screen->onControlKeyDown(kRight);
    EXPECT_EQ(scrolledWithin(125), 1);
    screen->onControlKeyUp(kRight);
    screen->onControlKeyDown(kUp);
    EXPECT_EQ(scrolledWithin(250), -2);
    screen->onControlKeyUp(kUp);
}

namespace {

struct RateCase {
    const char* setting;
    int32_t rate;
    uint32_t stepMs;
};

class InstructionsRateTest : public InstructionsScreenTest, public testing::WithParamInterface<RateCase> {};

}  // namespace

TEST_P(InstructionsRateTest, TheLayoutsRateOrEightBelowOne) {
    const RateCase c = GetParam();
    enterInstructions(numberedLines(40), "fallback\n", 1, infoLayouts()["instructions.ini"] + c.setting);
    screen->paint();
    EXPECT_EQ(instructions()->getRate(), c.rate);
    focus("ok");
    screen->onControlKeyDown(kDown);
    screen->update();
    EXPECT_EQ(scrolledWithin(c.stepMs - 1), 0);
    EXPECT_EQ(scrolledWithin(1), 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, InstructionsRateTest,
                         testing::Values(RateCase{"text.scrollspeed=4\n", 4, 250},
                                         RateCase{"text.scrollspeed=0\n", 8, 125},
                                         RateCase{"text.scrollspeed=-3\n", 8, 125}));
