#pragma once
// A compressed, read-only copy of the visible pixels of a surface for fast software drawing:
// key pixels become skip runs, colours repeated three or more times become repeat runs, and
// the rest is stored as PF_RGB555_16 with a 32-level alpha. The creator owns the record: it calls
// release and then deletes it.
//
// Run stream of a row: runs, then a 0 word. Header bits 15-14 type, 13-0 count (1-16383):
// 0 skip, 1 repeat of the pixel before, 2 opaque (count stored pixels follow),
// 3 translucent (count pairs alpha 0-31, stored pixel follow).

#include <cstdint>

#include "engine/core/math/TScRectangle.h"
#include "engine/graphics/pixels/TScBlend.h"
#include "engine/graphics/pixels/TScSurface.h"

class TScRleSprite {
public:
    static constexpr int32_t kMaxRun = 16383;

    // Null when memory runs out or the surface cannot be locked for encoding; a surface without
    // a visible pixel gives the empty sprite. A pixel is transparent when (reduced pixel & keyMask)
    // equals (reduced keyColour & keyMask); keyColour is 0xAARRGGBB.
    static TScRleSprite* create(TScSurface* surface, uint32_t keyMask, uint32_t keyColour);
    // Copies both arrays; null when memory runs out.
    static TScRleSprite* createFromData(int32_t width, int32_t height, int32_t xOffset, int32_t yOffset,
                                        const uint32_t* rowTable, const uint16_t* runData, int32_t runLength);

    ~TScRleSprite() { release(); }
    void init();
    // Frees the arrays (and forgets them); the record stays.
    void release();

    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    int32_t getXOffset() const { return xOffset; }
    int32_t getYOffset() const { return yOffset; }
    void setXOffset(int32_t value) { xOffset = value; }
    void setYOffset(int32_t value) { yOffset = value; }
    const uint32_t* getRowTable() const { return rowTable; }
    const uint16_t* getRunData() const { return runData; }
    int32_t getRunLength() const { return runLength; }

    // Draws with the box at (x + xOffset, y + yOffset); nothing outside clip (which must lie
    // inside the destination) changes. Palette destinations are not drawn on.
    void draw(TScSurface* destination, const TScRectangle& clip, int32_t x, int32_t y, TScBlendMode mode,
              int32_t opacity) const;
    // BLEND_ADD_ALPHA at opacity level x 255 >> 5 (level 0-32).
    void drawAdditive(TScSurface* destination, const TScRectangle& clip, int32_t x, int32_t y,
                      int32_t level) const;
    // BLEND_MULTIPLY_ALPHA at the same opacity.
    void drawMultiplied(TScSurface* destination, const TScRectangle& clip, int32_t x, int32_t y,
                        int32_t level) const;

private:
    TScRleSprite() = default;

    int32_t width = 0;
    int32_t height = 0;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    uint32_t* rowTable = nullptr;
    uint16_t* runData = nullptr;
    int32_t runLength = 0;
};
