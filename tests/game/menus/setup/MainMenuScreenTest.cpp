// The main menu: where its buttons lead, the idle time that starts the demo race, the quick race
// prepared from the profile, and the championship change.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/GameState.h"
#include "game/menus/setup/MainMenuScreen.h"
#include "tests/game/menus/MenusTestSupport.h"

using namespace menus_test;

namespace {

// Three drivers for pack 1, so that the roster has some to pick.
const std::string kDrivers =
    "driver.count=3\ndriver.1.skill=40\ndriver.1.car=1\ndriver.2.skill=60\ndriver.2.car=2\n"
    "driver.3.skill=80\ndriver.3.car=1\n";

// A championship pack of its own id, name and number of drivers.
std::pair<std::string, game_test::Files> cup(int id, const std::string& name, int drivers) {
    // The number ties the pack together. For id 2 the archive is BRD_pack_cup2.cfl, its pack.ini
    // points to cup2.ini, and that file's championship.name is the key cup2, which cup2/eng.txt
    // turns into the name shown on the label.
    const std::string n = std::to_string(id);
    std::string data = "championship.name=cup" + n + "\ndriver.count=" + std::to_string(drivers) +
                       "\npack.lang.eng=cup" + n + "/eng.txt\ncars=1\ncar.1.name=c\ntracks=1\n";
    // Drivers are numbered from 1 up to and including driver.count. They all use car 1, because
    // the pack declares a single car.
    for (int d = 1; d <= drivers; ++d)
        data += "driver." + std::to_string(d) + ".car=1\ndriver." + std::to_string(d) + ".skill=50\n";
    return {"BRD_pack_cup" + n + ".cfl",
            {{"pack.ini", "id=" + n + "\nini=cup" + n + ".ini\nchampionship=1\n"},
             {"cup" + n + ".ini", data},
             {"cup" + n + "/eng.txt", "cup" + n + "=" + name + "\n"}}};
}

class MainMenuScreenTest : public MenusTest {
protected:
    // The typed pointer gives access to the menu's own getters, while the fixture's screen refers
    // to the same menu for the shared helpers.
    MainMenuScreen* enterMenu() { return enter(MainMenuScreen::create(&device, graph)); }
};

}  // namespace

TEST_F(MainMenuScreenTest, ButtonsLeadToTheirStates) {
    start();
    enterMenu();
    struct Case {
        const char* button;
        int32_t state;
        bool blank;
    };
    const Case cases[] = {
        {"championship", STATE_CHAMPIONSHIP_BAR, true},
        {"highscores", STATE_HIGH_SCORE_MENU, true},
        {"options", STATE_OPTIONS, true},
        {"instructions", STATE_INSTRUCTIONS, true},
        {"tournament", STATE_ONLINE_TOURNAMENT_MENU, true},
        // The quit credits come at once.
        {"quit", STATE_QUIT_CREDITS, false},
    };
    for (const Case& c : cases) {
        // One menu serves all the cases, so the last request is dropped and the main menu state
        // applied again before the next button is tried.
        gameData->cancelRequest();
        gameData->applyState(STATE_MAIN_MENU);
        activate(c.button);
        EXPECT_EQ(requested(), c.state) << c.button;
        // Tells the two kinds of leaving apart: the quit button goes straight to its state, the
        // others pass through the blank first.
        EXPECT_EQ(throughBlank(), c.blank) << c.button;
    }
}

TEST_F(MainMenuScreenTest, BackFocusesQuitWithoutActivatingIt) {
    start();
    enterMenu();
    press(kBack);
    // With a quit button in the layout, the back key takes two steps to leave: it moves the focus
    // there, and the player still has to activate the button.
    EXPECT_EQ(focusedName(), "quit");
    EXPECT_EQ(requested(), -1);
}

TEST_F(MainMenuScreenTest, BackWithoutQuitLeavesForTheQuitCreditsAtOnce) {
    // This setting swaps in a layout that has no quit button. The back key then has nothing to
    // focus and makes the request that the button would have made, likewise without the blank.
    start("menu.main=main-noquit.ini\n");
    enterMenu();
    press(kBack);
    EXPECT_EQ(requested(), STATE_QUIT_CREDITS);
    EXPECT_FALSE(throughBlank());
}

TEST_F(MainMenuScreenTest, TheDemoDelayDefaultsToAMinute) {
    struct Case {
        const char* file;  // settings pushed over the game's
        int32_t delay;
    };
    // A missing, zero or negative delay falls back to 60000 ms; a positive one such as 2500 is
    // taken as it is.
    const Case cases[] = {
        {"none.ini", 60000}, {"zero.ini", 60000}, {"negative.ini", 60000}, {"given.ini", 2500}};
    gameFiles = {{"none.ini", "other=1\n"},
                 {"zero.ini", "demomode.delay=0\n"},
                 {"negative.ini", "demomode.delay=-5\n"},
                 {"given.ini", "demomode.delay=2500\n"}};
    start();
    for (const Case& c : cases) {
        std::unique_ptr<GameResourceDatabase> over(GameResourceDatabase::createFromFile(c.file));
        ASSERT_TRUE(over) << c.file;
        // The settings go on the stack before the menu is created, so that the new menu finds
        // them. The stack gets a bare pointer, and ownership stays with the unique_ptr.
        gameData->getResourceStack()->push(over.get());
        delete screen;
        const MainMenuScreen* menu = enterMenu();
        EXPECT_EQ(menu->getDemoDelay(), c.delay) << c.file;
        // The file has to leave the stack before the end of the pass, where the unique_ptr
        // destroys it; otherwise the stack would keep a dangling pointer and the next case would
        // still find this file below its own.
        gameData->getResourceStack()->remove(over.get());
    }
}

