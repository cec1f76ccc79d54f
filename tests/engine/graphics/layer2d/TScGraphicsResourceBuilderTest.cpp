/*
 * Loads a small resource script through TScResourceDatabase with the graphics builder installed,
 * then checks the image and the font printers that come out. The pictures and the script are put
 * under the names that the script and the load call refer to, so this has to happen before load.
 * The fake image manager lets the test read surface, flags and pivot directly.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/io/TScResourceDatabase.h"
#include "engine/graphics/layer2d/TScFont.h"
#include "engine/graphics/layer2d/TScGraphicsResourceBuilder.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "tests/engine/graphics/Fake2DLayer.h"
#include "tests/engine/graphics/ImageFileSupport.h"

using namespace tsc_test;

namespace {

Bytes opaqueTga(int32_t w, int32_t h) {
    TgaFileLayout s;
    s.depth = 32;
    s.topDown = true;
    s.width = w;
    s.height = h;
    s.stored.assign(size_t(w * h), 0xFF808080);
    return makeTga(s);
}

}  // namespace

TEST(TScGraphicsResourceBuilder, BuildsImagesAndPrintersForTheDatabase) {
    ImageFiles files;
    FakeImageManager manager;
    files.put("pic.tga", opaqueTga(6, 4));
    files.put("font.tga", opaqueTga(10, 30));
    // absent.tga is never put, so the last entry exercises a font that cannot load.
    files.put("res.ini", std::string("i:pic=pic.tga,4\np:text=font.tga,3,0\np:nofont=absent.tga,1,0\n"));
    std::unique_ptr<TScResourceDatabase> db(TScResourceDatabase::create());
    ASSERT_TRUE(db);
    db->setBuilder(TScGraphicsResourceBuilder::get());
    ASSERT_TRUE(db->load("res.ini"));

    // The cast is unchecked and relies on the image having come from the fake manager.
    auto* pic = static_cast<FakeImage*>(db->getImage("pic", 0));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->surface->getPixelFormat(), PF_ARGB8888);
    EXPECT_EQ(pic->getFlags(), 0x1C0Au);
    EXPECT_EQ(pic->pivot.x.raw(), 0);
    EXPECT_EQ(pic->pivot.y.raw(), 0);

    TScFontPrinter* printer = db->getPrinter("text");
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->getLetterSpacing(), 3);
    EXPECT_EQ(printer->getLineSpacing(), 10);
    int32_t w = 0, h = 0;
    printer->measure("!\"", w, h);  // two glyphs of 10 pixels, letter spacing 3, space width 5
    EXPECT_EQ(w, 27);
    // A space between the glyphs adds just its own width: 27 + 5 = 32.
    printer->measure("! !", w, h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 10);

    // A printer whose font does not load is filed anyway and maps nothing.
    TScFontPrinter* empty = db->getPrinter("nofont");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getLineSpacing(), 0);
    EXPECT_EQ(empty->print(nullptr, 0, 0, "!!", BLEND_COPY, 255, nullptr), 0);
}
