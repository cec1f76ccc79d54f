// The quick race menu and the difficulty choice: the three pickers over the content list, what
// they set in the race mode and the roster, and what starting and cancelling keep.
#include <gtest/gtest.h>

#include <string>

#include "game/app/data/ContentList.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/flow/GameState.h"
#include "game/menus/setup/DifficultyScreen.h"
#include "game/menus/setup/QuickRaceScreen.h"
#include "tests/game/menus/MenusTestSupport.h"

using namespace menus_test;

namespace {

// The screen takes its opening positions from the race mode, so a test calls start(), then
// prepare(), and enters the screen last. Leaving prepare() out gives the screen without a race
// mode.
class QuickRaceScreenTest : public MenusTest {
protected:
    // A quick race of the player's roster slot on car `car`, track `track` and the difficulty.
    RecordingRace* prepare(uint8_t car, uint8_t track, uint8_t difficulty) {
        RecordingRace* race = useRace();
        DriverSettings* player = gameData->getOpponentRoster()->getSlot(0);
        player->packId = 1;
        player->car = car;
        // The race gets the roster's slot itself, so a car the screen writes into the slot is also
        // the race's car.
        race->drivers[0] = player;
        race->trackPack = 1;
        race->track = track;
        race->difficulty = difficulty;
        return race;
    }
    QuickRaceScreen* enterQuickRace() { return enter(QuickRaceScreen::create(&device, graph)); }
};

// Adds nothing to MenusTest; the name of its own keeps the difficulty tests in a separate suite.
class DifficultyScreenTest : public MenusTest {};

}  // namespace

TEST_F(QuickRaceScreenTest, EntryShowsTheRacesCarTrackAndDifficulty) {
    start();
    prepare(1, 1, 1);
    // Taken before the screen is entered. The channel's value differs after the move sound has
    // played, so comparing it later shows that entering made the sound.
    const uint32_t move = channel(SFX_MENU_MOVE);
    QuickRaceScreen* quick = enterQuickRace();
    EXPECT_EQ(quick->getCarPosition(), 1);
    EXPECT_EQ(quick->getTrackPosition(), 1);
    EXPECT_EQ(quick->getDifficulty(), 1);
    EXPECT_STREQ(labelText("carname"), "Mule") << "the pack's text of the name key";
    EXPECT_STREQ(labelText("trackname"), "track2") << "a name key without a text is the name";
    EXPECT_STREQ(labelText("diffname"), "Normal!") << "the race mode's name of the difficulty";
    EXPECT_NE(channel(SFX_MENU_MOVE), move);
    // The list is made over the save data's unlocks and kept by the hub.
    ASSERT_NE(gameData->getContentList(), nullptr);
    EXPECT_EQ(quick->getContentList(), gameData->getContentList());
    EXPECT_EQ(gameData->getContentList()->getCarCount(), 3);
}

TEST_F(QuickRaceScreenTest, CarsAndTracksStepAroundTheListByArrowsAndKeys) {
    start();
    RecordingRace* race = prepare(0, 0, 0);
    QuickRaceScreen* quick = enterQuickRace();
    struct Case {
        const char* how;  // an arrow, or left / right on a focused button
        const char* focus;
        int32_t car;
        int32_t track;
    };
    // The rows run on one screen, each starting where the row before ended. With three cars and
    // three tracks, left from car 0 wraps to 2 and right from 2 wraps to 0; the keys then step 0,
    // 1, 0. The track goes 0, 2, 0, 2 in the same way. The last row presses left on a button
    // without a list, and both positions must stay.
    const Case cases[] = {
        {"arrowlcar", nullptr, 2, 0}, {"arrowrcar", nullptr, 0, 0},   {"right", "selcar", 1, 0},
        {"left", "selcar", 0, 0},     {"arrowltrack", nullptr, 0, 2}, {"right", "seltrack", 0, 0},
        {"left", "seltrack", 0, 2},   {"left", "startrace", 0, 2},
    };
    for (const Case& c : cases) {
        // A row without a focus names an arrow to activate. A row with one presses the key on that
        // button, since the key acts on whichever button holds the focus.
        if (c.focus) {
            screen->getFocusGroup()->setFocus(widget(c.focus));
            press(std::string(c.how) == "left" ? kLeft : kRight);
        } else {
            activate(c.how);
        }
        EXPECT_EQ(quick->getCarPosition(), c.car) << c.how << " " << (c.focus ? c.focus : "");
        EXPECT_EQ(quick->getTrackPosition(), c.track) << c.how << " " << (c.focus ? c.focus : "");
    }
    // The chosen car is the player's, with flag byte 0, and the race's racer 0.
    const DriverSettings* player = gameData->getOpponentRoster()->getSlot(0);
    // The addresses are compared: racer 0 must be the roster's slot and not a copy of it.
    EXPECT_EQ(race->getRacerDriver(0), player);
    // The rows above ended on car 0 and track 2, and the race must hold these without any start or
    // confirmation.
    EXPECT_EQ(player->car, 0);
    EXPECT_EQ(player->carFlagBit, 0);
    EXPECT_EQ(race->track, 2);
    EXPECT_STREQ(labelText("carname"), "Rocket");
}