// Widget activations, pointer events and engine-key presses on widgets restart the idle time;
// key releases and characters do not.
TEST_F(MainMenuScreenTest, OnlyActivationsPointerEventsAndKeyPressesRestartTheIdleTime) {
    // The seven cases advance the clock by 7000 ms in total, far below this delay, so the demo
    // race stays out of the way.
    start("demomode.delay=100000\n");
    MainMenuScreen* menu = enterMenu();
    struct Case {
        const char* event;
        bool restarts;
    };
    const Case cases[] = {{"activation", true},   {"pointer down", true}, {"pointer up", true},
                          {"pointer move", true}, {"key down", true},     {"key up", false},
                          {"character", false}};
    for (const Case& c : cases) {
        const uint32_t before = menu->getLastInputTime();
        // The clock moves between the reading and the event, so a restart shows as exactly 1000 ms
        // more and an ignored event as no change.
        advanceClock(1000);
        const std::string event = c.event;
        TSeGuiComponent* quit = widget("quit");
        // Activation and pointer move are raised on the quit widget itself, the other events on
        // the menu, so both ways in are covered.
        if (event == "activation")
            quit->notifyAction();
        else if (event == "pointer down")
            menu->onPointerDown(5, 245);
        else if (event == "pointer up")
            menu->onPointerUp(5, 245);
        else if (event == "pointer move")
            quit->notifyPointerMove(5, 5);
        else if (event == "key down")
            menu->onControlKeyDown(kDown);
        else if (event == "key up")
            menu->onControlKeyUp(kDown);
        else
            menu->onChar('A');
        EXPECT_EQ(menu->getLastInputTime(), c.restarts ? before + 1000 : before) << c.event;
        // The activation of the quit button leaves a state request, which must not carry over into
        // the later cases.
        gameData->cancelRequest();
    }
}

TEST_F(MainMenuScreenTest, TheIdleDemoRacesTwoComputerDriversOnARandomTrack) {
    start("demomode.delay=5000\n", carsAndTracks() + kDrivers);
    useProfile();
    MainMenuScreen* menu = enterMenu();
    // r = 7: difficulty 7 mod 3 = 1; then 10 mod 3 tracks = track 2 (index 1).
    random.script = {7, 10};
    // Remembers how many numbers were drawn before, so that the check below counts those of the
    // demo alone: one for the difficulty and one for the track.
    const int32_t draws = random.draws;
    // Exactly the delay is not enough. The demo starts when more than 5000 ms have passed, which
    // the single extra millisecond below brings about.
    advanceClock(5000);
    menu->update();
    EXPECT_EQ(madeRace(), nullptr) << "not before the idle time has passed";
    advanceClock(1);
    menu->update();
    RecordingRace* race = madeRace();
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->type, RACE_DEMO);
    EXPECT_EQ(race->racers, 2);
    // The order matters: old picks are cleared before the first driver is picked, and each driver
    // is set right after its pick. The track is written as pack/index, so 1/1 is the second track
    // of pack 1.
    EXPECT_EQ(race->calls, (std::vector<std::string>{"clear picked", "pick 1", "driver 0", "pick 1",
                                                     "driver 1", "track 1/1"}));
    EXPECT_EQ(random.draws - draws, 2);
    EXPECT_EQ(requested(), STATE_DEMO_LOADING);
    EXPECT_TRUE(throughBlank());
    EXPECT_TRUE(gameData->getContentRegistry()->getPack(1)->isLoaded()) << "the track's pack";
    // Starting the demo restarts the idle time as well, so the next update does not find the delay
    // passed already.
    EXPECT_EQ(menu->getLastInputTime(), static_cast<uint32_t>(TScCore::getTick()));
}

TEST_F(MainMenuScreenTest, WithoutARaceModeOrTrackTheDemoWaitsAnotherIdleTime) {
    // The second argument leaves the pack without tracks, so there is nothing for the demo to
    // choose from.
    start("demomode.delay=5000\n", carsAndTracks(3, 0) + kDrivers);
    useProfile();
    MainMenuScreen* menu = enterMenu();
    advanceClock(5001);
    menu->update();
    EXPECT_EQ(requested(), -1) << "a pack without tracks";
    // The failed attempt leaves no race mode behind.
    EXPECT_EQ(gameData->getRaceMode(), nullptr);
    // The idle time restarts even though no race came of it. Otherwise the menu would try again at
    // each update instead of after another full delay.
    EXPECT_EQ(menu->getLastInputTime(), static_cast<uint32_t>(TScCore::getTick()));

    // An empty factory can make no race mode, which is the second reason for a demo not to start.
    gameData->setRaceModeFactory(RaceModeFactory());
    advanceClock(5001);
    menu->update();
    EXPECT_EQ(requested(), -1) << "no race mode";
}

