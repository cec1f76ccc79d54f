// The championship's races in the whole game in this process, on the demo content: the bar driven
// by keys as a player drives it (Left and Right move through the scene, Start activates), the race
// run to its end with racer 0 on the computer's autopilot at full skill (from the start to win, or
// once its opponent is over the line to lose), and the bookkeeping the game does at the race's end
// read from the profile's championship; then the championship's end, from the bar to the credits.
// The frames of the ladder and the victory are kept under build/test-artifacts/.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/math/TScFixed.h"
#include "engine/core/shell/TScKeys.h"
#include "game/app/GameData.h"
#include "game/app/data/ChampionshipData.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ScoreTable.h"
#include "game/app/data/TournamentLadder.h"
#include "game/app/flow/GameState.h"
#include "game/race/car/Car.h"
#include "game/race/car/CarDriver.h"
#include "game/race/rules/RaceRules.h"
#include "game/race/rules/TournamentRace.h"
#include "tests/game/race/RaceHarness.h"

namespace {

constexpr uint16_t kDemoPack = 1;
// The splashes run by themselves to the main menu.
constexpr int32_t kBootFrames = 400;
constexpr int32_t kMenuFrames = 100;
constexpr int32_t kLoadingFrames = 300;
// Three laps of a demo track take under three minutes of race time.
constexpr int32_t kRaceFrames = 4500;

void tap(RaceHarness& game, uint32_t key) {
    game.pressKey(key);
    game.runFrames(1);
    game.releaseKey(key);
    game.runFrames(2);
}

// Racer 0's fields in the race's result line: position, finish time, best lap, points, wrecked.
std::vector<int32_t> racerZero(const std::string& line) {
    std::vector<int32_t> fields;
    const size_t at = line.find(" r0=");
    if (at == std::string::npos)
        return fields;
    std::istringstream in(line.substr(at + 4, line.find(' ', at + 1) - at - 4));
    for (std::string field; std::getline(in, field, ',');) fields.push_back(std::stoi(field));
    return fields;
}

class ChampionshipRacesTest : public ::testing::Test {
protected:
    // The game at its main menu, its profile in the demo championship with `points` in `league`
    // (0-based), its tournament won or not; then the bar, the poster focused.
    void enterBar(uint32_t points, uint8_t league = 0, bool tournamentWon = false) {
        game = std::make_unique<RaceHarness>();
        ASSERT_TRUE(game->start()) << game->failure();
        ASSERT_TRUE(game->runUntilState(STATE_MAIN_MENU, kBootFrames));
        GameData* data = game->gameData();
        Profile* profile = data->getCurrentProfile();
        ASSERT_NE(profile, nullptr);
        profile->setCurrentPack(kDemoPack);
        progress = profile->getPackProgress(kDemoPack);
        ASSERT_NE(progress, nullptr);
        progress->setPoints(points);
        progress->setLeague(league);
        progress->setTournamentWon(tournamentWon);
        data->TScAppState::requestState(STATE_CHAMPIONSHIP_BAR, 0);
        ASSERT_TRUE(game->runUntilState(STATE_CHAMPIONSHIP_BAR, kMenuFrames));
        game->runFrames(2);
        championship = data->getChampionship();
        ASSERT_NE(championship, nullptr);
    }
    // Left `steps` times from the poster through the scene (the blackboard, the trophy, the chat,
    // the door, then the regulars from the fifth down), then Start.
    void activateLeftOfPoster(int32_t steps) {
        for (int32_t i = 0; i < steps; ++i) tap(*game, TSC_KEY_LEFT);
        tap(*game, TSC_KEY_START);
    }
    // From the race's running state to its end: racer 0 on the computer's autopilot at full skill,
    // from the start or, to lose, only once racer 1 is over the line (until then racer 0 stands on
    // the grid, no key pressed); its results left with Enter, the game reaches `afterState`.
    void driveToTheEnd(int32_t runningState, bool afterRacerOne, int32_t afterState) {
        ASSERT_TRUE(game->runUntilState(runningState, kLoadingFrames));
        const auto runUntilOver = [&](int32_t racer) {
            for (int32_t frame = 0; frame < kRaceFrames && !game->race()->isRacerFinished(racer); frame += 50)
                game->runFrames(50);
            return game->race()->isRacerFinished(racer);
        };
        if (afterRacerOne) {
            ASSERT_TRUE(runUntilOver(1)) << "racer 1 never finished: " << game->resultLine();
        }
        Car* car = game->car(0);
        ASSERT_NE(car, nullptr);
        const TScFixed one = TScFixed::fromInt(1);
        car->getDriver()->setController(CONTROLLER_AI, one, one, one, one);
        ASSERT_TRUE(runUntilOver(0)) << "racer 0 never finished: " << game->resultLine();
        result = game->resultLine();
        // The results, then Enter leaves them.
        game->runFrames(75);
        tap(*game, TSC_KEY_C);
        ASSERT_TRUE(game->runUntilState(afterState, kMenuFrames)) << "in state " << game->state();
    }

