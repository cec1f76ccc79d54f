// The back-drop and the lens flares on the real GL device (Mesa llvmpipe), drawn before the demo
// scene of the render tests as the race view draws them: the sky, image and ground bands show
// around the scene, a flare adds its light where the light projects, and the scene's own pixels
// are those of the same frame without the extras (the 2D layer hands the device back as it found
// it). The frames are kept as build/test-artifacts/scene-extras-mesa*.tga.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/scene/extras/TSeLensFlare.h"
#include "engine/scene/extras/TSeSkyBoxBackDrop.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"
#include "tests/engine/scene/extras/ExtrasTestSupport.h"
#include "tests/engine/scene/render/SceneFixtures.h"

namespace {

using namespace tse_extras_test;
using namespace tse_render_test;

constexpr uint32_t kSky = 0x3060C0, kGround = 0x406020, kImage = 0xC0A060;
constexpr uint32_t kFlare = 0x404040;
// The light, in the camera's space: up and to the left, above the image band.
constexpr double kSunX = -3.0, kSunY = 7.0, kSunZ = 20.0;

std::vector<uint32_t> frame(TScGLDevice& device, TSeRenderContext* context, TSeBackDrop* backDrop,
                            TSeLensFlare* flares, const char* name) {
    device.clear(kDemoBackground, F(O), 7);
    TSeGraph* graph = context->getGraph();
    graph->updateRenderPass(context);
    if (backDrop)
        backDrop->render(context);
    if (flares)
        flares->render(context);
    graph->render(context);
    return tscReadBackFrame(device, name);
}

TEST(TSeSceneExtrasMesa, BackDropAndFlaresDrawAroundTheScene) {
    tsc_test::ImageFiles files;
    TScGLDevice device;
    ASSERT_TRUE(tscOpenMesaDevice(device, kDemoWidth, kDemoHeight));
    {
        std::unique_ptr<TScDevice2DImageManager> layer(TScDevice2DImageManager::create(&device));
        ASSERT_TRUE(layer);
        tscSetImageManager(layer.get());
        ASSERT_TRUE(writeDemoTexture());
        files.put("sky.tga", tgaImage(64, 16, [](int32_t, int32_t) { return kImage; }));
        files.put("sky.ini",
                  "skyBox.backDrop.texture=sky.tga\nskyBox.backDrop.loopCount=4\n"
                  "skyBox.backDrop.skyColor=0x3060C0\nskyBox.backDrop.groundColor=0x406020\n");
        files.put("flare.tga", tgaImage(5, 5, [](int32_t, int32_t) { return kFlare; }));
        files.put("demo-flares.ini", "FLARECOUNT=1\nPOS1=1.0\nFILE1=flare.tga\nTARGETCOUNT=1\nTARGET1=sun\n");

        DemoSceneResources resources;
        ASSERT_TRUE(resources.create(&device));
        std::unique_ptr<TSeGraph> graph(tse_scene_test::boxGraph());
        ASSERT_TRUE(buildDemoScene(graph.get(), resources));
        TSeGraphHelper* sun = TSeGraphHelper::create(graph.get(), 40);
        ASSERT_TRUE(sun);
        graph->attach(0, 40);
        graph->addName("sun", sun);
        sun->setPosition(F(raw(kSunX)), F(raw(kSunY)), F(raw(kSunZ)));
        sun->refresh();
        std::unique_ptr<TSeRenderContext> context(TSeRenderContext::create(graph.get(), &device));

        std::unique_ptr<TSeSkyBoxBackDrop> backDrop(TSeSkyBoxBackDrop::create("sky.ini"));
        std::unique_ptr<TSeLensFlare> flares(TSeLensFlare::create(graph.get(), "demo-flares.ini"));
        ASSERT_TRUE(backDrop && flares);
        EXPECT_EQ(flares->getDrawPath(), TSeLensFlare::PATH_2D_LAYER);

        const std::vector<uint32_t> plain =
            frame(device, context.get(), nullptr, nullptr, "scene-extras-mesa-plain");
        const std::vector<uint32_t> dressed =
            frame(device, context.get(), backDrop.get(), flares.get(), "scene-extras-mesa");
        ASSERT_EQ(dressed.size(), size_t(kDemoWidth) * kDemoHeight);
        auto at = [](const std::vector<uint32_t>& f, int32_t x, int32_t y) {
            return f[size_t(y) * kDemoWidth + x];
        };

        // Looking level, the image's bottom lies on the horizon: sky above it, ground below.
        const int32_t imageTop = kDemoHeight / 2 - 16;
        EXPECT_TRUE(tscNear565(at(dressed, 2, 2), kSky));
        EXPECT_TRUE(tscNear565(at(dressed, kDemoWidth - 3, imageTop - 2), kSky));
        EXPECT_TRUE(tscNear565(at(dressed, 2, imageTop + 3), kImage));
        EXPECT_TRUE(tscNear565(at(dressed, 2, kDemoHeight - 3), kGround));
        // The flare adds its light over the sky where the light projects.
        const double scale = kDemoHeight / 2 / std::tan(0.5);
        const int32_t sx = int32_t(std::floor(kDemoWidth / 2 + scale * kSunX / kSunZ));
        const int32_t sy = int32_t(std::floor(kDemoHeight / 2 - scale * kSunY / kSunZ));
        ASSERT_LT(sy, imageTop);
        EXPECT_TRUE(tscNear565(at(dressed, sx, sy), addSaturated(kSky, kFlare)));
        EXPECT_TRUE(tscNear565(at(dressed, sx + 6, sy), kSky));
        // The scene draws over the extras exactly as it draws alone.
        for (int32_t y = 26; y <= 38; ++y) {
            for (int32_t x = 26; x <= 38; ++x) EXPECT_EQ(at(dressed, x, y), at(plain, x, y)) << x << "," << y;
        }
        graph->clear();
        flares.reset();
        backDrop.reset();
        tscSetImageManager(nullptr);
    }
    tscSetGraphicsDevice(nullptr);
}

}  // namespace
