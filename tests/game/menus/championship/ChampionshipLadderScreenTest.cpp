// The tournament ladder: the bracket's geometry, its names, the scroll to the stage and the start
// of a stage.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/shell/TScCore.h"
#include "engine/gui/widgets/TSeGuiPicture.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/TournamentLadder.h"
#include "game/app/data/UnlockStore.h"
#include "game/app/flow/GameState.h"
#include "game/app/widgets/BlendLabel.h"
#include "game/menus/championship/ChampionshipLadderScreen.h"
#include "tests/game/menus/championship/ChampionshipTestSupport.h"

using namespace champ_test;
using menus_test::kStart;

namespace {

class ChampionshipLadderScreenTest : public ChampionshipTest {
protected:
    // A tournament of six in league 1 whose five opponents were drawn in order (slots 10 to 6:
    // drivers 0 to 4), the bracket in `area`.
    TournamentRace* startLadder(const std::string& area, int32_t margin = 10, int32_t delay = 1000,
                                int32_t speed = 2) {
        gameFiles.push_back({"ladder.ini", "0.type=panel\n0.name=background\n" + button(1, "cancel", 0, 300) +
                                               button(2, "continue", 100, 300)});
        startChampionship("", "1.1=end\n", 3,
                          "menu.championshipladder=ladder.ini\nimage:menu.championship.ladder.box=60x20.tga\n"
                          "image:menu.championship.ladder.arrow=10x8.tga\n"
                          "printer:menu.championship.ladder.printer=f.tga,1,0\n"
                          "menu.championship.ladder.box.text.position=3,4\n"
                          "menu.championship.ladder.box.margin=" +
                              std::to_string(margin) +
                              "\n"
                              "menu.championship.ladder.scroll.delay=" +
                              std::to_string(delay) + "\nmenu.championship.ladder.scroll.speed=" +
                              std::to_string(speed) + "\nmenu.championship.ladder.area=" + area + "\n");
        // The bar loads the championship before any tournament.
        EXPECT_TRUE(gameData->loadChampionship(2));
        random.script = {0, 1, 2, 3, 4};
        TournamentRace* race = gameData->createTournamentRace(6, 3);
        return race;
    }
    ChampionshipLadderScreen* enterLadder() {
        return enter(ChampionshipLadderScreen::create(&device, graph));
    }
    void win(TournamentRace* race) {
        const int32_t values[3] = {1, 2, 3};
        random.script = {0, 0};
        race->getLadder()->recordPlayerWin(0, values, gameData->getOpponentRoster(), &random);
    }
};

}  // namespace

