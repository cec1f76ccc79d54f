// The state table: every state's screen with its next and back states, music, power word,
// networking and requests; the states that only act.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/xm/TScXmPlayer.h"
#include "engine/core/shell/TScContext.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/ScoreTable.h"
#include "tests/game/app/flow/GameAppTestSupport.h"

using app_test::GameAppTest;
using Notes = std::vector<std::string>;

namespace {

// RESUMED: the end of a race restarts the remembered menu music.
enum Music { NONE, MENU, BAR_START, BAR_CONTINUE, RESUMED };
// LEAVE means the state must not touch the power mode. Each row runs twice, once starting from
// power on and once from power saving, so LEAVE has to keep both starting values, while ON and
// SAVING have to win over both.
enum Power { LEAVE, ON, SAVING };
// The screens report it in decimal: a row with X as its back state expects the note to end in
// "back 65535".
constexpr int32_t X = 0xffff;  // not set
// A placeholder that the test replaces with the state of the row above. Row 23 follows row 22, so
// its screen must lead on to 22; row 38 must lead on to 37. Inserting or moving rows around these
// two changes what they expect.
constexpr int32_t FROM = -3;   // the state entered from

// One expected outcome of entering a state. The screen name must be spelled as
// ScreenFactory::getClassName gives it, because it is compared with recorded text. The order
// counts only for MENU rows, where -1 expects the module to play from order 0. The sequence of
// rows matters too, as each state is entered from the one listed before it.
struct Row {
    int32_t state;
    const char* screen;
    int32_t next, back;
    Music music;
    int32_t order;  // for MENU
    Power power;
    int32_t request;  // requested after the credits delay, or -1
};

// The table as the flow is meant to be.
const Row kRows[] = {
    {1, "ImageScreen", 2, X, NONE, 0, LEAVE, -1},
    {2, "ImageScreen", 4, X, MENU, 0, LEAVE, -1},
    {3, "InputNameScreen", 4, 88, NONE, 0, LEAVE, -1},
    {4, "MainMenuScreen", X, X, MENU, -1, ON, -1},
    {5, "CreditsScreen", 88, 4, NONE, 0, SAVING, 88},
    {6, "QuickRaceScreen", X, 4, MENU, -1, LEAVE, -1},
    {7, "CarSelectScreen", 6, X, MENU, 32, LEAVE, -1},
    {8, "TrackSelectScreen", 6, X, MENU, 21, LEAVE, -1},
    {9, "DifficultyScreen", 6, X, NONE, 0, LEAVE, -1},
    {21, "ChampionshipBarScreen", X, 4, BAR_START, 0, ON, -1},
    {22, "ChampionshipRaceScreen", 24, 21, BAR_CONTINUE, 0, LEAVE, -1},
    {23, "CarSelectScreen", FROM, X, MENU, 32, LEAVE, -1},
    {30, "ChampionshipLadderScreen", 32, 21, MENU, 21, LEAVE, -1},
    {31, "CarSelectScreen", 29, X, MENU, 32, LEAVE, -1},
    {37, "ChampionshipRaceScreen", 39, 21, BAR_CONTINUE, 0, LEAVE, -1},
    {38, "CarSelectScreen", FROM, X, MENU, 32, LEAVE, -1},
    {44, "ChampionshipVictoryScreen", 83, 4, NONE, 0, LEAVE, -1},
    {45, "CreditsScreen", 4, 4, NONE, 0, SAVING, 4},
    {46, "HighScoreSelectScreen", 47, 4, NONE, 0, LEAVE, -1},
    {47, "HighScoresScreen", 46, 46, NONE, 0, LEAVE, -1},
    {48, "ProfileScreen", 82, X, NONE, 0, LEAVE, -1},
    {49, "DeleteProfileScreen", 48, X, NONE, 0, LEAVE, -1},
    {50, "InputNameScreen", 48, 48, NONE, 0, LEAVE, -1},
    {51, "InputNameScreen", 48, 52, NONE, 0, LEAVE, -1},
    {61, "MpServerListScreen", X, 4, NONE, 0, SAVING, -1},
    {62, "MpClientScreen", 70, 4, MENU, -1, LEAVE, -1},
    {63, "MpHostScreen", 70, 4, MENU, -1, LEAVE, -1},
    {64, "CarSelectScreen", 62, X, MENU, 32, LEAVE, -1},
    {65, "CarSelectScreen", 63, X, MENU, 32, LEAVE, -1},
    {66, "TrackSelectScreen", 63, X, MENU, 21, LEAVE, -1},
    {67, "MpConnectingScreen", 62, 4, NONE, 0, LEAVE, -1},
    {68, "MpConnectingScreen", 63, 4, NONE, 0, LEAVE, -1},
    {69, "MpLostConnectionScreen", 4, X, NONE, 0, LEAVE, -1},
    {70, "MpConnectingScreen", 71, 4, NONE, 0, LEAVE, -1},
    {76, "MpLostConnectionScreen", 4, X, RESUMED, 0, LEAVE, -1},
    {82, "OptionsScreen", 4, 4, NONE, 0, ON, -1},
    {83, "CreditsScreen", 82, 82, NONE, 0, SAVING, 82},
    {84, "InstructionsScreen", 4, X, NONE, 0, LEAVE, -1},
    {85, "BlankScreen", X, X, NONE, 0, LEAVE, -1},
    {86, "LowBatteryScreen", 4, X, NONE, 0, LEAVE, -1},
};

// Adds to the fixture a way to read the module's position, which the music checks below compare
// with the order column of the table.
class GameAppStatesTest : public GameAppTest {
protected:
    // The order the module plays once a block has been mixed.
    int32_t playingOrder() { return game_test::playedOrder(hub->getSoundManager()); }
};

}  // namespace

