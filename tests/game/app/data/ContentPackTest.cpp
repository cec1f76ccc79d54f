/*
 * Checks how a content pack gives out its texts, settings, driver cars and images, and how it
 * shares them through the registry and the resource stack. Packs load on first use and then sit on
 * the stack above the global settings, with the pack used last on top. Texts depend on the
 * language in the save data, and a change shows after reloadLanguage. Tests that need special
 * content write the libraries before they create the game data. Images are checked by the requests
 * that reach a recording builder, so no image file has to exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/core/io/TScResourceDatabase.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/data/UnlockStore.h"
#include "tests/game/app/data/GameDataTestSupport.h"

using game_test::Files;

namespace {

class ContentPackTest : public game_test::GameDataTest {};

// Images are recorded, not built: the flags of every request.
class RecordingBuilder : public TScResourceBuilder {
public:
    TSc2DImage* buildImage(const char* file, int32_t, uint32_t flags) override {
        requests.push_back(std::string(file) + "/" + std::to_string(flags));
        return reinterpret_cast<TSc2DImage*>(&requests);
    }
    // Nothing to free, since the handle points into the builder itself.
    void destroyImage(TSc2DImage*) override {}
    TScFontPrinter* buildPrinter(const char*, int32_t, uint32_t) override { return nullptr; }
    void destroyPrinter(TScFontPrinter*) override {}
    std::vector<std::string> requests;
};

}  // namespace

TEST_F(ContentPackTest, PackTextsFollowTheLanguageAndAMissingTableShowsKeys) {
    writeStandardContent();
    ASSERT_NE(createGameData(), nullptr);
    ContentRegistry* registry = gameData->getContentRegistry();
    ContentPack* pack = registry->getPack(1);
    ASSERT_NE(pack, nullptr);
    EXPECT_STREQ(pack->getTrackName(0), "Harbour");
    EXPECT_STREQ(registry->getText("car.slow"), "Slow car");
    EXPECT_STREQ(registry->getText("car.fast"), "Fast car") << "the global table";
    EXPECT_EQ(registry->getText("nowhere"), nullptr);

    // German: pack 1 has no table for it, which costs its texts, not the game.
    gameData->getSaveData()->setLanguage(2);
    // Setting the language alone is followed by this call, which reloads the tables of the packs
    // already loaded.
    registry->reloadLanguage();
    EXPECT_TRUE(pack->isLoaded());
    EXPECT_EQ(pack->getTrackName(0), nullptr);
    EXPECT_EQ(registry->getText("car.slow"), nullptr);
    EXPECT_STREQ(registry->getLanguageName(), "Deutsch");
    // Loading afresh under the missing language is a second path beside reloading, and it must
    // also leave the pack usable.
    pack->unload();
    pack->ensureLoaded();
    EXPECT_TRUE(pack->isLoaded());
    EXPECT_NE(trace().find("Unable to construct localization strings from - in content pack 1!"),
              std::string::npos)
        << trace();

    // A global text is found before a pack's.
    gameData->getSaveData()->setLanguage(1);
    registry->reloadLanguage();
    EXPECT_STREQ(registry->getText("car.slow"), "Slow car");
}

TEST_F(ContentPackTest, TheLastPackUsedAnswersFromTheTopOfTheStack) {
    writeGame();
    Files one = game_test::defaultPack();
    // Entry 1 of the pack's files is its settings text, so the added key ends up among the pack's
    // own settings.
    one[1].second += "shared=one\n";
    Files two = game_test::championshipPack();
    two[1].second += "shared=two\n";
    writeLibrary("BRD_pack_1.cfl", one);
    writeLibrary("BRD_pack_2.cfl", two);
    ASSERT_NE(createGameData(), nullptr);
    ContentPack* first = gameData->getContentRegistry()->getPack(1);
    ContentPack* second = gameData->getContentRegistry()->getPack(2);
    ResourceStack* stack = gameData->getResourceStack();
    EXPECT_EQ(stack->getString("shared"), nullptr) << "packs load on first use";
    EXPECT_STREQ(first->getString("shared"), "one");
    EXPECT_STREQ(second->getString("shared"), "two");
    EXPECT_STREQ(stack->getString("shared"), "two");
    // The value does not matter: any read counts as use and brings the first pack back to the top.
    first->getInt("cars");
    EXPECT_STREQ(stack->getString("shared"), "one");
    // Two packs and the global settings. Using a pack again moves it instead of adding it a second
    // time.
    EXPECT_EQ(stack->getCount(), 3);
    gameData->getContentRegistry()->unloadAllPacks();
    // The global settings stay at the bottom when the packs go, so their keys can still be read.
    EXPECT_EQ(stack->getCount(), 1);
    EXPECT_STREQ(stack->getString("persistent.data.file"), "save.dat");
}

TEST_F(ContentPackTest, DriverNamesTakeTheirKeyFormatOnlyWhenItReadsOneNumber) {
    struct Case {
        const char* format;
        const char* name;  // of driver 0
    };
    // The format comes from content and is filled with one number. A %s would take that number for
    // a pointer, a second %d would read an argument that was not passed, and a format without a
    // number would give all drivers the same key.
    const Case cases[] = {
        {"drivername.%d", "Ada"},
        {"drivername.%s", nullptr},
        {"drivername.%d.%d", nullptr},
        {"drivername.1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        delete gameData;
        gameData = nullptr;
        std::string settings = game_test::standardSettings();
        // 13 is the length of "drivername.%d", so exactly the standard format is replaced.
        settings.replace(settings.find("drivername.%d"), 13, c.format);
        writeGame(settings);
        writeLibrary("BRD_pack_1.cfl", game_test::defaultPack());
        writeLibrary("BRD_pack_2.cfl", game_test::championshipPack());
        ASSERT_NE(createGameData(), nullptr);
        ContentPack* pack = gameData->getContentRegistry()->getPack(2);
        pack->ensureLoaded();
        EXPECT_STREQ(pack->getDriverName(0), c.name);
    }
    // Checked after the loop, so the trace has to span the games of all four cases, the %s one
    // being the second.
    EXPECT_NE(
        trace().find(
            "driver.name.key.format \"drivername.%s\" of content pack 2 does not read exactly one number"),
        std::string::npos);
}

TEST_F(ContentPackTest, DriverCarsArePickedFromTheirListAndAnAbsentListGivesZero) {
    writeStandardContent();
    ASSERT_NE(createGameData(), nullptr);
    EXPECT_EQ(pickFromList(nullptr, &random), 0);
    EXPECT_EQ(pickFromList("", &random), 0);
    // The draw is taken modulo the number of entries: 4 % 3 is 1, which picks 5, and 2 % 3 is 2,
    // which picks 7. Blanks around an entry do not matter.
    random.script = {4, 2};
    EXPECT_EQ(pickFromList(" 3, 5 ,7", &random), 5);
    EXPECT_EQ(pickFromList("3,5,7", &random), 7);
    ContentPack* pack = gameData->getContentRegistry()->getPack(2);
    random.script = {1};
    // Driver 1's list is "2,3": the second entry, minus 1.
    EXPECT_EQ(pack->pickDriverCar(0), 2);
    // An empty list picks 0, and 0 - 1 gives -1, which cannot be mistaken for a car index.
    EXPECT_EQ(pack->pickDriverCar(40), -1) << "no such driver: an empty list";
}

TEST_F(ContentPackTest, PackImagesUseTheMenuFlagsAndMaskImagesStayLockable) {
    RecordingBuilder builder;
    // Set before the game is created, so that its databases send their image requests here.
    TScResourceDatabase::setDefaultBuilder(&builder);
    writeGame();
    writeLibrary("BRD_pack_1.cfl", game_test::defaultPack());
    Files champ = game_test::championshipPack();
    champ[1].second +=
        "image:championship.menuimage.1=menu1.tga\nimage:championship.menumaskimage.1=mask1.tga\n"
        "championship.league.1.background.default=bg\nimage:bg=bg.tga\n";
    writeLibrary("BRD_pack_2.cfl", champ);
    ASSERT_NE(createGameData(), nullptr);
    ContentPack* pack = gameData->getContentRegistry()->getPack(2);
    EXPECT_NE(pack->getLeagueDefaultBackground(0), nullptr);
    EXPECT_NE(pack->getMenuImage(0), nullptr);
    EXPECT_NE(pack->getMenuMaskImage(0), nullptr);
    EXPECT_EQ(pack->getDialogueImage(0), nullptr);
    // Requests appear in the order of the calls above, and the absent dialogue image makes none.
    // The mask's flags are the menu's plus one bit, 7178 + 131072 = 138250.
    EXPECT_EQ(builder.requests,
              (std::vector<std::string>{"bg.tga/7178", "menu1.tga/7178", "mask1.tga/138250"}));
    // The databases give their images back to the builder, while it lives.
    delete gameData;
    // The builder is a local that ends with this test, before the fixture is torn down, so the
    // game goes first. The null pointer keeps it from being deleted twice.
    gameData = nullptr;
}
