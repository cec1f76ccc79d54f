#pragma once
// Text printers: draw and measure single-byte or UTF-8 text in one bitmap font with fixed spacings,
// handling line feeds and spaces themselves and wrapping at spaces to fit a clip rectangle.
// A printer does not own its font (the resource database deletes both). Not re-entrant: the
// glyph buffer is shared by every call.

#include <cstdint>

#include "engine/core/math/TScRectangle.h"
#include "engine/graphics/pixels/TScBlend.h"

class TScFont;
class TScGlyph;
class TScSurface;

class TScPrinter {
public:
    TScPrinter() = default;
    virtual ~TScPrinter() {}

    // Draws with the first line's top-left corner at (x, y); returns the line spacing times the
    // lines begun. A null clip is the whole screen.
    virtual int32_t print(TScSurface* target, int32_t x, int32_t y, const char* text, TScBlendMode mode,
                          int32_t opacity, const TScRectangle* clip) = 0;
    // The size the text takes printed without a clip; no wrapping.
    virtual void measure(const char* text, int32_t& width, int32_t& height) = 0;
    virtual void setSpaceWidth(int32_t pixels) = 0;
    virtual void setLetterSpacing(int32_t pixels) = 0;
    virtual int32_t getLetterSpacing() = 0;
    virtual void setLineSpacing(int32_t pixels) = 0;
    virtual int32_t getLineSpacing() = 0;

    bool reset();
    bool setFont(TScFont* newFont) {
        font = newFont;
        return true;
    }
    TScFont* getFont() const { return font; }

protected:
    static constexpr int32_t kGlyphBufferSize = 32;

    TScFont* font = nullptr;
    TScGlyph* glyphs[kGlyphBufferSize] = {};
    int32_t spaceWidth = 0;
    int32_t letterSpacing = 0;
    int32_t lineSpacing = 0;

private:
    TScPrinter(const TScPrinter&) = delete;
    TScPrinter& operator=(const TScPrinter&) = delete;
};

class TScFontPrinter : public TScPrinter {
public:
    TScFontPrinter() = default;

    int32_t print(TScSurface* target, int32_t x, int32_t y, const char* text, TScBlendMode mode,
                  int32_t opacity, const TScRectangle* clip) override;
    void measure(const char* text, int32_t& width, int32_t& height) override;
    void setSpaceWidth(int32_t pixels) override { spaceWidth = pixels; }
    void setLetterSpacing(int32_t pixels) override { letterSpacing = pixels; }
    int32_t getLetterSpacing() override { return letterSpacing; }
    void setLineSpacing(int32_t pixels) override { lineSpacing = pixels; }
    int32_t getLineSpacing() override { return lineSpacing; }

private:
    // Letter spacing plus the glyph's whole advance, or the font's line height when the glyph
    // (or a null entry) gives none.
    int32_t advanceOf(TScGlyph* glyph);
    // Width of the word after a space, each character mapped alone.
    int32_t measureWord(const char* start);
    int32_t lineHeightPixels();
};