TEST_F(MainMenuScreenTest, QuickRaceTakesTheProfilesChoice) {
    start("", carsAndTracks() + kDrivers);
    Profile* profile = useProfile();
    // The value packs two numbers: the low byte 0x02 is the car and the high byte 0x03 the flag
    // bit. The checks below find them apart again as car 2 and carFlagBit 3.
    profile->setQuickRaceCar(1, 0x0302);
    profile->setQuickRaceTrack(1, 2);
    profile->setDifficulty(2);
    enterMenu();
    activate("quickrace");
    RecordingRace* race = madeRace();
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->type, RACE_QUICK);
    EXPECT_EQ(race->racers, 2);
    // Slot 0 of the roster holds the player's own settings, and the race gets that very object as
    // its racer 0.
    DriverSettings* player = gameData->getOpponentRoster()->getSlot(0);
    EXPECT_EQ(race->getRacerDriver(0), player);
    EXPECT_EQ(player->packId, 1);
    EXPECT_EQ(player->car, 2);
    EXPECT_EQ(player->carFlagBit, 3);
    // Two racers are set but just driver 0 is assigned, and no opponent is picked at this point,
    // unlike in the demo race. The difficulty comes straight from the profile.
    EXPECT_EQ(race->calls, (std::vector<std::string>{"driver 0", "track 1/2", "difficulty 2"}));
    EXPECT_EQ(requested(), STATE_QUICK_RACE_MENU);
    EXPECT_TRUE(throughBlank());
}

// Championship packs 2 and 5: from 2, -1 and +1 both give 5; from pack 1, which is no
// championship, +1 gives the first; the label names the new one and the roster takes its drivers.
TEST_F(MainMenuScreenTest, TheChampionshipChangesThroughTheChampionshipPacks) {
    start("", carsAndTracks() + kDrivers, {}, {cup(2, "Cup Two", 2), cup(5, "Cup Five", 4)});
    Profile* profile = useProfile();
    struct Case {
        uint16_t from;
        const char* how;
        uint16_t to;
        const char* label;
        int32_t drivers;
    };
    // With two championship packs, each direction ends at the other one: from 5, +1 runs past the
    // last pack and wraps to 2, and -1 steps down to 2. The arrows and the keys are spread over
    // the cases to cover both.
    const Case cases[] = {
        {2, "arrowlchampionship", 5, "Cup Five", 4}, {2, "arrowrchampionship", 5, "Cup Five", 4},
        {5, "right key", 2, "Cup Two", 2},           {5, "left key", 2, "Cup Two", 2},
        {1, "arrowrchampionship", 2, "Cup Two", 2},
    };
    for (const Case& c : cases) {
        delete screen;
        screen = nullptr;
        // The pack is set while no menu exists, so each case enters the menu with its own starting
        // pack.
        profile->setCurrentPack(c.from);
        enterMenu();
        EXPECT_STREQ(labelText("championshipname"), "champ?") << "the layout's text until a change";
        if (std::string(c.how) == "right key" || std::string(c.how) == "left key") {
            // The keys change the championship while its button has the focus; the arrow buttons
            // need no focus for it.
            screen->getFocusGroup()->setFocus(widget("championship"));
            press(std::string(c.how) == "right key" ? kRight : kLeft);
        } else {
            activate(c.how);
        }
        EXPECT_EQ(profile->getCurrentPack(), c.to) << c.from << " " << c.how;
        EXPECT_STREQ(labelText("championshipname"), c.label) << c.from << " " << c.how;
        // Pack 1 has three drivers, cup 2 two and cup 5 four, so the count tells which pack filled
        // the roster.
        EXPECT_EQ(gameData->getOpponentRoster()->getDriverCount(), c.drivers) << c.from << " " << c.how;
    }
    // Left and right elsewhere change nothing.
    screen->getFocusGroup()->setFocus(widget("quickrace"));
    // The last case left pack 2 current. Had the key been taken as a change, the pack would now be
    // 5.
    press(kRight);
    EXPECT_EQ(profile->getCurrentPack(), 2);
}

TEST_F(MainMenuScreenTest, WithoutAChampionshipPackTheChampionshipStays) {
    start("", carsAndTracks() + kDrivers);
    Profile* profile = useProfile();
    enterMenu();
    // Pack 1 is no championship and no other pack is installed, so the search in either direction
    // finds nothing. The pack and the layout's label text must both stay as they were.
    activate("arrowrchampionship");
    activate("arrowlchampionship");
    EXPECT_EQ(profile->getCurrentPack(), 1);
    EXPECT_STREQ(labelText("championshipname"), "champ?");
}
