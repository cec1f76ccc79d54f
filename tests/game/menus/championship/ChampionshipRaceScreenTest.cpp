// The championship race set-up (poster, car choice, the ways on) and the victory screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/gui/widgets/TSeGuiPicture.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/ScoreTable.h"
#include "game/app/flow/GameState.h"
#include "game/menus/championship/ChampionshipBarScreen.h"
#include "game/menus/championship/ChampionshipRaceScreen.h"
#include "game/menus/championship/ChampionshipVictoryScreen.h"
#include "tests/game/menus/championship/ChampionshipTestSupport.h"

using namespace champ_test;
using menus_test::kLeft;
using menus_test::kRight;
using menus_test::kStart;

namespace {

// Puts the set-up and victory screens on the small test game, drives them by widgets, keys and
// pointer, and checks labels, racer 0's settings, the profile's progress and the requested state.
// A race case goes through prepare() before enterSetup(), since prepare() starts the game and
// installs the race mode that the screen then works on. The victory case fills the profile and the
// hall of fame before it enters its screen.
std::string raceLayout() {
    return "0.type=panel\n0.name=background\n" + button(1, "selcar", 0, 0) + button(2, "startrace", 0, 30) +
           button(3, "cancel", 0, 60) + button(4, "arrowlcar", 50, 0, "arrowlcar.focus=none\n") +
           button(5, "arrowrcar", 90, 0, "arrowrcar.focus=none\n") + label(6, "carname", 60, 0);
}

class ChampionshipRaceScreenTest : public ChampionshipTest {
protected:
    // Pack 2 with a poster for track 3 and cars 1, 3 and 4 the profile's; a race event on track 3
    // with car 4 as racer 0's.
    menus_test::RecordingRace* prepare() {
        gameFiles.push_back({"race.ini", raceLayout()});
        startChampionship("track.3.poster.filename=poster3.tga\n", "1.1=end\n", 3,
                          "menu.championshiprace=race.ini\n");
        // Car numbers count from 0, so these are c1 and c4; c3 needs no flag, being the default
        // car. The flags go in before the content list is rebuilt, so that the new list can
        // include them.
        progress->setCarFlag(0, 1, true);
        progress->setCarFlag(3, 1, true);
        rebuildContentList(gameData);
        auto* race = new menus_test::RecordingRace(RACE_CHAMPIONSHIP, 3);
        gameData->setRaceMode(race);
        // The race gets the roster's own slot 0, not a copy, so a car chosen on the screen can be
        // read back through `race->drivers[0]`.
        DriverSettings* player = gameData->getOpponentRoster()->getSlot(0);
        player->packId = 2;
        player->car = 3;
        race->drivers[0] = player;
        race->trackPack = 2;
        // Counted from 0: track 2 is the one whose poster has the key `track.3`.
        race->track = 2;
        return race;
    }
    ChampionshipRaceScreen* enterSetup() { return enter(ChampionshipRaceScreen::create(&device, graph)); }
};

class ChampionshipVictoryScreenTest : public ChampionshipTest {};

}  // namespace

TEST_F(ChampionshipRaceScreenTest, ThePosterAndTheCarChoice) {
    // Has to be in place before prepare() starts the game. The 48 x 30 size shows that the
    // background takes its dimensions from the poster.
    gameFiles.push_back({"poster3.tga", menus_test::tga(48, 30, 0xFF405060)});
    menus_test::RecordingRace* race = prepare();
    ChampionshipRaceScreen* setup = enterSetup();
    ASSERT_NE(setup->getPoster(), nullptr);
    const TSeGuiPicture* background = menuPicture(*screen, "background");
    EXPECT_EQ(background->getImage(), setup->getPoster());
    EXPECT_EQ(background->getWidth(), 48);
    EXPECT_EQ(background->getHeight(), 30);
    // The profile's cars of pack 2: c1, c3 (the default car), c4; racer 0 drives c4.
    ASSERT_EQ(gameData->getContentList()->getCarCount(), 3);
    // A position in the list of three, not a car number: c4 is car 3 but stands at position 2.
    EXPECT_EQ(setup->getCarPosition(), 2);
    EXPECT_STREQ(labelText("carname"), "c4");
    struct Step {
        const char* how;
        const char* name;
        uint8_t car;
    };
    // Each step starts where the last one ended: right from position 2 wraps to 0 (c1), left wraps
    // back to 2 (c4), and the Left key goes on to 1 (c3, car 2).
    for (const Step& s : {Step{"arrowrcar", "c1", 0}, Step{"arrowlcar", "c4", 3}, Step{"left", "c3", 2}}) {
        SCOPED_TRACE(s.how);
        if (std::string(s.how) == "left") {
            // The arrow buttons take no focus, so the key is tried with the focus on "selcar".
            screen->getFocusGroup()->setFocus(widget("selcar"));
            press(kLeft);
        } else {
            activate(s.how);
        }
        EXPECT_STREQ(labelText("carname"), s.name);
        EXPECT_EQ(race->drivers[0]->car, s.car);
        EXPECT_EQ(race->drivers[0]->carFlagBit, 0);
        EXPECT_EQ(progress->getChampionshipCar(), s.car) << "the bar's next races use it";
    }
}

