/*
 * Builds packs on disk, starts the game hub over them and checks what the registry made of them:
 * the packs it kept, its championship list, the free unlocks it wrote into the save data, and the
 * language it settled on. The libraries must be written before createGameData(), because the scan
 * happens during that call. To change the content, a test deletes the hub, rewrites files in the
 * scratch folder and starts again. State that has to outlive a restart therefore travels through
 * the save file in that folder.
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

class ContentRegistryTest : public game_test::GameDataTest {};

// A pack with a data file and nothing else of note.
Files plainPack(const std::string& descriptor, const std::string& data = "cars=0\n") {
    // The descriptor has to name plain.ini itself for the data to be reached, which lets a case
    // leave out the "ini" key to get a broken pack.
    return {{"pack.ini", descriptor}, {"plain.ini", data}};
}

}  // namespace

TEST_F(ContentRegistryTest, PackScanRegistersEachPackOnceInNameOrderAndSkipsBrokenOnesWithTheirTraceLines) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Files>> packs;  // besides the default pack 1
        std::set<uint16_t> ids;
        std::vector<uint16_t> championships;
        std::string traceLine;
    };
    const std::vector<Case> cases = {
        {"two packs with one id: the first name wins",
         {{"BRD_pack_b.cfl", plainPack("id=3\nini=plain.ini\n", "cars=0\nwho=b\n")},
          {"BRD_pack_a.cfl", plainPack("id=3\nini=plain.ini\n", "cars=0\nwho=a\n")}},
         {1, 3},
         {},
         "Multiple content packs have id 3! (Current pack: BRD_pack_b.cfl)"},
        {"id 0",
         {{"BRD_pack_zero.cfl", plainPack("id=0\nini=plain.ini\n")}},
         {1},
         {},
         "Invalid content pack id 0 defined in pack descriptor in content pack BRD_pack_zero.cfl!"},
        {"no data file named",
         {{"BRD_pack_noini.cfl", plainPack("id=4\n")}},
         {1},
         {},
         "Invalid content pack pack descriptor in content pack BRD_pack_noini.cfl!"},
        {"no descriptor",
         {{"BRD_pack_nodesc.cfl", {{"plain.ini", "cars=0\n"}}}},
         {1},
         {},
         "Cannot construct pack descriptor from content pack BRD_pack_nodesc.cfl!"},
        {"championships in id order",
         {{"BRD_pack_c7.cfl", plainPack("id=7\nini=plain.ini\nchampionship=1\n")},
          {"BRD_pack_c3.cfl", plainPack("id=3\nini=plain.ini\nchampionship=1\n")},
          {"BRD_pack_c5.cfl", plainPack("id=5\nini=plain.ini\nchampionship=1\n")},
          {"BRD_pack_c6.cfl", plainPack("id=6\nini=plain.ini\nchampionship=0\n")}},
         {1, 3, 5, 6, 7},
         {3, 5, 7},
         ""},
    };
    // The main library, pack 1 and the junk file are written once and spared by the cleanup below,
    // so pack 1 heads the expected ids in each case.
    writeGame();
    writeLibrary("BRD_pack_1.cfl", game_test::defaultPack());
    // Not a library at all, in every case.
    putFile("BRD_pack_junk.cfl", "not a library");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete gameData;
        // TearDown deletes gameData too, so it must not be left pointing at the freed hub if the
        // case stops early.
        gameData = nullptr;
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 is a prefix test. Packs of the previous case have to go, or
            // their ids would show up in this one.
            if (name.rfind("BRD_pack_", 0) == 0 && name != "BRD_pack_1.cfl" && name != "BRD_pack_junk.cfl")
                std::filesystem::remove(entry.path());
        }
        for (const auto& pack : c.packs) writeLibrary(pack.first, pack.second);
        ASSERT_NE(createGameData(), nullptr);
        ContentRegistry* registry = gameData->getContentRegistry();
        std::set<uint16_t> ids;
        for (uint16_t id = 1; id < 10; ++id) {
            if (registry->getPack(id))
                ids.insert(id);
        }
        EXPECT_EQ(ids, c.ids);
        // The count catches what the id set can't: with two packs of id 3 the set is {1, 3} even
        // if both were registered, but the count would be 3 instead of 2.
        EXPECT_EQ(registry->getPackCount(), static_cast<int32_t>(c.ids.size()));
        std::vector<uint16_t> championships;
        for (int32_t i = 0; i < registry->getChampionshipPackCount(); ++i)
            championships.push_back(registry->getChampionshipPackId(i));
        // The files are written as 7, 3, 5, 6 yet the list must read 3, 5, 7. Pack 6 says
        // championship=0, so it is registered but not listed.
        EXPECT_EQ(championships, c.championships);
        // An index outside the list, below or above, yields 0, which can't be mistaken for a pack
        // because id 0 is refused by the scan.
        EXPECT_EQ(registry->getChampionshipPackId(-1), 0);
        EXPECT_EQ(registry->getChampionshipPackId(registry->getChampionshipPackCount()), 0);
        if (!c.championships.empty()) {
            // The lookup goes from pack id to list position: in {3, 5, 7} pack 5 sits at index 1,
            // and pack 6, not being a championship, gives -1.
            EXPECT_EQ(registry->findChampionshipPack(5), 1);
            EXPECT_EQ(registry->findChampionshipPack(6), -1);
        }
        // Picks out the case with the doubled id. The championship case has a pack 3 as well, but
        // its data has no "who" key.
        if (registry->getPack(3) && c.championships.empty()) {
            EXPECT_STREQ(registry->getPack(3)->getString("who"), "a");
        }
        EXPECT_NE(trace().find(c.traceLine), std::string::npos) << trace();
        EXPECT_NE(trace().find("Unable to open content pack BRD_pack_junk.cfl!"), std::string::npos);
        // The main library is mounted again after the scan.
        EXPECT_STREQ(gameData->getResourceStack()->getString("persistent.data.file"), "save.dat");
        EXPECT_EQ(TScFile::exists("text/eng.txt") & 1, 1);
    }
}

TEST_F(ContentRegistryTest, WithoutTheDefaultPackTheGameEnds) {
    writeGame();
    writeLibrary("BRD_pack_2.cfl", game_test::championshipPack());
    // The statement runs in the death test's child process, so gameData stays null here and the
    // second check can start afresh, this time with no good pack at all.
    EXPECT_GAME_FATAL(createGameData(), "Unable to use default content pack! Please reinstall the game.");
    std::filesystem::remove(path("BRD_pack_2.cfl"));
    EXPECT_GAME_FATAL(createGameData(), "Unable to use default content pack! Please reinstall the game.");
}

TEST_F(ContentRegistryTest, FreeCarsAndTracksAreUnlockedInTheSaveDataAtEveryStart) {
    writeStandardContent();
    ASSERT_NE(createGameData(), nullptr);
    PersistentData* save = gameData->getSaveData();
    // A free car is flag bit 1, hence the value 2. Pack 1 frees its first and third car, indices 0
    // and 2, while a track has a plain 0 or 1.
    EXPECT_EQ(UnlockStore::getCarFlags(save, 1, 0), 2);
    EXPECT_EQ(UnlockStore::getCarFlags(save, 1, 1), 0);
    EXPECT_EQ(UnlockStore::getCarFlags(save, 1, 2), 2);
    EXPECT_EQ(UnlockStore::getTrackFlag(save, 1, 0), 1);
    EXPECT_EQ(UnlockStore::getTrackFlag(save, 1, 1), 0);
    // The player lost the free flags and won car 0 otherwise; the next start gives them back.
    UnlockStore::setCarFlag(save, 1, 0, 1, false);
    // The fourth argument is a bit number, not a mask: bit 3 is worth 8. Car 0 thus goes from 2 to
    // 0 to 8 before the restart.
    UnlockStore::setCarFlag(save, 1, 0, 3, true);
    UnlockStore::setCarFlag(save, 1, 2, 1, false);
    delete gameData;
    gameData = nullptr;
    ASSERT_NE(createGameData(), nullptr);
    save = gameData->getSaveData();
    // The start adds bit 1 to the saved 8 and keeps what was won, giving 10. Overwriting the flags
    // would leave 2.
    EXPECT_EQ(UnlockStore::getCarFlags(save, 1, 0), 8 | 2);
    EXPECT_EQ(UnlockStore::getCarFlags(save, 1, 2), 2);
    EXPECT_EQ(UnlockStore::getCarFlags(save, 2, 0), 2) << "the championship pack's free car";
}

TEST_F(ContentRegistryTest, LanguageIndexIsCorrectedAndCodesAreCutToThreeCharacters) {
    struct Case {
        const char* list;
        uint16_t saved;
        uint16_t language;
        const char* code;
        const char* name;  // the text "language"
    };
    // The saved index counts from 1, so 3 means the third entry. An index past the end, such as 5
    // in a list of three, falls back to 1. Blanks around a code are dropped, and "fran" becomes
    // "fra", which is what the "lang.fra" key needs.
    const Case cases[] = {
        {"eng,deu,fran", 5, 1, "eng", "English"},
        {"eng,deu,fran", 3, 3, "fra", "Francais"},
        {"eng, deu ,fran", 2, 2, "deu", "Deutsch"},
        {"", 2, 0, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.list << "\", saved " << c.saved);
        delete gameData;
        gameData = nullptr;
        std::string settings = game_test::standardSettings();
        // 22 is the length of "lang.list=eng,deu,fran"; it has to change together with the list in
        // standardSettings().
        settings.replace(settings.find("lang.list=eng,deu,fran"), 22, std::string("lang.list=") + c.list);
        writeGame(settings);
        writeLibrary("BRD_pack_1.cfl", game_test::defaultPack());
        ASSERT_NE(createGameData(), nullptr);
        gameData->getSaveData()->setLanguage(c.saved);
        ContentRegistry* registry = gameData->getContentRegistry();
        registry->reloadLanguage();
        // Filled without a terminator so that the check of code[3] proves getLanguageCode writes
        // one. The caller must supply four bytes: three characters and the null.
        char code[4] = {'x', 'x', 'x', 'x'};
        registry->getLanguageCode(code);
        EXPECT_EQ(registry->getLanguage(), c.language);
        EXPECT_STREQ(code, c.code);
        EXPECT_EQ(code[3], 0);
        EXPECT_STREQ(registry->getLanguageName(), c.name);
        EXPECT_EQ(registry->getLanguageCount(), c.language == 0 ? 0 : 3);
    }
}
