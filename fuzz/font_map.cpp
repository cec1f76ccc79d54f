// Character-map font files from data: any bytes as the map file over a fixed glyph image, both read
// from a library in memory as the game reads them from its libraries; loading must never crash,
// and text must map through whatever glyphs loaded.
#include <cstddef>
#include <cstdint>

#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScFont.h"
#include "engine/graphics/layer2d/TScGlyph.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "fuzz/FuzzMemoryFiles.h"

namespace {

class PlainImage : public TSc2DImage {
public:
    explicit PlainImage(TScSurface* s) : surface(s) {}
    ~PlainImage() override { delete surface; }
    int32_t getHeight() override { return surface->getHeight(); }
    TScRectangle getSourceRect() override { return TScRectangle(); }
    TScRectangle getDestinationRect() override { return TScRectangle(); }
    TScVector2 getPivot() override { return TScVector2(); }
    TScMatrix3 getTransform() override { return TScMatrix3(); }
    TScSurface* surface;
};

class PlainManager : public TSc2DImageManager {
public:
    TSc2DImage* createImage(TScSurface* s, TSc2DImageFlags) override { return new PlainImage(s); }
    void fillRect(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
    void drawLineAntialiased(TScFixed, TScFixed, TScFixed, TScFixed, uint32_t) override {}
    void drawLine(TScFixed, TScFixed, TScFixed, TScFixed, uint32_t) override {}
};

// A 4 x 16 true-colour image, top-down: four cells with a few visible columns each.
struct CellImage {
    uint8_t bytes[18 + 4 * 16 * 4] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0, 32, 0x28};
    CellImage() {
        for (int i = 0; i < 4 * 16; ++i) bytes[18 + 4 * i + 3] = (i % 3) ? 0xFF : 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMemoryFiles* files = [] {
        static TScImageLoader* list = nullptr;
        tscSetImageLoaderList(&list);
        TScTgaLoader::create();
        static PlainManager manager;
        tscSetImageManager(&manager);
        return new FuzzMemoryFiles();
    }();
    static const CellImage cells;
    if (!files->set({{"cells.tga", cells.bytes, sizeof cells.bytes}, {"f.map", data, size}}))
        return 0;
    TScUtf8Font font;
    font.load("f.map", 0, TScFixed::fromInt(1), TScFixed::fromInt(1));
    TScGlyph* glyphs[8];
    const char* end = nullptr;
    const int32_t n = font.mapString("A\xE2\x98\xBA\xF0\x9F\x98\x80z", glyphs, 8, end);
    for (int32_t i = 0; i < n; ++i) {
        TScFixed advance;
        if (glyphs[i])
            glyphs[i]->query(GLYPH_QUERY_ADVANCE, advance);
    }
    return 0;
}
