#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/layer2d/TScFont.h"
#include "engine/graphics/layer2d/TScGlyph.h"
#include "engine/graphics/layer2d/TScPrinter.h"

namespace {

struct Draw {
    char c;
    int32_t x;
    int32_t y;
    bool operator==(const Draw& o) const { return c == o.c && x == o.x && y == o.y; }
};

// Lets a failed comparison print as a@10,20. It stands in the namespace of Draw so that the test
// library can find it.
std::ostream& operator<<(std::ostream& os, const Draw& d) {
    return os << d.c << "@" << d.x << "," << d.y;
}

// A negative advance stands for a glyph that leaves the query unanswered, which forces the printer
// onto its fallback width. The log belongs to the font.
class RecordingGlyph : public TScGlyph {
public:
    RecordingGlyph(char c, int32_t advance, std::vector<Draw>* log) : c(c), advance(advance), log(log) {}
    bool query(int32_t id, TScFixed& value) override {
        if (id != GLYPH_QUERY_ADVANCE || advance < 0)
            return false;
        value = TScFixed::fromInt(advance);
        return true;
    }
    int32_t getExtra() override { return 0; }
    bool draw(TScSurface*, TScFixed x, TScFixed y, const TScRectangle&, TScFixed, int32_t, TScBlendMode,
              int32_t) override {
        log->push_back({c, x.raw() >> 16, y.raw() >> 16});
        return true;
    }
    char c;
    int32_t advance;
    std::vector<Draw>* log;
};

// Maps lower-case letters to glyphs of advance 8, 'q' to a glyph that does not answer the advance
// query, 'n' to a null entry; line height 12.
class TestFont : public TScFont {
public:
    // Each glyph keeps the address of this object's draws list, so a font must not be copied or
    // moved once built.
    TestFont() {
        for (char c = 'a'; c <= 'z'; ++c)
            glyphs[c] = std::make_unique<RecordingGlyph>(c, c == 'q' ? -1 : 8, &draws);
    }
    bool getLineHeight(TScFixed& h) override {
        h = TScFixed::fromInt(12);
        return true;
    }
    bool getNominalSize(TScFixed& s) override {
        s = TScFixed::fromInt(16);
        return true;
    }
    // Stops at the first character outside a to z or when the output is full, and sets end to the
    // first character not consumed. A null entry still counts as a mapped character.
    int32_t mapString(const char* text, TScGlyph** out, int32_t maxCount, const char*& end) override {
        int32_t n = 0;
        const char* p = text;
        for (; n < maxCount && *p >= 'a' && *p <= 'z'; ++p) out[n++] = *p == 'n' ? nullptr : glyphs[*p].get();
        end = p;
        return n;
    }
    std::map<char, std::unique_ptr<RecordingGlyph>> glyphs;
    std::vector<Draw> draws;
};

class TScFontPrinterTest : public testing::Test {
protected:
    // The line spacing of 18 differs from the font's own height of 12, so the tests can tell which
    // of the two is used. Text starts at x 10 and the right edge is at 60.
    void SetUp() override {
        printer.reset();
        printer.setFont(&font);
        printer.setLetterSpacing(1);
        printer.setSpaceWidth(6);
        printer.setLineSpacing(18);
        clip.set(0, 0, 60, 100);
    }
    int32_t print(const char* text) {
        // Emptied for each call, so that one test can print several texts and compare each alone.
        font.draws.clear();
        return printer.print(nullptr, 10, 20, text, BLEND_ALPHA, 255, &clip);
    }
    TestFont font;
    TScFontPrinter printer;
    TScRectangle clip;
};

}  // namespace

