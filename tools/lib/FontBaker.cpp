/*
 * Turns the characters of a font face into one font image, either a single column of cells with
 * coverage in alpha or a square of cells in three palette indices. Both bakers open the face, fix
 * one baseline for all cells, then render, place and copy each glyph in turn. The first glyph that
 * is missing or does not fit ends the bake with false. The caller's picture may by then be partly
 * drawn, so it is usable only after true.
 */
#include "tools/lib/FontBaker.h"

#include <cstdio>

#include "tools/lib/FontRasterizer.h"

namespace tsc_tools {

namespace {

constexpr uint32_t kFirstCode = 33;  // '!': grid fonts start there
constexpr int32_t kDigitColumns = 4;
constexpr char kDigitCells[] = "0123456789/:";
constexpr uint8_t kBackground = 0, kGlyph = 1, kOutline = 2;

std::string describe(uint32_t code) {
    char text[32];
    if (code >= 0x21 && code < 0x7F)
        std::snprintf(text, sizeof text, "'%c' (U+%04X)", static_cast<char>(code), code);
    else
        std::snprintf(text, sizeof text, "U+%04X", code);
    return text;
}

bool openFace(const std::string& facePath, int32_t pixelSize, int32_t cell, FontRasterizer& face,
              std::string* error) {
    // Checked here because both bakers size their image from the cell. The pixel size is checked
    // by FontRasterizer::open.
    if (cell <= 0) {
        *error = "the cell size must be above 0";
        return false;
    }
    return face.open(facePath, pixelSize, error);
}

// Column and row of the glyph's first pixel in a cell; false with *error when it does not fit.
bool placeInCell(const RasterGlyph& glyph, uint32_t code, int32_t cell, int32_t baseline, int32_t* column,
                 int32_t* row, std::string* error) {
    *column = (cell - glyph.width) / 2;
    *row = baseline - glyph.top;
    // An odd spare column goes to the right: a glyph 7 wide in a cell of 20 starts at column 6 and
    // leaves 7. The width test also keeps the column from going negative. The digit baker relies
    // on these tests, as IndexedPicture::set checks no bounds.
    if (glyph.width > cell || *row < 0 || *row + glyph.height > cell) {
        *error = describe(code) + " is " + std::to_string(glyph.width) + " x " +
                 std::to_string(glyph.height) + " pixels from row " + std::to_string(*row) +
                 " and does not fit a cell of " + std::to_string(cell) + ": lower the size or raise the cell";
        return false;
    }
    return true;
}

}  // namespace

bool isPrintableLatin1(uint32_t code) {
    // The soft hyphen 0xAD counts as printable, so a face without a glyph for it fails once the
    // range reaches it.
    return (code > 0x20 && code < 0x7F) || (code > 0xA0 && code <= 0xFF);
}

bool bakeGridFont(const GridFontRecipe& recipe, Picture* out, std::string* error) {
    if (recipe.last < '~' || recipe.last > 0xFF) {
        *error = "the last character must lie from '~' (126) to 255";
        return false;
    }
    FontRasterizer face;
    if (!openFace(recipe.facePath, recipe.pixelSize, recipe.cell, face, error))
        return false;
    const int32_t cell = recipe.cell;
    // Ascender 14 and descender 4 in a cell of 20 leave 2 spare rows and put the baseline at row
    // 15. When spare is negative, cell - spare in the message is the height the face needs.
    const int32_t spare = cell - face.getAscender() - face.getDescender();
    if (spare < 0) {
        *error = "a cell of " + std::to_string(cell) + " pixels is lower than the face at " +
                 std::to_string(recipe.pixelSize) + " pixels (" + std::to_string(cell - spare) + ")";
        return false;
    }
    // The face's height centred in the cell; transparent white keeps filtered edges white.
    const int32_t baseline = spare / 2 + face.getAscender();
    *out = Picture(cell, cell * static_cast<int32_t>(recipe.last - kFirstCode + 1), 0x00FFFFFFu);
    RasterGlyph glyph;
    for (uint32_t code = kFirstCode; code <= recipe.last; ++code) {
        // A skipped code still owns its cell, so a character's position depends on its code alone.
        if (!isPrintableLatin1(code))
            continue;
        int32_t column = 0, row = 0;
        if (!face.render(code, &glyph, error) ||
            !placeInCell(glyph, code, cell, baseline, &column, &row, error))
            return false;
        // With cells of 20, 'A' (65) is cell 32 and its cell starts at row 640.
        const int32_t top = static_cast<int32_t>(code - kFirstCode) * cell + row;
        for (int32_t y = 0; y < glyph.height; ++y) {
            for (int32_t x = 0; x < glyph.width; ++x) {
                const uint32_t c = glyph.coverage[size_t(y) * size_t(glyph.width) + size_t(x)];
                // Coverage becomes the alpha of a white pixel. Uncovered pixels keep the
                // transparent white of the fill.
                if (c != 0)
                    out->set(column + x, top + y, c << 24 | 0xFFFFFFu);
            }
        }
    }
    return true;
}

bool bakeDigitFont(const DigitFontRecipe& recipe, IndexedPicture* out, std::string* error) {
    FontRasterizer face;
    if (!openFace(recipe.facePath, recipe.pixelSize, recipe.cell, face, error))
        return false;
    const int32_t cell = recipe.cell;
    const int32_t side = cell * kDigitColumns;
    out->width = side;
    out->height = side;
    // Cells 12 to 15 get no character and keep this background.
    out->indices.assign(size_t(side) * size_t(side), kBackground);
    out->palette.assign(768, 0);
    out->setColour(kBackground, recipe.background);
    out->setColour(kGlyph, recipe.glyphColour);
    out->setColour(kOutline, recipe.outlineColour);
    // Digits are as high as the zero: that height is centred in every cell.
    RasterGlyph glyph;
    if (!face.render('0', &glyph, error))
        return false;
    // With a cell of 32 and a zero reaching 20 rows above the baseline, the baseline is 26: the
    // zero starts at row 6 and, if it ends on the baseline, leaves 6 rows below.
    const int32_t baseline = (cell + glyph.top) / 2;
    for (int32_t n = 0; kDigitCells[n] != '\0'; ++n) {
        const uint32_t code = static_cast<unsigned char>(kDigitCells[n]);
        int32_t column = 0, row = 0;
        if (!face.render(code, &glyph, error) ||
            !placeInCell(glyph, code, cell, baseline, &column, &row, error))
            return false;
        // Flat colours only: half coverage decides, since any blend with the key colour would show.
        const int32_t left = (n % kDigitColumns) * cell, top = (n / kDigitColumns) * cell;
        for (int32_t y = 0; y < glyph.height; ++y) {
            for (int32_t x = 0; x < glyph.width; ++x) {
                if (glyph.coverage[size_t(y) * size_t(glyph.width) + size_t(x)] >= 128)
                    out->set(left + column + x, top + row + y, kGlyph);
            }
        }
        if (!recipe.outline)
            continue;
        // The ring is found by looking at the eight neighbours of each background pixel. Only
        // kGlyph counts as a neighbour, so ring pixels set earlier in this scan do not make the
        // ring grow. Neighbours outside the cell are ignored, which keeps the lookup inside the
        // image and one character's ring out of the next cell. A glyph that touches its cell's
        // edge therefore has no ring on that side.
        for (int32_t y = top; y < top + cell; ++y) {
            for (int32_t x = left; x < left + cell; ++x) {
                if (out->get(x, y) != kBackground)
                    continue;
                bool touches = false;
                for (int32_t dy = -1; dy <= 1 && !touches; ++dy) {
                    for (int32_t dx = -1; dx <= 1 && !touches; ++dx) {
                        const int32_t nx = x + dx, ny = y + dy;
                        touches = nx >= left && ny >= top && nx < left + cell && ny < top + cell &&
                                  out->get(nx, ny) == kGlyph;
                    }
                }
                if (touches)
                    out->set(x, y, kOutline);
            }
        }
    }
    return true;
}

}  // namespace tsc_tools
