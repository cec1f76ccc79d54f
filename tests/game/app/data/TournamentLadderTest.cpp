/*
 * Plays a knockout bracket from creation to its winner with scripted random numbers, so that each
 * draw has one known outcome. A ladder is created for a number of racers, start() fills the first
 * round from the current league and puts a boss at slot 1, and each recorded player win moves the
 * player towards slot 0 while computer duels settle the other pairs. Two generators are kept
 * apart: the fixture's random feeds the pairing, ai feeds the duels. The league has to be set
 * before start(), which takes its opponents from the game data.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/TournamentLadder.h"
#include "tests/game/app/data/GameDataTestSupport.h"

namespace {

using LadderPtr = std::unique_ptr<TournamentLadder>;

// Pack 2 with nine drivers (7-9 without a skill): league 1 of seven opponents (drivers 1-7),
// league 2 of three (drivers 8, 9, 1 with ranks 3, 1, 2), driver 5 the final boss.
const char kLadderKeys[] =
    "driver.count=9\nchampionship.endofchampionshipmonster=5\n"
    "championship.league.1.opponentcount=7\n"
    "championship.league.1.opponent.5=5\nchampionship.league.1.opponent.5.rank=5\n"
    "championship.league.1.opponent.6=6\nchampionship.league.1.opponent.6.rank=6\n"
    "championship.league.1.opponent.7=7\nchampionship.league.1.opponent.7.rank=7\n"
    "championship.league.2.opponentcount=3\n"
    "championship.league.2.opponent.1=8\nchampionship.league.2.opponent.1.rank=3\n"
    "championship.league.2.opponent.2=9\nchampionship.league.2.opponent.2.rank=1\n"
    "championship.league.2.opponent.3=1\nchampionship.league.2.opponent.3.rank=2\n";

class TournamentLadderTest : public game_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        startInChampionship(kLadderKeys);
        // The championship is loaded before the progress is fetched, so that progress belongs to
        // pack 2 and a later setLeague() acts on the pack start() reads.
        ASSERT_TRUE(gameData->loadChampionship(2));
        progress = gameData->getCurrentPackProgress();
        ASSERT_NE(progress, nullptr);
    }

    // Lists the driver of each slot in slot order, so that one comparison also catches a change to
    // a slot that should have been left alone.
    static std::vector<int32_t> drivers(const TournamentLadder& ladder) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < ladder.getSlotCount(); ++i) out.push_back(ladder.getSlots()[i].driver);
        return out;
    }
    static std::vector<int32_t> results(const TournamentLadder& ladder) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < ladder.getSlotCount(); ++i) out.push_back(ladder.getSlots()[i].result);
        return out;
    }

    PackProgress* progress = nullptr;
    game_test::ScriptedRandom ai;
};

constexpr int32_t P = TournamentLadder::kPlayer;

}  // namespace

TEST(TournamentLadder, SizesMustMakeABracket) {
    // 2 is a power of two and -4 a multiple of four, yet both are refused with null, so neither
    // property alone makes a size valid.
    for (int32_t size : {-4, 0, 2, 3, 7, 66}) EXPECT_EQ(TournamentLadder::create(size), nullptr) << size;
    LadderPtr ladder(TournamentLadder::create(8));
    ASSERT_TRUE(ladder);
    EXPECT_EQ(ladder->getSlotCount(), 15);
    EXPECT_EQ(ladder->getRound(), 3);
    EXPECT_FALSE(ladder->isFinished());
    for (int32_t i = 0; i < 15; ++i) {
        const TournamentLadder::Slot& s = ladder->getSlots()[i];
        EXPECT_EQ(s.driver, -1);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.reserved0, -1);
        EXPECT_EQ(s.reserved1, -1);
    }
    const int32_t slots[] = {0, 2, 7, 14};
    // From slot 14 a pair leads to 7, from there a race of four leads to 2, and the final leads to
    // 0.
    for (int32_t round = 0; round <= 3; ++round) EXPECT_EQ(ladder->getPlayerSlot(round), slots[round]);
}

TEST_F(TournamentLadderTest, ALadderOfEightRunsThroughItsSlotsToTheFinal) {
    LadderPtr ladder(TournamentLadder::create(8));
    ASSERT_TRUE(ladder);
    // The second draw repeats the first and is drawn again.
    random.script = {0, 0, 1, 2, 3, 4, 5, 6};
    ladder->start(gameData);
    EXPECT_TRUE(random.script.empty());
    EXPECT_EQ(drivers(*ladder), (std::vector<int32_t>{-1, 8, -1, -1, -1, -1, -1, 6, 5, 4, 3, 2, 1, 0, P}))
        << "opponents from 13 down, the next league's boss (driver 9) at 1";
    EXPECT_EQ(ladder->getRacerCount(), 2);
    EXPECT_EQ(ladder->getOpponent(0), 0);
    EXPECT_EQ(ladder->getOpponent(1), -1);

    // The three computer pairs: 12 beats 11, 9 beats 10, 8 beats 7.
    const OpponentRoster* roster = gameData->getOpponentRoster();
    // The duels are settled from the top pair down: 0 goes to slots 11 and 12, 99 to slots 9 and
    // 10, 50 to slots 7 and 8. A low draw favours the higher slot of a pair.
    ai.script = {0, 99, 50};
    const int32_t values[3] = {1, 2, 3};
    EXPECT_EQ(ladder->recordPlayerWin(0, values, roster, &ai), 2);
    // A winner moves to half its slot number, rounded up: 12 to 6, 9 to 5, 8 to 4, 14 to 7. Slot 7
    // therefore serves two rounds, the player replacing driver index 6 there, and slot 3 stays
    // empty.
    EXPECT_EQ(drivers(*ladder), (std::vector<int32_t>{-1, 8, -1, -1, 5, 4, 1, P, 5, 4, 3, 2, 1, 0, P}));
    // Slot 7 keeps the -1 of the driver beaten there until the player's next win turns it into 1.
    EXPECT_EQ(results(*ladder), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, -1, 1, 1, -1, -1, 1, -1, 1}));
    EXPECT_EQ(std::vector<int32_t>(ladder->getResults(0), ladder->getResults(0) + 3),
              (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(ladder->getRacerCount(), 4);
    // Opponents are read from the player's slot downwards, here slots 6, 5 and 4; past the last
    // one comes -1.
    EXPECT_EQ((std::vector<int32_t>{ladder->getOpponent(0), ladder->getOpponent(1), ladder->getOpponent(2),
                                    ladder->getOpponent(3)}),
              (std::vector<int32_t>{1, 4, 5, -1}));

    // One win decides the race of four: slots 4 to 6 lose together, and the player goes on to slot
    // 2 to meet the boss waiting at slot 1.
    EXPECT_EQ(ladder->recordPlayerWin(1, values, roster, &ai), 1);
    EXPECT_EQ(ladder->getOpponent(0), 8);
    EXPECT_EQ(ladder->getSlots()[2].driver, P);
    EXPECT_EQ(ladder->getRacerCount(), 2);
    EXPECT_EQ(ladder->recordPlayerWin(2, values, roster, &ai), 0);
    EXPECT_TRUE(ladder->isFinished());
    EXPECT_EQ(ladder->getWinner(), P);
    EXPECT_EQ(ladder->getRacerCount(), 1);
    EXPECT_EQ(results(*ladder), (std::vector<int32_t>{0, -1, 1, 0, -1, -1, -1, 1, 1, 1, -1, -1, 1, -1, 1}));
    EXPECT_EQ(ai.draws, 3) << "only the first round has computer duels";

    // After the final a win changes nothing.
    const std::vector<int32_t> before = drivers(*ladder);
    const int32_t other[3] = {9, 9, 9};
    EXPECT_EQ(ladder->recordPlayerWin(0, other, roster, &ai), 0);
    EXPECT_EQ(drivers(*ladder), before);
    EXPECT_EQ(ladder->getResults(0)[0], 1);
}

TEST_F(TournamentLadderTest, ALadderOfFourInTheLastLeagueEndsWithTheChampionshipsBoss) {
    // Leagues count from 0 here, so 1 is league 2 of the keys. No league follows it, so slot 1
    // gets driver 5, held as index 4.
    progress->setLeague(1);
    LadderPtr ladder(TournamentLadder::create(4));
    ASSERT_TRUE(ladder);
    // A draw picks from the league's opponents in key order, drivers 8, 9 and 1: 2 puts driver 1
    // at slot 7, 1 puts driver 9 at slot 6 and 0 puts driver 8 at slot 5.
    random.script = {2, 1, 0};
    ladder->start(gameData);
    EXPECT_EQ(drivers(*ladder), (std::vector<int32_t>{-1, 4, -1, -1, -1, 7, 8, 0, P}));
    // Drivers 8 and 9 have no skill: each counts as 1, and the driver at 6 always wins.
    ai.script = {99};
    EXPECT_EQ(ladder->recordPlayerWin(0, nullptr, gameData->getOpponentRoster(), &ai), 2);
    EXPECT_EQ(drivers(*ladder), (std::vector<int32_t>{-1, 4, -1, 8, P, 7, 8, 0, P}));
    EXPECT_EQ(ladder->getOpponent(0), 8);
    EXPECT_EQ(ladder->getOpponent(1), -1);
    EXPECT_EQ(ladder->getRacerCount(), 2);
}

TEST_F(TournamentLadderTest, EqualSkillsGiveTheDriverAtTheHigherSlotFiftyOneOfAHundredDraws) {
    LadderPtr ladder(TournamentLadder::create(4));
    ASSERT_TRUE(ladder);
    random.script = {0, 1, 2};
    ladder->start(gameData);
    ASSERT_EQ(ladder->getSlots()[6].driver, 1);
    ASSERT_EQ(ladder->getSlots()[5].driver, 2);
    int32_t wins = 0;
    // resolveAiDuels() writes slot 3 and the results but leaves the drivers at 5 and 6 in place,
    // so the same duel can be repeated once for each possible draw.
    for (uint32_t draw = 0; draw < 100; ++draw) {
        ai.script = {draw};
        ladder->resolveAiDuels(3, gameData->getOpponentRoster(), &ai);
        wins += ladder->getSlots()[3].driver == 1 ? 1 : 0;
        EXPECT_EQ(ladder->getSlots()[6].result, ladder->getSlots()[3].driver == 1 ? 1 : -1);
    }
    EXPECT_EQ(wins, 51);
    ai.script = {0};
    ladder->resolveAiDuels(2, gameData->getOpponentRoster(), &ai);
    EXPECT_EQ(ai.script.size(), 1u) << "only round 3 has computer duels";
}

TEST_F(TournamentLadderTest, ALeagueWithTooFewOpponentsEndsTheGame) {
    progress->setLeague(1);
    LadderPtr ladder(TournamentLadder::create(8));
    ASSERT_TRUE(ladder);
    // Eight racers need seven opponents and this league has three. Since a repeated opponent is
    // drawn again, start() has to stop before drawing or it would never fill the slots.
    EXPECT_GAME_FATAL(ladder->start(gameData), "TournamentLadder::start: too few opponents in league");
}
