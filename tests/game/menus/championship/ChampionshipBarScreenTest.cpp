// The championship bar: its entry, the idle scene and its keys, what the poster, trophy and
// blackboard start, the dialogue pages with their actions, and the challenge with its wagers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/shell/TScCore.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/gui/widgets/TSeGuiPicture.h"
#include "game/app/data/ChampionshipData.h"
#include "game/app/data/DialogueScript.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/ScoreTable.h"
#include "game/app/data/TournamentLadder.h"
#include "game/app/data/UnlockStore.h"
#include "game/app/flow/GameState.h"
#include "game/app/widgets/MaskedButton.h"
#include "game/menus/championship/ChampionshipBarScreen.h"
#include "tests/game/menus/championship/ChampionshipTestSupport.h"

using namespace champ_test;
using menus_test::kBack;
using menus_test::kDown;
using menus_test::kLeft;
using menus_test::kRight;
using menus_test::kStart;
using menus_test::kUp;

namespace {

// Fixture of the bar tests. Set up progress after startChampionship() and before enterBar(), then
// act on named widgets and read the result. Pictures are told apart by their width, texts by the
// logged prints, and state changes by the requested state. Mode changes take effect in update(),
// so a test runs a tick after an action before it checks the mode.
class ChampionshipBarScreenTest : public ChampionshipTest {
protected:
    // Creates the bar, enters it and runs one tick, so a test starts with the first update behind
    // it and sees the mode the entry led to.
    ChampionshipBarScreen* enterBar() {
        bar = enter(ChampionshipBarScreen::create(&device, graph));
        screen->update();
        return bar;
    }
    // Gives -1 when the button or its image is missing, so a failed lookup can never pass for one
    // of the expected widths.
    int32_t pictureWidth(const char* name) const {
        const MaskedButton* b = menuButton(*screen, name);
        return b && b->getImage() ? b->getImage()->getWidth() : -1;
    }
    int32_t backgroundWidth() const {
        const TSeGuiPicture* p = menuPicture(*screen, "background");
        return p && p->getImage() ? p->getImage()->getWidth() : -1;
    }
    // Tells whether keys can reach the widget. This is separate from visibility: a beaten driver
    // stays on show but leaves the focus group.
    bool inFocusGroup(const char* name) const { return screen->getFocusGroup()->indexOf(widget(name)) >= 0; }
    bool shown(const char* name) const { return widget(name) && widget(name)->isVisible(); }
    // Searches all logged prints for a part of one. A print reads "x,y text", so a test can check
    // the place and the words together, or the words alone when only their absence matters. Call
    // lines.clearPrints() before the paint in question, or older prints will match too.
    bool anyPrint(const std::string& part) const {
        for (const std::string& p : lines.allPrints()) {
            if (p.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    // Null until enterBar(). A test that calls restart() must enter the bar again before it uses
    // this pointer.
    ChampionshipBarScreen* bar = nullptr;
};

}  // namespace

TEST_F(ChampionshipBarScreenTest, EntrySavesAndShowsTheLeaguesPersons) {
    startChampionship();
    progress->setEventTrack(0);
    // Drivers are counted from 0 here and from 1 in the widget names and scripts, so driver 1 is
    // the one shown as person2.
    progress->setDriverBeaten(1, 1);
    const std::string save = root + "/user/save.dat";
    // Removed first, so that finding the file after the entry proves the entry wrote it.
    std::filesystem::remove(save);
    enterBar();
    EXPECT_TRUE(std::filesystem::exists(save)) << "the save is written on entry";
    EXPECT_EQ(bar->getMode(), ChampionshipBarScreen::MODE_IDLE);
    EXPECT_EQ(focusedName(), "poster");
    EXPECT_EQ(backgroundWidth(), 64) << "below the league's tournament points";
    // League 1's opponents are drivers 1-5; driver 2 is beaten.
    EXPECT_EQ(pictureWidth("person1"), 21);
    EXPECT_EQ(pictureWidth("person2"), 42) << "darkened";
    // A beaten driver is darkened, disabled and taken out of the focus group, yet still drawn.
    EXPECT_FALSE(widget("person2")->isEnabled());
    EXPECT_FALSE(inFocusGroup("person2"));
    EXPECT_TRUE(shown("person2"));
    EXPECT_TRUE(widget("person5")->isEnabled());
    EXPECT_NE(menuButton(*screen, "person1")->getMaskImage(), nullptr);
    for (const char* hidden : {"up", "down", "cancel", "continue", "pointswager", "carwager", "points"})
        EXPECT_FALSE(shown(hidden)) << hidden;
    // Removed a second time, or the file from the entry would hide a missing write on exit.
    std::filesystem::remove(save);
    activate("exit");
    EXPECT_TRUE(std::filesystem::exists(save)) << "and again on exit";
    EXPECT_EQ(requested(), 59);
}

TEST_F(ChampionshipBarScreenTest, TheOpenBackgroundAndAShortLeagueHidesEmptyPlaces) {
    startChampionship();
    progress->setLeague(1);
    // Enough for the second league's tournament, so the background is picture 65 instead of the 64
    // seen below the limit.
    progress->setPoints(2000);
    progress->setEventTrack(0);
    enterBar();
    EXPECT_EQ(backgroundWidth(), 65);
    // League 2 has four opponents: the fifth place is empty.
    EXPECT_EQ(bar->getPersonDriver(4), -1);
    // An empty place is hidden altogether, unlike a beaten driver, who stays visible.
    EXPECT_FALSE(shown("person5"));
    EXPECT_FALSE(widget("person5")->isEnabled());
    EXPECT_FALSE(inFocusGroup("person5"));
}

TEST_F(ChampionshipBarScreenTest, APackWithoutChampionshipGoesBackToTheMainMenu) {
    startChampionship();
    // The championship set up by the support code belongs to pack 2. With pack 1 current, the
    // entry, the tick and the paint must all get by without championship data until the main menu
    // takes over.
    gameData->getCurrentProfile()->setCurrentPack(1);
    enterBar();
    screen->paint();
    EXPECT_EQ(requested(), STATE_MAIN_MENU);
    EXPECT_NE(trace().find("holds no championship"), std::string::npos);
}

// The league decides which ending a won tournament gets: league 0 leads on to another league,
// league 1 is the last and wins the championship. Both open the same dialogue number 3, the only
// one in this script.
TEST_F(ChampionshipBarScreenTest, AWonTournamentOpensTheLeaguesFinalDialogue) {
    struct Case {
        int league;
        int mode;
        int background;
        bool fame;
    };
    const Case cases[] = {{0, ChampionshipBarScreen::MODE_LEAGUE_WON, 64, false},
                          {1, ChampionshipBarScreen::MODE_CHAMPIONSHIP_WON, 67, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.league);
        startChampionship("", "3.1=text: 1, bar.hello\n3.2=end\n");
        progress->setLeague(static_cast<uint8_t>(c.league));
        progress->setTournamentWon(true);
        progress->setPoints(900);
        progress->setEventTrack(0);
        enterBar();
        EXPECT_EQ(bar->getMode(), c.mode);
        EXPECT_EQ(backgroundWidth(), c.background);
        EXPECT_TRUE(shown("cancel"));
        EXPECT_TRUE(shown("continue"));
        for (const char* stake : {"pointswager", "carwager", "arrowlpoints", "points"})
            EXPECT_FALSE(shown(stake)) << stake << ": no challenge over the closing dialogue";
        EXPECT_EQ(shown("poster"), !c.fame) << "the last league hides the scene";
        // The hall of fame table of pack 2 exists only after the championship is won. The player's
        // name and 900 points take the first of five places, and the next place still holds the
        // filler "-".
        const ScoreTable* fame =
            gameData->getSaveData()->getScoreTables()->findTable(makeRecordKey(0, RECORD_HALL_OF_FAME, 2));
        ASSERT_EQ(fame != nullptr, c.fame);
        if (fame) {
            EXPECT_STREQ(fame->getName(0), "Zoe");
            EXPECT_EQ(fame->getValue(0), 900u);
            EXPECT_STREQ(fame->getName(1), "-");
            EXPECT_EQ(fame->getCount(), 5);
        }
        // Each case needs a fresh championship, since the entry itself changes saved data such as
        // the hall of fame.
        restart();
    }
}

// An entry without an event track draws one at random. The scripted numbers stand for the track
// indexes drawn, so each case can be followed by hand.
TEST_F(ChampionshipBarScreenTest, TheEventTrackDraw) {
    struct Case {
        const char* what;
        // For example 0b101 opens tracks 0 and 2 and leaves track 1 locked.
        uint8_t unlocked;  // bit t: track t open
        int16_t previous;
        std::vector<uint32_t> script;
        int16_t track;
    };
    const std::vector<uint32_t> zeros(64, 0);
    // In the first case the draw of 1 hits the locked track and the 2 is taken. In the second, 2
    // was the previous track, so both 2s are refused and 0 is taken. In the fourth, 64 draws of
    // the locked track 0 use up the limit and a search in order finds track 2.
    const Case cases[] = {
        {"a locked track is drawn again", 0b101, -1, {1, 2}, 2},
        {"with two open tracks the previous one never repeats", 0b101, 2, {2, 2, 0}, 0},
        {"a single open track may repeat", 0b001, 0, {0}, 0},
        {"bounded: after the draws the first open track in order", 0b100, -1, zeros, 2},
        {"nothing open: no event track", 0b000, -1, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startChampionship();
        for (int t = 0; t < 3; ++t) UnlockStore::setByte(progress->getTrackFlags(), t, (c.unlocked >> t) & 1);
        // Setting a new event track moves the old one to the previous place. Setting the track and
        // then -1 therefore leaves no current track, which calls for a draw, with c.previous
        // remembered as the last one.
        if (c.previous >= 0) {
            progress->setEventTrack(c.previous);
            progress->setEventTrack(-1);
        }
        random.script.assign(c.script.begin(), c.script.end());
        // The counter runs on across cases, so only the difference belongs to this entry.
        const int32_t before = random.draws;
        enterBar();
        EXPECT_EQ(progress->getEventTrack(), c.track);
        if (c.track < 0) {
            EXPECT_NE(trace().find("no track of pack 2"), std::string::npos);
        } else if (c.script.size() == 64) {
            // The script of 64 numbers marks the bounded case: the draw must stop after exactly 64
            // tries, or a run of bad numbers could hold up the entry.
            EXPECT_EQ(random.draws - before, 64);
        }
        restart();
    }
}

// An action only asks for a new mode and the next update() switches to it, so a paint in between
// still belongs to the old mode.
TEST_F(ChampionshipBarScreenTest, ModesChangeAtTheNextTickAndNotesCloseOnlyOnTheirKeys) {
    startChampionship();
    progress->setEventTrack(0);
    enterBar();
    activate("blackboard");
    EXPECT_EQ(bar->getMode(), ChampionshipBarScreen::MODE_IDLE) << "until the next tick";
    builder.log.draws.clear();
    screen->paint();
    for (const auto& d : lines.log.draws) EXPECT_NE(d.image->getWidth(), 160) << "no blackboard yet";
    screen->update();
    EXPECT_EQ(bar->getMode(), ChampionshipBarScreen::MODE_LEAGUE_TABLE);
    EXPECT_FALSE(widget("poster")->isEnabled());
    EXPECT_TRUE(shown("poster")) << "kept visible";
    struct Close {
        int32_t key;  // 0: a tap
        bool closes;
    };
    // The order matters: up and left leave the league table open and start closes it. The back key
    // and the tap then find the idle scene and are tried on the locked note instead, so both kinds
    // of note are covered.
    for (const Close c :
         {Close{kUp, false}, Close{kLeft, false}, Close{kStart, true}, Close{kBack, true}, Close{0, true}}) {
        SCOPED_TRACE(c.key);
        if (bar->getMode() == ChampionshipBarScreen::MODE_IDLE) {
            activate("trophy");  // below the tournament points: the locked note
            screen->update();
            ASSERT_EQ(bar->getMode(), ChampionshipBarScreen::MODE_TOURNAMENT_LOCKED);
        }
        // Remembered to show that a closing key, too, changes nothing until the tick.
        const int32_t before = bar->getMode();
        if (c.key)
            screen->onControlKeyDown(c.key);
        else
            screen->onPointerDown(300, 300);
        EXPECT_EQ(bar->getMode(), before);
        screen->update();
        EXPECT_EQ(bar->getMode() == ChampionshipBarScreen::MODE_IDLE, c.closes);
        // Released after the check, so that no key is still held when the next case begins.
        if (c.key)
            screen->onControlKeyUp(c.key);
    }
    // The scene was disabled under the note, so closing must enable it again.
    EXPECT_TRUE(widget("poster")->isEnabled());
}

// In the idle scene left and right walk through the objects, and left undoes a step to the right.
// Up and down are left unused.
TEST_F(ChampionshipBarScreenTest, SidewaysKeysMoveTheFocusAndUpDownDoNot) {
    startChampionship();
    progress->setEventTrack(0);
    enterBar();
    const std::string first = focusedName();
    press(kDown);
    press(kUp);
    EXPECT_EQ(focusedName(), first);
    press(kRight);
    const std::string next = focusedName();
    EXPECT_NE(next, first);
    press(kLeft);
    EXPECT_EQ(focusedName(), first);
}

TEST_F(ChampionshipBarScreenTest, StatusTextAndPointerFollowTheFocus) {
    startChampionship();
    progress->setEventTrack(0);
    enterBar();
    // arrowX is the object's own pointer position from the test data. The ten places differ, so a
    // pointer left on the wrong object shows up at once.
    struct Case {
        const char* object;
        const char* status;
        int arrowX;
    };
    const Case cases[] = {{"person1", "Race Ada?", 1}, {"person5", "Race Eve?", 5},
                          {"exit", "Leave", 6},        {"chat", "Talk", 7},
                          {"trophy", "Tournament", 8}, {"blackboard", "Rankings", 9},
                          {"poster", "Race event", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        screen->getFocusGroup()->setFocus(widget(c.object));
        screen->paint();
        EXPECT_STREQ(labelText("status"), c.status);
        // The pointer swings by 0 to 10 pixels on both axes, one full swing taking about 628
        // ticks. At tick 0 the sine is 0 and the wobble 5, which puts person1's pointer at 6, 12.
        // The clock must not move between the paint and this line, or the two values differ.
        const int32_t wobble =
            static_cast<int32_t>(5.0 + 5.0 * std::sin(double(uint32_t(TScCore::getTick())) * 0.01));
        EXPECT_EQ(bar->getPointer().x, c.arrowX + wobble);
        EXPECT_EQ(bar->getPointer().y, 7 + wobble);
    }
}

TEST_F(ChampionshipBarScreenTest, TheChatBlinksUntilReadOrTimedOut) {
    startChampionship();
    progress->setEventTrack(0);
    enterBar();
    // The times in the cases count from here, the tick at which the bar was entered.
    const uint32_t entry = static_cast<uint32_t>(TScCore::getTick());
    struct Case {
        uint32_t elapsed;
        bool read;
        bool lit;
    };
    // The lit cases fit a blink that flips every 100 ticks: 250 is lit, 350 dark, 450 lit again.
    // By that rhythm 50, 1050 and 1250 would be lit as well. The first is dark because the
    // dialogue has been read, the last two because the blinking has timed out.
    const Case cases[] = {{50, true, false},  {250, false, true},   {350, false, false},
                          {450, false, true}, {1050, false, false}, {1250, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        // Moves the clock to an absolute time after the entry, so the cases must be listed with
        // rising times. The difference is unsigned and cannot go back.
        advanceClock(entry + c.elapsed - static_cast<uint32_t>(TScCore::getTick()));
        progress->setAdvanceFlag(c.read);
        screen->update();
        screen->paint();
        EXPECT_EQ(bar->isChatLit(), c.lit);
    }
}

TEST_F(ChampionshipBarScreenTest, TheLeagueTableSortsAsTheBlackboardDoes) {
    startChampionship();
    progress->setEventTrack(0);
    // Two ties are set up on purpose: drivers 0 and 2 with 300, and driver 1 with the player at
    // 100. The order within a tie depends on the sorting method, so replacing it with another sort
    // could change the board.
    const uint32_t points[] = {300, 100, 300, 50, 200};
    for (int d = 0; d < 5; ++d) progress->setDriverStuntPoints(d, points[d]);
    progress->setPoints(100);
    enterBar();
    // The exchange sort worked by hand: 50 (driver 3), 100 (1), 100 (player), 200 (4), 300 (2),
    // 300 (0); the board lists from the last.
    ChampionshipBarScreen::TableRow rows[8];
    // Five opponents and the player make six rows, fewer than the buffer of eight can take.
    ASSERT_EQ(bar->leagueTable(rows, 8), 6);
    const int32_t drivers[] = {3, 1, ChampionshipBarScreen::kPlayerRow, 4, 2, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rows[i].driver, drivers[i]) << i;
    activate("blackboard");
    screen->update();
    // Letters are 6 pixels wide in this test. The points end at 240 + 160 - 10 = 390, so "300"
    // starts at 372 and the shorter "50" at 378.
    lines.clearPrints();
    screen->paint();
    // The board (160 x 120) centred on the 640 x 480 screen at (240, 180); rows from y 180 + 5 + 20,
    // the points ending 10 pixels before the board's right edge.
    for (const char* row : {"250,205 1. Ada", "250,215 2. Cy", "250,225 3. Eve", "250,235 4. Zoe",
                            "250,245 5. Bea", "250,255 6. Dee", "372,205 300", "372,235 100", "378,255 50"})
        EXPECT_TRUE(anyPrint(row)) << row;
}

TEST_F(ChampionshipBarScreenTest, ThePosterStartsTheRaceEvent) {
    startChampionship();
    progress->setEventTrack(2);
    // The value packs two things: the low byte 1 is the car, the high byte 2 its flag bit. Both
    // are checked on the player's roster slot below.
    progress->setChampionshipCar(0x0201);
    enterBar();
    // Set after the entry, so the numbers go to the choice of opponents. 1 takes driver 1, the
    // second 1 is a repeat and is drawn again, and 3 takes driver 3.
    random.script = {1, 1, 3};
    activate("poster");
    menus_test::RecordingRace* race = menus_test::madeRace();
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->type, RACE_CHAMPIONSHIP);
    // The player and two drawn opponents; the player comes first.
    EXPECT_EQ(race->racers, 3);
    OpponentRoster* roster = gameData->getOpponentRoster();
    EXPECT_EQ(race->drivers[0], roster->getSlot(0));
    EXPECT_EQ(roster->getSlot(0)->packId, 2);
    EXPECT_EQ(roster->getSlot(0)->car, 1);
    EXPECT_EQ(roster->getSlot(0)->carFlagBit, 2);
    EXPECT_EQ(race->drivers[1], roster->getDriver(1)) << "opponent 2";
    EXPECT_EQ(race->drivers[2], roster->getDriver(3)) << "opponent 2 again, then opponent 4";
    EXPECT_EQ(race->trackPack, 2);
    EXPECT_EQ(race->track, 2);
    EXPECT_EQ(requested(), STATE_CHAMPIONSHIP_RACE_MENU);
}

TEST_F(ChampionshipBarScreenTest, TheTrophyStartsTheTournamentOrShowsTheLockedNote) {
    startChampionship();
    progress->setEventTrack(0);
    enterBar();
    activate("trophy");
    screen->update();
    EXPECT_EQ(bar->getMode(), ChampionshipBarScreen::MODE_TOURNAMENT_LOCKED);
    lines.clearPrints();
    screen->paint();
    // The pop-up (120 x 60) centred at (260, 210), the text at its clip offsets.
    EXPECT_TRUE(anyPrint("265,215 Needs 1000 points"));
    // A tap closes the note. The following tick brings back the idle mode, in which the trophy can
    // be used again.
    screen->onPointerDown(0, 0);
    screen->update();
    // Exactly the amount named in the note, which is already enough to enter.
    progress->setPoints(1000);
    activate("trophy");
    RaceRules* race = gameData->getRaceMode();
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->getRaceType(), RACE_TOURNAMENT);
    // The ladder holds the player and the five opponents of league 1. The cast relies on the race
    // type checked just above.
    EXPECT_EQ(static_cast<TournamentRace*>(race)->getLadder()->getSize(), 6);
    EXPECT_EQ(race->getTrackIndex(), 0);
    EXPECT_EQ(race->getRacerDriver(0), gameData->getOpponentRoster()->getSlot(0));
    EXPECT_EQ(requested(), STATE_TOURNAMENT_CAR);
}

// The note is filled with a number. A text with %s would make the formatter read that number as a
// string pointer, so the screen must refuse the text, print nothing of it and name its key in the
// trace.
TEST_F(ChampionshipBarScreenTest, ALockedNoteFormatThatReadsTheWrongValuesIsNotUsed) {
    texts = "note.bad=Needs %s points\n";
    startChampionship("championship.tournament.noaccess=note.bad\n");
    progress->setEventTrack(0);
    enterBar();
    activate("trophy");
    screen->update();
    lines.clearPrints();
    screen->paint();
    EXPECT_FALSE(anyPrint("Needs"));
    EXPECT_NE(trace().find("note.bad"), std::string::npos);
}

TEST_F(ChampionshipBarScreenTest, DialogueActionsApplyAsThePagesPass) {
    // Pages 1.1 to 1.5 have no text, so they are applied in one go when the dialogue opens, and it
    // stops at the text of 1.6. The next continue passes 1.7 and 1.8, which name a driver and an
    // image that do not exist, and stops at 1.9.
    const std::string script =
        "1.1=setmenuimage: 2, 5\n1.2=setdialogueimage: 2, 6\n1.3=setname: 2, 1\n1.4=unlocktrack: 2\n"
        "1.5=nextrace: 2\n1.6=text: 2, bar.hello\n1.7=setmenuimage: 9, 1\n1.8=setmenuimage: 1, 40\n"
        "1.9=text: 1, bar.bye\n";
    startChampionship("", script);
    progress->setEventTrack(0);
    enterBar();
    activate("chat");
    EXPECT_EQ(bar->getMode(), ChampionshipBarScreen::MODE_IDLE);
    screen->update();
    EXPECT_EQ(bar->getMode(), ChampionshipBarScreen::MODE_DIALOGUE);
    uint8_t state[PackProgress::kDriverStateBytes];
    progress->getDriverState(1, state);
    // Scripts count from 1 and the stored state from 0: name 1 is kept as 0, menu image 5 as 4 and
    // dialogue image 6 as 5.
    EXPECT_EQ(state[0], 0);
    EXPECT_EQ(state[1], 4);
    EXPECT_EQ(state[2], 5);
    EXPECT_EQ(pictureWidth("person2"), 25) << "pictures refreshed";
    EXPECT_EQ(progress->getTrackFlag(1), 1);
    // The unlock must reach the save data as well as the progress of this championship.
    EXPECT_EQ(UnlockStore::getTrackFlag(gameData->getSaveData(), 2, 1), 1);
    EXPECT_EQ(progress->getEventTrack(), 1);
    EXPECT_EQ(progress->getPreviousEventTrack(), 0);
    ASSERT_NE(bar->getDialogue(), nullptr);
    EXPECT_STREQ(bar->getDialogue()->getAction()->textKey, "bar.hello");
    lines.clearPrints();
    screen->paint();
    // Driver 2 now carries name 1 ("Ada", 18 wide, centred on 100) and head 6 (66 x 20 on (50, 60)).
    EXPECT_TRUE(anyPrint("91,90 Ada"));
    EXPECT_TRUE(anyPrint("30,110 Hello"));
    EXPECT_FALSE(shown("up")) << "one line fits the clip";
    activate("continue");
    EXPECT_STREQ(bar->getDialogue()->getAction()->textKey, "bar.bye");
    EXPECT_EQ(pictureWidth("person1"), 21) << "the bad image was skipped";
    EXPECT_NE(trace().find("driver 9"), std::string::npos);
    EXPECT_NE(trace().find("image 40"), std::string::npos);
    // The lines of the new page are counted after a tick and a paint, so both must run before the
    // scroll checks.
    screen->update();
    screen->paint();
    EXPECT_EQ(bar->getTextLineCount(), 3);
    EXPECT_EQ(bar->getVisibleLineCount(), 2);
    EXPECT_TRUE(shown("up"));
    EXPECT_TRUE(shown("down"));
    // With three lines and two visible the largest offset is 3 - 2 = 1, so the second and third
    // press must change nothing.
    for (int32_t key : {kDown, kDown, kDown}) screen->onControlKeyDown(key);
    EXPECT_EQ(bar->getScrollOffset(), 1) << "stops at the last line";
    screen->onControlKeyDown(kUp);
    screen->onControlKeyDown(kUp);
    EXPECT_EQ(bar->getScrollOffset(), 0);
    // There is no page after 1.9. The dialogue is dropped at once and marked as read, while the
    // mode waits for the tick.
    activate("continue");
    EXPECT_EQ(bar->getDialogue(), nullptr);
    EXPECT_TRUE(progress->getAdvanceFlag());
    screen->update();
    EXPECT_EQ(bar->getMode(), ChampionshipBarScreen::MODE_IDLE);
    EXPECT_TRUE(widget("poster")->isEnabled());
}

TEST_F(ChampionshipBarScreenTest, SkippingADialogueStillAppliesEveryAction) {
    startChampionship("",
                      "1.1=text: 1, bar.hello\n1.2=nextrace: 3\n1.3=text: 1, bar.bye\n1.4=unlocktrack: 2\n");
    progress->setEventTrack(0);
    enterBar();
    activate("chat");
    screen->update();
    // Back is pressed on the first text. The track change and the unlock on the later pages must
    // still happen, or a player who skips would miss a track.
    screen->onControlKeyDown(kBack);
    EXPECT_EQ(progress->getEventTrack(), 2);
    EXPECT_EQ(progress->getTrackFlag(1), 1);
    EXPECT_TRUE(progress->getAdvanceFlag());
    EXPECT_EQ(bar->getDialogue(), nullptr);
    screen->update();
    EXPECT_EQ(bar->getMode(), ChampionshipBarScreen::MODE_IDLE);
    EXPECT_EQ(focusedName(), "exit") << "back focuses the exit";
}

TEST_F(ChampionshipBarScreenTest, TheEndOfEachDialogueMode) {
    const std::string script = "3.1=text: 1, bar.hello\n3.2=end\n4.1=text: 3, bar.bye\n4.2=end\n";
    // A league won, cancelled: the next league.
    startChampionship("", script);
    progress->setTournamentWon(true);
    // The event track and the episode are set to values other than their defaults, so that the
    // reset for the next league can be seen.
    progress->setEventTrack(1);
    progress->setEpisode(2, gameData->getCurrentPack());
    enterBar();
    // Cancel ends the closing dialogue just as reading it does: the league still advances, and the
    // bar is requested again for the new one.
    activate("cancel");
    EXPECT_EQ(progress->getLeague(), 1);
    EXPECT_EQ(progress->getEpisode(), 0);
    EXPECT_FALSE(progress->isTournamentWon());
    EXPECT_EQ(progress->getEventTrack(), -1);
    EXPECT_EQ(requested(), STATE_CHAMPIONSHIP_BAR);
    EXPECT_NE(trace().find("No music resource music.bars"), std::string::npos)
        << "the bar music is asked for";
    restart();
    // The final tournament's introduction read to its end starts the tournament (of five).
    startChampionship(
        "championship.league.2.opponentcount=5\nchampionship.league.2.opponent.5=3\n"
        "championship.league.2.opponent.5.rank=4\n",
        script);
    progress->setLeague(1);
    progress->setPoints(2000);
    progress->setEventTrack(0);
    enterBar();
    // In the last league the trophy opens an introduction first; the tournament starts when that
    // has been read.
    activate("trophy");
    screen->update();
    EXPECT_EQ(bar->getMode(), ChampionshipBarScreen::MODE_FINAL_INTRODUCTION);
    EXPECT_EQ(backgroundWidth(), 66);
    activate("continue");
    EXPECT_EQ(requested(), STATE_TOURNAMENT_CAR);
    restart();
    // The championship won: the victory.
    startChampionship("", script);
    progress->setLeague(1);
    progress->setTournamentWon(true);
    progress->setEventTrack(0);
    enterBar();
    activate("continue");
    EXPECT_EQ(requested(), STATE_CHAMPIONSHIP_VICTORY);
    // Cancel was on show during the closing dialogue and must be gone once the victory is
    // requested.
    EXPECT_FALSE(shown("cancel"));
}

// --- Challenges ----------------------------------------------------------------------------------

TEST_F(ChampionshipBarScreenTest, OpeningAChallenge) {
    startChampionship();
    progress->setEventTrack(0);
    enterBar();
    activate("person2");
    // The driver and the widgets of the challenge are set as soon as the person is chosen; only
    // the mode waits for the tick.
    EXPECT_EQ(bar->getChallengedDriver(), 1);
    EXPECT_STREQ(labelText("challengechoice"), "Challenge Bea");
    EXPECT_TRUE(shown("cancel"));
    EXPECT_FALSE(shown("continue"));
    EXPECT_TRUE(shown("pointswager"));
    EXPECT_STREQ(labelText("points"), "100");
    screen->update();
    EXPECT_EQ(bar->getMode(), ChampionshipBarScreen::MODE_CHALLENGE);
    EXPECT_EQ(bar->getChallengeStep(), ChampionshipBarScreen::STEP_START);
    // The sideways keys below change the amount because the focus is on the wager. In the idle
    // scene the same keys would move the focus.
    EXPECT_EQ(focusedName(), "pointswager");
    // The amount wraps both ways, by arrows and by sideways keys on the wager.
    activate("arrowlpoints");
    EXPECT_STREQ(labelText("points"), "500");
    press(kRight);
    EXPECT_STREQ(labelText("points"), "100");
    press(kRight);
    EXPECT_STREQ(labelText("points"), "200");
    // Leaving must undo it all: no challenged driver, no wager widgets, and the persons enabled
    // again.
    activate("cancel");
    screen->update();
    EXPECT_EQ(bar->getMode(), ChampionshipBarScreen::MODE_IDLE);
    EXPECT_EQ(bar->getChallengedDriver(), -1);
    EXPECT_FALSE(shown("pointswager"));
    EXPECT_TRUE(widget("person2")->isEnabled());
}

TEST_F(ChampionshipBarScreenTest, WithoutWagerAmountsThereIsNoPointsWager) {
    // The last argument leaves the championship without wager amounts. The points wager is then
    // hidden and the focus goes to the car wager.
    startChampionship("", "1.1=end\n", 0);
    progress->setEventTrack(0);
    enterBar();
    activate("person1");
    screen->update();
    EXPECT_FALSE(shown("pointswager"));
    EXPECT_FALSE(shown("points"));
    EXPECT_TRUE(shown("carwager"));
    EXPECT_EQ(focusedName(), "carwager");
    // Even if the hidden button is triggered, the challenge must stay at its first step.
    activate("pointswager");
    screen->update();
    EXPECT_EQ(bar->getChallengeStep(), ChampionshipBarScreen::STEP_START);
}

TEST_F(ChampionshipBarScreenTest, ThePointsWager) {
    struct Case {
        uint32_t player;
        uint32_t opponent;
        int step;
    };
    // The wager is 100. With 50 each both sides are short and the player is reported first. With
    // 150 against 50 the opponent is short, and exactly 100 each is enough. The accepted case
    // comes last because it leaves the bar for the duel.
    const Case cases[] = {{50, 50, ChampionshipBarScreen::STEP_PLAYER_SHORT},
                          {150, 50, ChampionshipBarScreen::STEP_OPPONENT_SHORT},
                          {100, 100, ChampionshipBarScreen::STEP_ACCEPTED}};
    startChampionship(
        "driver.1.challenge.ai_no_points=t.ai\ndriver.1.challenge.human_no_points=t.human\n"
        "driver.1.challenge.ok=t.ok\n");
    progress->setEventTrack(2);
    enterBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        progress->setPoints(c.player);
        progress->setDriverStuntPoints(0, c.opponent);
        // Set beforehand, so it shows that an accepted points wager clears the car wager and a
        // refused one leaves it alone.
        progress->setCarWager(true);
        activate("person1");
        screen->update();
        activate("pointswager");
        screen->update();
        EXPECT_EQ(bar->getChallengeStep(), c.step);
        EXPECT_TRUE(shown("continue"));
        EXPECT_FALSE(shown("pointswager"));
        EXPECT_EQ(progress->getCarWager(), c.step != ChampionshipBarScreen::STEP_ACCEPTED);
        if (c.step == ChampionshipBarScreen::STEP_ACCEPTED) {
            EXPECT_EQ(progress->getPointsWager(), 100u);
            activate("continue");
            menus_test::RecordingRace* race = menus_test::madeRace();
            ASSERT_NE(race, nullptr);
            EXPECT_EQ(race->racers, 2);
            EXPECT_EQ(race->drivers[1], gameData->getOpponentRoster()->getDriver(0));
            EXPECT_EQ(race->track, 2);
            EXPECT_EQ(requested(), STATE_DUEL_MENU);
        } else {
            // Continue goes back to the choice with the cancel button alone.
            activate("continue");
            screen->update();
            EXPECT_EQ(bar->getChallengeStep(), ChampionshipBarScreen::STEP_START);
            EXPECT_TRUE(shown("pointswager"));
            EXPECT_FALSE(shown("continue"));
            activate("cancel");
            screen->update();
        }
    }
}

TEST_F(ChampionshipBarScreenTest, TheCarWagerCriteria) {
    startChampionship(
        "driver.1.criterion.racevictories=2\ndriver.1.criterion.stuntpoints=300\n"
        "driver.1.criterion.stuntjumppoints=50\ndriver.1.criterion.laptime.track=1\n"
        "driver.1.criterion.laptime.time=60000\ndriver.1.criterion.racetime.track=3\n"
        "driver.1.criterion.racetime.time=200000\n");
    progress->setEventTrack(0);
    Profile* profile = gameData->getCurrentProfile();
    enterBar();
    struct Case {
        uint16_t wins;
        uint32_t points;
        uint32_t jump;
        uint32_t lap;   // 0: no record
        uint32_t race;  // 0: no record
        int step;
    };
    // The criteria are checked in a fixed order and the first one missed is reported. Each row
    // meets one more than the row before. Wins and points pass at the limit itself, but a time
    // must be below it: a lap of 60000 fails and 59999 passes.
    const Case cases[] = {
        {1, 999, 99, 1, 1, ChampionshipBarScreen::STEP_RACE_VICTORIES},
        {2, 299, 99, 1, 1, ChampionshipBarScreen::STEP_STUNT_POINTS},
        {2, 300, 49, 1, 1, ChampionshipBarScreen::STEP_JUMP_POINTS},
        {2, 300, 50, 0, 1, ChampionshipBarScreen::STEP_LAP_TIME},
        {2, 300, 50, 60000, 1, ChampionshipBarScreen::STEP_LAP_TIME},
        {2, 300, 50, 59999, 0, ChampionshipBarScreen::STEP_RACE_TIME},
        {2, 300, 50, 59999, 199999, ChampionshipBarScreen::STEP_ACCEPTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        progress->setWins(c.wins);
        progress->setPoints(c.points);
        progress->setBestStuntJump(c.jump);
        // The largest value stands for no record, which can never beat a limit. The script counts
        // tracks from 1 and the keys from 0, so lap track 1 is key 0 and race track 3 is key 2.
        profile->setRecord(makeRecordKey(0, RECORD_BEST_LAP, 2), c.lap ? c.lap : 0xFFFFFFFFu);
        profile->setRecord(makeRecordKey(2, RECORD_RACE_TIME, 2), c.race ? c.race : 0xFFFFFFFFu);
        progress->setCarWager(false);
        // A marker value: neither a refused nor an accepted car wager may touch the points wager.
        progress->setPointsWager(777);
        activate("person1");
        screen->update();
        activate("carwager");
        screen->update();
        EXPECT_EQ(bar->getChallengeStep(), c.step);
        EXPECT_EQ(progress->getCarWager(), c.step == ChampionshipBarScreen::STEP_ACCEPTED);
        EXPECT_EQ(progress->getPointsWager(), 777u);
        // Even an accepted wager can be cancelled here, as the race is not made before continue.
        activate("cancel");
        screen->update();
    }
}

TEST_F(ChampionshipBarScreenTest, ChallengeTextsPerStep) {
    // The start text takes no values, so its lone percent sign must be printed as it stands and
    // not be read as a format.
    texts = "c.start=Dare 100%?\nc.human=You lack %d\nc.races=Win %d races\nc.lap=Lap %s in %s\nt1=Harbour\n";
    startChampionship(
        "driver.1.criterion.racevictories=2\ndriver.1.criterion.stuntpoints=300\n"
        "driver.1.criterion.stuntjumppoints=50\ndriver.1.criterion.laptime.track=1\n"
        "driver.1.criterion.laptime.time=61230\n"
        "driver.1.challenge.start=c.start\ndriver.1.challenge.human_no_points=c.human\n"
        "driver.1.challenge.criterion.races=c.races\ndriver.1.challenge.criterion.laptime=c.lap\n");
    progress->setEventTrack(0);
    enterBar();
    struct Case {
        const char* button;
        uint16_t wins;
        const char* text;
    };
    // The shortage text names the full wager of 100, not the 50 points that are missing. The lap
    // limit of 61230 ms is shown as minutes, seconds and hundredths: 1 minute, 1 second and 230 ms
    // give 01:01:23.
    const Case cases[] = {{nullptr, 0, "Dare 100%?"},
                          {"pointswager", 0, "You lack 100"},
                          {"carwager", 0, "Win 2 races"},
                          {"carwager", 2, "Lap Harbour in 01:01:23"}};
    progress->setPoints(300);
    // Meets the jump criterion exactly. With two wins and 300 points the check then gets as far as
    // the lap time, for which no record has been set.
    progress->setBestStuntJump(50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        progress->setWins(c.wins);
        // 50 points are too few for the wager of 100. The other cases keep 300, which just meets
        // the stunt points criterion.
        progress->setPoints(c.button && std::string(c.button) == "pointswager" ? 50 : 300);
        activate("person1");
        screen->update();
        if (c.button) {
            activate(c.button);
            screen->update();
        }
        lines.clearPrints();
        screen->paint();
        EXPECT_TRUE(anyPrint("30,110 " + std::string(c.text)));
        activate("cancel");
        screen->update();
    }
}
