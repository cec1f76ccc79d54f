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
    FakeImageManager manager;
    for (uint32_t last : {0x7Eu, 0xFFu}) {
        GridFontSpec spec;
        spec.facePath = kSans;
        spec.pixelSize = 16;
        spec.cell = 20;
        spec.last = last;
        Picture picture;
        std::string error;
        ASSERT_TRUE(bakeGridFont(spec, &picture, &error)) << error;
        EXPECT_EQ(picture.getWidth(), 20);
        EXPECT_EQ(picture.getHeight(), 20 * int32_t(last - 32));
        // White everywhere; the coverage, edges included, is in the alpha.
        bool edges = false;
        for (uint32_t p : picture.getPixels()) {
            ASSERT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
            edges = edges || (p >> 24 > 0 && p >> 24 < 255);
        }
        EXPECT_TRUE(edges);
        files.put("font.tga", encodeTga(picture, 32, true));
        expectReadableGridFont("font.tga");
    }
}

TEST(bakeGridFont, RefusesFontsThatDoNotFit) {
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
        GridFontSpec spec;
        spec.facePath = std::string(TESSERA_FONT_DIR) + "/" + c.face;
        spec.pixelSize = c.size;
        spec.cell = c.cell;
        spec.last = c.last;
        Picture picture;
        std::string error;
        EXPECT_FALSE(bakeGridFont(spec, &picture, &error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // A digit larger than its cell is named, not clipped.
    DigitFontSpec wide;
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
        DigitFontSpec spec;
        spec.facePath = kBold;
        spec.pixelSize = 18;
        spec.cell = 16;
        spec.outline = outline;
        IndexedPicture picture;
        std::string error;
        ASSERT_TRUE(bakeDigitFont(spec, &picture, &error)) << error;
        // Flat colours only: background, glyph and (when asked for) outline.
        for (uint8_t index : picture.indices) ASSERT_LE(index, outline ? 2 : 1);
        files.put("numeric_font.pcx", encodePcx(picture));
        expectDigitFontLayout("numeric_font.pcx");
    }
}
