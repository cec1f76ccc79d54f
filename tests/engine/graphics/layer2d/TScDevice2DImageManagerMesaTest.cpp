// The 2D layer on the real GL device (Mesa llvmpipe, surfaceless pbuffer): an image and a line of
// text drawn through the layer and compared by read-back. The frame is kept as a test artifact in
// the build folder (test-artifacts/2d-layer-mesa.tga).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/graphics/layer2d/TScFont.h"
#include "engine/graphics/layer2d/TScGraphicsResourceBuilder.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"

using namespace tsc_test;

namespace {

constexpr int32_t W = 96;
constexpr int32_t H = 64;

}  // namespace

TEST(TScDevice2DImageManagerMesa, DrawsAnImageAndALineOfText) {
    ImageFiles files;
    files.put("font.tga", makeBlockFont(40));
    TScGLDevice device;
    ASSERT_TRUE(tscOpenMesaDevice(device, W, H));
    std::unique_ptr<TScDevice2DImageManager> manager(TScDevice2DImageManager::create(&device));
    ASSERT_TRUE(manager);
    tscSetImageManager(manager.get());

    // 32 x 16 picture in the native format: left half red, right half green.
    TScSurface* picture = TScSurface::create(32, 16, PF_RGB555_16);
    picture->clear(0xFFFF0000);
    picture->fillRect(16, 0, 16, 16, 0xFF00FF00);
    std::unique_ptr<TSc2DImage> image(manager->createImage(picture, TSC_2D_POSITION | TSC_2D_PIVOT));
    ASSERT_TRUE(image);
    image->setPivot(TScVector2(TScFixed::fromRaw(0), TScFixed::fromRaw(0)));
    TScFontPrinter* printer = TScGraphicsResourceBuilder::get()->buildPrinter("font.tga", 1, 0);
    ASSERT_TRUE(printer);

    device.clear(0x000000, TScFixed::fromInt(1), 7);
    manager->begin2D();
    EXPECT_TRUE(image->drawAt(TScFixed::fromInt(8), TScFixed::fromInt(8)));
    EXPECT_EQ(printer->print(nullptr, 8, 40, "AB C", BLEND_ALPHA, 255, nullptr), 8);
    manager->fillRect(80, 50, 8, 8, 0xFF0000FF);
    manager->end2D();

    const std::vector<uint32_t> frame = tscReadBackFrame(device, "2d-layer-mesa");
    ASSERT_EQ(frame.size(), size_t(W) * H);
    auto at = [&](int32_t x, int32_t y) { return frame[size_t(y) * W + x]; };
    struct Probe {
        int32_t x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {8, 8, 0xFF0000},   {23, 23, 0xFF0000}, {24, 8, 0x00FF00},  {39, 23, 0x00FF00},  // the image
        {7, 8, 0x000000},   {40, 8, 0x000000},  {8, 24, 0x000000},                       // around it
        {8, 40, 0xFFFFFF},  {12, 47, 0xFFFFFF}, {13, 44, 0x000000},                      // A: columns 8-12
        {14, 44, 0xFFFFFF}, {18, 44, 0xFFFFFF}, {19, 44, 0x000000},                      // B: 14-18
        {24, 44, 0xFFFFFF}, {28, 44, 0xFFFFFF}, {29, 44, 0x000000},                      // space 4, C: 24-28
        {8, 48, 0x000000},  {84, 54, 0x0000FF},                                          // below; the fill
    };
    for (const Probe& p : probes) {
        EXPECT_TRUE(tscNear565(at(p.x, p.y), p.colour)) << "(" << p.x << ", " << p.y << ") is " << std::hex
                                                        << (at(p.x, p.y) & 0xFFFFFF) << " not " << p.colour;
    }
    TScGraphicsResourceBuilder::get()->destroyPrinter(printer);
    image.reset();
    tscSetImageManager(nullptr);
    manager.reset();
    tscSetGraphicsDevice(nullptr);
}
