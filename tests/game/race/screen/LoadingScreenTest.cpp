// The loading screen over the game's data hub: the picture chosen by language, what a missing
// picture and a failed load end with, and the state a finished load moves on to.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/PersistentData.h"
#include "game/race/screen/LoadingScreenImpl.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/engine/graphics/Fake2DLayer.h"
#include "tests/game/app/data/GameDataTestSupport.h"
#include "tools/lib/Picture.h"
#include "tools/lib/TgaWriter.h"

namespace {

// A level loader whose loads end as the test says.
class StubLoader : public LevelLoader {
public:
    void addLoadListener(LevelLoadListener*) override {}
    void removeLoadListener(LevelLoadListener*) override {}
    bool loadRaceTrack() override { return false; }
    void unloadAll() override {}
    const char* getLastError() const override { return "Level file dunes.lvl is broken"; }
    void setRecordReader(LevelRecordReader*) override {}
};

std::string tga(int32_t width, int32_t height) {
    const std::vector<uint8_t> bytes =
        tsc_tools::encodeTga(tsc_tools::Picture(width, height, 0xFF2040C0u), 24, false);
    return std::string(bytes.begin(), bytes.end());
}

class LoadingScreenTest : public game_test::GameDataTest {
protected:
    void TearDown() override {
        delete screen;
        if (graph) {
            graph->setStateManager(nullptr);
            graph->setResourceManager(nullptr);
            // A resource manager lets go of its graph's resources as it goes.
            loader.reset();
            delete graph;
        }
        // The manager is the fixture's, not the context's to delete.
        TScCore::getContext()->imageManager = nullptr;
        GameDataTest::TearDown();
    }
    // The game with the loading keys given, in the language of that 1-based number.
    void start(const std::string& keys, uint16_t language) {
        game_test::Files files = game_test::standardGameFiles();
        files.push_back({"pics/loading.tga", tga(8, 6)});
        files.push_back({"pics/laden.tga", tga(4, 2)});
        writeGame(game_test::standardSettings() + keys, files);
        writeLibrary("BRD_pack_1.cfl", game_test::defaultPack());
        ASSERT_NE(createGameData(), nullptr);
        // As the game's start-up hook: pictures are TGA files.
        TScTgaLoader::create();
        TScCore::getContext()->imageManager = &images;
        gameData->getSaveData()->setLanguage(language);
        gameData->getContentRegistry()->reloadLanguage();
        graph = TSeGraph::create();
        ASSERT_NE(graph, nullptr);
        graph->setStateManager(gameData);
        graph->setResourceManager(loader.get());
        screen = LoadingScreenImpl::create(&device, graph);
        ASSERT_NE(screen, nullptr);
    }

    tsc_test::Fake2DDevice device;
    tsc_test::FakeImageManager images;
    std::unique_ptr<StubLoader> loader = std::make_unique<StubLoader>();
    TSeGraph* graph = nullptr;
    LoadingScreenImpl* screen = nullptr;
};

}  // namespace

TEST_F(LoadingScreenTest, ThePictureOfTheLanguageOrTheCommonOne) {
    start("loading=pics/loading.tga\nloading.deu=pics/laden.tga\n", 1);
    struct Case {
        uint16_t language;
        const char* name;
        int32_t width;
    };
    // English has no picture of its own, French no key: both show the common one.
    for (const Case& c :
         {Case{2, "pics/laden.tga", 4}, Case{1, "pics/loading.tga", 8}, Case{3, "pics/loading.tga", 8}}) {
        gameData->getSaveData()->setLanguage(c.language);
        gameData->getContentRegistry()->reloadLanguage();
        EXPECT_STREQ(screen->findPictureName(), c.name) << c.language;
        images.log.draws.clear();
        screen->enter();
        ASSERT_NE(screen->getPicture(), nullptr) << c.language;
        EXPECT_EQ(static_cast<tsc_test::FakeImage*>(screen->getPicture())->surface->getWidth(), c.width);
        EXPECT_EQ(static_cast<tsc_test::FakeImage*>(screen->getPicture())->flags, 4104u);
        // The picture is drawn at once, at the top left, and again on every paint.
        ASSERT_EQ(images.log.draws.size(), 1u);
        EXPECT_EQ(images.log.draws[0].x, 0);
        EXPECT_EQ(images.log.draws[0].y, 0);
        screen->paint();
        EXPECT_EQ(images.log.draws.size(), 2u);
        screen->leave();
        EXPECT_EQ(screen->getPicture(), nullptr);
    }
}

TEST_F(LoadingScreenTest, AMissingPictureEndsTheGame) {
    start("loading=pics/gone.tga\n", 1);
    EXPECT_GAME_FATAL(screen->enter(), "LoadingScreen: Unable to load file pics/gone.tga");
}

TEST_F(LoadingScreenTest, ALoadedLevelMovesOnAtOnceAndAFailedOneEndsTheGame) {
    start("loading=pics/loading.tga\n", 1);
    screen->setNextState(31);
    fake->tickCount += 5000;
    screen->onLevelLoaded();
    EXPECT_EQ(gameData->getRequestedState(), 31);
    EXPECT_EQ(gameData->getDueTime(), static_cast<int32_t>(TScCore::getTick()));
    EXPECT_GAME_FATAL(screen->onLevelLoadFailed(), "Level file dunes.lvl is broken");
}
