/*
 * Checks how a pack's championship keys become leagues, ranks, opponents and driver criteria, and
 * what opponents earn from their rank's range. A test starts a game whose pack 2 carries the extra
 * key lines it passes, then loads the championship and reads it back through gameData. Keys number
 * drivers, ranks, tracks and leagues from 1 while the accessors count from 0, so an expected index
 * is one less than the number in the key. Random draws are scripted, so the points earned can be
 * worked out exactly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/app/data/ChampionshipData.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "tests/game/app/data/GameDataTestSupport.h"

namespace {

class ChampionshipDataTest : public game_test::GameDataTest {};

}  // namespace

TEST_F(ChampionshipDataTest, ReadsLeaguesRanksAndCriteriaAndFindsEachLeaguesBoss) {
    startInChampionship(
        "driver.2.criterion.racevictories=3\ndriver.2.criterion.laptime.track=2\n"
        "driver.2.criterion.laptime.time=61000\ndriver.2.criterion.racetime.track=0\n");
    ASSERT_TRUE(gameData->loadChampionship(2));
    const ChampionshipData* data = gameData->getChampionship();
    EXPECT_EQ(data->getPackId(), 2);
    EXPECT_EQ(data->getDriverCount(), 6);
    EXPECT_EQ(data->getLeagueCount(), 2);
    EXPECT_EQ(data->getRankCount(), 7);
    EXPECT_EQ(data->getOpponentCount(0), 4);
    EXPECT_EQ(data->getOpponentDriver(1, 1), 5);
    EXPECT_EQ(data->getOpponentRank(0, 3), 6);
    EXPECT_EQ(data->getTournamentPoints(1), 2000);
    // Past the end, a count answers 0 while a driver index answers -1, because 0 is a real driver.
    EXPECT_EQ(data->getOpponentCount(2), 0) << "no such league";
    EXPECT_EQ(data->getOpponentDriver(0, 4), -1);
    // Ranks 4, 2, 2, 7: the first opponent of rank 2, the second one, driver 2.
    EXPECT_EQ(data->getLeagueBoss(0), 1);
    // Ranks 1, 3, 2, 2: the first opponent, driver 5.
    EXPECT_EQ(data->getLeagueBoss(1), 4);
    // The result is a driver index, not a place in the league: league 2's boss stands at place 0
    // yet gives 4. The lowest rank number wins and a tie goes to the earlier opponent.
    EXPECT_EQ(data->getLeagueBoss(2), -1);

    const DriverCriteria* criteria = data->getDriverCriteria(1);
    ASSERT_NE(criteria, nullptr);
    EXPECT_EQ(criteria->raceVictories, 3);
    EXPECT_EQ(criteria->lapTimeTrack, 1);
    EXPECT_EQ(criteria->lapTime, 61000);
    EXPECT_EQ(criteria->raceTimeTrack, 0xFFFF) << "track 0 names no track";
    EXPECT_EQ(data->getDriverCriteria(0)->lapTimeTrack, 0xFFFF) << "no key";
    EXPECT_EQ(data->getDriverCriteria(6), nullptr);
}

TEST_F(ChampionshipDataTest, OpponentsEarnPointsWithinTheirRanksRange) {
    startInChampionship("championship.rank.7.scoring.high=700\n");
    ASSERT_TRUE(gameData->loadChampionship(2));
    PackProgress* progress = gameData->getCurrentPackProgress();
    ASSERT_NE(progress, nullptr);
    // The draw is the raw random number. The points are low + draw % (high - low), so for 200 to
    // 250 a draw of 49 gives 249 and 50 wraps to 200.
    struct Award {
        int32_t driver;
        uint32_t draw;
        uint32_t earned;
    };
    // League 1: drivers 1-4 of ranks 4 (400-450), 2 (200-250), 2, and 7 whose range is empty.
    const Award awards[] = {{0, 0, 400}, {1, 49, 249}, {2, 50, 200}, {3, 12345, 700}};
    // Points are compared as differences, so the test does not depend on what a new progress
    // starts with.
    std::vector<uint32_t> before;
    for (const Award& a : awards) before.push_back(progress->getDriverStuntPoints(a.driver));
    // Draws are used up in opponent order and must match the table above; the fourth opponent
    // needs none.
    random.script = {0, 49, 50};
    const int32_t drawsBefore = random.draws;
    gameData->getChampionship()->awardOpponentPoints(gameData);
    EXPECT_EQ(random.draws - drawsBefore, 3) << "an empty range draws nothing";
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(progress->getDriverStuntPoints(awards[i].driver) - before[i], awards[i].earned) << i;

    // 100 to 150 earns 100 to 149, whatever the draw.
    progress->setLeague(1);
    // The largest draw shows that the remainder is taken unsigned: 4294967295 % 50 is 45, which
    // earns 145, where a signed -1 would fall below 100.
    for (uint32_t draw : {0u, 1u, 49u, 50u, 0xFFFFFFFFu}) {
        const uint32_t points = progress->getDriverStuntPoints(4);
        random.script = {draw, 0, 0, 0};
        gameData->getChampionship()->awardOpponentPoints(gameData);
        const uint32_t earned = progress->getDriverStuntPoints(4) - points;
        EXPECT_GE(earned, 100u);
        EXPECT_LE(earned, 149u);
        EXPECT_EQ(earned, 100 + draw % 50);
    }
}

TEST_F(ChampionshipDataTest, AReferenceOutsideItsListEndsTheGameNamingPackAndKey) {
    struct Case {
        const char* extra;
        const char* text;
    };
    const Case cases[] = {
        {"championship.league.1.opponent.2=9\n",
         "Content pack 2: championship.league.1.opponent.2 refers to 9 of 6. Please reinstall the game."},
        {"championship.league.2.opponent.4.rank=8\n",
         "Content pack 2: championship.league.2.opponent.4.rank refers to 8 of 7. Please reinstall the "
         "game."},
        {"championship.league.1.opponent.1=0\n",
         "Content pack 2: championship.league.1.opponent.1 refers to 0 of 6. Please reinstall the game."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        // The extra keys are read from the pack of a newly started game, so each case needs its
        // own. Clearing the pointer keeps a failed start from leaving a deleted object behind.
        delete gameData;
        gameData = nullptr;
        startInChampionship(c.extra);
        EXPECT_GAME_FATAL(gameData->loadChampionship(2), c.text);
    }
}

TEST_F(ChampionshipDataTest, CountsAreCappedAtWhatStoresThem) {
    startInChampionship("championship.leaguecount=100000\nchampionship.league.1.opponentcount=-3\n");
    ASSERT_TRUE(gameData->loadChampionship(2));
    // 255 is the most a byte can count, and a negative count becomes 0 without touching the other
    // league's 4 opponents.
    EXPECT_EQ(gameData->getChampionship()->getLeagueCount(), 255);
    EXPECT_EQ(gameData->getChampionship()->getOpponentCount(0), 0);
    EXPECT_EQ(gameData->getChampionship()->getOpponentCount(1), 4);
}
