// The demo set's low-battery notice on the real GL device (Mesa llvmpipe, headless), kept as
// build/test-artifacts/low-battery.tga: no part of the game asks for the notice, so no walk of the
// game shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/io/TScResourceDatabase.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScPcxLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/graphics/layer2d/TScGraphicsResourceBuilder.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/menus/splash/LowBatteryScreen.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"
#include "tests/game/app/data/GameDataTestSupport.h"

namespace {

const std::string kBin = TESSERA_BINARY_DIR "/bin";

class LowBatteryMesaTest : public game_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        for (const char* library : {"BRD-mira.cfl", "BRD_pack_demo.cfl"})
            std::filesystem::copy_file(kBin + "/" + library, path(library));
        tscWinceState().screenWidth = 640;
        tscWinceState().screenHeight = 480;
        ASSERT_TRUE(tscOpenMesaDevice(gl, 640, 480));
        tscSetImageLoaderList(&loaders);
        TScPcxLoader::create();
        TScTgaLoader::create();
        TScContext* context = TScCore::getContext();
        context->graphicsDevice = &gl;
        images.reset(TScDevice2DImageManager::create(&gl));
        ASSERT_NE(images, nullptr);
        context->imageManager = images.get();
        TScResourceDatabase::setDefaultBuilder(TScGraphicsResourceBuilder::get());
        ASSERT_NE(createGameData(), nullptr);
        // As the menu states hold them.
        ASSERT_TRUE(gameData->loadMenuResources());
        graph.reset(TSeGraph::create());
        ASSERT_NE(graph, nullptr);
        graph->setStateManager(gameData);
    }
    void TearDown() override {
        if (graph)
            graph->setStateManager(nullptr);
        graph.reset();
        // The hub's pictures go back to the image manager before it goes.
        if (gameData)
            gameData->unloadMenuResources();
        delete gameData;
        gameData = nullptr;
        TScContext* context = TScCore::getContext();
        context->imageManager = nullptr;
        images.reset();
        context->graphicsDevice = nullptr;
        tscDestroyImageLoaders();
        tscSetImageLoaderList(nullptr);
        GameDataTest::TearDown();
    }

    TScGLDevice gl;
    TScImageLoader* loaders = nullptr;
    std::unique_ptr<TScDevice2DImageManager> images;
    std::unique_ptr<TSeGraph> graph;
};

}  // namespace

TEST_F(LowBatteryMesaTest, TheDemoSetsNoticeIsPrintedOnItsPlate) {
    std::unique_ptr<LowBatteryScreen> screen(LowBatteryScreen::create(&gl, graph.get()));
    ASSERT_NE(screen, nullptr);
    screen->enter();
    ASSERT_NE(screen->getNotice(), nullptr);
    gl.beginScene();
    screen->paint();
    gl.endScene();
    const std::vector<uint32_t> frame = tscReadBackFrame(gl, "low-battery");
    ASSERT_EQ(frame.size(), 640u * 480u);
    // The notice's label spans (80, 140) to (560, 340) on the plate: text rows there hold the
    // plate's colour and the letters', and the last line ends well above the label's bottom.
    auto coloursOfRow = [&](int32_t y, int32_t x0, int32_t x1) {
        std::set<uint32_t> colours;
        for (int32_t x = x0; x < x1; ++x) colours.insert(frame[size_t(y) * 640 + size_t(x)] & 0xFFFFFF);
        return colours.size();
    };
    int32_t rowsWithText = 0;
    for (int32_t y = 140; y < 340; ++y) rowsWithText += coloursOfRow(y, 80, 560) > 2;
    EXPECT_GT(rowsWithText, 20) << "no text printed in the notice's rectangle";
    EXPECT_LE(coloursOfRow(335, 80, 560), 2u) << "the notice runs out of its rectangle";
    screen->leave();
}