TEST_F(ChampionshipLadderScreenTest, TheBracketsGeometry) {
    struct Case {
        const char* area;
        int32_t margin;
        int32_t columns[3];
        int32_t boxY[11];
        int32_t arrowX[5];
        int32_t arrowY[5];
    };
    // Worked from the bracket's formulas by hand: boxes 60 x 20, arrows 10 x 8.
    const Case cases[] = {
        {"10,20,400,200",
         10,
         {55, 170, 285},
         {10, 29, 80, 99, 151, 170, 71, 90, 109, 80, 99},
         {137, 137, 137, 252, 367},
         {25, 95, 166, 96, 96}},
        {"0,0,301,150",
         5,
         {30, 120, 210},
         {5, 24, 55, 74, 106, 125, 46, 65, 84, 55, 74},
         {100, 100, 100, 190, 280},
         {20, 70, 121, 71, 71}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        startLadder(c.area, c.margin);
        ChampionshipLadderScreen* ladder = enterLadder();
        ASSERT_NE(ladder->getPanel(), nullptr);
        EXPECT_EQ(ladder->getPanel()->getParent(), widget("background"));
        for (int col = 0; col < 3; ++col) EXPECT_EQ(ladder->getColumnX(col), c.columns[col]) << col;
        for (int k = 0; k < 11; ++k) {
            const int column = k < 6 ? 0 : k < 9 ? 1 : 2;
            EXPECT_EQ(ladder->getBox(k)->getX(), c.columns[column]) << k;
            EXPECT_EQ(ladder->getBox(k)->getY(), c.boxY[k]) << k;
        }
        for (int a = 0; a < 5; ++a) {
            EXPECT_EQ(ladder->getArrow(a)->getX(), c.arrowX[a]) << a;
            EXPECT_EQ(ladder->getArrow(a)->getY(), c.arrowY[a]) << a;
        }
        restart();
    }
}

TEST_F(ChampionshipLadderScreenTest, NamesPerSlot) {
    TournamentRace* race = startLadder("10,20,400,200");
    win(race);
    ChampionshipLadderScreen* ladder = enterLadder();
    // Box k shows slot 11 - k: the player won against driver 0 (slot 10), the first-round pairs
    // sent their winners on, slot 1 holds league 2's boss (driver 4).
    struct Expect {
        int box;
        const char* text;
        int blend;
    };
    const TournamentLadder::Slot* slots = race->getLadder()->getSlots();
    for (const Expect e :
         {Expect{0, "Zoe", 255}, Expect{1, "-", 128}, Expect{10, "Eve", 255}, Expect{9, "", 255}}) {
        SCOPED_TRACE(e.box);
        const BlendLabel* label = ladder->getLabel(e.box);
        ASSERT_NE(label, nullptr);
        EXPECT_STREQ(label->getText(), e.text);
        EXPECT_EQ(label->getBlendValue(), e.blend);
        EXPECT_EQ(label->getBlendMode(), BLEND_ALPHA);
        EXPECT_EQ(label->getX(), 3);
        EXPECT_EQ(label->getY(), 4);
    }
    // The player moved on to slot 5 (box 6); its name shows there too.
    EXPECT_EQ(slots[5].driver, TournamentLadder::kPlayer);
    EXPECT_STREQ(ladder->getLabel(6)->getText(), "Zoe");
}

TEST_F(ChampionshipLadderScreenTest, TheScrollPerStage) {
    // Wider than the 640-pixel screen: columns 155, 370, 585, so the stage offsets are 215 and 430.
    TournamentRace* race = startLadder("0,0,801,200", 10, 1000, 2);
    struct Case {
        uint32_t elapsed;
        int32_t x;
    };
    const Case stages[4][3] = {
        {{0, 0}, {1100, 0}, {5000, 0}},           // first stage
        {{999, 0}, {1100, -50}, {5000, -215}},    // second stage
        {{0, -215}, {1100, -265}, {5000, -430}},  // final
        {{0, 0}, {1100, -50}, {5000, -430}},      // won: the player's -2 in the winner's slot
    };
    for (int stage = 0; stage < 4; ++stage) {
        SCOPED_TRACE(stage);
        ChampionshipLadderScreen* ladder = enterLadder();
        for (const Case& c : stages[stage]) EXPECT_EQ(ladder->scrollX(c.elapsed), c.x) << c.elapsed;
        screen->paint();
        EXPECT_EQ(ladder->getPanel()->getX(), stages[stage][0].x) << "at entry";
        advanceClock(5000);
        screen->paint();
        EXPECT_EQ(ladder->getPanel()->getX(), stages[stage][2].x) << "at the end";
        screen->leave();
        delete screen;
        screen = nullptr;
        if (stage < 3)
            win(race);
    }
}

TEST_F(ChampionshipLadderScreenTest, ContinueStartsTheStage) {
    TournamentRace* race = startLadder("10,20,400,200");
    win(race);  // the second stage: three racers against the first-round winners
    progress->setChampionshipCar(0x0102);
    enterLadder();
    random.script = {1, 1, 0};  // the locked second track twice, then the first
    screen->onControlKeyDown(kStart);
    const TournamentLadder* ladder = race->getLadder();
    ASSERT_EQ(race->getRacerCount(), 3u);
    OpponentRoster* roster = gameData->getOpponentRoster();
    EXPECT_EQ(race->getRacerDriver(0), roster->getSlot(0));
    EXPECT_EQ(roster->getSlot(0)->car, 2);
    EXPECT_EQ(roster->getSlot(0)->carFlagBit, 1);
    EXPECT_EQ(race->getRacerDriver(1), roster->getDriver(ladder->getOpponent(0)));
    EXPECT_EQ(race->getRacerDriver(2), roster->getDriver(ladder->getOpponent(1)));
    EXPECT_EQ(race->getTrackIndex(), 0);
    EXPECT_EQ(requested(), 60);
    // Without an open track the stage does not start.
    for (int t = 0; t < 3; ++t) UnlockStore::setByte(progress->getTrackFlags(), t, 0);
    activate("continue");
    EXPECT_NE(trace().find("no track of pack 2 is open for the stage"), std::string::npos);
    activate("cancel");
    EXPECT_EQ(requested(), STATE_CHAMPIONSHIP_BAR);
}
