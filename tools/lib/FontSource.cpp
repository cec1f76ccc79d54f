/*
 * Compiles the two kinds of font description into images. Each compiler loads the description,
 * fills a recipe from its keys, bakes the picture and hands the encoded bytes to
 * writeEncodedImage. Reading, baking and writing run strictly in that order, so the output path is
 * not touched until the picture is complete.
 */
#include "tools/lib/FontSource.h"

#include "tools/lib/FontBaker.h"
#include "tools/lib/SourceDescription.h"
#include "tools/lib/TgaWriter.h"

namespace tsc_tools {

namespace {

constexpr int32_t kMaxPixels = 256;

// The keys both kinds share.
bool readFace(const SourceDescription& d, const ContentOptions& options, std::string* facePath, int32_t* size,
              int32_t* cell, std::string* error) {
    std::string face;
    // The limits keep the image small: a grid font of 256-pixel cells up to code 255 is 256 x
    // 57088 pixels.
    if (!d.getFileName("face", &face, error) || !d.getInt("size", 1, kMaxPixels, size, error) ||
        !d.getInt("cell", 1, kMaxPixels, cell, error))
        return false;
    *facePath = options.facePath(face);
    return true;
}

// Errors of the baker concern the source as a whole.
bool inSource(const std::string& source, bool ok, std::string* error) {
    // The baker knows only its recipe, so the source's name is put in front of its message here.
    if (!ok)
        *error = source + ": " + *error;
    return ok;
}

}  // namespace

bool compileFontSource(const ContentOptions& options, const std::string& source, const std::string& output,
                       std::string* error) {
    SourceDescription d;
    GridFontRecipe recipe;
    // A signed copy for the reader of numbers, starting at the recipe's own default.
    int32_t last = static_cast<int32_t>(recipe.last);
    // checkAllRead comes last, after each key this kind knows has been asked for.
    if (!d.load(source, error) ||
        !readFace(d, options, &recipe.facePath, &recipe.pixelSize, &recipe.cell, error) ||
        !d.getOptionalInt("last", '~', 0xFF, &last, error) || !d.checkAllRead(error))
        return false;
    recipe.last = static_cast<uint32_t>(last);
    Picture picture;
    if (!inSource(source, bakeGridFont(recipe, &picture, error), error))
        return false;
    // 32 bits a pixel, because the glyph shapes are in the alpha channel alone.
    return writeEncodedImage(source, output, encodeTga(picture, 32, true), error);
}

bool compileDigitFontSource(const ContentOptions& options, const std::string& source,
                            const std::string& output, std::string* error) {
    SourceDescription d;
    DigitFontRecipe recipe;
    if (!d.load(source, error) ||
        !readFace(d, options, &recipe.facePath, &recipe.pixelSize, &recipe.cell, error) ||
        !d.getOptionalColour("colour", &recipe.glyphColour, error) ||
        !d.getOptionalColour("background", &recipe.background, error))
        return false;
    // The key holds either the word none or a colour, so it is read as text first and again as a
    // colour unless the word matched. Without the key the recipe's default outline stays.
    if (d.has("outline")) {
        std::string word;
        recipe.outline = !(d.getText("outline", &word, error) && word == "none");
        if (recipe.outline && !d.getColour("outline", &recipe.outlineColour, error))
            return false;
    }
    if (!d.checkAllRead(error))
        return false;
    // A palette entry holds no alpha, so the top byte is dropped before the comparison. Otherwise
    // 0xFF0000FF and 0x0000FF would pass as different and still end up as the same colour in the
    // file.
    recipe.glyphColour &= 0xFFFFFF;
    recipe.outlineColour &= 0xFFFFFF;
    recipe.background &= 0xFFFFFF;
    // The background is the colour key: a glyph in its colour would vanish.
    if (recipe.glyphColour == recipe.background ||
        (recipe.outline && recipe.outlineColour == recipe.background)) {
        *error = d.fail("background", "the glyphs and their outline need colours other than the background");
        return false;
    }
    IndexedPicture picture;
    if (!inSource(source, bakeDigitFont(recipe, &picture, error), error))
        return false;
    return writeEncodedImage(source, output, encodePcx(picture), error);
}

}  // namespace tsc_tools
