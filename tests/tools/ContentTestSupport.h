#pragma once
// Checks shared by the tests of the font baker and of the built demo content: what the engine's
// grid-font loader and the race display need of a font image.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/layer2d/TScFont.h"
#include "engine/graphics/layer2d/TScGlyph.h"

namespace tsc_test {

inline int32_t glyphAdvance(const TScGridFont& font, uint32_t code) {
    TScGlyph* glyph = font.getGlyph(static_cast<int32_t>(code) - 33);
    TScFixed advance = TScFixed::fromInt(-1);
    return glyph && glyph->query(GLYPH_QUERY_ADVANCE, advance) ? advance.raw() >> 16 : -1;
}

// Loads the grid font through the engine (a 2D image manager must be installed): one glyph per
// cell, every printable character with a visible glyph, the control codes and the no-break space
// empty, and glyphs shaped like letters rather than blocks.
inline void expectReadableGridFont(const char* name) {
    SCOPED_TRACE(name);
    int32_t width = 0, height = 0;
    bool alpha = false, paletted = false;
    tscGetImageInfo(name, &width, &height, &alpha, &paletted);
    ASSERT_GT(width, 0);
    EXPECT_TRUE(alpha);
    TScGridFont font;
    ASSERT_TRUE(font.load(name, 0, TScFixed::fromInt(1), TScFixed::fromInt(1)));
    ASSERT_EQ(font.getGlyphCount(), height / width);
    ASSERT_GE(font.getGlyphCount(), '~' - 33 + 1);
    for (uint32_t code = 33; code < 33 + uint32_t(font.getGlyphCount()); ++code) {
        const bool blank = code >= 0x7F && code <= 0xA0;
        if (blank)
            EXPECT_EQ(glyphAdvance(font, code), 0) << "code " << code;
        else
            EXPECT_GT(glyphAdvance(font, code), 0) << "code " << code;
    }
    EXPECT_GT(glyphAdvance(font, 'W'), 2 * glyphAdvance(font, 'i'));
}

// The race display's digit font: a square of 4 x 4 square cells on the pure blue colour key,
// digits in cells 0-9, '/' in 10, ':' in 11, the rest empty. Ink is every pixel that is not the key.
inline void expectDigitFontLayout(const char* name) {
    SCOPED_TRACE(name);
    int32_t side = 0, height = 0;
    bool alpha = true, paletted = false;
    tscGetImageInfo(name, &side, &height, &alpha, &paletted);
    ASSERT_GT(side, 0);
    ASSERT_EQ(side, height);
    ASSERT_EQ(side % 4, 0);
    EXPECT_TRUE(paletted);
    std::unique_ptr<uint32_t[]> pixels(tscLoadImagePixels(name));
    ASSERT_TRUE(pixels);
    const int32_t c = side / 4;
    // Ink of cell n within the box (x, y, w, h) of the cell.
    auto ink = [&](int32_t n, int32_t x0, int32_t y0, int32_t w, int32_t h) {
        int32_t count = 0;
        for (int32_t y = y0; y < y0 + h; ++y) {
            for (int32_t x = x0; x < x0 + w; ++x) {
                const uint32_t p = pixels[size_t((n / 4 * c + y) * side + n % 4 * c + x)];
                count += (p & 0xFFFFFF) != 0x0000FF ? 1 : 0;
            }
        }
        return count;
    };
    // Columns of cell n that hold ink.
    auto inkWidth = [&](int32_t n) {
        int32_t columns = 0;
        for (int32_t x = 0; x < c; ++x) columns += ink(n, x, 0, 1, c) > 0 ? 1 : 0;
        return columns;
    };
    for (int32_t n = 0; n < 12; ++n) EXPECT_GT(ink(n, 0, 0, c, c), 0) << "cell " << n;
    for (int32_t n = 12; n < 16; ++n) EXPECT_EQ(ink(n, 0, 0, c, c), 0) << "cell " << n;
    EXPECT_LT(inkWidth(1), inkWidth(0));
    // '/' climbs from the bottom left to the top right.
    const int32_t q = c / 4;
    EXPECT_GT(ink(10, c - 2 * q, 0, 2 * q, 2 * q), 0);
    EXPECT_GT(ink(10, 0, c - 2 * q, 2 * q, 2 * q), 0);
    EXPECT_EQ(ink(10, 0, 0, q, q), 0);
    EXPECT_EQ(ink(10, c - q, c - q, q, q), 0);
    // ':' is two dots, one above the other: two separate bands of inked rows.
    int32_t bands = 0;
    for (int32_t y = 0, previous = 0; y < c; ++y) {
        const int32_t row = ink(11, 0, y, c, 1) > 0 ? 1 : 0;
        bands += row && !previous ? 1 : 0;
        previous = row;
    }
    EXPECT_EQ(bands, 2);
}

}  // namespace tsc_test
