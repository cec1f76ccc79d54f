// Sky-box back-drop settings: each input is "sky.ini" beside one small panorama image; a back-drop
// that is made is drawn through the 2D layer into a direct frame buffer for three view directions,
// so every offset, loop count and colour it accepted is used.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/scene/extras/TSeSkyBoxBackDrop.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "fuzz/FuzzMemoryFiles.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tools/lib/TgaWriter.h"

namespace {

struct SkyScene {
    SkyScene() {
        TScTgaLoader::create();
        graph = TSeGraph::create();
        root = TSeGraphGroup::create(graph, 0);
        graph->setRootIndex(0);
        camera = TSeGraphCamera::create(graph, 1);
        graph->attach(0, 1);
        camera->setProjection(TScFixed::fromInt(1), 0, 0, 64, 48, TScFixed::fromInt(1),
                              TScFixed::fromInt(1000));
        graph->setActiveCameraIndex(1);
        root->refresh();
        context = TSeRenderContext::create(graph, &device);
        layer = TScDevice2DImageManager::create(&device);
        tscSetImageManager(layer);

        tsc_tools::TgaFileLayout image;
        image.topDown = true;
        image.width = 12;
        image.height = 6;
        for (int32_t i = 0; i < 72; ++i) image.stored.push_back(0xFF000000u | uint32_t(i * 0x030507));
        panorama = tsc_tools::makeTga(image);
    }
    void look(int32_t dx, int32_t dy, int32_t dz) {
        camera->setDirection(TScFixed::fromInt(dx), TScFixed::fromInt(dy), TScFixed::fromInt(dz));
        camera->refresh();
    }

    FuzzMemoryFiles files;
    tsc_test::Fake2DDevice device{64, 48, true};
    TSeGraph* graph = nullptr;
    TSeGraphGroup* root = nullptr;
    TSeGraphCamera* camera = nullptr;
    TSeRenderContext* context = nullptr;
    TScDevice2DImageManager* layer = nullptr;
    std::vector<uint8_t> panorama;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SkyScene* scene = new SkyScene();
    if (size > (1u << 14))
        return 0;
    if (!scene->files.set(
            {{"sky.ini", data, size}, {"sky.tga", scene->panorama.data(), scene->panorama.size()}}))
        return 0;
    TSeSkyBoxBackDrop* backDrop = TSeSkyBoxBackDrop::create("sky.ini");
    if (!backDrop)
        return 0;
    if ((backDrop->getSkyColour() >> 24) != 0xFF || (backDrop->getGroundColour() >> 24) != 0xFF ||
        backDrop->getImageWidth() != 12)
        std::abort();
    const int32_t directions[3][3] = {{0, 0, 1}, {1, 3, -1}, {-2, -5, 1}};
    for (const auto& d : directions) {
        scene->look(d[0], d[1], d[2]);
        backDrop->render(scene->context);
    }
    delete backDrop;
    return 0;
}
