// The demo scene (SceneFixtures.h) drawn by the graph on the real GL device (Mesa llvmpipe): once
// unlit with everything, once lit with sprites and particles skipped, each frame checked at chosen
// pixels and kept as build/test-artifacts/scene-render-mesa*.tga; then unlit again with a vertex
// buffer per queued quad, which must not change a pixel.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/scene/render/TSeRenderQueue.h"
#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/engine/scene/render/SceneFixtures.h"

namespace {

using namespace tse_render_test;

TEST(TSeGraphSceneMesa, DrawsTheDemoSceneUnlitAndLit) {
    tsc_test::ImageFiles files;
    TScGLDevice device;
    ASSERT_TRUE(tscOpenMesaDevice(device, kDemoWidth, kDemoHeight));
    {
        ASSERT_TRUE(writeDemoTexture());
        DemoSceneResources resources;
        ASSERT_TRUE(resources.create(&device));
        std::unique_ptr<TSeGraph> graph(tse_scene_test::boxGraph());
        ASSERT_TRUE(buildDemoScene(graph.get(), resources));
        // One context for both frames, as the game keeps one: its caches carry over.
        std::unique_ptr<TSeRenderContext> context(TSeRenderContext::create(graph.get(), &device));
        const std::vector<uint32_t> unlit =
            renderDemoFrame(device, context.get(), false, "scene-render-mesa");
        expectDemoFrame(unlit, false);
        expectDemoFrame(renderDemoFrame(device, context.get(), true, "scene-render-mesa-lit"), true);
        // The queue's quads drawn each from a buffer of its own give the very same picture.
        ASSERT_TRUE(graph->getRenderQueue()->getQuadBufferReuse());
        graph->getRenderQueue()->setQuadBufferReuse(false);
        EXPECT_TRUE(renderDemoFrame(device, context.get(), false, "scene-render-mesa-per-quad") == unlit);
        graph->clear();
    }
    tscSetGraphicsDevice(nullptr);
}

}  // namespace
