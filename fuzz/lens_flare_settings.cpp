// Lens-flare settings files: each input is "flares.ini" beside one small flare image, read over a
// scene with named nodes; lens flares that are made are rendered from three light positions into
// a direct frame buffer and through the 2D layer, so every count, place and fade they accepted is
// used.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/scene/extras/TSeLensFlare.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "fuzz/FuzzMemoryFiles.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tools/lib/TgaWriter.h"

namespace {

struct FlareScene {
    FlareScene() {
        TScTgaLoader::create();
        graph = TSeGraph::create();
        TSeGraphGroup* root = TSeGraphGroup::create(graph, 0);
        graph->setRootIndex(0);
        TSeGraphCamera* camera = TSeGraphCamera::create(graph, 1);
        graph->attach(0, 1);
        camera->setProjection(TScFixed::fromInt(1), 0, 0, 64, 48, TScFixed::fromInt(1),
                              TScFixed::fromInt(1000));
        graph->setActiveCameraIndex(1);
        sun = TSeGraphHelper::create(graph, 2);
        graph->attach(0, 2);
        graph->addName("sun", sun);
        TSeGraphHelper* moon = TSeGraphHelper::create(graph, 3);
        graph->attach(0, 3);
        graph->addName("moon", moon);
        moon->setEnabled(false);
        root->refresh();
        camera->refresh();
        context = TSeRenderContext::create(graph, &device);
        layer = TScDevice2DImageManager::create(&device);
        tscSetImageManager(layer);

        tsc_tools::TgaFileLayout image;
        image.topDown = true;
        image.width = image.height = 5;
        for (int32_t i = 0; i < 25; ++i) image.stored.push_back(i % 3 ? 0xFFC08040u : 0xFF000000u);
        flareImage = tsc_tools::makeTga(image);
    }
    void placeSun(int32_t x, int32_t y, int32_t z) {
        sun->setPosition(TScFixed::fromInt(x), TScFixed::fromInt(y), TScFixed::fromInt(z));
        sun->refresh();
    }

    FuzzMemoryFiles files;
    tsc_test::Fake2DDevice device{64, 48, true};
    TSeGraph* graph = nullptr;
    TSeGraphHelper* sun = nullptr;
    TSeRenderContext* context = nullptr;
    TScDevice2DImageManager* layer = nullptr;
    std::vector<uint8_t> flareImage;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FlareScene* scene = new FlareScene();
    if (size > (1u << 14))
        return 0;
    if (!scene->files.set(
            {{"flares.ini", data, size}, {"flare.tga", scene->flareImage.data(), scene->flareImage.size()}}))
        return 0;
    for (TSeLensFlare::DrawPath path : {TSeLensFlare::PATH_FRAME_BUFFER, TSeLensFlare::PATH_2D_LAYER}) {
        TSeLensFlare* flares = TSeLensFlare::create(scene->graph, "flares.ini", path);
        if (!flares)
            return 0;
        if (flares->getFlareCount() < 1 || flares->getFlareCount() > TSeLensFlare::kMaxFlares ||
            flares->getTargetCount() > TSeLensFlare::kMaxTargets)
            std::abort();
        for (int32_t t = 0; t < flares->getTargetCount(); ++t) {
            const int32_t brightness = flares->getTargetBrightness(t).raw();
            if (brightness < 0 || brightness > 65536)
                std::abort();
        }
        const int32_t lights[3][3] = {{0, 0, 20}, {30, -20, 25}, {-3, 2, 900}};
        for (const auto& light : lights) {
            scene->placeSun(light[0], light[1], light[2]);
            flares->render(scene->context);
        }
        delete flares;
    }
    return 0;
}