    // One game in the process at a time: each run makes its own.
    std::unique_ptr<RaceHarness> game;
    PackProgress* progress = nullptr;
    const ChampionshipData* championship = nullptr;
    std::string result;
};

// A points duel against a regular of the first league, from the bar's challenge to the bar again.
// Won: racer 0 on the autopilot from the start against the league's weakest regular (the third,
// skill 40); lost: racer 0 waits on the grid until its strongest (the fifth, skill 85) is over the
// line. The second stake (100) moves between the profile and the regular, and the race's points
// go to the profile.
TEST_F(ChampionshipRacesTest, APointsDuelWonAndLost) {
    struct Case {
        const char* what;
        int32_t person;  // 1-5
        bool won;
    };
    const Case cases[] = {{"won", 3, true}, {"lost", 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(enterBar(1000));
        const int32_t driver = championship->getOpponentDriver(0, c.person - 1);
        progress->setDriverStuntPoints(driver, 1000);
        // From the poster past the blackboard, trophy, chat and door to the fifth regular.
        activateLeftOfPoster(4 + (6 - c.person));
        // The stake page: "points" focused; Right steps the amount on, Start offers it and, once
        // accepted, goes on to the duel's set-up, whose "startrace" is one down.
        tap(*game, TSC_KEY_RIGHT);
        tap(*game, TSC_KEY_START);
        tap(*game, TSC_KEY_START);
        ASSERT_TRUE(game->runUntilState(STATE_DUEL_MENU, kMenuFrames)) << "in state " << game->state();
        EXPECT_EQ(progress->getPointsWager(), 100u);
        EXPECT_FALSE(progress->getCarWager());
        game->runFrames(2);
        tap(*game, TSC_KEY_DOWN);
        tap(*game, TSC_KEY_START);
        ASSERT_NO_FATAL_FAILURE(driveToTheEnd(STATE_DUEL_RUNNING, !c.won, STATE_CHAMPIONSHIP_BAR));

        const std::vector<int32_t> racer = racerZero(result);
        ASSERT_EQ(racer.size(), 5u) << result;
        EXPECT_EQ(racer[0] == 1, c.won) << result;
        const int32_t stake = c.won ? 100 : -100;
        EXPECT_EQ(int64_t(progress->getPoints()), 1000 + racer[3] + stake) << result;
        EXPECT_EQ(int64_t(progress->getDriverStuntPoints(driver)), 1000 - stake);
        EXPECT_NE(progress->getEventTrack(), -1) << "the bar drew the next event track";
        game.reset();
    }
}

// The first league's tournament: the trophy (the profile has the league's tournament points)
// opens the car choice and then the ladder of six; its first stage, won on the autopilot, adds the
// race's points and brings the ladder back with the player moved on to the second stage (slot
// (S - 1) / 2 = 5 of S = 6 + 3 + 3 = 12).
TEST_F(ChampionshipRacesTest, ATournamentThroughItsFirstStage) {
    ASSERT_NO_FATAL_FAILURE(enterBar(0));
    const uint32_t points = static_cast<uint32_t>(championship->getTournamentPoints(0));
    progress->setPoints(points);
    activateLeftOfPoster(2);
    ASSERT_TRUE(game->runUntilState(STATE_TOURNAMENT_CAR, kMenuFrames)) << "in state " << game->state();
    game->runFrames(2);
    tap(*game, TSC_KEY_START);
    ASSERT_TRUE(game->runUntilState(STATE_TOURNAMENT_LADDER, kMenuFrames)) << "in state " << game->state();
    auto* tournament = dynamic_cast<TournamentRace*>(game->race());
    ASSERT_NE(tournament, nullptr);
    const TournamentLadder* ladder = tournament->getLadder();
    ASSERT_NE(ladder, nullptr);
    EXPECT_EQ(ladder->getSize(), 6);
    EXPECT_EQ(ladder->getRound(), 3);
    EXPECT_EQ(ladder->getPlayerSlot(3), 11);
    game->setCapturing(true);
    game->runFrames(2);
    EXPECT_TRUE(game->writeFrame("championship-ladder-stage-1"));
    game->setCapturing(false);

    // "continue" is focused: the stage's race.
    tap(*game, TSC_KEY_START);
    ASSERT_NO_FATAL_FAILURE(driveToTheEnd(STATE_TOURNAMENT_RUNNING, false, STATE_TOURNAMENT_LADDER));
    const std::vector<int32_t> racer = racerZero(result);
    ASSERT_EQ(racer.size(), 5u) << result;
    EXPECT_EQ(racer[0], 1) << result;
    EXPECT_EQ(int64_t(progress->getPoints()), int64_t(points) + racer[3]);
    EXPECT_EQ(ladder->getRound(), 2);
    EXPECT_EQ(ladder->getPlayerSlot(2), 5);
    EXPECT_FALSE(ladder->isFinished());
    EXPECT_FALSE(progress->isTournamentWon());
    game->setCapturing(true);
    game->runFrames(40);
    EXPECT_TRUE(game->writeFrame("championship-ladder-stage-2"));
}

// The last league's tournament won: the bar enters the hall of fame and tells the closing
// episode (two pages, each passed with Start); the victory screen follows, and a tap on it
// resets the championship and rolls the victory credits.
TEST_F(ChampionshipRacesTest, TheLastLeaguesWonTournamentEndsTheChampionship) {
    ASSERT_NO_FATAL_FAILURE(enterBar(1600, 1, true));
    const ScoreTable* fame = game->gameData()->getSaveData()->getScoreTables()->findTable(
        makeRecordKey(0, RECORD_HALL_OF_FAME, kDemoPack));
    ASSERT_NE(fame, nullptr);
    EXPECT_STREQ(fame->getName(0), "TESTER");
    EXPECT_EQ(fame->getValue(0), 1600u);
    tap(*game, TSC_KEY_START);
    EXPECT_EQ(game->state(), STATE_CHAMPIONSHIP_BAR) << "the second page";
    tap(*game, TSC_KEY_START);
    ASSERT_TRUE(game->runUntilState(STATE_CHAMPIONSHIP_VICTORY, kMenuFrames)) << "in state " << game->state();
    game->setCapturing(true);
    game->runFrames(2);
    EXPECT_TRUE(game->writeFrame("championship-victory"));
    game->setCapturing(false);
    EXPECT_EQ(progress->getLeague(), 1) << "the victory shows the championship as won";

    game->stylusDown(320, 240);
    game->runFrames(2);
    game->stylusUp(320, 240);
    ASSERT_TRUE(game->runUntilState(STATE_VICTORY_CREDITS, kMenuFrames)) << "in state " << game->state();
    EXPECT_EQ(progress->getLeague(), 0);
    EXPECT_EQ(progress->getPoints(), 0u);
    EXPECT_FALSE(progress->isTournamentWon());
    game->runFrames(100);
    EXPECT_EQ(game->state(), STATE_VICTORY_CREDITS) << "the credits roll on";
}

}  // namespace