// Walks the table twice per row, once for each starting power mode. Every pass first builds a
// known situation, then applies the state and compares the recorded notes, the music, the power
// mode, networking and the pending request with the row.
TEST_F(GameAppStatesTest, EveryScreenStateMakesItsScreenWithItsStatesMusicAndPower) {
    writeContent();
    startApp();
    useProfile();
    SoundManager* sound = hub->getSoundManager();
    TScContext* context = TScCore::getContext();
    int32_t previous = STATE_BOOT;
    for (const Row& r : kRows) {
        for (const bool savingBefore : {false, true}) {
            SCOPED_TRACE("state " + std::to_string(r.state) + (savingBefore ? " from saving" : " from on"));
            // Before: entered from the previous row's state, the menu music stopped, networking
            // on, a tournament going on, nothing requested.
            hub->applyState(previous);
            // Set after the previous state has been applied, so that whatever that state did to
            // the race mode cannot reach the row under test. The fake notes "setup round", which
            // the ladder row looks for at the end of the pass.
            hub->setRaceMode(new app_test::FakeTournament());
            // Starting the menu music and then stopping it gives two things at once: silence,
            // which the NONE rows must leave alone, and a menu music to fall back on, which the
            // RESUMED row must start again.
            app->playMenuMusic(0);
            sound->stopMusic();
            // The previous state may have switched the mode itself. Row 5 ends in power saving,
            // for instance, so without this line the "from on" pass of row 6 would start in the
            // wrong mode.
            TScCore::setPowerMode(savingBefore ? GameApp::kPowerSaving : GameApp::kPowerOn);
            app->setNetworkEnabled(true);
            // Drops a request left by the previous state. Row 5 asks for state 88, and a leftover
            // due time would break the check for -1 in row 6.
            hub->cancelRequest();
            // Throws away the notes of the preparation, so that the next take() holds just what
            // the state under test caused.
            take();
            hub->applyState(r.state);
            const Notes notes = take();
            const int32_t next = r.next == FROM ? previous : r.next;
            // Rebuilds the text that RecordingScreenOf::enter() writes. For state 1 it is "enter
            // ImageScreen next 2 back 65535". A change to the wording there has to be made here as
            // well.
            const std::string entered = std::string("enter ") + r.screen + " next " + std::to_string(next) +
                                        " back " + std::to_string(r.back);
            // The notes are searched rather than compared as a whole, because deleting the old
            // screen or setting an image adds notes that differ from state to state.
            EXPECT_NE(std::find(notes.begin(), notes.end(), std::string("make ") + r.screen), notes.end());
            EXPECT_NE(std::find(notes.begin(), notes.end(), entered), notes.end());
            ASSERT_NE(app->getScreen(), nullptr);
            switch (r.music) {
                case NONE:
                    EXPECT_FALSE(sound->isMusicPlaying());
                    break;
                case MENU:
                    EXPECT_STREQ(sound->getMusicName(), "music.all");
                    EXPECT_TRUE(sound->isMusicPlaying());
                    EXPECT_EQ(playingOrder(), r.order == -1 ? 0 : r.order);
                    break;
                case RESUMED:
                    EXPECT_STREQ(sound->getMusicName(), "music.all");
                    EXPECT_TRUE(sound->isMusicPlaying());
                    break;
                case BAR_START:
                case BAR_CONTINUE:
                    EXPECT_STREQ(sound->getMusicName(), "music.bars");
                    EXPECT_TRUE(sound->isMusicPlaying());
                    EXPECT_EQ(app->getMusicInPlay(), 2);
                    break;
            }
            // Orders 3 and 7 come from the league settings that writeContent() appends to pack 2,
            // the pack that useProfile() selects. BAR_CONTINUE rows check just the module, not its
            // position.
            if (r.music == BAR_START) {
                EXPECT_EQ(playingOrder(), 3) << "the league's first bar order";
                EXPECT_EQ(sound->getLoopStart(), 3);
                EXPECT_EQ(sound->getLoopEnd(), 7);
            }
            // For LEAVE the expected value is the one set before the state was applied; otherwise
            // it is true for SAVING and false for ON.
            EXPECT_EQ(context->powerSaving, r.power == LEAVE ? savingBefore : r.power == SAVING);
            // Networking was switched on before the state was applied, so this shows that the main
            // menu turns it off and that the other states in the table leave it on.
            EXPECT_EQ(app->isNetworkEnabled(), r.state != STATE_MAIN_MENU);
            if (r.request >= 0) {
                EXPECT_EQ(hub->getRequestedState(), r.request);
                // The 4000 ms are menu.credits.exit.delay.ms from appSettings(). The sum is exact
                // because the test clock stands still between applying the state and this check.
                EXPECT_EQ(hub->getDueTime(), TScCore::getTick() + 4000);
            } else {
                EXPECT_EQ(hub->getDueTime(), -1);
            }
            if (r.state == STATE_TOURNAMENT_LADDER) {
                EXPECT_NE(std::find(notes.begin(), notes.end(), "setup round"), notes.end());
            }
        }
        // Updated after both power passes, so that both enter the row from the same state and FROM
        // resolves to the same number in each.
        previous = r.state;
    }
}

