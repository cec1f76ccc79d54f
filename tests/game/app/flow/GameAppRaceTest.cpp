// GameApp's race flow: the loading screen's 750 ms floor, the race screen, the records of a
// finished race and the bookkeeping at the end of championship races, tournaments, duels and
// two-device races.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/shell/TScContext.h"
#include "game/app/data/ChampionshipData.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/ScoreTable.h"
#include "game/app/data/TournamentLadder.h"
#include "game/app/data/UnlockStore.h"
#include "tests/game/app/flow/GameAppTestSupport.h"

using app_test::FakeRace;
using app_test::GameAppTest;
using Notes = std::vector<std::string>;

namespace {

// Fixture for the race flow. start() can be called several times in one test, and each call needs
// an endApp() before the next; profile and progress point into the running app and are fetched
// anew by every start().
class GameAppRaceTest : public GameAppTest {
protected:
    // A fresh game: the content, no save file.
    void start() {
        // Without this a save file from an earlier case would be loaded, and its points, records
        // and unlocked cars would spoil the expected values.
        std::filesystem::remove_all(path("user"));
        writeContent();
        startApp();
        // Startup leaves a request for the first splash; dropping it keeps later frames from
        // entering that state in the middle of a test.
        hub->cancelRequest();
        profile = useProfile();
        progress = hub->getCurrentPackProgress();
        ASSERT_NE(progress, nullptr);
        // Drops the notes of the start-up, so that the tests compare only what their own steps
        // record.
        take();
    }
    // The save file on disk; the tests delete it to see whether a race end writes it.
    std::string savePath() const { return path("user/save.dat"); }
    bool saved() const { return std::filesystem::exists(savePath()); }

    Profile* profile = nullptr;
    PackProgress* progress = nullptr;
    // Owns the ladder of a tournament case. The fake race holds just a plain pointer to it, so
    // this must be reset after the race is gone.
    std::unique_ptr<TournamentLadder> ownedLadder;
};

}  // namespace

TEST_F(GameAppRaceTest, TheLoadingScreenStaysAtLeast750Milliseconds) {
    struct Case {
        uint32_t loadMs;
        int32_t wait;
    };
    // The wait is what is left of 750 ms after loading, and never below 0: 750 - 200 = 550, 750 -
    // 749 = 1, and 900 ms of loading add no wait at all.
    const Case cases[] = {{200, 550}, {749, 1}, {750, 0}, {900, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loadMs);
        start();
        // Other music is set playing first, so that the checks below can tell that loading stops
        // it and puts music.all in its place without starting it.
        hub->getSoundManager()->loadMusic("music.bars", false);
        hub->getSoundManager()->playMusic(4, 1, -1, -1);
        hub->applyState(STATE_QUICK_RACE_LOADING);
        EXPECT_EQ(take(), (Notes{"make LoadingScreen", "loader add listener",
                                 "enter LoadingScreen next 12 back 65535"}));
        EXPECT_FALSE(hub->getSoundManager()->isMusicPlaying());
        EXPECT_STREQ(hub->getSoundManager()->getMusicName(), "music.all");
        EXPECT_EQ(app->getMusicInPlay(), 0);
        // The loading state itself requests the load state with no blank between, so the loading
        // screen stays in view while the level is read.
        EXPECT_EQ(hub->getRequestedState(), STATE_QUICK_RACE_LOAD_LEVEL);
        EXPECT_EQ(hub->getBlankTime(), 0);
        EXPECT_EQ(app->getLoadStart(), static_cast<uint32_t>(TScCore::getTick()));

        // Menu resources are loaded on purpose, to show that the load state frees them before the
        // level comes in.
        hub->loadMenuResources();
        frameAfter(0);
        EXPECT_EQ(hub->getState(), STATE_QUICK_RACE_LOAD_LEVEL);
        EXPECT_EQ(take(), (Notes{"loader load"}));
        EXPECT_EQ(hub->getMenuResources(), nullptr);
        EXPECT_TRUE(mixer()->isStarted()) << "audio back before the load";

        // The clock is moved without running a frame, as a load that blocks the game would do. The
        // listener then reports the end, and the next frame acts on it.
        fake->tickCount += c.loadMs;
        app_test::loader()->listener->onLevelLoaded();
        frameAfter(0);
        EXPECT_EQ(hub->getState(), STATE_QUICK_RACE_LOADED);
        // The listener is taken off as soon as the level is loaded; it was added when the loading
        // screen was made.
        EXPECT_EQ(take(), (Notes{"loader remove listener"}));
        EXPECT_EQ(hub->getDueTime(), TScCore::getTick() + c.wait);
        if (c.wait > 0) {
            // One millisecond before the due time the state must still hold. With no wait this
            // step is skipped, as wait - 1 would be negative.
            frameAfter(c.wait - 1);
            EXPECT_EQ(hub->getState(), STATE_QUICK_RACE_LOADED);
        }
        // The opposite mode is set first, so that the power saving seen below must come from
        // entering the race.
        TScCore::setPowerMode(GameApp::kPowerOn);
        // For a case with a wait this frame falls exactly on the due time, so reaching it is
        // enough to change state.
        frameAfter(1);
        EXPECT_EQ(hub->getState(), STATE_QUICK_RACE_RUNNING);
        EXPECT_EQ(take(),
                  (Notes{"delete LoadingScreen", "make RaceScreen", "enter RaceScreen next 14 back 65535"}));
        EXPECT_TRUE(TScCore::getContext()->powerSaving);
        endApp();
    }
}

