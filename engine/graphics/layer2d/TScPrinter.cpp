/*
 * Lays out text by alternating two steps: the font maps a run of characters to glyphs, then a
 * separator loop consumes line feeds, spaces and carriage returns. Drawing and measuring share
 * this structure and the glyph buffer, but only drawing wraps. Both end when the font maps nothing
 * more at the current position. Font and spacings have to be set beforehand, as a reset printer
 * has no font and zero spacings.
 */
#include "engine/graphics/layer2d/TScPrinter.h"

#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/layer2d/TScFont.h"
#include "engine/graphics/layer2d/TScGlyph.h"

// Forgets the font without deleting it.
bool TScPrinter::reset() {
    font = nullptr;
    spaceWidth = letterSpacing = lineSpacing = 0;
    return true;
}

int32_t TScFontPrinter::lineHeightPixels() {
    TScFixed height = TScFixed::fromRaw(0);
    if (font)
        font->getLineHeight(height);
    return height.raw() >> 16;
}

int32_t TScFontPrinter::advanceOf(TScGlyph* glyph) {
    TScFixed advance = TScFixed::fromRaw(0);
    // With letter spacing 1, an advance of 7.5 moves the pen 8 pixels, since the fraction is
    // dropped per glyph.
    if (glyph && glyph->query(GLYPH_QUERY_ADVANCE, advance))
        return letterSpacing + (advance.raw() >> 16);
    return letterSpacing + lineHeightPixels();
}

// Needs a font, which print has checked. It maps into a local glyph, so the shared buffer stays
// untouched.
int32_t TScFontPrinter::measureWord(const char* p) {
    int32_t width = 0;
    while (*p && *p != ' ' && *p != '\n' && *p != '\r') {
        TScGlyph* glyph = nullptr;
        const char* next = p;
        // Stops at a character the font cannot map, and also when the position did not move, which
        // would loop forever.
        if (font->mapString(p, &glyph, 1, next) != 1 || next == p)
            break;
        width += advanceOf(glyph);
        p = next;
    }
    return width;
}

int32_t TScFontPrinter::print(TScSurface* target, int32_t x, int32_t y, const char* text, TScBlendMode mode,
                              int32_t opacity, const TScRectangle* clip) {
    TScRectangle area;
    if (clip) {
        area = *clip;
    } else if (TScGraphicsDevice* device = tscGetGraphicsDevice()) {
        area.set(0, 0, device->getScreenWidth(), device->getScreenHeight());
    }
    int32_t height = lineSpacing;
    if (!font || !text)
        return height;
    int32_t px = x;
    int32_t py = y;
    // Kept in 64 bits so that a clip far to the right cannot overflow the sum.
    const int64_t rightEdge = int64_t(area.x) + area.width;
    const char* pos = text;
    // The position is both input and output: it moves past the characters mapped. A run longer
    // than the buffer continues in the next round.
    int32_t n = font->mapString(pos, glyphs, kGlyphBufferSize, pos);
    for (;;) {
        for (int32_t i = 0; i < n; ++i) {
            if (!glyphs[i])
                continue;
            glyphs[i]->draw(target, TScFixed::fromInt(px), TScFixed::fromInt(py), area, TScFixed::fromInt(1),
                            0, mode, opacity);
            px += advanceOf(glyphs[i]);
        }
        for (;; ++pos) {
            if (*pos == '\n') {
                py += lineSpacing;
                height += lineSpacing;
                px = x;
            } else if (*pos == ' ') {
                // Looks ahead from the character after the space, so the break is decided before
                // any of the word is drawn.
                const int32_t word = measureWord(pos + 1);
                px += spaceWidth;
                // With the pen at 90, a space of 5 and a right edge of 110, a word of 15 stays and
                // one of 16 wraps. The line restarts at x, so the space leaves no indent. A word
                // wider than the line is not split.
                if (int64_t(px) + word > rightEdge) {
                    py += lineSpacing;
                    height += lineSpacing;
                    px = x;
                }
            } else if (*pos != '\r') {
                break;
            }
        }
        n = font->mapString(pos, glyphs, kGlyphBufferSize, pos);
        if (n <= 0)
            break;
    }
    return height;
}

void TScFontPrinter::measure(const char* text, int32_t& width, int32_t& height) {
    width = 0;
    height = lineSpacing;
    if (!font || !text)
        return;
    int32_t lineWidth = 0;
    int32_t extra = 0;
    const char* pos = text;
    int32_t n = font->mapString(pos, glyphs, kGlyphBufferSize, pos);
    for (;;) {
        for (int32_t i = 0; i < n; ++i) {
            if (!glyphs[i])
                continue;
            lineWidth += advanceOf(glyphs[i]);
            // Only glyphs raise the width, so trailing spaces do not count. Advances of 8 and 6
            // give 15.
            if (lineWidth + 1 > width)
                width = lineWidth + 1;
        }
        for (;; ++pos) {
            if (*pos == '\n') {
                lineWidth = 0;
                extra += lineSpacing;
            } else if (*pos == ' ') {
                lineWidth += spaceWidth;
            } else if (*pos != '\r') {
                break;
            }
        }
        n = font->mapString(pos, glyphs, kGlyphBufferSize, pos);
        if (n <= 0)
            break;
    }
    // Two line feeds at a spacing of 16 give 48, even if nothing follows the last one.
    height = lineSpacing + extra;
}
