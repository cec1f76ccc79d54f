#pragma once
// The game's data hub and graph over a headless GL device at 640 x 480, for benchmarks of what the
// game draws: the 2D image manager and resource builder on the device, the game library and an
// empty pack 1 written into a scratch engine. What it sets in the process is put back when it goes.

#include <cstdlib>

#include "bench/ScratchEngine.h"
#include "engine/core/io/TScResourceDatabase.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/graphics/layer2d/TScGraphicsResourceBuilder.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/app/GameData.h"
#include "game/app/GameDataMount.h"
#include "game/app/GameRandom.h"

class MesaGame {
public:
    MesaGame()
        : m_previousWidth(tscWinceState().screenWidth), m_previousHeight(tscWinceState().screenHeight) {
        TScTgaLoader::create();
        // The shell's screen, which the device takes its size from.
        tscWinceState().screenWidth = 640;
        tscWinceState().screenHeight = 480;
    }
    ~MesaGame() {
        if (graph) {
            graph->setStateManager(nullptr);
            delete graph;
        }
        delete gameData;
        TScResourceDatabase::setDefaultBuilder(nullptr);
        TScCore::getContext()->graphicsDevice = nullptr;
        tscWinceState().screenWidth = m_previousWidth;
        tscWinceState().screenHeight = m_previousHeight;
    }

    // False without a headless EGL/GLES device.
    bool openDevice() {
        if (!device.open(0))
            return false;
        TScContext* context = TScCore::getContext();
        context->graphicsDevice = &device;
        context->imageManager = TScDevice2DImageManager::create(&device);
        TScResourceDatabase::setDefaultBuilder(TScGraphicsResourceBuilder::get());
        return true;
    }

    // The game library holds the files; the hub reads "BRD.ini" and states the graph.
    void createGame(const ScratchEngine::Files& gameFiles) {
        engine.write(kGameDataLibrary, gameFiles);
        engine.write("BRD_pack_1.cfl",
                     {{"pack.ini", "id=1\nini=pack1.ini\n"}, {"pack1.ini", "cars=0\ntracks=0\n"}});
        mountGameData();
        gameData = GameData::create("BRD.ini", &m_random, nullptr);
        graph = TSeGraph::create();
        if (!gameData || !graph)
            std::abort();
        graph->setStateManager(gameData);
    }

    ScratchEngine engine;
    TScGLDevice device;
    GameData* gameData = nullptr;
    TSeGraph* graph = nullptr;

private:
    class NoRandom : public GameRandom {
    public:
        uint32_t next() override { return 0; }
    };

    int32_t m_previousWidth;
    int32_t m_previousHeight;
    NoRandom m_random;
};
