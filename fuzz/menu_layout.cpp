// Builds a menu screen's widgets from arbitrary bytes as its layout file, against the recording
// device, then drives them: focus keys, the keyboard's keys, clicks and a paint. Images are plain
// surfaces of the size their file name says ("40x20.tga", at most 64 x 64), printers measure each
// byte as a 6 x 10 cell; the layout's own resource keys name them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/io/TScResourceDatabase.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "fuzz/FuzzMemoryFiles.h"
#include "game/app/screens/MenuScreen.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/engine/graphics/Fake2DLayer.h"

namespace {

// Stands in for a real font so that layout needs no glyph data; print draws nothing and returns 10
// whatever the text.
class CellPrinter : public TScFontPrinter {
public:
    int32_t print(TScSurface*, int32_t, int32_t, const char*, TScBlendMode, int32_t,
                  const TScRectangle*) override {
        return 10;
    }
    // Each byte counts as one cell, a line break included, so "Start" measures 30 x 10 and an
    // empty string 0 x 0.
    void measure(const char* text, int32_t& width, int32_t& height) override {
        const int32_t n = static_cast<int32_t>(std::strlen(text));
        width = n * 6;
        height = n > 0 ? 10 : 0;
    }
};

class LockableImage : public tsc_test::FakeImage {
public:
    LockableImage(TScSurface* s, uint32_t f, tsc_test::FakeImageLog* l) : FakeImage(s, f, l) {}
    TScSurface* lock(uint32_t) override { return surface; }
    void unlock() override {}
};

class SizedImages : public TScResourceBuilder {
public:
    TSc2DImage* buildImage(const char* file, int32_t, uint32_t flags) override {
        int32_t w = 0, h = 0;
        // Only the leading numbers are read: "40x20.tga" gives 40 and 20, while "logo.tga" matches
        // nothing and yields null, as do "0x5" and "65x1". The upper bound keeps a layout from
        // asking for a huge surface.
        if (std::sscanf(file, "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 64 || h > 64)
            return nullptr;
        TScSurface* surface = TScSurface::create(w, h, PF_RGB555_16);
        if (!surface)
            return nullptr;
        surface->clear(0xFF000000u);
        // The left half turns white and the right half stays black; at width 1, w / 2 is 0 and the
        // whole image stays black.
        surface->fillRect(0, 0, w / 2, h, 0xFFFFFFFFu);
        // The image is given the address of this builder's log, so the builder has to outlive it.
        return new LockableImage(surface, flags, &log);
    }
    void destroyImage(TSc2DImage* image) override { delete image; }
    TScFontPrinter* buildPrinter(const char*, int32_t, uint32_t) override { return new CellPrinter(); }
    void destroyPrinter(TScFontPrinter* printer) override { delete printer; }
    tsc_test::FakeImageLog log;
};

class FuzzScreen : public MenuScreen {
public:
    explicit FuzzScreen(TScGraphicsDevice* device) : MenuScreen(device, nullptr) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    // These objects are made once and kept for later inputs; only the file contents and the screen
    // are new each time.
    static FuzzMemoryFiles* files = new FuzzMemoryFiles();
    static SizedImages* builder = new SizedImages();
    static tsc_test::Fake2DDevice* device = new tsc_test::Fake2DDevice();
    static tsc_test::FakeImageManager* images = new tsc_test::FakeImageManager();
    (void)images;
    if (!files->set({{"layout.ini", data, size}}))
        return 0;
    // Set before the screen exists, so the builder is in place when the layout asks for images and
    // printers.
    TScResourceDatabase::setDefaultBuilder(builder);

    FuzzScreen* screen = new FuzzScreen(device);
    if (screen->init(device) && screen->loadLayout("layout.ini")) {
        screen->enter();
        const int32_t keys[] = {static_cast<int32_t>(TSC_KEY_DOWN),  static_cast<int32_t>(TSC_KEY_UP),
                                static_cast<int32_t>(TSC_KEY_LEFT),  static_cast<int32_t>(TSC_KEY_RIGHT),
                                static_cast<int32_t>(TSC_KEY_START), static_cast<int32_t>(TSC_KEY_A)};
        for (int32_t key : keys) {
            screen->onControlKeyDown(key);
            // The update falls between press and release, so one runs while the key is still down.
            screen->update();
            screen->onControlKeyUp(key);
        }
        // Clicks a grid of 13 by 13 points, x from 0 to 636 and y from 0 to 444. The release lands
        // 3 right and 2 down of the press, at most at (639, 446), so it stays inside 640 x 480.
        for (int32_t y = 0; y < 480; y += 37) {
            for (int32_t x = 0; x < 640; x += 53) {
                screen->onPointerDown(x, y);
                screen->onPointerUp(x + 3, y + 2);
            }
        }
        screen->paint();
        screen->leave();
    }
    delete screen;
    // The device outlives the screen, so its records are emptied here or they would pile up from
    // input to input.
    device->draws.clear();
    device->log.clear();
    return 0;
}