TEST_F(ChampionshipRaceScreenTest, TheWaysOn) {
    struct Case {
        int32_t state;  // the application's
        const char* widget;
        int32_t requested;
    };
    const Case cases[] = {{STATE_CHAMPIONSHIP_RACE_MENU, "selcar", STATE_CHAMPIONSHIP_CAR},
                          {STATE_DUEL_MENU, "selcar", STATE_DUEL_CAR},
                          {STATE_DUEL_MENU, "startrace", 60},
                          {STATE_DUEL_MENU, "cancel", 59}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        prepare();
        // Applied before the screen is entered; the first two cases press the same widget and
        // differ only in this state.
        gameData->applyState(c.state);
        enterSetup();
        // The pack names poster3.tga but no such file was added here, so the screen reports it and
        // its buttons must still work.
        EXPECT_NE(trace().find("no poster for track 3"), std::string::npos);
        activate(c.widget);
        EXPECT_EQ(requested(), c.requested);
        restart();
    }
}

TEST_F(ChampionshipVictoryScreenTest, TheChampionsLinesAndTheFinish) {
    gameFiles.push_back({"victory.ini", "0.type=panel\n0.name=background\n"});
    // Set before startChampionship(), which copies `texts` into the pack's text file.
    texts =
        "m.championship.victory.stuntchampion=Champion\nm.championship.victory.careertotal=Career\n"
        "m.championship.victory.stuntpoints=Points\nm.championship.victory.bestjump=Jump\n";
    startChampionship(
        "", "1.1=end\n", 3,
        "menu.championshipvictory=victory.ini\nprinter:menu.championship.victory.printer=f.tga,1,0\n"
        "menu.championship.victory.playername.position=40,20\n"
        "menu.championship.victory.champion.position=30,60\n"
        "menu.championship.victory.points.position=200\n");
    progress->setPoints(4321);
    progress->setBestStuntJump(87);
    progress->setLeague(1);
    // The champion's entry is made by hand, to check below that it outlives the reset of the
    // championship.
    ScoreTable* fame = gameData->getSaveData()->getScoreTables()->getTable(
        makeRecordKey(0, RECORD_HALL_OF_FAME, 2), 0, 5, "-");
    fame->insert(4321, "Zoe", scoreHigherIsBetter);
    enter(ChampionshipVictoryScreen::create(&device, graph));
    // Drops whatever was printed on entering, so the lines checked come from this one paint.
    lines.clearPrints();
    screen->paint();
    const std::vector<std::string> prints = lines.allPrints();
    // "Career" stands 30 below "Champion" and the next rows follow 10 apart, the printer's line
    // spacing. The values share their label's row, at the x of 200 from the settings.
    for (const char* line : {"40,20 Zoe", "30,60 Champion", "30,90 Career", "30,100 Points",
                             "200,100 -     4321", "30,110 Jump", "200,110 -     87"})
        EXPECT_NE(std::find(prints.begin(), prints.end(), line), prints.end()) << line;
    // The release of the key that ended the dialogue came before the screen.
    screen->onControlKeyUp(kStart);
    // -1 means no state was requested: a release without a press on this screen must not finish
    // it.
    EXPECT_EQ(requested(), -1);
    EXPECT_EQ(progress->getLeague(), 1);
    const std::string save = root + "/user/save.dat";
    // With the old save gone, the file found after the tap must have been written by the finish.
    std::filesystem::remove(save);
    screen->onPointerDown(5, 5);
    screen->onPointerUp(5, 5);
    EXPECT_EQ(requested(), STATE_VICTORY_CREDITS);
    EXPECT_TRUE(std::filesystem::exists(save));
    EXPECT_EQ(progress->getLeague(), 0);
    EXPECT_EQ(progress->getPoints(), 0u);
    // The reset clears league and points but leaves the progress loaded.
    EXPECT_TRUE(progress->isLoaded());
    const ScoreTable* kept =
        gameData->getSaveData()->getScoreTables()->findTable(makeRecordKey(0, RECORD_HALL_OF_FAME, 2));
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept->getName(0), "Zoe");
    EXPECT_EQ(kept->getValue(0), 4321u);
}
