// The extras' demo scene (DemoSceneFiles.h) loaded from its zlib library through the resource
// manager and the default loader, and played on the real GL device (Mesa llvmpipe) as the race
// view draws a level: each frame the back-drop, the lens flares and then the graph, with the scene
// timeline run once per frame. The frames are kept as build/test-artifacts/scene-extras-demo-N.tga.
// Early frames show the sky above the horizon and the flare's light where the sun projects; once
// the timeline switches to the side camera, a crate shows where the ground was and the flare is
// gone from the sky.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/TScCflSet.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/scene/animation/TSePrsAnimationGroup.h"
#include "engine/scene/extras/TSeLensFlare.h"
#include "engine/scene/extras/TSeSkyBoxBackDrop.h"
#include "engine/scene/loader/TSeDefaultGraphLoader.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"
#include "engine/scene/timeline/TSeSceneTimeline.h"
#include "tests/engine/core/CflTestSupport.h"
#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/engine/scene/ViewProjection.h"
#include "tests/engine/scene/extras/DemoSceneFiles.h"
#include "tests/engine/scene/extras/ExtrasTestSupport.h"
#include "tests/engine/scene/loader/LoaderTestSupport.h"

namespace {

using namespace tse_extras_test;

constexpr int32_t W = 96, H = 72;
constexpr uint32_t kClearColour = 0x000000;

using tse_scene_test::lookingAt;
using tse_scene_test::Pixel;
using tse_scene_test::View;

Pixel project(const View& v, const double* p) {
    return tse_scene_test::project(v, p, W, H, kFov);
}

uint32_t at(const std::vector<uint32_t>& frame, const Pixel& p) {
    return frame[size_t(p.y) * W + p.x];
}

std::vector<TSePrsAnimationGroup*> prsGroups(const TSeGraph& graph) {
    std::vector<TSePrsAnimationGroup*> out;
    for (uint32_t i = 0; i <= graph.getHighestIndex(); ++i) {
        TSeGraphObject* object = graph.getObject(int32_t(i));
        if (object && object->getTypeId() == TSE_OBJECT_PRS_ANIMATION_GROUP)
            out.push_back(static_cast<TSePrsAnimationGroup*>(object));
    }
    return out;
}

TEST(TSeDemoSceneMesa, PlaysTheDemoSceneWithBackDropFlaresAndTimeline) {
    tsc_test::ImageFiles files;
    tsc_test::GameFilters filters;
    TScGLDevice device;
    ASSERT_TRUE(tscOpenMesaDevice(device, W, H));
    {
        std::unique_ptr<TScDevice2DImageManager> layer(TScDevice2DImageManager::create(&device));
        ASSERT_TRUE(layer);
        tscSetImageManager(layer.get());
        ASSERT_TRUE(writeDemoSceneLibrary(filters.filters));
        std::unique_ptr<TScCflSet> library(TScCflSet::create(&filters.filters, kDemoLibrary));
        ASSERT_TRUE(library);
        files.fs.setLibrarySet(library.get());

        tse_loader_test::ManualClock clock;
        std::unique_ptr<TSeGraphResourceManager> resources(TSeGraphResourceManager::create());
        std::unique_ptr<TSeGraph> graph(tse_scene_test::boxGraph());
        std::unique_ptr<TSeDefaultGraphLoader> loader(TSeDefaultGraphLoader::create(graph.get()));
        ASSERT_TRUE(resources && graph && loader);
        graph->setResourceManager(resources.get());
        graph->setTicker(&clock);
        resources->setLoader(loader.get());
        ASSERT_TRUE(resources->load(kDemoScene)) << resources->getErrorText();
        ASSERT_EQ(prsGroups(*graph).size(), 2u);
        const TSeGraphObject* mainCamera = graph->findByName("cam_main");
        const TSeGraphObject* sideCamera = graph->findByName("cam_side");
        ASSERT_TRUE(mainCamera && sideCamera);
        EXPECT_EQ(graph->getActiveCameraIndex(), mainCamera->getIndex());

        std::unique_ptr<TSeRenderContext> context(TSeRenderContext::create(graph.get(), &device));
        std::unique_ptr<TSeSkyBoxBackDrop> backDrop(TSeSkyBoxBackDrop::create(kDemoBackDrop));
        std::unique_ptr<TSeLensFlare> flares(TSeLensFlare::create(graph.get(), kDemoFlares));
        std::unique_ptr<TSeSceneTimeline> timeline(TSeSceneTimeline::create(graph.get()));
        ASSERT_TRUE(backDrop && flares && timeline);
        ASSERT_TRUE(timeline->load(kDemoTimeline));

        std::vector<std::vector<uint32_t>> frames;
        std::vector<int32_t> cameras;
        for (int32_t f = 0; f < 8; ++f) {
            clock.time = f * 100;
            clock.visit(graph->getRoot());
            timeline->update();
            cameras.push_back(graph->getActiveCameraIndex());
            device.clear(kClearColour, TScFixed::fromRaw(TSC_FIXED_ONE), 7);
            graph->updateRenderPass(context.get());
            backDrop->render(context.get());
            flares->render(context.get());
            graph->render(context.get());
            frames.push_back(tscReadBackFrame(device, ("scene-extras-demo-" + std::to_string(f)).c_str()));
            ASSERT_EQ(frames.back().size(), size_t(W) * H);
        }

        const View mainView = lookingAt(kMainEye, kLookAt);
        const View sideView{{kSideEye[0], kSideEye[1], kSideEye[2]}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
        const Pixel sun = project(mainView, kSun);
        ASSERT_TRUE(sun.x >= 0 && sun.x < W && sun.y >= 0 && sun.y < H) << sun.x << "," << sun.y;
        // The face of box 1 that the side camera sees.
        const double crateFace[3] = {kBox1[0] + 1.0, kBox1[1], kBox1[2]};
        const Pixel crate = project(sideView, crateFace);
        ASSERT_TRUE(crate.x >= 0 && crate.x < W && crate.y >= 0 && crate.y < H) << crate.x << "," << crate.y;
        const int32_t switchFrame = kDemoSwitchTime / 100;
        for (int32_t f = 0; f < int32_t(frames.size()); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const bool side = f >= switchFrame;
            EXPECT_EQ(cameras[f], side ? sideCamera->getIndex() : mainCamera->getIndex());
            // Sky above the horizon, whichever way the view looks.
            EXPECT_TRUE(tscNear565(at(frames[f], Pixel{W - 3, 1}), kDemoSky));
            if (!side) {
                // The main camera is aimed at its target when the graph renders, after the flares:
                // the first frame's flares still see the view of the camera's own rotation.
                if (f > 0) {
                    EXPECT_TRUE(tscNear565(at(frames[f], sun), addSaturated(kDemoSky, kDemoFlare)));
                }
                EXPECT_FALSE(tscNear565(at(frames[f], crate), kDemoCrate));
            } else {
                EXPECT_TRUE(tscNear565(at(frames[f], sun), kDemoSky));
                EXPECT_TRUE(tscNear565(at(frames[f], crate), kDemoCrate));
            }
        }
        for (TSePrsAnimationGroup* group : prsGroups(*graph)) {
            TScFixed speed;
            group->getSpeed(speed);
            EXPECT_EQ(speed.raw(), kDemoSwitchRate);
        }

        timeline.reset();
        flares.reset();
        backDrop.reset();
        context.reset();
        graph.reset();
        files.fs.setLibrarySet(nullptr);
        tscSetImageManager(nullptr);
    }
    tscSetGraphicsDevice(nullptr);
}

}  // namespace
