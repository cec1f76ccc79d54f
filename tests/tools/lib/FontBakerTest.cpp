/*
 * Bakes fonts from the DejaVu faces and passes the encoded images to the engine's own loading
 * code, so the baker is held to what the game reads. The shared helpers check the glyphs and the
 * cell layout, while the tests here check picture size, colours and the error text for recipes
 * that cannot work.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/graphics/Fake2DLayer.h"
#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/tools/ContentTestSupport.h"
#include "tools/lib/FontBaker.h"

using namespace tsc_test;
using namespace tsc_tools;

namespace {

const std::string kSans = std::string(TESSERA_FONT_DIR) + "/DejaVuSans.ttf";
const std::string kBold = std::string(TESSERA_FONT_DIR) + "/DejaVuSans-Bold.ttf";

}  // namespace

TEST(bakeGridFont, TheEngineLoadsEveryCharacter) {
    ImageFiles files;
    // Not used by name below, but expectReadableGridFont() needs a 2D image manager, so it has to
    // outlive the loop.
    FakeImageManager manager;
    // 0x7E ends at '~', the smallest set the helper accepts; 0xFF adds the blank codes 0x7F to
    // 0xA0 and the accented letters.
    for (uint32_t last : {0x7Eu, 0xFFu}) {
        GridFontRecipe recipe;
        recipe.facePath = kSans;
        recipe.pixelSize = 16;
        recipe.cell = 20;
        recipe.last = last;
        Picture picture;
        std::string error;
        ASSERT_TRUE(bakeGridFont(recipe, &picture, &error)) << error;
        EXPECT_EQ(picture.getWidth(), 20);
        // The cells form one column starting at code 33, so 0x7E gives 94 cells and a height of
        // 1880, and 0xFF gives 223 cells and 4460.
        EXPECT_EQ(picture.getHeight(), 20 * int32_t(last - 32));
        // White everywhere; the coverage, edges included, is in the alpha.
        bool edges = false;
        for (uint32_t p : picture.getPixels()) {
            ASSERT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
            // At least one partly covered pixel proves that the edges are smoothed rather than cut
            // to on or off.
            edges = edges || (p >> 24 > 0 && p >> 24 < 255);
        }
        EXPECT_TRUE(edges);
        files.put("font.tga", encodeTga(picture, 32, true));
        expectReadableGridFont("font.tga");
    }
}

TEST(bakeGridFont, RefusesFontsThatDoNotFit) {
    // Each row spoils one thing in a recipe; 0x7D, for instance, stops one code short of '~'.
    const struct {
        const char* face;
        int32_t size, cell;
        uint32_t last;
        const char* error;
    } cases[] = {
        {"DejaVuSans.ttf", 16, 12, 0xFF, "lower than the face"},
        {"DejaVuSans.ttf", 40, 30, 0xFF, "lower than the face"},
        {"DejaVuSans.ttf", 16, 20, 0x7D, "from '~'"},
        {"DejaVuSans.ttf", 0, 20, 0xFF, "pixel size"},
        {"DejaVuSans.ttf", 16, 0, 0xFF, "cell size"},
        {"NoSuchFace.ttf", 16, 20, 0xFF, "NoSuchFace.ttf"},
    };
    for (const auto& c : cases) {
        GridFontRecipe recipe;
        recipe.facePath = std::string(TESSERA_FONT_DIR) + "/" + c.face;
        recipe.pixelSize = c.size;
        recipe.cell = c.cell;
        recipe.last = c.last;
        Picture picture;
        std::string error;
        EXPECT_FALSE(bakeGridFont(recipe, &picture, &error)) << c.error;
        // The error must name the actual cause, so a refusal for another reason fails too.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // A digit larger than its cell is named, not clipped.
    DigitFontRecipe wide;
    wide.facePath = kBold;
    wide.pixelSize = 30;
    wide.cell = 16;
    IndexedPicture digits;
    std::string error;
    EXPECT_FALSE(bakeDigitFont(wide, &digits, &error));
    EXPECT_NE(error.find("'0'"), std::string::npos) << error;
}

TEST(bakeDigitFont, CellsHoldDigitsSlashAndColonOnTheKey) {
    ImageFiles files;
    for (bool outline : {true, false}) {
        DigitFontRecipe recipe;
        recipe.facePath = kBold;
        recipe.pixelSize = 18;
        recipe.cell = 16;
        recipe.outline = outline;
        IndexedPicture picture;
        std::string error;
        ASSERT_TRUE(bakeDigitFont(recipe, &picture, &error)) << error;
        // Flat colours only: background, glyph and (when asked for) outline.
        for (uint8_t index : picture.indices) ASSERT_LE(index, outline ? 2 : 1);
        files.put("numeric_font.pcx", encodePcx(picture));
        // The helper counts every pixel off the key colour as ink, outline included, so the
        // outline must also stay out of the empty cells and the corners beside '/'.
        expectDigitFontLayout("numeric_font.pcx");
    }
}
