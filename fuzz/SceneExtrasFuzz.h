#pragma once
// The scene the scene-extras fuzz targets draw into: a camera looking along +z from the origin of
// a root group over a 64 x 48 direct frame buffer (the recording device), the 2D layer over that
// device, the TGA loader, and a file set the target fills with each input. Made once per target
// and kept for the process.
#include <cstdint>
#include <vector>

#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "fuzz/FuzzMemoryFiles.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tools/lib/TgaWriter.h"

struct SceneExtrasFuzz {
    SceneExtrasFuzz() {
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
        camera->refresh();
        context = TSeRenderContext::create(graph, &device);
        layer = TScDevice2DImageManager::create(&device);
        tscSetImageManager(layer);
    }

    // A top-down 24-bit TGA of width x height pixels whose pixel i is 0xFF000000 | colour(i).
    template <class Colour>
    static std::vector<uint8_t> image(int32_t width, int32_t height, Colour colour) {
        tsc_tools::TgaFileLayout layout;
        layout.topDown = true;
        layout.width = width;
        layout.height = height;
        for (int32_t i = 0; i < width * height; ++i) layout.stored.push_back(0xFF000000u | colour(i));
        return tsc_tools::makeTga(layout);
    }

    FuzzMemoryFiles files;
    tsc_test::Fake2DDevice device{64, 48, true};
    TSeGraph* graph = nullptr;
    TSeGraphGroup* root = nullptr;
    TSeGraphCamera* camera = nullptr;
    TSeRenderContext* context = nullptr;
    TScDevice2DImageManager* layer = nullptr;
};
