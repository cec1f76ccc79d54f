// The scene extras, per frame. Informational: no library does these jobs. Four 32 x 32 lens flares
// of one light added into a 640 x 480 direct frame buffer as run-length sprites; the sky-box
// back-drop (a 256 x 64 panorama with sky and ground bands) drawn into the same frame buffer
// through the 2D layer's software path; 1 000 world-space debug segments projected and clipped.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/scene/extras/TSeDebugLines.h"
#include "engine/scene/extras/TSeLensFlare.h"
#include "engine/scene/extras/TSeSkyBoxBackDrop.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/engine/graphics/ImageFileSupport.h"

namespace {

constexpr int32_t O = TSC_FIXED_ONE;

tsc_test::Bytes tga(int32_t width, int32_t height, uint32_t (*pixel)(int32_t, int32_t)) {
    tsc_test::TgaFileLayout image;
    image.topDown = true;
    image.width = width;
    image.height = height;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) image.stored.push_back(0xFF000000u | pixel(x, y));
    }
    return tsc_test::makeTga(image);
}

// A ring of light on black.
uint32_t flarePixel(int32_t x, int32_t y) {
    const int32_t dx = x - 16, dy = y - 16, r2 = dx * dx + dy * dy;
    return r2 < 256 && r2 > 100 ? 0x604830u : 0;
}

uint32_t panoramaPixel(int32_t x, int32_t y) {
    return y > 32 + (x * 7 % 23) ? 0x406030u : 0x8090C0u;
}

// A camera at the origin looking along +z over the 640 x 480 direct frame buffer, with a light
// helper in view and the 2D layer over the same device.
struct ExtrasBenchScene {
    ExtrasBenchScene() {
        files.put("flare.tga", tga(32, 32, flarePixel));
        files.put("sky.tga", tga(256, 64, panoramaPixel));
        std::string flares = "FLARECOUNT=4\nFADEWIDTH=40\nTARGETCOUNT=1\nTARGET1=sun\n";
        for (int32_t i = 1; i <= 4; ++i) {
            flares += "POS" + std::to_string(i) + "=" + std::to_string(1.0 - 0.6 * i) + "\nFILE" +
                      std::to_string(i) + "=flare.tga\n";
        }
        files.put("bench-flares.ini", flares);
        files.put("sky.ini", std::string("skyBox.backDrop.texture=sky.tga\nskyBox.backDrop.loopCount=3\n"));
        graph.reset(TSeGraph::create());
        TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 0);
        graph->setRootIndex(0);
        camera = TSeGraphCamera::create(graph.get(), 1);
        graph->attach(0, 1);
        camera->setProjection(TScFixed::fromRaw(O), 0, 0, 640, 480, TScFixed::fromRaw(O),
                              TScFixed::fromInt(1000));
        camera->setDirection(TScFixed::fromRaw(O / 4), TScFixed::fromRaw(O / 8), TScFixed::fromRaw(O));
        graph->setActiveCameraIndex(1);
        TSeGraphHelper* sun = TSeGraphHelper::create(graph.get(), 2);
        graph->attach(0, 2);
        sun->setName("sun");
        sun->setPosition(TScFixed::fromInt(40), TScFixed::fromInt(30), TScFixed::fromInt(200));
        root->refresh();
        camera->refresh();
        sun->refresh();
        context.reset(TSeRenderContext::create(graph.get(), &device));
        layer.reset(TScDevice2DImageManager::create(&device));
        tscSetImageManager(layer.get());
    }
    ~ExtrasBenchScene() { tscSetImageManager(nullptr); }

    tsc_test::ImageFiles files;
    tsc_test::Fake2DDevice device{640, 480, true};
    std::unique_ptr<TSeGraph> graph;
    TSeGraphCamera* camera = nullptr;
    std::unique_ptr<TSeRenderContext> context;
    std::unique_ptr<TScDevice2DImageManager> layer;
};

void BM_LensFlareFrameBuffer(benchmark::State& state) {
    ExtrasBenchScene scene;
    std::unique_ptr<TSeLensFlare> flares(
        TSeLensFlare::create(scene.graph.get(), "bench-flares.ini", TSeLensFlare::PATH_FRAME_BUFFER));
    if (!flares) {
        state.SkipWithError("no lens flares");
        return;
    }
    for (auto _ : state) flares->render(scene.context.get());
}
BENCHMARK(BM_LensFlareFrameBuffer);

void BM_SkyBoxBackDropFrameBuffer(benchmark::State& state) {
    ExtrasBenchScene scene;
    std::unique_ptr<TSeSkyBoxBackDrop> backDrop(TSeSkyBoxBackDrop::create("sky.ini"));
    if (!backDrop) {
        state.SkipWithError("no back-drop");
        return;
    }
    for (auto _ : state) backDrop->render(scene.context.get());
}
BENCHMARK(BM_SkyBoxBackDropFrameBuffer);

void BM_DebugLinesProjected(benchmark::State& state) {
    ExtrasBenchScene scene;
    std::unique_ptr<TSeDebugLines> lines(TSeDebugLines::create(1000));
    // Segments around the view: some cross the near plane or the screen edges, some lie behind.
    TScVector3 ends[1000][2];
    uint32_t x = 99;
    auto next = [&x](int32_t range) {
        x = x * 1103515245u + 12345u;
        return TScFixed::fromRaw(int32_t((x >> 8) % uint32_t(2 * range * O)) - range * O);
    };
    for (auto& e : ends) {
        e[0] = TScVector3(next(60), next(40), next(120) + TScFixed::fromInt(100));
        e[1] = TScVector3(next(60), next(40), next(120) + TScFixed::fromInt(100));
    }
    for (auto _ : state) {
        lines->clear();
        for (const auto& e : ends) lines->pushProjected(e[0], e[1], scene.camera, 0xFF00FF80u);
        benchmark::DoNotOptimize(lines->getCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_DebugLinesProjected);

}  // namespace
