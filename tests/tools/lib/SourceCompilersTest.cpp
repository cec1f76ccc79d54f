// The texture and font source compilers: what a recipe draws, and the errors that name the file
// and key instead of letting a typo through.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/engine/graphics/ImageFileSupport.h"
#include "tools/lib/FontSource.h"
#include "tools/lib/TextureSource.h"

using namespace tsc_test;
using namespace tsc_tools;

namespace {

// Gives each test its own files and options. A test passes one of the compilers and a source text
// to compile() and then looks at the output through the same files object.
class SourceCompilersTest : public testing::Test {
protected:
    // The font directory comes from the build, so recipes can name a face by its plain file name.
    SourceCompilersTest() { options.fontDir = TESSERA_FONT_DIR; }

    // Compiles the source text; the error, empty on success.
    std::string compile(ContentCompiler compiler, const std::string& text, const std::string& output) {
        // Every call overwrites the same source file, which lets tests predict the path an error
        // message must hold.
        files.put("source", text);
        std::string error;
        if (compiler(options, files.path("source"), files.path(output), &error))
            return "";
        // Callers take an empty string for success, so a failure without a message has to be
        // reported here or it would pass unnoticed.
        EXPECT_FALSE(error.empty());
        return error;
    }

    ImageFiles files;
    ContentOptions options;
};

}  // namespace

TEST_F(SourceCompilersTest, TextureStepsDrawInOrder) {
    // The order shows in the result: were the clear step drawn after the others, it would paint
    // over the rectangle and the text. The name's last letter is two bytes in UTF-8 and one in
    // Latin-1.
    const std::string recipe =
        "width = 40\nheight = 20\nseed = 3\ndepth = 24\n"
        "0.draw = clear\n0.colour = 0xFF102030\n"
        "1.draw = rect\n1.colour = 0xFFFF0000\n1.rect = 2,2,6,6\n"
        "2.draw = text\n2.colour = 0xFFFFFFFF\n2.face = DejaVuSans.ttf\n2.size = 14\n"
        "2.text = Zo\xC3\xAB\n2.position = 30,16\n2.align = centre\n";
    ASSERT_EQ(compile(compileTextureSource, recipe, "t.tga"), "");
    int32_t w = 0, h = 0;
    // Starts as true so that the check below proves the call has changed it; a depth of 24 means
    // no alpha.
    bool alpha = true, paletted = true;
    tscGetImageInfo("t.tga", &w, &h, &alpha, &paletted);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 20);
    EXPECT_FALSE(alpha);
    std::unique_ptr<uint32_t[]> p(tscLoadImagePixels("t.tga"));
    ASSERT_TRUE(p);
    // Pixel (0, 0) lies outside the rectangle and shows the background; pixel (5, 5) lies inside
    // it.
    EXPECT_EQ(p[0], 0xFF102030u);
    EXPECT_EQ(p[5 * 40 + 5], 0xFFFF0000u);
    // The text, centred on x = 30, lands right of the rectangle and nowhere left of x = 16.
    int32_t lit = 0;
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            // Blue tells the text apart: it is 0x30 in the background, 0 in the rectangle and 0xFF
            // in the text. Faintly covered glyph edges stay below the threshold and are not
            // counted.
            if ((p[size_t(y * 40 + x)] & 0xFF) > 0x80) {
                ++lit;
                EXPECT_GE(x, 16) << x << "," << y;
            }
        }
    }
    // Without this count the position check above would also pass when no text was drawn.
    EXPECT_GT(lit, 20);
}

TEST_F(SourceCompilersTest, MistakesNameTheFileAndKey) {
    // A valid start for a texture; the cases using it add steps or keys with one mistake, so the
    // expected error is the one to be reported.
    const std::string steps = "width = 4\nheight = 4\n";
    // Each error is a part of the message, mostly the key and the start of the reason. Numbers are
    // checked for form as well as range: "010" is refused for its leading zero. For the oversized
    // font, 223 x 147 = 32781 rows exceed the 32767 that the TGA encoder accepts.
    const struct {
        ContentCompiler compiler;
        std::string text;
        const char* error;
    } cases[] = {
        {compileTextureSource, "width = 10\n", "height: missing"},
        {compileTextureSource, "width = 0\nheight = 4\n", "width: expected a whole number from 1"},
        {compileTextureSource, steps + "depth = 16\n", "depth: expected 24 or 32"},
        {compileTextureSource, steps + "colour = 0xFF000000\n", "colour: unknown key"},
        {compileTextureSource, steps + "0.draw = blob\n", "0.draw: unknown step \"blob\""},
        {compileTextureSource, steps + "0.draw = rect\n0.colour = red\n", "0.colour: expected a colour"},
        {compileTextureSource, steps + "0.draw = rect\n0.colour = 0xFF000000\n0.rect = 1,2,3\n",
         "0.rect: expected 4 whole numbers"},
        // Steps end at the first missing number: a later one would be lost.
        {compileTextureSource, steps + "0.draw = clear\n0.colour = 0xFF000000\n2.draw = clear\n",
         "2.draw: unknown key"},
        {compileTextureSource,
         steps +
             "0.draw = text\n0.colour = 0xFFFFFFFF\n0.face = ../x/DejaVuSans.ttf\n0.size = 9\n0.text = a\n"
             "0.position = 0,3\n",
         "0.face: expected a plain file name"},
        {compileTextureSource,
         steps + "0.draw = text\n0.colour = 0xFFFFFFFF\n0.face = DejaVuSans.ttf\n0.size = 9\n"
                 "0.text = \xE2\x82\xAC\n0.position = 0,3\n",
         "0.text: expected UTF-8 text of Latin-1"},
        {compileFontSource, "face = DejaVuSans.ttf\nsize = 16\n", "cell: missing"},
        {compileFontSource, "face = DejaVuSans.ttf\nsize = 16\ncell = 20\nlast = 300\n", "last: expected"},
        {compileFontSource, "face = DejaVuSans.ttf\nsize = 16\ncell = 010\n", "cell: expected"},
        {compileFontSource, "face = Missing.ttf\nsize = 16\ncell = 20\n", "Missing.ttf"},
        // 223 cells of 147 pixels: higher than a TGA file can be.
        {compileFontSource, "face = DejaVuSans.ttf\nsize = 110\ncell = 147\n",
         "too large for its file format"},
        {compileDigitFontSource, "face = DejaVuSans-Bold.ttf\nsize = 18\ncell = 16\ncolour = 0x0000FF\n",
         "background: the glyphs"},
        {compileDigitFontSource, "face = DejaVuSans-Bold.ttf\nsize = 18\ncell = 16\noutline = grey\n",
         "outline: expected a colour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string error = compile(c.compiler, c.text, "out.bin");
        // The message must hold the source's full path followed by a colon, besides the key.
        EXPECT_NE(error.find(files.path("source") + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // A failed compile must leave no output behind. All cases share this name, so one stray
        // file would make the later cases fail too.
        EXPECT_FALSE(files.has("out.bin"));
    }
    // The counterpart of the last case above: the same recipe compiles once the outline is "none"
    // instead of an unknown colour word.
    EXPECT_EQ(compile(compileDigitFontSource,
                      "face = DejaVuSans-Bold.ttf\nsize = 18\ncell = 16\noutline = none\n", "digits.pcx"),
              "");
    EXPECT_TRUE(files.has("digits.pcx"));
}
