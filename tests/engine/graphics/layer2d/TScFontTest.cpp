/*
 * Checks how fonts are built from an image with square cells stacked in one column, and how text
 * is mapped to the resulting glyphs. Each test writes font files into ImageFiles and loads a font
 * from them, while a fake image manager records the images made for the cells. Grid fonts number
 * their cells from character 33 onwards; the UTF-8 font takes each cell's character from a map
 * file. The file store and the manager are declared before the fonts and so outlive them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/graphics/layer2d/TScFont.h"
#include "engine/graphics/layer2d/TScGlyph.h"
#include "engine/graphics/pixels/TScMemorySurface.h"
#include "tests/engine/graphics/Fake2DLayer.h"
#include "tests/engine/graphics/ImageFileSupport.h"

using namespace tsc_test;

namespace {

const TScFixed kOne = TScFixed::fromInt(1);

// Every byte of a literal, embedded zeros included, without the final terminator.
template <size_t N>
std::string bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

// A font image w wide with `cells` cells; cell i has opaque pixels in columns from[i]..to[i]
// (none when from > to) on every row, the rest `background`.
Bytes fontImage(int32_t w, int32_t cells, uint8_t depth, const std::vector<std::pair<int, int>>& columns,
                uint32_t background, int32_t extraRows = 0) {
    TgaFileLayout s;
    s.depth = depth;
    s.topDown = true;
    s.width = w;
    // Cells are as high as the image is wide, so the number of cells follows from the height.
    // Extra rows form an incomplete cell at the bottom.
    s.height = w * cells + extraRows;
    for (int32_t y = 0; y < s.height; ++y) {
        size_t cell = size_t(y / w);
        for (int32_t x = 0; x < w; ++x) {
            // Rows beyond the listed cells fail the first test and are filled with the background.
            bool on = cell < columns.size() && x >= columns[cell].first && x <= columns[cell].second;
            s.stored.push_back(on ? 0xFF204060 : background);
        }
    }
    return makeTga(s);
}

// The start value of -1 keeps an unanswered query from looking like an empty glyph, whose advance
// is 0.
TScFixed advanceOf(TScGlyph* g) {
    TScFixed a = TScFixed::fromInt(-1);
    EXPECT_TRUE(g->query(GLYPH_QUERY_ADVANCE, a));
    return a;
}

}  // namespace

TEST(TScGridFont, CellsGlyphCountAndTrimming) {
    ImageFiles files;
    FakeImageManager manager;
    // 16 x 1000: 62 whole cells, the last 8 rows unused. Cell 0 is empty, cell 1 uses columns 3-7.
    std::vector<std::pair<int, int>> columns(62, {0, 15});
    // The first column lies after the last, so no pixel is set and the cell stays empty.
    columns[0] = {1, 0};
    columns[1] = {3, 7};
    files.put("font.tga", fontImage(16, 62, 32, columns, 0x00000000, 8));
    TScGridFont font;
    ASSERT_TRUE(font.load("font.tga", 0, kOne, kOne));
    EXPECT_STREQ(font.getName(), "font.tga");
    EXPECT_EQ(font.getGlyphCount(), 62);
    TScFixed height;
    ASSERT_TRUE(font.getLineHeight(height));
    EXPECT_EQ(height.raw(), 16 << 16);
    TScFixed nominal;
    EXPECT_TRUE(font.getNominalSize(nominal));
    EXPECT_EQ(nominal.raw(), 16 << 16);
    int32_t a = 1, b = 1;
    EXPECT_FALSE(font.getInfoPair1(a, b));
    EXPECT_EQ(a + b, 0);

    // An empty cell still has a glyph, but no advance and no image, which is why 62 cells make
    // only 61 images.
    auto* empty = static_cast<TScFontGlyph*>(font.getGlyph(0));
    EXPECT_EQ(advanceOf(empty).raw(), 0);
    EXPECT_EQ(empty->getImage(), nullptr);
    auto* narrow = static_cast<TScFontGlyph*>(font.getGlyph(1));
    // The glyph is cut down to its used columns, 3 to 7, so both image and advance are 5 wide. The
    // full height is kept, so letters stay aligned on the line.
    EXPECT_EQ(advanceOf(narrow).raw(), 5 << 16);
    ASSERT_NE(narrow->getImage(), nullptr);
    EXPECT_EQ(narrow->getImage()->getWidth(), 5);
    EXPECT_EQ(narrow->getImage()->getHeight(), 16);
    EXPECT_EQ(narrow->getImage()->getFlags(), 0x5C0Cu);
    EXPECT_EQ(narrow->getImage()->getPivot().x.raw(), 0);
    EXPECT_EQ(manager.created.size(), 61u);

    TScGlyph* out[8];
    // The letter A is character 65 and uses cell 32. The tilde would need cell 93, beyond the 62
    // there are, so mapping ends before it.
    const char* text = "AB~";
    const char* end = nullptr;
    EXPECT_EQ(font.mapString(text, out, 8, end), 2);
    EXPECT_EQ(end, text + 2);
    EXPECT_EQ(out[0], font.getGlyph('A' - 33));
    const char* words = "!\"# x";
    EXPECT_EQ(font.mapString(words, out, 2, end), 2);  // max count
    EXPECT_EQ(end, words + 2);
    EXPECT_EQ(font.mapString(words + 3, out, 8, end), 0);  // stops before a space
}

TEST(TScGridFont, ColourKeyScaleAndLatin1) {
    ImageFiles files;
    FakeImageManager manager;
    // No alpha; magenta background is the key, so only columns 2-3 count.
    files.put("key.tga", fontImage(8, 2, 24, {{2, 3}, {0, 7}}, 0xFFFF00FF));
    // With no alpha in the file, the key colour decides which columns are empty, and the glyph's
    // surface carries the key on so that drawing leaves the background out.
    TScGridFont keyed;
    ASSERT_TRUE(keyed.load("key.tga", 0xFF00FF, kOne, kOne));
    auto* g = static_cast<TScFontGlyph*>(keyed.getGlyph(0));
    EXPECT_EQ(advanceOf(g).raw(), 2 << 16);
    auto* surface = static_cast<TScMemorySurface*>(static_cast<FakeImage*>(g->getImage())->surface);
    EXPECT_EQ(surface->getPixelFormat(), PF_ARGB8888);
    EXPECT_EQ(surface->getColourKey(), 0xFF00FFu);
    EXPECT_TRUE(surface->isColourKeyEnabled());

    TScGridFont plain;  // without the key every magenta column is visible
    ASSERT_TRUE(plain.load("key.tga", 0x123456, kOne, kOne));
    EXPECT_EQ(advanceOf(plain.getGlyph(0)).raw(), 8 << 16);

    // Scaling by 2 doubles the glyph's image and its advance, from 2 to 4, while the reported line
    // height stays at the unscaled cell height of 8.
    TScGridFont scaled;
    ASSERT_TRUE(scaled.load("key.tga", 0xFF00FF, TScFixed::fromInt(2), TScFixed::fromInt(2)));
    auto* big = static_cast<TScFontGlyph*>(scaled.getGlyph(0));
    EXPECT_EQ(advanceOf(big).raw(), 4 << 16);
    EXPECT_EQ(big->getImage()->getHeight(), 16);
    TScFixed height;
    scaled.getLineHeight(height);
    EXPECT_EQ(height.raw(), 8 << 16);

    // 223 cells reach byte 255: Latin-1 text maps.
    files.put("latin.tga", fontImage(2, 223, 32, std::vector<std::pair<int, int>>(223, {0, 1}), 0));
    // The last cell is 222, and 222 + 33 = 255. Bytes above 127 are negative where char is signed,
    // so they must be taken as unsigned before they can index a cell.
    TScGridFont latin;
    ASSERT_TRUE(latin.load("latin.tga", 0, kOne, kOne));
    TScGlyph* out[4];
    const char* end = nullptr;
    const char text[] = "\xE9\xFF";
    EXPECT_EQ(latin.mapString(text, out, 4, end), 2);
    EXPECT_EQ(out[0], latin.getGlyph(0xE9 - 33));
}

TEST(TScGridFont, MissingOrRefusedImages) {
    ImageFiles files;
    FakeImageManager manager;
    files.put("font.tga", fontImage(4, 2, 32, {{0, 3}, {0, 3}}, 0));
    // A file called font.tga exists, so the two names with a path in front show that the name
    // itself is refused. A failed load still stores the name and leaves a font that maps nothing.
    for (const char* name : {"missing.tga", "../font.tga", "//etc/font.tga"}) {
        TScGridFont font;
        EXPECT_FALSE(font.load(name, 0, kOne, kOne)) << name;
        EXPECT_STREQ(font.getName(), name);
        TScGlyph* out[4];
        const char* end = nullptr;
        EXPECT_EQ(font.mapString("AB", out, 4, end), 0);
    }
    // Images that cannot be made leave the cells without glyphs.
    manager.failCreate = true;
    TScGridFont font;
    // Loading succeeds even so; callers have to expect null glyphs from a loaded font.
    ASSERT_TRUE(font.load("font.tga", 0, kOne, kOne));
    EXPECT_EQ(font.getGlyph(0), nullptr);
}

TEST(TScUtf8Font, CharacterMapFile) {
    ImageFiles files;
    FakeImageManager manager;
    files.put("cells.tga", fontImage(4, 5, 32, std::vector<std::pair<int, int>>(5, {1, 2}), 0));
    // The map holds zero-terminated strings: the font's name, the image file, then one character
    // code per cell, in decimal or as hexadecimal after 0x or #. An empty string leaves its cell
    // unused. The literals are split because a digit directly after \0 would be read as part of an
    // octal escape.
    std::string map = bytes(
        "Sans\0cells.tga\0"
        "65\0"
        "0x42\0"
        "\0"
        "#263A\0"
        "0x42\0");
    files.put("font.map", map);
    TScUtf8Font font;
    ASSERT_TRUE(font.load("font.map", 0, kOne, kOne));
    EXPECT_STREQ(font.getName(), "Sans");
    EXPECT_NE(font.findGlyph('A'), nullptr);
    EXPECT_NE(font.findGlyph('B'), nullptr);
    EXPECT_NE(font.findGlyph(0x263A), nullptr);
    // Five cells give three characters, as one entry is empty and B appears twice.
    EXPECT_EQ(font.getMappedCount(), 3);
    // Four glyphs were made; the last cell repeats B, so the later glyph replaced the earlier.
    ASSERT_EQ(manager.created.size(), 4u);
    EXPECT_EQ(static_cast<TScFontGlyph*>(font.findGlyph('B'))->getImage(), manager.created[3]);
    TScGlyph* out[8];
    const char* end = nullptr;
    // The three escaped bytes are the UTF-8 form of 0x263A. The literal is split before C because
    // C would otherwise be taken as another hexadecimal digit. Mapping consumes 1 + 1 + 3 + 1 = 6
    // bytes and stops at the space.
    const char* text =
        "AB\xE2\x98\xBA"
        "C D";
    EXPECT_EQ(font.mapString(text, out, 8, end), 4);
    EXPECT_EQ(out[2], font.findGlyph(0x263A));
    EXPECT_EQ(out[3], nullptr);  // C is unmapped: a null entry
    EXPECT_EQ(end, text + 6);
    // 0xFF cannot occur in UTF-8, so mapping stops in front of it and keeps what came before.
    const char* bad = "A\xFF";
    EXPECT_EQ(font.mapString(bad, out, 8, end), 1);
    EXPECT_EQ(end, bad + 1);
}

TEST(TScUtf8Font, RefusesIncompleteOrUnsafeMaps) {
    ImageFiles files;
    FakeImageManager manager;
    files.put("cells.tga", fontImage(4, 1, 32, {{0, 3}}, 0));
    // Ends after the font's name, so there is no image to load. Leaving out the character codes,
    // as early.map does, is accepted and gives a font without characters.
    files.put("short.map", bytes("Sans\0"));
    files.put("escape.map", bytes("Sans\0../cells.tga\0"
                                  "65\0"));
    files.put("early.map", bytes("Sans\0cells.tga\0"));
    TScUtf8Font a, b, c;
    EXPECT_FALSE(a.load("short.map", 0, kOne, kOne));
    EXPECT_FALSE(b.load("escape.map", 0, kOne, kOne));
    EXPECT_TRUE(c.load("early.map", 0, kOne, kOne));  // the file may end early
    EXPECT_EQ(c.getMappedCount(), 0);
}

// Glyphs well above or below the clip are skipped before the image is touched, and this still
// counts as success, so the printer need not treat it as an error.
TEST(TScFontGlyph, DrawsOnlyNearTheClipRectangle) {
    ImageFiles files;
    FakeImageManager manager;
    files.put("font.tga", fontImage(10, 1, 32, {{0, 9}}, 0));
    TScGridFont font;
    ASSERT_TRUE(font.load("font.tga", 0, kOne, kOne));
    TScGlyph* glyph = font.getGlyph(0);
    TScRectangle clip;
    clip.set(0, 100, 50, 20);
    manager.log.calls.clear();
    // The clip spans y 100 to 120 and the glyph is 10 high: at 89 it ends at 99, just above, and
    // 121 starts just below. At 90 its bottom edge touches 100, which is near enough to be drawn.
    for (int32_t y : {89, 121, -500, 100000}) {
        EXPECT_TRUE(
            glyph->draw(nullptr, TScFixed::fromInt(5), TScFixed::fromInt(y), clip, kOne, 0, BLEND_ALPHA, 99));
    }
    EXPECT_TRUE(manager.log.calls.empty());
    EXPECT_TRUE(
        glyph->draw(nullptr, TScFixed::fromInt(5), TScFixed::fromInt(90), clip, kOne, 0, BLEND_ALPHA, 99));
    // The clip, mode and opacity are set before the position, and drawing comes last, because the
    // image keeps these settings as state that the draw then uses.
    EXPECT_EQ(manager.log.calls, (std::vector<std::string>{"dest 0,100,50,20", "mode 1", "opacity 99",
                                                           "position 5,90", "draw"}));
}
