/*
 * Checks a profile's progress in a championship pack: its starting values, its reset, the episode
 * and event track it stands at, and the cars drawn for its drivers. Progress is reached through
 * getPackProgress, which also carries out a pending reset: a test marks the progress with
 * setLoaded(false) and the next query starts it anew. The random script must be filled before that
 * query, since the draws happen inside it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ScoreTable.h"
#include "tests/game/app/data/GameDataTestSupport.h"

namespace {

// Starts each test with pack 2 as the championship and profile 0 selected in it. The profile
// belongs to the hub's save data, so a test that restarts the hub must fetch it again.
class PackProgressTest : public game_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        startInChampionship();
        profile = gameData->getSaveData()->getProfile(0);
    }

    std::vector<uint16_t> driverCars(const PackProgress& progress) const {
        std::vector<uint16_t> cars;
        for (int32_t n = 0; n < progress.getDriverCount(); ++n) cars.push_back(progress.getDriverCar(n));
        return cars;
    }

    // Looked up at each call rather than stored, because a restart replaces the registry and its
    // packs.
    ContentPack* pack() const { return gameData->getContentRegistry()->getPack(2); }

    Profile* profile = nullptr;
};

}  // namespace

TEST_F(PackProgressTest, ANewProgressStartsWithTheDefaultCarTheFreeTracksAndThePacksDrivers) {
    PackProgress* progress = profile->getPackProgress(2);
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isLoaded());
    EXPECT_EQ(progress->getEventTrack(), -1);
    EXPECT_EQ(progress->getPoints(), 0u);
    // "championship.defaultcar=3": car index 2 with flag bit 1.
    EXPECT_EQ(progress->getCarFlag(2), 2);
    EXPECT_EQ(progress->getCarFlag(0), 0);
    EXPECT_EQ(progress->getTrackFlag(0), 1);
    EXPECT_EQ(progress->getTrackFlag(1), 0);
    EXPECT_EQ(progress->getTrackFlag(2), 1);
    EXPECT_EQ(UnlockStore::getCarFlags(profile, 2, 2), 2) << "the profile's lists are the progress's";
    ASSERT_EQ(progress->getDriverCount(), 6);
    uint8_t state[PackProgress::kDriverStateBytes];
    progress->getDriverState(3, state);
    // Index 3 is "driver.4": its name, menu image and dialogue image are all 4 in the data and 3
    // here, followed by the active state 1 and a last byte that starts at 0. Its stunt points are
    // 10 * 4.
    EXPECT_EQ(std::vector<uint8_t>(state, state + 5), (std::vector<uint8_t>{3, 3, 3, 1, 0}));
    EXPECT_EQ(progress->getDriverStuntPoints(3), 40u);
    // The buffer still holds driver 3's bytes, so the zeros show that a query beyond the count
    // clears it instead of leaving it alone.
    progress->getDriverState(6, state);
    EXPECT_EQ(std::vector<uint8_t>(state, state + 5), (std::vector<uint8_t>{0, 0, 0, 0, 0}))
        << "beyond the count";
    // Setting a driver out of range is ignored, and asking about one gives false.
    progress->setDriverBeaten(9, 1);
    EXPECT_FALSE(progress->isDriverBeaten(9));

    // Pack 1 has no championship: no progress, and the profile unlocks nothing there.
    EXPECT_EQ(profile->getPackProgress(1), nullptr);
    EXPECT_EQ(UnlockStore::getCarFlags(profile, 1, 0), 0);
    // Without a progress there is nowhere to keep the flag, so the call has no effect and the next
    // read is still 0.
    UnlockStore::setCarFlag(profile, 1, 0, 1, true);
    EXPECT_EQ(UnlockStore::getCarFlags(profile, 1, 0), 0);
    EXPECT_EQ(profile->getPackProgress(77), nullptr) << "an unknown pack";
}

TEST_F(PackProgressTest, AResetClearsTheRecordsOfItsOwnPackOnly) {
    // The empty value for times, where lower is better: a first real time beats it. Points and the
    // hall of fame start from 0 instead.
    const uint32_t kNone = 0xFFFFFFFFu;
    struct Record {
        uint32_t key;
        uint32_t after;
    };
    const Record records[] = {
        {makeRecordKey(1, RECORD_BEST_LAP, 2), kNone}, {makeRecordKey(1, RECORD_RACE_TIME, 2), kNone},
        {makeRecordKey(0, RECORD_STUNT_POINTS, 2), 0}, {makeRecordKey(0, RECORD_HALL_OF_FAME, 2), 0},
        {makeRecordKey(1, RECORD_BEST_LAP, 3), 5},     {makeRecordKey(0, RECORD_STUNT_POINTS, 3), 5},
    };
    for (const Record& r : records) profile->setRecord(r.key, 5);
    // Marked for a new start, as a won championship is; the next query resets it.
    profile->getPackProgress(2)->setLoaded(false);
    PackProgress* progress = profile->getPackProgress(2);
    ASSERT_NE(progress, nullptr);
    for (const Record& r : records) {
        // Starts at 1, which matches none of the expected results, so a getRecord that wrote
        // nothing would fail the comparison.
        uint32_t value = 1;
        ASSERT_TRUE(profile->getRecord(r.key, &value));
        EXPECT_EQ(value, r.after) << std::hex << r.key;
    }
}

TEST_F(PackProgressTest, EpisodesStayInsideTheLeagueAndEventTracksRememberThePreviousOne) {
    PackProgress* progress = profile->getPackProgress(2);
    ASSERT_NE(progress, nullptr);
    // Episodes run from 0 to 3 here. An episode outside the league is refused and the old one
    // stays, and advancing stops at 3 instead of running over.
    progress->setEpisode(4, pack());
    EXPECT_EQ(progress->getEpisode(), 0) << "a league of 4 episodes has no episode 4";
    progress->setEpisode(2, pack());
    progress->advanceEpisode(pack());
    EXPECT_EQ(progress->getEpisode(), 3);
    progress->advanceEpisode(pack());
    EXPECT_EQ(progress->getEpisode(), 3) << "the last episode";

    struct Step {
        int16_t set;
        int16_t current;
        int16_t previous;
    };
    // The old track becomes the previous one only if it was a real track. After 5, -1, -1 the
    // previous stays 5, and setting 7 then keeps it at 5 because the current one was -1.
    const Step steps[] = {{5, 5, -1}, {-1, -1, 5}, {-1, -1, 5}, {7, 7, 5}, {2, 2, 7}, {-1, -1, 2}};
    for (const Step& s : steps) {
        progress->setEventTrack(s.set);
        EXPECT_EQ(progress->getEventTrack(), s.current);
        EXPECT_EQ(progress->getPreviousEventTrack(), s.previous);
    }
    // The points are unsigned 32-bit, so 0 - 5 gives 4294967291.
    progress->addPoints(-5);
    EXPECT_EQ(progress->getPoints(), 0xFFFFFFFBu) << "wraps around";
}

TEST_F(PackProgressTest, DriverCarsAreKeptInTheSaveAndDrawnAnewByAReset) {
    // Every pick takes the first car of a driver's list.
    random.script.assign(200, 0);
    profile->getPackProgress(2)->setLoaded(false);
    PackProgress* progress = profile->getPackProgress(2);
    ASSERT_NE(progress, nullptr);
    const std::vector<uint16_t> first = driverCars(*progress);
    // Driver d's list is "d % 4 + 1, (d + 1) % 4 + 1": the first entry minus 1.
    EXPECT_EQ(first, (std::vector<uint16_t>{1, 2, 3, 0, 1, 2}));

    delete gameData;
    gameData = nullptr;
    // Ones would pick the second car of a driver's list, so a redraw at this start would differ
    // from the first cars and be noticed.
    random.script.assign(200, 1);
    ASSERT_NE(createGameData(), nullptr);
    profile = gameData->getSaveData()->getProfile(0);
    progress = profile->getPackProgress(2);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(driverCars(*progress), first) << "loaded, not drawn";

    progress->setLoaded(false);
    // The query performs the reset, now with ones. Driver 1's list "2,3" gives car 2, and driver
    // 3's list "4,1" gives car 0.
    progress = profile->getPackProgress(2);
    EXPECT_EQ(driverCars(*progress), (std::vector<uint16_t>{2, 3, 0, 1, 2, 3}));
}