TEST_F(GameAppRaceTest, ADemoRaceKeepsThePowerOnAndEndsAfterItsDelay) {
    start();
    auto* demo = new FakeRace(RACE_DEMO);
    hub->setRaceMode(demo);
    TScCore::setPowerMode(GameApp::kPowerSaving);
    hub->applyState(STATE_DEMO_RUNNING);
    // The end delay is given to the race before the screen is entered, and unlike a normal race
    // this one must leave power saving off.
    EXPECT_EQ(take(),
              (Notes{"make RaceScreen", "race demo end 3000", "enter RaceScreen next 81 back 65535"}));
    EXPECT_FALSE(TScCore::getContext()->powerSaving);
}

TEST_F(GameAppRaceTest, AFailedLevelLoadEndsTheGameWithTheLoadersText) {
    start();
    // The call takes no text, so the message has to be fetched from the loader.
    EXPECT_GAME_FATAL(app->onLevelLoadFailed(), "Level file track9.bin is broken");
}

// Three conditions gate the score tables and the save file: finished, not wrecked, and the record
// flag. The profile's records and the pack's best jump need the profile flag as well, so "no
// profile update" writes tables but leaves the profile at 80.
TEST_F(GameAppRaceTest, OnlyAFinishedUnwreckedRaceEntersTablesAndRecordsAndSaves) {
    struct Case {
        const char* what;
        bool finished, wrecked, record, profileUpdate;
        uint32_t jump;
        bool written;
        uint32_t jumpRecord;  // the profile's record afterwards (80 before)
    };
    const Case cases[] = {
        {"finished", true, false, true, true, 120, true, 120},
        {"a lower jump", true, false, true, true, 60, true, 80},
        {"wrecked", true, true, true, true, 120, false, 80},
        {"not finished", false, false, true, true, 120, false, 80},
        {"no record flag", true, false, false, true, 120, false, 80},
        {"no profile update", true, false, true, false, 120, true, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        auto* race = new FakeRace(RACE_QUICK);
        race->finished = c.finished;
        race->wrecked = c.wrecked;
        race->bestLap = 61000;
        race->finishTime = 190000;
        race->bestJump = c.jump;
        race->pack = 1;
        race->track = 1;
        // Places count from 0, so each of the three results goes to the top of its table.
        race->places[RECORD_BEST_LAP] = 0;
        race->places[RECORD_RACE_TIME] = 0;
        race->places[RECORD_STUNT_POINTS] = 0;
        hub->setRaceMode(race);
        const uint32_t lapKey = makeRecordKey(1, RECORD_BEST_LAP, 1);
        const uint32_t timeKey = makeRecordKey(1, RECORD_RACE_TIME, 1);
        // The jump key has 0 where the lap and time keys have 1, although the race ran on track 1;
        // a jump filed under the track's own key would not be found here.
        const uint32_t jumpKey = makeRecordKey(0, RECORD_STUNT_POINTS, 1);
        // 80 lies between the two jumps tried, so 120 must replace it and 60 must not. The lap of
        // 60000 beats the race's 61000 and has to survive; for the race time no record is set, so
        // its mere presence shows a write.
        profile->setRecord(jumpKey, 80);
        profile->setRecord(lapKey, 60000);
        // With the file removed beforehand, its existence after finishRace() proves that this call
        // saved.
        std::filesystem::remove(savePath());
        hub->applyState(STATE_OPTIONS);
        take();
        app->finishRace(STATE_CHAMPIONSHIP_END, c.record, c.profileUpdate);
        // The screen is deleted and the level unloaded in every case, even when nothing is
        // recorded, and the menu resources come back.
        EXPECT_EQ(take(), (Notes{"delete OptionsScreen", "loader unload"}));
        EXPECT_NE(hub->getMenuResources(), nullptr);
        EXPECT_EQ(saved(), c.written);
        ScoreTableSet* tables = hub->getSaveData()->getScoreTables();
        const ScoreTable* laps = tables->findTable(lapKey);
        if (c.written) {
            ASSERT_NE(laps, nullptr);
            // One result creates the whole table of five. Unused entries hold the worst value of
            // their kind: the largest number for times, where less is better, and 0 for jumps.
            EXPECT_EQ(laps->getCount(), 5);
            EXPECT_EQ(laps->getValue(0), 61000u);
            EXPECT_STREQ(laps->getName(0), "Ada");
            EXPECT_EQ(laps->getValue(1), 0xFFFFFFFFu) << "made with empty entries";
            ASSERT_NE(tables->findTable(timeKey), nullptr);
            EXPECT_EQ(tables->findTable(timeKey)->getValue(0), 190000u);
            ASSERT_NE(tables->findTable(jumpKey), nullptr);
            EXPECT_EQ(tables->findTable(jumpKey)->getValue(0), c.jump);
            EXPECT_EQ(tables->findTable(jumpKey)->getValue(1), 0u);
        } else {
            EXPECT_EQ(laps, nullptr);
        }
        uint32_t value = 0;
        EXPECT_TRUE(profile->getRecord(jumpKey, &value));
        EXPECT_EQ(value, c.jumpRecord);
        EXPECT_TRUE(profile->getRecord(lapKey, &value));
        EXPECT_EQ(value, 60000u) << "a slower lap keeps the record";
        EXPECT_EQ(profile->getRecord(timeKey, &value), c.written && c.profileUpdate);
        // The pack's best jump starts at 0, so even the jump of 60 is taken here, though it does
        // not beat the profile's 80.
        EXPECT_EQ(progress->getBestStuntJump(), c.written && c.profileUpdate ? c.jump : 0u);
        endApp();
    }
}

TEST_F(GameAppRaceTest, APlaceOnlyWhereTheRaceFoundOne) {
    start();
    auto* race = new FakeRace(RACE_QUICK);
    race->bestLap = 50000;
    race->finishTime = 150000;
    race->bestJump = 10;
    // Only the race time gets a place; the lap and the jump have values too, but without a place
    // no table may be made for them.
    race->places[RECORD_RACE_TIME] = 2;
    hub->setRaceMode(race);
    app->finishRace(STATE_QUICK_RACE_END, true, false);
    ScoreTableSet* tables = hub->getSaveData()->getScoreTables();
    EXPECT_EQ(tables->findTable(makeRecordKey(0, RECORD_BEST_LAP, 1)), nullptr);
    EXPECT_NE(tables->findTable(makeRecordKey(0, RECORD_RACE_TIME, 1)), nullptr);
    EXPECT_EQ(tables->findTable(makeRecordKey(0, RECORD_STUNT_POINTS, 1)), nullptr);
}

namespace {

// One row of the table below: the state and the race result that go in, then the progress and the
// next state that must come out.
struct EndCase {
    const char* what;
    int32_t state;
    bool finished, wrecked;
    uint32_t position;
    int32_t wager;    // points wagered on a duel
    bool carWager;    // a duel for the opponent's car
    bool ladderDone;  // the tournament's ladder is finished
    bool lastLeague;
    // Expected afterwards (points and the opponent's stunt points start at 1000 and 40).
    uint32_t points;
    // Unsigned, so a debt wraps: 40 - 500 is written as -460u, which is 4294966836.
    uint32_t opponentPoints;
    uint16_t wins;
    bool advanced;
    bool unlocked;
    int32_t next;  // the requested state
    // When false, the request is made from the end state itself, or the end state stays to show a
    // won car.
    bool blank;    // through the blank state
};

}  // namespace

// Race points are paid for a finished or a wrecked race, giving 1000 + 150 = 1150. A points wager
// is then added or taken: 1650 for a won duel, 650 for a lost one, and 1000 - 500 = 500 if the
// duel was not finished, where the wager is lost but no race points are paid. A car wager leaves
// the points alone. Wins are counted for championship races only, not for tournaments or duels.
TEST_F(GameAppRaceTest, TheEndOfAChampionshipRaceTournamentAndDuel) {
    // The player's race gives 150 points; the opponent is driver 4 (not of the first league) with
    // car 2 and its flag bit 5.
    const EndCase cases[] = {
        {"championship won", 28, true, false, 1, 0, false, false, false, 1150, 40, 1, true, false, 21, true},
        {"championship second", 28, true, false, 2, 0, false, false, false, 1150, 40, 0, true, false, 21,
         true},
        {"championship wrecked", 28, false, true, 1, 0, false, false, false, 1150, 40, 1, true, false, 21,
         true},
        {"championship not finished", 28, false, false, 1, 0, false, false, false, 1000, 40, 0, false, false,
         21, true},
        {"tournament not finished", 36, false, false, 1, 0, false, false, false, 1000, 40, 0, false, false,
         21, false},
        {"tournament second", 36, true, false, 2, 0, false, false, false, 1150, 40, 0, true, false, 21,
         false},
        {"tournament round won", 36, true, false, 1, 0, false, false, false, 1150, 40, 0, true, false, 30,
         false},
        {"tournament won", 36, true, false, 1, 0, false, true, false, 1150, 40, 0, true, false, 21, false},
        {"last tournament won", 36, true, false, 1, 0, false, true, true, 1150, 40, 0, true, true, 21, false},
        {"duel lost, not finished", 43, false, false, 2, 500, false, false, false, 500, 540, 0, false, false,
         21, true},
        {"car duel, not finished", 43, false, false, 2, 500, true, false, false, 1000, 40, 0, false, false,
         21, true},
        {"duel won", 43, true, false, 1, 500, false, false, false, 1650, -460u, 0, true, false, 21, true},
        {"duel second", 43, true, false, 2, 500, false, false, false, 650, 540, 0, true, false, 21, true},
        {"car duel second", 43, true, false, 2, 500, true, false, false, 1150, 40, 0, true, false, 21, true},
        {"car duel won", 43, true, false, 1, 500, true, false, false, 1150, 40, 0, true, true, 21, false},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        ASSERT_TRUE(hub->loadChampionship(2));
        hub->getOpponentRoster()->loadPackDrivers(hub->getCurrentPack(), profile);
        progress->setPoints(1000);
        progress->setDriverStuntPoints(4, 40);
        progress->setAdvanceFlag(true);
        // Any valid track will do; it has to turn into -1 when the event is used up and stay 2
        // when it is not.
        progress->setEventTrack(2);
        progress->setPointsWager(static_cast<uint32_t>(c.wager));
        progress->setCarWager(c.carWager);
        progress->setLeague(c.lastLeague ? 1 : 0);
        // Kept because the end of a race may move the episode on; the check below needs the old
        // value to notice it.
        const uint16_t episode = progress->getEpisode();
        // A generic lambda, because the plain race and the tournament are different types that
        // share these fields.
        auto configure = [&c](auto* race) {
            race->finished = c.finished;
            race->wrecked = c.wrecked;
            race->position = c.position;
            race->points = 150;
            race->opponent.driver = 4;
            race->opponent.packId = 2;
            race->opponent.car = 2;
            race->opponent.carFlagBit = 5;
        };
        if (c.state == STATE_TOURNAMENT_END) {
            auto* tournament = new app_test::FakeTournament();
            TournamentLadder* ladder = TournamentLadder::create(4);
            ladder->start(hub);
            const int32_t values[3] = {1, 2, 3};
            // A ladder of four takes three wins to finish. In the other tournament cases it stays
            // in its first round, so a won race leads to state 30 for the next one.
            while (c.ladderDone && !ladder->isFinished())
                ladder->recordPlayerWin(0, values, hub->getOpponentRoster(), hub->getRandom());
            tournament->ladder = ladder;
            // Ownership goes to the fixture; the tournament keeps using the same pointer.
            ownedLadder.reset(ladder);
            configure(tournament);
            hub->setRaceMode(tournament);
        } else {
            auto* race = new FakeRace(RACE_CHAMPIONSHIP);
            configure(race);
            hub->setRaceMode(race);
        }
        take();
        // Entering the end state does all the bookkeeping at once; no frame is needed before the
        // checks.
        hub->applyState(c.state);
        EXPECT_EQ(progress->getPoints(), c.points);
        EXPECT_EQ(progress->getDriverStuntPoints(4), c.opponentPoints);
        EXPECT_EQ(progress->getWins(), c.wins);
        // Progress can show in two ways, as a new episode or as a cleared advance flag, and either
        // one counts as advanced.
        EXPECT_EQ(progress->getEpisode() != episode || !progress->getAdvanceFlag(), c.advanced);
        EXPECT_EQ(progress->getEventTrack(), c.advanced ? -1 : 2);
        // Any finished ladder marks the tournament as won, but only the one of the last league
        // also unlocks the car.
        EXPECT_EQ(progress->isTournamentWon(), c.state == 36 && c.ladderDone);
        // A won car is written in three places: the shared save data, the player's profile and the
        // pack's progress. Bit 5 is the mask 0x20 in the last of them.
        EXPECT_EQ(UnlockStore::hasCarFlag(hub->getSaveData(), 2, 2, 5) != 0, c.unlocked);
        EXPECT_EQ(UnlockStore::hasCarFlag(profile, 2, 2, 5) != 0, c.unlocked);
        EXPECT_EQ((progress->getCarFlag(2) & 0x20) != 0, c.unlocked);
        // A driver counts as beaten only after losing the car in a duel; winning the last
        // tournament unlocks the same car without this mark.
        EXPECT_EQ(progress->isDriverBeaten(4), c.unlocked && c.state == 43);
        const Notes notes = take();
        if (c.unlocked) {
            EXPECT_EQ(hub->getState(), c.state) << "the car is shown at once";
            // Shown on the won car in a list of the profile's cars of the pack.
            const ContentList* list = hub->getContentList();
            ASSERT_NE(list, nullptr);
            // The position in the list is looked up rather than assumed, as it depends on which
            // other cars the profile has; the screen must be told that same position.
            const int32_t at = list->findCar(2, 2);
            ASSERT_NE(list->getCar(at), nullptr);
            EXPECT_EQ(list->getCar(at)->index, 2);
            EXPECT_NE(std::find(notes.begin(), notes.end(), "unlocked car at " + std::to_string(at)),
                      notes.end());
            EXPECT_NE(std::find(notes.begin(), notes.end(), "enter CarSelectScreen next 21 back 65535"),
                      notes.end());
            EXPECT_EQ(app->getMusicInPlay(), 1);
        } else {
            EXPECT_EQ(hub->getRequestedState(), c.next);
            // Through the blank the state has already changed while the real target is still
            // waiting as a request.
            EXPECT_EQ(hub->getState(), c.blank ? STATE_BLANK : c.state);
        }
        // The race is removed first, then the app ends, and the ladder goes last, so that nothing
        // is left pointing to a freed ladder.
        hub->setRaceMode(nullptr);
        endApp();
        ownedLadder.reset();
    }
}

// Only a first place can win the opponent's car. The host flag picks the lobby to return to,
// whether or not a car is shown on the way.
TEST_F(GameAppRaceTest, TheEndOfATwoDeviceRace) {
    struct Case {
        const char* what;
        uint32_t position;
        bool host;
        bool alreadyUnlocked;
        bool shown;
        int32_t lobby;
    };
    const Case cases[] = {
        {"won as host", 1, true, false, true, STATE_MP_HOST_LOBBY},
        {"won as client", 1, false, false, true, STATE_MP_CLIENT_LOBBY},
        {"won a car already unlocked", 1, true, true, false, STATE_MP_HOST_LOBBY},
        {"second", 2, false, false, false, STATE_MP_CLIENT_LOBBY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        auto* race = new app_test::FakeMultiplayer();
        race->host = c.host;
        race->position = c.position;
        race->opponent.packId = 2;
        race->opponent.car = 3;
        race->opponent.carFlagBit = 2;
        hub->setRaceMode(race);
        // Bit 0 is set, not the bit 2 that a win would set. Any flag on the car is thus enough to
        // count as unlocked, and bit 2 must stay clear.
        if (c.alreadyUnlocked)
            UnlockStore::setCarFlag(hub->getSaveData(), 2, 3, 0, true);
        take();
        hub->applyState(STATE_MP_END);
        const Notes notes = take();
        // The race is reset after everything else, because the opponent's car and the host flag
        // are still read from it until then.
        EXPECT_EQ(notes.back(), "reset race") << "last";
        EXPECT_NE(hub->getMenuResources(), nullptr);
        const bool globalFlag = UnlockStore::hasCarFlag(hub->getSaveData(), 2, 3, 2) != 0;
        EXPECT_EQ(globalFlag, c.shown);
        EXPECT_EQ(UnlockStore::hasCarFlag(profile, 2, 3, 2), 0) << "the global lists only";
        if (c.shown) {
            EXPECT_NE(std::find(notes.begin(), notes.end(),
                                "enter CarSelectScreen next " + std::to_string(c.lobby) + " back 65535"),
                      notes.end());
            ASSERT_NE(hub->getContentList(), nullptr);
            // The search gives a position counted from 0, so 1 is the second entry.
            EXPECT_EQ(hub->getContentList()->findCar(2, 3), 1) << "the pack's free car, then the won one";
        } else {
            EXPECT_EQ(hub->getState(), STATE_BLANK);
            // With no car to show, the lobby is requested by way of the blank state.
            EXPECT_EQ(hub->getRequestedState(), c.lobby);
        }
        endApp();
    }
}
