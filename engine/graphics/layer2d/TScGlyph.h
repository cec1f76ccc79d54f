#pragma once
// One character of a font. TScFontGlyph is drawn as a 2D image of its cell trimmed to the columns
// that hold visible pixels; it owns that image. Glyphs belong to their font.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScRectangle.h"
#include "engine/graphics/pixels/TScBlend.h"

class TScFont;
class TScSurface;
class TSc2DImage;

// The only query id: the advance width as TScFixed.
constexpr int32_t GLYPH_QUERY_ADVANCE = 5;

class TScGlyph {
public:
    virtual ~TScGlyph() {}

    virtual bool query(int32_t id, TScFixed& value) = 0;
    virtual int32_t getExtra() = 0;
    // (x, y) is the top-left corner in screen pixels; clip in screen pixels; opacity 0-255.
    virtual bool draw(TScSurface* target, TScFixed x, TScFixed y, const TScRectangle& clip, TScFixed scale,
                      int32_t reserved, TScBlendMode mode, int32_t opacity) = 0;
};

class TScFontGlyph : public TScGlyph {
public:
    TScFontGlyph() = default;
    ~TScFontGlyph() override;

    bool query(int32_t id, TScFixed& value) override;
    int32_t getExtra() override { return 0; }
    // Draws through the 2D image layer; target, scale and reserved are not used.
    bool draw(TScSurface* target, TScFixed x, TScFixed y, const TScRectangle& clip, TScFixed scale,
              int32_t reserved, TScBlendMode mode, int32_t opacity) override;

    // Fills the glyph from a cell surface (PF_ARGB8888 or PF_XRGB8888, carrying the font's colour
    // key): trims it and makes its image through the current 2D image manager. False when the
    // cell cannot be read or the image cannot be made; an empty cell gives true and no image.
    static bool build(TScFontGlyph* glyph, TScFont* font, TScSurface* source);

    TScFixed getAdvance() const { return advance; }
    TSc2DImage* getImage() const { return image; }

private:
    TScFontGlyph(const TScFontGlyph&) = delete;
    TScFontGlyph& operator=(const TScFontGlyph&) = delete;

    TScFixed advance = TScFixed::fromRaw(0);
    TSc2DImage* image = nullptr;
};