TEST_F(QuickRaceScreenTest, OneCarKeepsItsCarAndStillSoundsTheMove) {
    // One car and two tracks. A step either way from car 0 wraps back to car 0.
    start("", carsAndTracks(1, 2));
    prepare(0, 0, 0);
    QuickRaceScreen* quick = enterQuickRace();
    for (const char* arrow : {"arrowlcar", "arrowrcar"}) {
        // Read again before each arrow, so that the second arrow has to make a sound of its own.
        const uint32_t before = channel(SFX_MENU_MOVE);
        activate(arrow);
        EXPECT_EQ(quick->getCarPosition(), 0) << arrow;
        EXPECT_NE(channel(SFX_MENU_MOVE), before) << arrow;
        EXPECT_STREQ(labelText("carname"), "Rocket");
    }
}

TEST_F(QuickRaceScreenTest, DifficultyWrapsBothWays) {
    start();
    RecordingRace* race = prepare(0, 0, 0);
    QuickRaceScreen* quick = enterQuickRace();
    struct Case {
        const char* arrow;
        int32_t difficulty;
        const char* name;
    };
    // From 0, left wraps to 2 and right wraps back to 0; three more steps right give 1, 2 and 0.
    // Both ends are crossed, and each value is reached by stepping right.
    const Case cases[] = {{"arrowldiff", 2, "Hard!"},
                          {"arrowrdiff", 0, "Easy!"},
                          {"arrowrdiff", 1, "Normal!"},
                          {"arrowrdiff", 2, "Hard!"},
                          {"arrowrdiff", 0, "Easy!"}};
    for (const Case& c : cases) {
        activate(c.arrow);
        EXPECT_EQ(quick->getDifficulty(), c.difficulty);
        EXPECT_EQ(race->difficulty, c.difficulty) << "the race draws its opponents anew";
        // The exclamation mark shows where the name came from: the race mode's names carry it,
        // while the plain texts used without a race mode do not.
        EXPECT_STREQ(labelText("diffname"), c.name);
    }
}

TEST_F(QuickRaceScreenTest, WithoutARaceModeTheDifficultyIsNamedByTheTexts) {
    start();
    // prepare() is left out, so there is no race mode to ask. The screen begins at the first
    // difficulty, and one step left wraps to the last.
    enterQuickRace();
    EXPECT_STREQ(labelText("diffname"), "Easy");
    activate("arrowldiff");
    EXPECT_STREQ(labelText("diffname"), "Hard");
    activate("startrace");
    EXPECT_EQ(requested(), -1) << "no race to start";
}

