// Character-map font files from data: any bytes as the map file over a fixed glyph image; loading
// must never crash, and text must map through whatever glyphs loaded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/io/TScFileSystem.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScFont.h"
#include "engine/graphics/layer2d/TScGlyph.h"
#include "engine/graphics/pixels/TScSurface.h"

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

std::string gRoot;

void writeFile(const std::string& name, const uint8_t* data, size_t size) {
    FILE* f = std::fopen((gRoot + "/" + name).c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

bool setUp() {
    char pattern[] = "/tmp/tessera-fuzz-font-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    gRoot = pattern;
    static TScFileSystem fs;
    fs.setDataRoot(gRoot.c_str());
    TScFileSystem::setCurrent(&fs);
    static TScImageLoader* list = nullptr;
    tscSetImageLoaderList(&list);
    TScTgaLoader::create();
    static PlainManager manager;
    tscSetImageManager(&manager);
    // 4 x 16 true-colour image, top-down: four cells with a few visible columns each.
    uint8_t tga[18 + 4 * 16 * 4] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0, 32, 0x28};
    for (int i = 0; i < 4 * 16; ++i) tga[18 + 4 * i + 3] = (i % 3) ? 0xFF : 0;
    writeFile("cells.tga", tga, sizeof tga);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = setUp();
    (void)ready;
    writeFile("f.map", data, size);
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
