// The race modes on one device and the drivers they draw: SingleRace and TournamentRace started,
// ended and set up round by round, the makers the hub creates them with, and
// RaceRules::pickRandomDriver against a scripted generator.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/app/GameData.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/Profile.h"
#include "game/app/data/TournamentLadder.h"
#include "game/app/flow/GameParts.h"
#include "game/race/nodes/StartLightNode.h"
#include "game/race/rules/SingleRace.h"
#include "game/race/rules/TournamentRace.h"
#include "game/race/track/TrackData.h"
#include "tests/game/race/RaceTestSupport.h"

using race_test::TrackBuilder;

namespace {

// Each test begins with startGame, because the races, the roster and the packs are reached through
// the game data it sets up. The fixture adds a loadable level and a shortcut through a one-lap
// race.
class RaceModesTest : public race_test::RaceTest {
protected:
    // The smallest level, loaded into TrackData.
    void loadLevel() {
        // The level is built into the scene graph first, because TrackData::create reads from that
        // same graph.
        TrackBuilder level(graph.get());
        level.minimalLevel();
        level.settle();
        track.reset(TrackData::create(graph.get(), "levels/harbour.lvl"));
        ASSERT_NE(track, nullptr);
    }
    // The player crosses the line of a one-lap race, first or behind racer 1.
    static void finish(RaceRules* race, bool first) {
        // The lap runs from 1000 to 41000, which makes a lap and race time of 40000. For a second
        // place racer 1 reaches checkpoint 1 before the player; the player then only draws level,
        // and level progress does not overtake.
        race->startClock(1000);
        if (!first)
            race->setCheckpoint(1, 1);
        race->setCheckpoint(0, 1);
        race->lapCompleted(41000, 0);
    }
    // The index counts from 0, while the drivers.* lists count from 1: list number 4 is
    // rosterDriver(3).
    const DriverSettings* rosterDriver(int32_t n) const {
        return gameData->getOpponentRoster()->getDriver(n);
    }

    // A race is handed the raw pointer through setTrackData, so the fixture keeps the level alive
    // while the race uses it.
    std::unique_ptr<TrackData> track;
};

}  // namespace

TEST_F(RaceModesTest, TheHubMakesTheModesOfTheInstalledParts) {
    startGame(false);
    GameParts parts;
    installGameParts(&parts);
    // The factory goes to the hub before the first mode is asked for.
    gameData->setRaceModeFactory(parts.raceModes);
    RaceRules* single = gameData->createSingleRace(RACE_DEMO, 3, 2);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->getRaceType(), RACE_DEMO);
    EXPECT_EQ(single->getRacerCount(), 3u);
    EXPECT_EQ(single->getLapCount(), 2);
    // The hub reports the mode made last: the single race here, the tournament after the next
    // creation.
    EXPECT_EQ(gameData->getRaceMode(), single);
    TournamentRace* tournament = gameData->createTournamentRace(4, 3);
    ASSERT_NE(tournament, nullptr);
    EXPECT_EQ(tournament->getRaceType(), RACE_TOURNAMENT);
    // The 4 is the size of the ladder and not of a race. Until setupRound picks the racers of a
    // round, the race holds one racer.
    EXPECT_EQ(tournament->getRacerCount(), 1u);
    EXPECT_EQ(gameData->getRaceMode(), tournament);
    EXPECT_EQ(gameData->createMultiplayerRace(2, 3, true), nullptr)
        << "the two-device race is not built here";
}

TEST_F(RaceModesTest, ASingleRaceArmsTheLightAfterTheStartDelay) {
    startGame(false);
    SingleRace* race = own(SingleRace::create(RACE_QUICK, 2, 3, graph.get()));
    loadLevel();
    // The light belongs to the track, so the track is set before start() arms it. The scene time
    // is set first too, since the go is counted from it: 10000 + 3000 = 13000.
    race->setTrackData(track.get());
    setSceneTime(10000);
    race->start();
    const StartLightNode* light = track->getStartLight();
    // race.start.delay 3000 and two lamps 400 ms apart: the first lamp at 13000 - 800.
    EXPECT_FALSE(light->isIdle());
    EXPECT_EQ(light->getSequenceStart(), 12200);
    EXPECT_EQ(light->getNextLightTime(), 12200);
    EXPECT_TRUE(race->canPause());
    EXPECT_FALSE(race->isRaceOver());
}

TEST_F(RaceModesTest, AWreckedPlayerEndsTheRaceWithoutWinning) {
    startGame(false);
    SingleRace* race = own(SingleRace::create(RACE_CHAMPIONSHIP, 2, 3, graph.get()));
    race->startClock(1000);
    race->wreckCar(0);
    EXPECT_TRUE(race->isRaceOver());
    // The wreck keeps the first place, so the false from end() below comes from the wreck and not
    // from the position.
    EXPECT_EQ(race->getRacerPosition(0), 1u);
    EXPECT_FALSE(race->end());
    EXPECT_FALSE(race->hasPlayerWon());
    SingleRace* won = own(SingleRace::create(RACE_CHAMPIONSHIP, 2, 1, graph.get()));
    finish(won, true);
    EXPECT_TRUE(won->isRaceOver());
    EXPECT_TRUE(won->end());
    SingleRace* lost = own(SingleRace::create(RACE_CHAMPIONSHIP, 2, 1, graph.get()));
    lost->startClock(1000);
    // Racer 1 leads at the checkpoint and crosses 1000 ms earlier. The player completes the race
    // unwrecked, and the second place alone makes end() false.
    lost->setCheckpoint(1, 1);
    lost->lapCompleted(40000, 1);
    lost->lapCompleted(41000, 0);
    EXPECT_FALSE(lost->end()) << "second";
}

