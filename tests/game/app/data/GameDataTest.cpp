/*
 * Starts the whole hub and checks how its parts depend on one another: the resource stack over the
 * settings and menu resources, the roster that follows the selected profile's pack, and the audio
 * that follows the two sound switches. The main library must be mounted before GameData::create,
 * and a missing library or settings file ends the game. Tests that restart the hub delete it first
 * and then fetch their objects from the new one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/core/io/TScResourceDatabase.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/data/UnlockStore.h"
#include "tests/game/app/data/GameDataTestSupport.h"

using game_test::Files;

namespace {

using game_test::GameDataTest;

}  // namespace

TEST_F(GameDataTest, WithoutGameSettingsOrMainLibraryTheGameEnds) {
    // The library holds no "BRD.ini".
    writeLibrary(kGameDataLibrary, {{"other.ini", "x=1\n"}});
    // This mount succeeds because the library exists, so the stop checked next comes from the
    // missing settings file alone.
    mountGameData();
    EXPECT_GAME_FATAL(GameData::create("BRD.ini", &random, &audio),
                      "Unable to construct core data resource.");
    std::filesystem::remove(path(kGameDataLibrary));
    EXPECT_GAME_FATAL(mountGameData(), "Unable to open game data! Please reinstall the game.");
}

TEST_F(GameDataTest, MenuResourcesStandAboveTheSettingsWhileLoaded) {
    writeStandardContent();
    ASSERT_NE(createGameData(), nullptr);
    ResourceStack* stack = gameData->getResourceStack();
    EXPECT_EQ(stack->getAt(0), gameData->getGameSettings());
    EXPECT_EQ(stack->getSound("menu.move"), nullptr);
    ASSERT_TRUE(gameData->loadMenuResources());
    ASSERT_TRUE(gameData->loadMenuResources()) << "already loaded";
    // Settings plus menu make two entries. The second load reports success without pushing the
    // menu again, so a single unload brings the count back to 1.
    EXPECT_EQ(stack->getCount(), 2);
    EXPECT_STREQ(stack->getString("menu.title"), "Boltrun");
    EXPECT_NE(stack->getSound("menu.move"), nullptr);
    gameData->unloadMenuResources();
    EXPECT_EQ(stack->getSound("menu.move"), nullptr);
    EXPECT_EQ(stack->getCount(), 1);

    delete gameData;
    gameData = nullptr;
    std::string settings = game_test::standardSettings();
    // Points "menu.common" at a file the library does not hold. The failed load must leave neither
    // a menu object nor an extra stack entry behind.
    settings.replace(settings.find("menu.ini"), 8, "nomenu.ini");
    writeGame(settings);
    ASSERT_NE(createGameData(), nullptr);
    EXPECT_FALSE(gameData->loadMenuResources());
    EXPECT_EQ(gameData->getMenuResources(), nullptr);
    EXPECT_EQ(gameData->getResourceStack()->getCount(), 1);
    EXPECT_NE(trace().find("Cannot initialize common menu resources (menu.common)"), std::string::npos);
}

TEST_F(GameDataTest, CreateBuildsTheHubOverTheSettingsAndTheCurrentProfilesPack) {
    writeStandardContent();
    ASSERT_NE(createGameData(), nullptr);
    EXPECT_EQ(gameData->getResourceStack()->getCount(), 1);
    EXPECT_EQ(gameData->getContentRegistry()->getPackCount(), 2);
    EXPECT_TRUE(std::filesystem::exists(path("user/save.dat"))) << "the defaults are saved at once";
    EXPECT_EQ(gameData->getCurrentProfile(), nullptr);
    EXPECT_EQ(gameData->getCurrentPack(), nullptr);
    EXPECT_EQ(gameData->getOpponentRoster()->getSlotCount(), 2);
    // 65536 is 1.0 in 16.16 fixed point. The two slots exist without a pack, whereas the drivers
    // come from one and are still absent.
    EXPECT_EQ(gameData->getOpponentRoster()->getSlot(0)->skill, 65536);
    EXPECT_EQ(gameData->getOpponentRoster()->getDriverCount(), 0);

    // A profile in the championship pack: selecting it loads the pack's drivers with the cars of
    // its progress, and so does the next start.
    PersistentData* save = gameData->getSaveData();
    Profile* profile = save->getProfile(1);
    profile->setInUse();
    profile->setName("Cy");
    profile->setCurrentPack(2);
    // Selecting is what loads the drivers, so the profile has to be in use and have its pack set
    // beforehand.
    save->selectProfile(1);
    EXPECT_EQ(gameData->getCurrentProfile(), profile);
    ASSERT_NE(gameData->getCurrentPack(), nullptr);
    EXPECT_EQ(gameData->getCurrentPack()->getId(), 2);
    PackProgress* progress = gameData->getCurrentPackProgress();
    ASSERT_NE(progress, nullptr);
    OpponentRoster* roster = gameData->getOpponentRoster();
    ASSERT_EQ(roster->getDriverCount(), 6);
    for (int32_t n = 0; n < 6; ++n) {
        // A driver's saved car packs two values: the low byte is the car index and the high byte a
        // flag bit number. The skill of 50 percent becomes 32768.
        EXPECT_EQ(roster->getDriver(n)->car, progress->getDriverCar(n) & 0xFF) << n;
        EXPECT_EQ(roster->getDriver(n)->skill, 32768);
        EXPECT_EQ(roster->getDriver(n)->packId, 2);
    }
    // 0x0502 splits into car 2 and flag bit 5, the values expected from the roster after the
    // restart.
    progress->setDriverCar(3, 0x0502);
    delete gameData;
    gameData = nullptr;
    ASSERT_NE(createGameData(), nullptr);
    ASSERT_EQ(gameData->getOpponentRoster()->getDriverCount(), 6);
    EXPECT_EQ(gameData->getOpponentRoster()->getDriver(3)->car, 2);
    EXPECT_EQ(gameData->getOpponentRoster()->getDriver(3)->carFlagBit, 5);

    EXPECT_TRUE(gameData->loadChampionship(2));
    EXPECT_NE(gameData->getChampionship(), nullptr);
    // A failed load also drops the championship that was loaded before it, so callers can't go on
    // using the old one.
    EXPECT_FALSE(gameData->loadChampionship(99));
    EXPECT_EQ(gameData->getChampionship(), nullptr);
    gameData->setHighScoreSelection(2, 4);
    EXPECT_EQ(gameData->getHighScoreKind(), 2);
    EXPECT_EQ(gameData->getHighScoreIndex(), 4);
}

TEST_F(GameDataTest, SoundSwitchesStopTheAudioWithTheLastOneOffAndResumeItWithTheFirstOneOn) {
    writeStandardContent();
    ASSERT_NE(createGameData(), nullptr);
    PersistentData* save = gameData->getSaveData();
    struct Step {
        bool effects;  // which switch changes
        bool on;
        std::vector<std::string> calls;
    };
    // Both switches start on. Audio stops only at the second step, when the last one goes off, and
    // resumes at the fourth, when the first comes back; repeating a setting calls nothing.
    const Step steps[] = {
        {false, false, {}},  // music off, effects still on
        {true, false, {"stopAll", "suspendOutput"}},
        {true, false, {}},  // already off
        {false, true, {"resumeAudio"}},
        {true, true, {}},
    };
    for (const Step& s : steps) {
        // Cleared before the switch changes, so that a step is compared with its own calls and not
        // with those of the start or of earlier steps.
        audio.calls.clear();
        if (s.effects)
            save->setSoundEnabled(s.on);
        else
            save->setMusicEnabled(s.on);
        EXPECT_EQ(audio.calls, s.calls);
    }
    EXPECT_TRUE(save->isSoundEnabled());
    EXPECT_TRUE(save->isMusicEnabled());
}