TEST_F(GameAppStatesTest, StatesWithoutAScreenClassShowNoneAndSayWhy) {
    writeContent();
    // With no screen makers installed, the frame that follows takes the application from boot to
    // the engine splash, whose ImageScreen cannot be made. The game must go on with a trace
    // message instead of stopping.
    startApp(false);
    frameAfter(16);
    EXPECT_EQ(hub->getState(), STATE_ENGINE_SPLASH);
    EXPECT_EQ(app->getScreen(), nullptr);
    EXPECT_NE(trace().find("State 1: the ImageScreen does not exist yet; no screen is shown"),
              std::string::npos)
        << trace();
    // The blank screen exists from the start.
    hub->applyState(STATE_BLANK);
    EXPECT_NE(app->getScreen(), nullptr);
}

TEST_F(GameAppStatesTest, AScreenThatFailsToStartEndsTheGameNamingItsState) {
    writeContent();
    startApp();
    // Here the maker is installed but returns null, which is fatal, unlike a class with no maker
    // at all as in the test above.
    app_test::failing() = "screen:OptionsScreen";
    EXPECT_GAME_FATAL(hub->applyState(STATE_OPTIONS),
                      "Unable to create the screen of state 82 (OptionsScreen)!");
}

TEST_F(GameAppStatesTest, ReservedAndUnknownStatesDoNothing) {
    writeContent();
    startApp();
    hub->applyState(STATE_OPTIONS);
    hub->cancelRequest();
    take();
    const TSeScreen* options = app->getScreen();
    for (int32_t state : {53, 54, 55, 56, 57, 58, 59, 60, 87, 89, 1000, -1}) {
        SCOPED_TRACE(state);
        // Calls the application directly instead of going through the hub, so the hub's own state
        // stays at the options. The options screen must survive as the same object, with no notes
        // and no request.
        app->onStateChange(STATE_OPTIONS, state);
        EXPECT_TRUE(take().empty());
        EXPECT_EQ(app->getScreen(), options);
        EXPECT_EQ(hub->getDueTime(), -1);
    }
}

TEST_F(GameAppStatesTest, TheOnlineTournamentStatesEndTheGame) {
    writeContent();
    startApp();
    // Both stops fit in one test because a death test runs its statement in a child process; the
    // parent goes on to the second one.
    EXPECT_GAME_FATAL(hub->applyState(STATE_ONLINE_TOURNAMENT_MENU), "No tournament menu!");
    EXPECT_GAME_FATAL(hub->applyState(STATE_ONLINE_TOURNAMENT_END), "No tournament score submit feature!");
}