TEST_F(RaceModesTest, ATournamentPassesItsRoundsToTheLadder) {
    startGame(false);
    TournamentRace* race = own(TournamentRace::create(4, 1, graph.get()));
    ASSERT_NE(race, nullptr);
    TournamentLadder* ladder = race->getLadder();
    // The ladder's round counts down, 3, 2, 1, while the race's round counter goes up from 0.
    ASSERT_EQ(ladder->getRound(), 3);
    race->setupRound();
    ASSERT_EQ(race->getRacerCount(), 2u);
    // The first argument is the pack and the second the track index, which is the value the ladder
    // stores as a result.
    race->setTrack(2, 2);
    race->start();
    EXPECT_EQ(race->getRoundCounter(), 0);
    // Points added between start() and startClock() survive into the result: 77 and the 200 for a
    // first place give 277.
    race->addPoints(0, 77);
    finish(race, true);
    ASSERT_TRUE(race->end());
    EXPECT_EQ(ladder->getRound(), 2);
    const int32_t* first = ladder->getResults(0);
    EXPECT_EQ(first[0], 2) << "track index";
    EXPECT_EQ(first[1], 40000) << "best lap";
    EXPECT_EQ(first[2], 77 + 200) << "points with the finish points";

    race->setupRound();
    ASSERT_EQ(race->getRacerCount(), 2u) << "half of four";
    race->setTrack(2, 1);
    race->start();
    EXPECT_EQ(race->getRoundCounter(), 1);
    finish(race, true);
    ASSERT_TRUE(race->end());
    EXPECT_EQ(ladder->getRound(), 1);
    EXPECT_EQ(ladder->getResults(1)[0], 1);
    // Two of the three rounds are done, so the ladder is still open.
    EXPECT_FALSE(race->isLadderFinished());
}

TEST_F(RaceModesTest, ALostRoundLeavesTheLadderAsItWas) {
    startGame(false);
    TournamentRace* race = own(TournamentRace::create(4, 1, graph.get()));
    ASSERT_NE(race, nullptr);
    race->setupRound();
    const TournamentLadder* ladder = race->getLadder();
    // getSlots points into the ladder itself, so a copy is needed to notice a change. It is taken
    // after setupRound so that what the setup writes does not count as a difference.
    const std::vector<TournamentLadder::Slot> before(ladder->getSlots(),
                                                     ladder->getSlots() + ladder->getSlotCount());
    race->start();
    finish(race, false);
    EXPECT_FALSE(race->end());
    EXPECT_EQ(ladder->getRound(), 3);
    EXPECT_EQ(std::memcmp(before.data(), ladder->getSlots(), before.size() * sizeof(TournamentLadder::Slot)),
              0);
}

TEST_F(RaceModesTest, ALadderOfSixRacesTwoThenThreeThenTwo) {
    // Six places are the player and five opponents; the extra settings raise the count to 5 and
    // fill in the fifth.
    startGame(false, "",
              "championship.league.1.opponentcount=5\nchampionship.league.1.opponent.5=6\n"
              "championship.league.1.opponent.5.rank=3\n");
    TournamentRace* race = own(TournamentRace::create(6, 1, graph.get()));
    ASSERT_NE(race, nullptr);
    std::vector<int32_t> racers;
    for (int32_t round = 0; round < 3; ++round) {
        race->setupRound();
        // Each setupRound may change the number of racers, so it is read before the round is run.
        racers.push_back(static_cast<int32_t>(race->getRacerCount()));
        race->start();
        finish(race, true);
        race->end();
    }
    EXPECT_EQ(racers, (std::vector<int32_t>{2, 3, 2}));
    EXPECT_TRUE(race->isLadderFinished());
    EXPECT_EQ(race->getLadderWinner(), TournamentLadder::kPlayer);
}

TEST_F(RaceModesTest, DriversComeFromTheListOfTheDifficulty) {
    startGame(false);
    // A race of one has no opponent, so create() takes no driver and the lists start untouched.
    SingleRace* race = own(SingleRace::create(RACE_QUICK, 1, 1, graph.get()));
    // Random 0 takes each list's first number: easy 1, normal 4, hard 6.
    const int32_t first[] = {0, 3, 5};
    for (int32_t difficulty = 0; difficulty < 3; ++difficulty) {
        random.script.assign({0u});
        EXPECT_EQ(race->pickRandomDriver(difficulty), rosterDriver(first[difficulty])) << difficulty;
    }
    // The loop has already taken the easy list's first driver, so the script points at the second:
    // number 2, roster index 1.
    random.script.assign({1u});
    EXPECT_EQ(race->pickRandomDriver(7), rosterDriver(1)) << "an unknown difficulty reads the easy list";
}