TEST_F(TScFontPrinterTest, PrintsWrapsAndCountsLines) {
    struct Case {
        const char* text;
        int32_t height;
        std::vector<Draw> draws;
    };
    // In "ab cd ef gh" the pen stands at 58 after the second space; "ef" would end at 76, past 60,
    // so it moves down a line. "abcdef" also ends past the edge, at 64, but a word at the start of
    // a line is not moved; its trailing space then wraps and adds a line without drawing.
    const Case cases[] = {
        {"ab cd", 18, {{'a', 10, 20}, {'b', 19, 20}, {'c', 34, 20}, {'d', 43, 20}}},
        {"ab cd ef gh",
         36,
         {{'a', 10, 20},
          {'b', 19, 20},
          {'c', 34, 20},
          {'d', 43, 20},
          {'e', 10, 38},
          {'f', 19, 38},
          {'g', 34, 38},
          {'h', 43, 38}}},
        {"abc cdef",
         36,
         {{'a', 10, 20},
          {'b', 19, 20},
          {'c', 28, 20},
          {'c', 10, 38},
          {'d', 19, 38},
          {'e', 28, 38},
          {'f', 37, 38}}},
        {"a\nb", 36, {{'a', 10, 20}, {'b', 10, 38}}},
        {"a\n\nb", 54, {{'a', 10, 20}, {'b', 10, 56}}},
        {"a\r\nb", 36, {{'a', 10, 20}, {'b', 10, 38}}},
        {" a", 18, {{'a', 16, 20}}},
        {"abcd ", 18, {{'a', 10, 20}, {'b', 19, 20}, {'c', 28, 20}, {'d', 37, 20}}},
        {"abcdef ",
         36,
         {{'a', 10, 20}, {'b', 19, 20}, {'c', 28, 20}, {'d', 37, 20}, {'e', 46, 20}, {'f', 55, 20}}},
        {"", 18, {}},
        {"aqb", 18, {{'a', 10, 20}, {'q', 19, 20}, {'b', 32, 20}}},  // q advances by the line height
        {"anb", 18, {{'a', 10, 20}, {'b', 19, 20}}},                 // a null entry draws nothing
        {"ab\tcd", 18, {{'a', 10, 20}, {'b', 19, 20}}},              // a tab ends printing
        {"ab  cd", 18, {{'a', 10, 20}, {'b', 19, 20}, {'c', 40, 20}, {'d', 49, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(print(c.text), c.height);
        EXPECT_EQ(font.draws, c.draws);
    }
}

TEST_F(TScFontPrinterTest, WrapsOnlyPastTheRightEdge) {
    // "cd" starts at 34 and ends at 52.
    clip.width = 52;
    // The limit is inclusive: a word ending exactly on the edge stays, and one pixel less sends it
    // to the next line.
    EXPECT_EQ(print("ab cd"), 18);
    clip.width = 51;
    EXPECT_EQ(print("ab cd"), 36);
    EXPECT_EQ(font.draws[2], (Draw{'c', 10, 38}));
}

// Wrapping and drawing treat a null entry differently: it moves the pen by nothing, but when a
// word is measured for wrapping it counts as the line height plus spacing, 12 + 1. Here that puts
// the end at 34 + 31 = 65, past 61.
TEST_F(TScFontPrinterTest, NullGlyphCountsAsLineHeightWhenWrapping) {
    clip.width = 61;
    EXPECT_EQ(print("ab aaa"), 18);  // 27 wide: ends at 61
    // "aan" draws 18 wide but measures 9 + 9 + 13 = 31, so it wraps.
    EXPECT_EQ(print("ab aan"), 36);
    EXPECT_EQ(font.draws.back(), (Draw{'a', 19, 38}));
}

// A single word that starts a line is never broken. Its letters must stay 9 pixels apart even if
// the printer maps the text in several runs, so the last one lies at 361.
TEST_F(TScFontPrinterTest, LongWordsAreDrawnInPieces) {
    std::string word(40, 'a');
    EXPECT_EQ(print(word.c_str()), 18);
    ASSERT_EQ(font.draws.size(), 40u);
    EXPECT_EQ(font.draws[39], (Draw{'a', 10 + 39 * 9, 20}));  // past the clip: clipped by the image layer
}

TEST_F(TScFontPrinterTest, Measures) {
    struct Case {
        const char* text;
        int32_t width;
        int32_t height;
    };
    // The width reaches to the end of the last glyph plus one: "ab  cd " has four letters and two
    // inner spaces, 36 + 12 + 1 = 49, and its trailing space adds nothing. The widest line counts,
    // and every line break adds 18 to the height. A null entry has no width here, unlike in
    // wrapping.
    const Case cases[] = {
        {"ab  cd ", 49, 18}, {"", 0, 18},    {"ab\ncdef", 37, 36},
        {"a\r\n\n", 10, 54}, {"aq", 23, 18}, {"an", 10, 18},
    };
    for (const Case& c : cases) {
        int32_t w = -1, h = -1;
        printer.measure(c.text, w, h);
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
    }
}

TEST_F(TScFontPrinterTest, SpacingAccessorsAndReset) {
    EXPECT_EQ(printer.getLetterSpacing(), 1);
    EXPECT_EQ(printer.getLineSpacing(), 18);
    EXPECT_EQ(printer.getFont(), &font);
    EXPECT_TRUE(printer.reset());
    EXPECT_EQ(printer.getFont(), nullptr);
    EXPECT_EQ(printer.getLineSpacing(), 0);
    // Zero tells this apart from an empty text with a font, which still takes one line.
    EXPECT_EQ(printer.print(nullptr, 0, 0, "ab", BLEND_COPY, 255, nullptr), 0);  // no font: nothing drawn
}
