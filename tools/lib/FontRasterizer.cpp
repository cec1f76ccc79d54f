/*
 * Wraps one FreeType face at a fixed pixel size and copies its glyphs out as tightly packed
 * coverage maps. open must succeed first; render then does the work for single characters, and
 * measure and drawText call it for each byte of a text. Both move the pen by the same rounded
 * advances, so a measured width matches the drawn text.
 */
#include "tools/lib/FontRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

namespace tsc_tools {

namespace {

std::string hexCode(uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", code);
    return text;
}

// 26.6 fixed point to whole pixels, rounded up.
int32_t ceilPixels(FT_Pos v) {
    // There are 64 units to the pixel: 833 units are just over 13 pixels and give 14.
    return static_cast<int32_t>((v + 63) >> 6);
}

}  // namespace

// The face goes first, because FT_Done_FreeType also frees the faces of its library and would
// leave this pointer dangling.
FontRasterizer::~FontRasterizer() {
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
}

bool FontRasterizer::open(const std::string& facePath, int32_t pixelSize, std::string* error) {
    // The library stays set when the face or the size fails, so an object gets one attempt past
    // that point and a retry needs a new one.
    if (library || pixelSize <= 0) {
        *error = library ? "the rasterizer is open already" : "the pixel size must be above 0";
        return false;
    }
    if (FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        *error = "FreeType does not start";
        return false;
    }
    if (FT_New_Face(library, facePath.c_str(), 0, &face) != 0) {
        face = nullptr;
        *error = "cannot open the font face " + facePath;
        return false;
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        *error = facePath + " has no size of " + std::to_string(pixelSize) + " pixels";
        return false;
    }
    ascender = ceilPixels(face->size->metrics.ascender);
    // FreeType gives the descender as negative below the baseline; the sign is turned so that
    // callers can subtract both heights from a cell.
    descender = ceilPixels(-face->size->metrics.descender);
    return true;
}

bool FontRasterizer::render(uint32_t code, RasterGlyph* out, std::string* error) const {
    if (!face) {
        *error = "no font face is open";
        return false;
    }
    const FT_UInt index = FT_Get_Char_Index(face, code);
    // Index 0 is the face's "missing glyph" box, which would otherwise be drawn without notice.
    if (index == 0) {
        *error = "the font face has no glyph for " + hexCode(code);
        return false;
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        *error = "FreeType cannot render " + hexCode(code);
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // A space has no rows and nothing to copy, so its pixel mode does not matter.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0) {
        *error = "FreeType rendered " + hexCode(code) + " without grey levels";
        return false;
    }
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    out->width = static_cast<int32_t>(bitmap.width);
    out->height = static_cast<int32_t>(bitmap.rows);
    // Rounded to the nearest pixel: 618 units are 9.66 pixels and give 10.
    out->advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    out->coverage.assign(size_t(out->width) * size_t(out->height), 0);
    // A negative pitch stores the rows from the bottom.
    const std::ptrdiff_t pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    for (int32_t y = 0; y < out->height; ++y) {
        const int32_t stored = bitmap.pitch < 0 ? out->height - 1 - y : y;
        // Rows are copied one at a time because the pitch may be wider than the glyph.
        const unsigned char* row = bitmap.buffer + stored * pitch;
        for (int32_t x = 0; x < out->width; ++x)
            out->coverage[size_t(y) * size_t(out->width) + size_t(x)] = row[x];
    }
    return true;
}

bool FontRasterizer::measure(const std::string& text, int32_t* width, std::string* error) const {
    int32_t pen = 0;
    RasterGlyph glyph;
    // Taken as unsigned so that Latin-1 codes from 0x80 up do not turn negative and become huge
    // character codes.
    for (unsigned char c : text) {
        if (!render(c, &glyph, error))
            return false;
        pen += glyph.advance;
    }
    *width = pen;
    return true;
}

bool FontRasterizer::drawText(Picture& picture, int32_t x, int32_t baseline, const std::string& text,
                              uint32_t argb, std::string* error) const {
    RasterGlyph glyph;
    for (unsigned char c : text) {
        // A failure part way leaves the characters before it in the picture.
        if (!render(c, &glyph, error))
            return false;
        picture.drawCoverage(x + glyph.left, baseline - glyph.top, glyph.width, glyph.height,
                             glyph.coverage.data(), argb);
        x += glyph.advance;
    }
    return true;
}

}  // namespace tsc_tools
