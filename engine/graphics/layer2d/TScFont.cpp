/*
 * Cuts an image of stacked square cells into glyphs and turns text into arrays of glyph pointers.
 * Both loaders run the same cycle for each cell: prepareCell copies it into one reused surface,
 * makeGlyph builds a glyph from the result, and a scaled copy is deleted before the next turn. The
 * glyphs stay with the font until its destructor, so the pointers that mapString writes are
 * borrowed and must not outlive it.
 */
#include "engine/graphics/layer2d/TScFont.h"

#include <new>

#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/text/TScString.h"
#include "engine/core/text/TScUnicode.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/layer2d/TScGlyph.h"
#include "engine/graphics/pixels/TScSurface.h"

namespace {

constexpr int32_t kFixedOne = 0x10000;

// The font image as PF_ARGB8888 plus the format of its cells; null when it does not load.
TScSurface* loadFontImage(const char* name, int32_t* width, int32_t* cellFormat) {
    if (!TScFileSystem::isSafeDataName(name))
        return nullptr;
    int32_t w = 0;
    int32_t h = 0;
    bool alpha = false;
    tscGetImageInfo(name, &w, &h, &alpha, nullptr);
    if (w <= 0)
        return nullptr;
    // The pixels come in with an alpha channel either way; cellFormat alone carries whether the
    // file has alpha, and TScFontGlyph::build picks its test for empty pixels by it.
    TScSurface* image = tscLoadImage(name, PF_ARGB8888);
    if (!image)
        return nullptr;
    *width = image->getWidth();
    *cellFormat = alpha ? PF_ARGB8888 : PF_XRGB8888;
    return image;
}

}  // namespace

TScFont::~TScFont() {
    delete[] name;
}

bool TScFont::getInfoPair1(int32_t& a, int32_t& b) {
    a = b = 0;
    return false;
}

bool TScFont::getInfoPair2(int32_t& a, int32_t& b) {
    a = b = 0;
    return false;
}

TScSurface* TScFont::prepareCell(TScSurface* image, TScSurface* cell, int32_t index, uint32_t colourKey,
                                 TScFixed scaleX, TScFixed scaleY) {
    const int32_t w = cell->getWidth();
    // The surface still holds the previous glyph, so it is wiped first. With a width of 16, index
    // 3 then copies rows 48 to 63.
    cell->clear(0);
    TScRectangle rect;
    rect.set(0, index * w, w, w);
    cell->blitRect(image, 0, 0, rect);
    TScSurface* source = cell;
    // At width 16 a scale of 1.5 (0x18000) gives 24. The product is taken in 64 bits because it
    // can outgrow 32 before the shift. A side that comes out as 0, or a failed allocation, leaves
    // the unscaled cell as the source.
    if (scaleX.raw() != kFixedOne || scaleY.raw() != kFixedOne) {
        // 16.16 products, integer part.
        const int32_t sw = int32_t((int64_t(scaleX.raw()) * w) >> 16);
        const int32_t sh = int32_t((int64_t(scaleY.raw()) * w) >> 16);
        TScSurface* scaled = sw > 0 && sh > 0 ? TScSurface::create(sw, sh, cell->getPixelFormat()) : nullptr;
        if (scaled) {
            scaled->clear(0);
            scaled->blitScaled(cell, 0, 0, sw, sh);
            source = scaled;
        }
    }
    // Set last, on the surface that is returned, since build reads the key from its source.
    source->setColourKey(colourKey);
    return source;
}

// A blank cell still yields a glyph, with no image and zero advance, because build reports success
// for it.
TScFontGlyph* TScFont::makeGlyph(TScSurface* source) {
    TScFontGlyph* glyph = new (std::nothrow) TScFontGlyph();
    if (glyph && !TScFontGlyph::build(glyph, this, source)) {
        delete glyph;
        glyph = nullptr;
    }
    return glyph;
}

TScGridFont::~TScGridFont() {
    for (int32_t i = 0; i < glyphCount; ++i) delete glyphs[i];
    delete[] glyphs;
}

bool TScGridFont::load(const char* imageName, uint32_t colourKey, TScFixed scaleX, TScFixed scaleY) {
    delete[] name;
    name = tscStrdup(imageName);
    int32_t w = 0;
    int32_t cellFormat = 0;
    TScSurface* image = loadFontImage(imageName, &w, &cellFormat);
    if (!image)
        return false;
    lineHeight = TScFixed::fromInt(w);
    // Integer division drops an incomplete last cell: 16 wide and 100 high gives 6 cells.
    const int32_t count = image->getHeight() / w;
    glyphs = new (std::nothrow) TScGlyph*[count > 0 ? count : 1]();
    TScSurface* cell = glyphs ? TScSurface::create(w, w, cellFormat) : nullptr;
    if (!cell) {
        delete[] glyphs;
        glyphs = nullptr;
        delete image;
        return false;
    }
    glyphCount = count;
    for (int32_t i = 0; i < count; ++i) {
        TScSurface* source = prepareCell(image, cell, i, colourKey, scaleX, scaleY);
        // A failed glyph stays as a null entry and the loop goes on, which keeps each index equal
        // to the byte minus 33.
        glyphs[i] = makeGlyph(source);
        if (source != cell)
            delete source;
    }
    delete cell;
    delete image;
    return true;
}