TEST_F(QuickRaceScreenTest, TheButtonsOpenTheFullChoices) {
    start();
    prepare(0, 0, 0);
    enterQuickRace();
    const std::pair<const char*, int32_t> cases[] = {{"selcar", STATE_QUICK_RACE_CAR},
                                                     {"seltrack", STATE_QUICK_RACE_TRACK},
                                                     {"seldiff", STATE_QUICK_RACE_DIFFICULTY}};
    for (const auto& c : cases) {
        // Drops the request of the row before; otherwise a button that did nothing could pass on a
        // state that was still pending.
        gameData->cancelRequest();
        activate(c.first);
        EXPECT_EQ(requested(), c.second) << c.first;
        EXPECT_TRUE(throughBlank());
    }
}

TEST_F(QuickRaceScreenTest, StartKeepsTheChoiceInTheProfileAndCancelKeepsNothing) {
    start();
    Profile* profile = useProfile();
    prepare(0, 0, 0);
    enterQuickRace();
    // From car 0, track 0 and difficulty 0, two steps right give car 2, one step left wraps to
    // track 2, and one step right gives difficulty 1. These are the values the start has to store
    // further down.
    activate("arrowrcar");
    activate("arrowrcar");
    activate("arrowltrack");
    activate("arrowrdiff");
    activate("cancel");
    EXPECT_EQ(requested(), 59) << "the back state";
    // The picks are already in the race mode at this point, but the profile must still have its
    // old zeros.
    EXPECT_EQ(profile->getQuickRaceCar(), 0);
    EXPECT_EQ(profile->getQuickRaceTrack(), 0);
    EXPECT_EQ(profile->getDifficulty(), 0);

    // Cancelling only asked for a state, so the same screen is still up with its picks. Once the
    // request is dropped, starting from it must store car 2, track 2 and difficulty 1.
    gameData->cancelRequest();
    activate("startrace");
    EXPECT_EQ(requested(), STATE_QUICK_RACE_LOADING);
    EXPECT_TRUE(throughBlank());
    EXPECT_EQ(profile->getQuickRaceCarPack(), 1);
    EXPECT_EQ(profile->getQuickRaceCar(), 2);
    EXPECT_EQ(profile->getQuickRaceTrackPack(), 1);
    EXPECT_EQ(profile->getQuickRaceTrack(), 2);
    EXPECT_EQ(profile->getDifficulty(), 1);
    EXPECT_TRUE(gameData->getContentRegistry()->getPack(1)->isLoaded()) << "the race's packs are loaded";
}

TEST_F(QuickRaceScreenTest, EmptyListsPickNothingAndNoRaceStarts) {
    start("", carsAndTracks(0, 0));
    Profile* profile = useProfile();
    prepare(0, 0, 0);
    QuickRaceScreen* quick = enterQuickRace();
    // With a count of zero there is no position to wrap to. Each arrow must leave the position at
    // 0 and the labels untouched.
    for (const char* arrow : {"arrowlcar", "arrowrcar", "arrowltrack", "arrowrtrack"}) activate(arrow);
    EXPECT_STREQ(labelText("carname"), "c?") << "the layout's text stays";
    EXPECT_STREQ(labelText("trackname"), "t?");
    EXPECT_EQ(quick->getCarPosition(), 0);
    // Starting needs a car and a track, so with empty lists no state is requested even though a
    // race mode exists.
    activate("startrace");
    EXPECT_EQ(requested(), -1);
    EXPECT_EQ(profile->getDifficulty(), 0);
}

TEST_F(DifficultyScreenTest, TheCurrentDifficultyHoldsTheFocusAndAChoiceGoesOn) {
    start();
    RecordingRace* race = useRace();
    // Set before the screen is entered, because the focus is placed on entry: difficulty 2 is the
    // button "hard".
    race->difficulty = 2;
    enter(DifficultyScreen::create(&device, graph));
    EXPECT_EQ(focusedName(), "hard");
    press(kBack);
    EXPECT_EQ(requested(), -1) << "a difficulty must be chosen";
    // The back key above left the screen waiting, so this choice is the first thing that writes
    // the race's difficulty and asks for a state.
    activate("normal");
    EXPECT_EQ(race->difficulty, 1);
    EXPECT_EQ(requested(), 60);
    EXPECT_TRUE(throughBlank());
}
