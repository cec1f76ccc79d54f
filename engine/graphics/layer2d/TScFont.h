#pragma once
// Bitmap fonts made from one image whose glyph cells are stacked top to bottom, each a square as
// wide as the image. TScGridFont maps the bytes from '!' upwards, one cell each; TScUtf8Font
// reads a character-map file naming the image and each cell's code point, and maps UTF-8 text.
// A font owns its glyphs and its name; file names come from data and resolve inside the data
// root or the libraries only.

#include <cstdint>

#include "engine/core/containers/TScHashTable.h"
#include "engine/core/containers/TScHashTraits.h"
#include "engine/core/math/TScFixed.h"

class TScGlyph;
class TScFontGlyph;
class TScSurface;

class TScFont {
public:
    TScFont() = default;
    virtual ~TScFont();

    virtual bool getInfoPair1(int32_t& a, int32_t& b);
    virtual bool getLineHeight(TScFixed& height) = 0;
    virtual bool getInfoPair2(int32_t& a, int32_t& b);
    virtual bool getNominalSize(TScFixed& size) = 0;
    // Up to maxCount glyphs for the text from its start; a null entry is a mapped character
    // without a glyph. Stops before a zero byte, a space, a line feed or an unmapped character;
    // end receives the first byte not mapped.
    virtual int32_t mapString(const char* text, TScGlyph** glyphs, int32_t maxCount, const char*& end) = 0;

    const char* getName() const { return name; }

protected:
    // Cuts cell i of the image into the cell surface, scales it and sets the key; returns the
    // glyph source (the cell surface itself or a scaled copy the caller deletes).
    static TScSurface* prepareCell(TScSurface* image, TScSurface* cell, int32_t index, uint32_t colourKey,
                                   TScFixed scaleX, TScFixed scaleY);
    // A glyph built from the source, or null (out of memory, or the image could not be made).
    TScFontGlyph* makeGlyph(TScSurface* source);

    char* name = nullptr;

private:
    TScFont(const TScFont&) = delete;
    TScFont& operator=(const TScFont&) = delete;
};

class TScGridFont : public TScFont {
public:
    TScGridFont() = default;
    ~TScGridFont() override;

    // colourKey is 0xAARRGGBB; scales in 16.16 (1.0 = unscaled).
    bool load(const char* imageName, uint32_t colourKey, TScFixed scaleX, TScFixed scaleY);

    bool getLineHeight(TScFixed& height) override;
    bool getNominalSize(TScFixed& size) override;
    int32_t mapString(const char* text, TScGlyph** glyphs, int32_t maxCount, const char*& end) override;

    int32_t getGlyphCount() const { return glyphCount; }
    TScGlyph* getGlyph(int32_t index) const {
        return index >= 0 && index < glyphCount ? glyphs[index] : nullptr;
    }

private:
    TScGlyph** glyphs = nullptr;
    int32_t glyphCount = 0;
    TScFixed lineHeight = TScFixed::fromRaw(0);
};

class TScUtf8Font : public TScFont {
public:
    TScUtf8Font() = default;
    ~TScUtf8Font() override;

    bool load(const char* mapName, uint32_t colourKey, TScFixed scaleX, TScFixed scaleY);

    bool getLineHeight(TScFixed& height) override;
    bool getNominalSize(TScFixed& size) override;
    int32_t mapString(const char* text, TScGlyph** glyphs, int32_t maxCount, const char*& end) override;

    // The glyph of a code point (null when unmapped or without a glyph).
    TScGlyph* findGlyph(int32_t codePoint) const;
    int32_t getMappedCount() const { return map ? map->size() : 0; }

private:
    using Map = TScHashTable<int32_t, TScGlyph*, TScHashTraitsInt>;
    Map* map = nullptr;
    TScFixed lineHeight = TScFixed::fromRaw(0);
};
