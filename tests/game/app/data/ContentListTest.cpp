/*
 * Checks which cars and tracks a content list takes from the packs added to it, and what each
 * entry records. A list is created either from the save data, where the packs' own locked keys
 * decide, or from a profile, where its progress in each pack decides. Packs are then added one at
 * a time, and entries keep that order. An entry holds its pack's id and its index inside the pack,
 * which differs from its place in the list as soon as something is skipped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/data/ContentList.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "tests/game/app/data/GameDataTestSupport.h"

namespace {

class ContentListTest : public game_test::GameDataTest {};

// Collects the displayed names in list order, so one comparison checks the contents, the order and
// the count.
std::vector<std::string> names(const ContentList& list, bool cars) {
    std::vector<std::string> out;
    const int32_t count = cars ? list.getCarCount() : list.getTrackCount();
    for (int32_t i = 0; i < count; ++i) out.push_back((cars ? list.getCar(i) : list.getTrack(i))->name);
    return out;
}

}  // namespace

TEST_F(ContentListTest, ListsTheUnlockedCarsAndTracksOfEachPackWithNamesAndCharacteristics) {
    writeGame();
    writeLibrary("BRD_pack_1.cfl", game_test::defaultPack());
    // Pack 3: both cars free, but the first has no name key.
    writeLibrary("BRD_pack_3.cfl", {{"pack.ini", "id=3\nini=three.ini\n"},
                                    {"three.ini",
                                     "cars=2\ncar.1.locked=0\ncar.2.locked=0\ncar.2.name=car.fast\n"
                                     "car.2.characteristics=1,2\ntracks=0\n"}});
    ASSERT_NE(createGameData(), nullptr);
    ContentRegistry* registry = gameData->getContentRegistry();
    ContentList* list = ContentList::create(gameData->getSaveData(), registry);
    ASSERT_NE(list, nullptr);
    // From here gameData holds the list, which is why the test ends with releaseContentList
    // instead of a delete.
    gameData->setContentList(list);
    ASSERT_TRUE(list->addPack(registry->getPack(1)));
    ASSERT_TRUE(list->addPack(registry->getPack(3)));

    // Localised where a table has the name key, else the key itself.
    EXPECT_EQ(names(*list, true), (std::vector<std::string>{"Fast car", "car.odd", "Fast car"}));
    EXPECT_EQ(names(*list, false), (std::vector<std::string>{"Harbour"}));
    const ContentListEntry* first = list->getCar(0);
    EXPECT_EQ(first->packId, 1);
    EXPECT_EQ(first->index, 0);
    // The first value is cut to eight bits, 300 - 256 = 44, while the third keeps 1000 and so is
    // stored wider.
    EXPECT_EQ(first->first, 44) << "300 keeps its low byte";
    EXPECT_EQ(first->second, 20);
    EXPECT_EQ(first->third, 1000);
    const ContentListEntry* odd = list->getCar(1);
    EXPECT_EQ(odd->index, 2);
    EXPECT_EQ(odd->first + odd->second + odd->third, 0) << "no characteristics";
    EXPECT_EQ(list->getCar(2)->packId, 3);
    // The skipped first car still counts, so the second keeps index 1 although it is the only one
    // listed from pack 3.
    EXPECT_EQ(list->getCar(2)->index, 1);
    EXPECT_EQ(list->getCar(2)->second, 2);
    EXPECT_EQ(list->getCar(3), nullptr);
    // The message numbers cars from 1, as the keys do, so this is the car at index 0.
    EXPECT_NE(trace().find("Car 1 name missing in content pack 3!"), std::string::npos) << trace();

    // The arguments are pack id and index in the pack; the answer is the place in the list. Pack
    // 3's car 1 comes after two cars of pack 1, hence 2.
    EXPECT_EQ(list->findCar(3, 1), 2);
    EXPECT_EQ(list->findCar(1, 2), 1);
    // An unlisted car also gives 0, the place of the first entry, so a result of 0 alone does not
    // show that the car was found.
    EXPECT_EQ(list->findCar(1, 1), 0) << "locked: not listed";
    EXPECT_EQ(list->findTrack(1, 0), 0);

    gameData->releaseContentList();
    EXPECT_EQ(gameData->getContentList(), nullptr);
}

TEST_F(ContentListTest, AProfileListsOnlyWhatItsChampionshipUnlocked) {
    writeStandardContent();
    ASSERT_NE(createGameData(), nullptr);
    Profile* profile = gameData->getSaveData()->getProfile(0);
    profile->setCurrentPack(2);
    ContentList* list = ContentList::create(profile, gameData->getContentRegistry());
    gameData->setContentList(list);
    // Adding a pack succeeds even when it contributes nothing. Pack 1 has free cars, but they
    // count for the save data's list and not for a profile without progress there.
    ASSERT_TRUE(list->addPack(gameData->getContentRegistry()->getPack(1)));
    EXPECT_EQ(list->getCarCount(), 0) << "no championship in pack 1: nothing unlocked for the profile";
    EXPECT_EQ(list->getTrackCount(), 0);
    ASSERT_TRUE(list->addPack(gameData->getContentRegistry()->getPack(2)));
    // The default car (3) and the free tracks (1 and 3) of a new progress.
    EXPECT_EQ(list->getCarCount(), 1);
    EXPECT_EQ(list->getCar(0)->index, 2);
    EXPECT_EQ(list->getTrackCount(), 2);
}