bool TScGridFont::getLineHeight(TScFixed& height) {
    height = lineHeight;
    return true;
}

bool TScGridFont::getNominalSize(TScFixed& size) {
    size = TScFixed::fromInt(16);
    return true;
}

// The byte 'A' (65) takes glyphs[32], and with 94 cells the last mapped byte is 126. When maxCount
// ends the loop, end is where the next call can resume; null text gives 0 and a null end.
int32_t TScGridFont::mapString(const char* text, TScGlyph** out, int32_t maxCount, const char*& end) {
    int32_t n = 0;
    const char* p = text;
    // Bytes are unsigned, so Latin-1 characters map when the font has cells for them.
    for (; p && n < maxCount; ++p) {
        const int32_t b = static_cast<uint8_t>(*p);
        if (b == 0 || b == ' ' || b == '\n')
            break;
        if (b < 33 || b - 33 >= glyphCount)
            break;
        out[n++] = glyphs[b - 33];
    }
    end = p;
    return n;
}

TScUtf8Font::~TScUtf8Font() {
    if (!map)
        return;
    for (Map::Iterator it = map->begin(); !it.isEnd(); it.next()) delete it.value();
    delete map;
}

bool TScUtf8Font::load(const char* mapName, uint32_t colourKey, TScFixed scaleX, TScFixed scaleY) {
    if (!TScFileSystem::isSafeDataName(mapName))
        return false;
    TScFile* file = TScFile::open(mapName, "r");
    if (!file)
        return false;
    char* fontName = file->readString();
    char* imageName = fontName ? file->readString() : nullptr;
    int32_t w = 0;
    int32_t cellFormat = 0;
    TScSurface* image = imageName ? loadFontImage(imageName, &w, &cellFormat) : nullptr;
    delete[] imageName;
    // The string from the file becomes the font's name without a copy, even when the image did not
    // load.
    if (fontName) {
        delete[] name;
        name = fontName;
    }
    if (!image) {
        file->close();
        return false;
    }
    lineHeight = TScFixed::fromInt(w);
    map = new (std::nothrow) Map();
    TScSurface* cell = map ? TScSurface::create(w, w, cellFormat) : nullptr;
    const int32_t count = image->getHeight() / w;
    // Each turn reads one string for one cell, so file and image advance in step and the shorter
    // of the two ends the loop. Text that is no number, or is 0, skips its cell.
    for (int32_t i = 0; cell && !file->isEof() && i < count; ++i) {
        TScSurface* source = prepareCell(image, cell, i, colourKey, scaleX, scaleY);
        char* text = file->readString();
        bool ok = false;
        const int32_t codePoint = text && *text ? tscParseInt(text, &ok) : 0;
        delete[] text;
        if (ok && codePoint != 0) {
            if (TScFontGlyph* glyph = makeGlyph(source)) {
                // insert hands back the displaced value. The lookup afterwards shows whether the
                // table took the new glyph, which would otherwise have no owner.
                TScGlyph* previous = map->insert(codePoint, glyph);
                if (previous != glyph)
                    delete previous;  // the later glyph of a code point wins
                if (map->find(codePoint).value() != glyph)
                    delete glyph;  // out of memory
            }
        }
        if (source != cell)
            delete source;
    }
    delete cell;
    delete image;
    file->close();
    return true;
}

bool TScUtf8Font::getLineHeight(TScFixed& height) {
    height = lineHeight;
    return true;
}

bool TScUtf8Font::getNominalSize(TScFixed& size) {
    size = TScFixed::fromInt(16);
    return true;
}

TScGlyph* TScUtf8Font::findGlyph(int32_t codePoint) const {
    return map ? map->find(codePoint).value() : nullptr;
}

// A code point without a glyph is written as null and mapping goes on, unlike in the grid font.
// U+00E9 is two bytes long, so it adds one entry while end moves by two.
int32_t TScUtf8Font::mapString(const char* text, TScGlyph** out, int32_t maxCount, const char*& end) {
    int32_t n = 0;
    const char* p = text;
    while (p && n < maxCount) {
        uint32_t codePoint = 0;
        const int32_t length = tscUtf8Decode(p, &codePoint);
        if (length <= 0 || codePoint == 0)
            break;
        if (*p == ' ' || *p == '\n')
            break;
        out[n++] = findGlyph(int32_t(codePoint));
        p += length;
    }
    end = p;
    return n;
}