TEST_F(RaceModesTest, ATakenDriverIsDrawnAgain) {
    startGame(false);
    SingleRace* race = own(SingleRace::create(RACE_QUICK, 1, 1, graph.get()));
    random.script.assign({0u});
    EXPECT_EQ(race->pickRandomDriver(DIFFICULTY_EASY), rosterDriver(0));
    random.draws = 0;
    // The random value is reduced to the list's length: of three easy numbers, 0 and 3 both give
    // the first, which is taken, and 2 gives the third.
    random.script.assign({0u, 3u, 2u});
    EXPECT_EQ(race->pickRandomDriver(DIFFICULTY_EASY), rosterDriver(2)) << "1 twice, then 3";
    EXPECT_EQ(random.draws, 3);
}

TEST_F(RaceModesTest, NoNewDriverInTenThousandDrawsIsNone) {
    startGame(false);
    SingleRace* race = own(SingleRace::create(RACE_QUICK, 1, 1, graph.get()));
    // These two picks use up the hard list. Every later draw then hits a taken driver, and the
    // limit turns an endless search into a null result.
    ASSERT_NE(race->pickRandomDriver(DIFFICULTY_HARD), nullptr);
    ASSERT_NE(race->pickRandomDriver(DIFFICULTY_HARD), nullptr);
    random.draws = 0;
    EXPECT_EQ(race->pickRandomDriver(DIFFICULTY_HARD), nullptr);
    EXPECT_EQ(random.draws, RaceRules::kMaxDriverDraws);
}

TEST_F(RaceModesTest, ListsThatNameNoDriver) {
    startGame(false);
    SingleRace* race = own(SingleRace::create(RACE_QUICK, 1, 1, graph.get()));
    struct Case {
        const char* name;
        const char* list;
        std::vector<uint32_t> script;
        int32_t driver;  // roster index, -1 none
        int32_t draws;
    };
    // Lists without a number cost no draw. In "9,2" the value 0 lands on 9, which is rejected, and
    // 1 lands on 2, roster index 1. The last two cases end on different drivers because the shared
    // race remembers those it has taken.
    const Case cases[] = {
        {"an empty list", "", {}, -1, 0},
        {"a blank list", " \t ", {}, -1, 0},
        {"a number outside the pack's drivers is drawn again", "9,2", {0u, 1u}, 1, 2},
        {"number 0 is no driver either", "0,4", {0u, 1u}, 3, 2},
    };
    GameResourceDatabase* packData = gameData->getCurrentPack()->getResource();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is read at each pick, so replacing the text affects a race that already exists.
        packData->set("drivers.easy", c.list);
        random.draws = 0;
        random.script.assign(c.script.begin(), c.script.end());
        EXPECT_EQ(race->pickRandomDriver(DIFFICULTY_EASY), c.driver < 0 ? nullptr : rosterDriver(c.driver));
        EXPECT_EQ(random.draws, c.draws);
    }
    // Pack 1 has no lists at all.
    gameData->getCurrentProfile()->setCurrentPack(1);
    random.draws = 0;
    EXPECT_EQ(race->pickRandomDriver(DIFFICULTY_EASY), nullptr);
    EXPECT_EQ(random.draws, 0);
}

TEST_F(RaceModesTest, TheDifficultyDrawsEveryOpponent) {
    startGame(false);
    // The script is filled before create(), because creating the race already draws an easy driver
    // for racers 1 to 3.
    random.script.assign({0u, 1u, 2u});
    SingleRace* race = own(SingleRace::create(RACE_QUICK, 4, 1, graph.get()));
    EXPECT_EQ(race->getRacerDriver(0), nullptr) << "the player's driver is the caller's";
    EXPECT_EQ(race->getRacerDriver(1), rosterDriver(0));
    EXPECT_EQ(race->getRacerDriver(2), rosterDriver(1));
    EXPECT_EQ(race->getRacerDriver(3), rosterDriver(2));
    random.script.assign({1u, 0u, 2u, 0u, 1u});
    // Changing the difficulty replaces the drivers drawn at creation. On the normal list the value
    // 1 gives number 5, roster index 4, and 0 gives number 4, roster index 3.
    race->setDifficulty(DIFFICULTY_NORMAL);
    EXPECT_EQ(race->getDifficulty(), DIFFICULTY_NORMAL);
    EXPECT_EQ(race->getRacerDriver(1), rosterDriver(4));
    EXPECT_EQ(race->getRacerDriver(2), rosterDriver(3));
    EXPECT_EQ(race->getRacerDriver(3), rosterDriver(5));
    // An opponent takes over the skill of its driver; the player has no driver yet and stays at 0.
    EXPECT_EQ(race->getRacerSkill(1).raw(), rosterDriver(4)->skill);
    EXPECT_EQ(race->getRacerSkill(0).raw(), 0);
}