TEST_F(GameAppStatesTest, ActionStates) {
    writeContent();
    startApp();
    Profile* profile = useProfile();
    // 29: the player's car becomes the championship car; on to the ladder without the blank.
    DriverSettings* player = hub->getOpponentRoster()->getSlot(0);
    player->car = 2;
    player->carFlagBit = 3;
    hub->applyState(STATE_TOURNAMENT_CAR_CHOSEN);
    // The two values are packed into one number, the flag bit in the high byte and the car in the
    // low byte: 3 * 256 + 2 = 0x0302.
    EXPECT_EQ(hub->getCurrentPackProgress()->getChampionshipCar(), 0x0302);
    EXPECT_EQ(hub->getRequestedState(), STATE_TOURNAMENT_LADDER);
    // A due time equal to the current tick means that the change is requested without delay.
    EXPECT_EQ(hub->getDueTime(), TScCore::getTick());
    EXPECT_EQ(hub->getBlankTime(), 0);

    // 52: the current profile is reset and deselected; on to the profile menu.
    hub->applyState(STATE_OPTIONS);
    take();
    hub->applyState(STATE_PROFILE_DELETE);
    // The whole list is compared: the options screen goes and no other screen is made in its
    // place.
    EXPECT_EQ(take(), (Notes{"delete OptionsScreen"}));
    EXPECT_FALSE(profile->isInUse());
    EXPECT_EQ(hub->getCurrentProfile(), nullptr);
    EXPECT_EQ(hub->getRequestedState(), STATE_PROFILE_MENU);
    hub->applyState(STATE_PROFILE_DELETE);
    EXPECT_EQ(hub->getRequestedState(), STATE_PROFILE_MENU) << "also without a profile";

    // 0: on to the engine splash.
    hub->applyState(STATE_BOOT);
    EXPECT_EQ(hub->getRequestedState(), STATE_ENGINE_SPLASH);

    // 14 and 81: the race ends (81 without records) and the main menu follows through the blank.
    for (const int32_t end : {STATE_QUICK_RACE_END, STATE_DEMO_END}) {
        SCOPED_TRACE(end);
        auto* race = new app_test::FakeRace(end == STATE_DEMO_END ? RACE_DEMO : RACE_QUICK);
        // Both races carry a best lap that takes first place, so the only difference between the
        // two passes is the kind of end. The quick race must store the record and the demo must
        // not.
        race->bestLap = 40000;
        race->places[RECORD_BEST_LAP] = 0;
        hub->setRaceMode(race);
        hub->applyState(STATE_OPTIONS);
        take();
        hub->applyState(end);
        EXPECT_EQ(take(), (Notes{"delete OptionsScreen", "loader unload", "make BlankScreen",
                                 "enter BlankScreen next 65535 back 65535"}));
        EXPECT_EQ(hub->getState(), STATE_BLANK);
        EXPECT_EQ(hub->getRequestedState(), STATE_MAIN_MENU);
        const bool recorded =
            hub->getSaveData()->getScoreTables()->findTable(makeRecordKey(0, RECORD_BEST_LAP, 1));
        EXPECT_EQ(recorded, end == STATE_QUICK_RACE_END);
        // The quick race runs first and leaves its record in the table. Without clearing it, the
        // demo pass would find that record and fail.
        hub->getSaveData()->getScoreTables()->clear();
    }
}

TEST_F(GameAppStatesTest, QuitStopsTheMusicRemovesTheScreenAndExitsInOrder) {
    writeContent();
    startApp();
    hub->applyState(STATE_MAIN_MENU);
    // Makes sure that there are menu resources and playing music when the quit begins; otherwise
    // the test would have nothing to take down.
    ASSERT_NE(hub->getMenuResources(), nullptr);
    ASSERT_TRUE(hub->getSoundManager()->isMusicPlaying());
    take();
    try {
        hub->applyState(STATE_QUIT);
        // Reached only if applyState() returns. The exit arrives as a thrown TScFakeExit, so the
        // test process itself keeps running.
        ADD_FAILURE() << "the game goes on";
    } catch (const TScFakeExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    const Notes notes = take();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front(), "delete MainMenuScreen");
    // With the pointer cleared, endApp() in TearDown skips onDeinit() and the delete.
    app = nullptr;
}
