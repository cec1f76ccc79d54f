/*
 * Builds a glyph from one cell surface and draws it through a 2D image. build finds the columns
 * that hold visible pixels, copies just those into a new surface and has the current image manager
 * make an image of it; their number becomes the advance that query returns. draw then sets that
 * image up afresh for each call.
 */
#include "engine/graphics/layer2d/TScGlyph.h"

#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/pixels/TScSurface.h"

namespace {

// Destination rectangle, position, blend mode, opacity, pivot, stored in the native format.
constexpr TSc2DImageFlags kGlyphImageFlags = 0x5C0C;

}  // namespace

TScFontGlyph::~TScFontGlyph() {
    delete image;
}

bool TScFontGlyph::query(int32_t id, TScFixed& value) {
    if (id != GLYPH_QUERY_ADVANCE)
        return false;
    value = advance;
    return true;
}

bool TScFontGlyph::draw(TScSurface*, TScFixed x, TScFixed y, const TScRectangle& clip, TScFixed, int32_t,
                        TScBlendMode mode, int32_t opacity) {
    if (!image)
        return true;
    // Wholly above or below the clip rectangle: no image call at all.
    const int64_t h = image->getHeight();
    // 16.16 limits in 64 bits. With clip.y 10, clip height 100 and an image 16 high, y from -6 to
    // 110 goes on to the image.
    const int64_t top = (int64_t(clip.y) - h) * 65536;
    const int64_t bottom = (int64_t(clip.y) + clip.height) * 65536;
    if (y.raw() < top || y.raw() > bottom)
        return true;
    // The image keeps its settings between calls, so clip, blend mode and opacity are set before
    // drawAt.
    image->setDestinationRect(clip);
    image->setBlendMode(mode);
    image->setOpacity(opacity);
    image->drawAt(x, y);
    return true;
}

bool TScFontGlyph::build(TScFontGlyph* glyph, TScFont*, TScSurface* source) {
    if (!glyph || !source)
        return false;
    const int32_t format = source->getPixelFormat() == PF_ARGB8888 ? PF_ARGB8888 : PF_XRGB8888;
    const int32_t width = source->getWidth();
    const int32_t height = source->getHeight();
    void* pixels = nullptr;
    const int32_t pitch = source->lock(&pixels, format, TSC_LOCK_READ_ONLY);
    if (!pixels || pitch <= 0) {
        if (pitch > 0)
            source->unlock();
        return false;
    }
    const uint32_t key = source->getColourKey();
    // Starting values beyond both ends: largest stays -1 when no visible pixel turns up.
    int32_t smallest = width;
    int32_t largest = -1;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) + int64_t(y) * pitch);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            // With alpha, a pixel is empty when transparent or exactly equal to the key; without
            // it, only the lower 24 bits are compared.
            const bool empty =
                format == PF_ARGB8888 ? ((p >> 24) == 0 || p == key) : ((p & 0xFFFFFF) == (key & 0xFFFFFF));
            if (empty)
                continue;
            if (x < smallest)
                smallest = x;
            if (x > largest)
                largest = x;
        }
    }
    source->unlock();
    if (largest < 0) {
        glyph->advance = TScFixed::fromRaw(0);
        return true;
    }
    // Visible columns 3 to 9 give a width of 7. Only columns are trimmed; the full height stays,
    // so glyphs keep their vertical place in the cell.
    const int32_t trimmed = largest - smallest + 1;
    glyph->advance = TScFixed::fromInt(trimmed);
    TSc2DImageManager* manager = tscGetImageManager();
    TScSurface* surface = manager ? TScSurface::create(trimmed, height, PF_ARGB8888) : nullptr;
    if (!surface)
        return false;
    surface->clear(0);
    TScRectangle rect;
    rect.set(smallest, 0, trimmed, height);
    surface->blitRect(source, 0, 0, rect);
    surface->setColourKey(key);
    surface->enableColourKey(true);
    TSc2DImage* image = manager->createImage(surface, kGlyphImageFlags);
    // Without an image the surface still belongs to this function and is deleted here.
    if (!image) {
        delete surface;
        return false;
    }
    image->setPivot(TScVector2(TScFixed::fromRaw(0), TScFixed::fromRaw(0)));
    glyph->image = image;
    return true;
}
