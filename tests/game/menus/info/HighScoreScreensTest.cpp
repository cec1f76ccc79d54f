// The high-score screens in process: the choice of kind and track that the table receives, the
// upload panel and its fatal confirm, the table of each kind with its title, track paging and
// rows, a content list without tracks, and the texts of times and points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/data/ContentList.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ScoreTable.h"
#include "game/app/flow/GameState.h"
#include "game/menus/info/HighScoreSelectScreen.h"
#include "game/menus/info/HighScoresScreen.h"
#include "game/menus/setup/QuickRaceScreen.h"
#include "tests/game/menus/info/InfoTestSupport.h"

using namespace info_test;
using menus_test::kLeft;
using menus_test::kRight;

namespace {

class HighScoreScreensTest : public InfoScreensTest {
protected:
    void startScores(const std::string& packKeys = menus_test::carsAndTracks(),
                     const std::vector<std::pair<std::string, game_test::Files>>& packs = {}) {
        startInfo("", packKeys, {}, packs);
        useProfile(0);
    }
    HighScoreSelectScreen* enterSelect() { return enter(HighScoreSelectScreen::create(&device, graph)); }
    // As the choice leaves it: the hub's content list made, kind and position set.
    HighScoresScreen* enterTable(uint8_t kind, uint8_t position) {
        menuContentList(gameData);
        gameData->setHighScoreSelection(kind, position);
        return enter(HighScoresScreen::create(&device, graph, 0, 0));
    }
    HighScoresScreen* table() const { return static_cast<HighScoresScreen*>(screen); }
    ScoreTableSet* tables() const { return gameData->getSaveData()->getScoreTables(); }
    // The rows painted: "x,y text" of every print at the name and score columns.
    std::vector<std::string> paintedRows() {
        printer()->prints.clear();
        screen->paint();
        std::vector<std::string> rows;
        for (const Print& p : printer()->prints) {
            if (p.y >= 100 && (p.x == 40 || p.x == 300))
                rows.push_back(std::to_string(p.x) + "," + std::to_string(p.y) + " " + p.text);
        }
        return rows;
    }
};

const std::vector<std::string> kEmptyRows = {"40,100 -", "40,120 -", "40,140 -", "40,160 -", "40,180 -"};

}  // namespace

TEST_F(HighScoreScreensTest, EachChoiceTakesItsKindAndTrackToTheTable) {
    startScores();
    const struct {
        const char* button;
        std::vector<int32_t> keys;  // pressed on the button first
        uint8_t kind;
        uint8_t position;
    } cases[] = {
        {"laptimes", {}, 0, 0},
        {"laptimes", {kRight, kRight}, 0, 2},
        {"racetimes", {kLeft}, 1, 2},  // wraps from the first track to the last
        {"racetimes", {kRight, kRight, kRight}, 1, 0},
        {"stuntjumps", {}, 2, 0},
        {"halloffame", {}, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        delete screen;
        screen = nullptr;
        const uint32_t move = channel(SFX_MENU_MOVE);
        enterSelect();
        EXPECT_NE(channel(SFX_MENU_MOVE), move) << "entry plays the move sound";
        screen->getFocusGroup()->setFocus(widget(c.button));
        for (int32_t key : c.keys) press(key);
        activate(c.button);
        EXPECT_EQ(gameData->getHighScoreKind(), c.kind);
        EXPECT_EQ(gameData->getHighScoreIndex(), c.position);
        EXPECT_EQ(requested(), STATE_HIGH_SCORE_TABLE);
    }
    // The list the choice pages over is the hub's, made here.
    ASSERT_NE(gameData->getContentList(), nullptr);
    EXPECT_EQ(gameData->getContentList()->getTrackCount(), 3);
    // The hall of fame and stunt jumps keep no track; left and right on them change nothing.
    screen->getFocusGroup()->setFocus(widget("stuntjumps"));
    press(kRight);
    EXPECT_EQ(static_cast<HighScoreSelectScreen*>(screen)->getTrackPosition(), 0);
    activate("back");
    EXPECT_EQ(requested(), 59);
}

TEST_F(HighScoreScreensTest, TheUploadPanelOnlyActsBesideTheMainPanelAndItsConfirmIsFatal) {
    startScores();
    // Without an upload panel the upload buttons do nothing.
    enterSelect();
    EXPECT_FALSE(static_cast<HighScoreSelectScreen*>(screen)->hasPanels());
    delete screen;
    screen = nullptr;

    gameData->getResourceStack()->getAt(0)->set("menu.selecthighscores", "selecths-upload.ini");
    HighScoreSelectScreen* select = enterSelect();
    ASSERT_TRUE(select->hasPanels());
    EXPECT_TRUE(widget("mainpanel")->isVisible());
    EXPECT_FALSE(widget("uploadpanel")->isVisible());
    EXPECT_FALSE(widget("uploadok")->isVisible()) << "the panel's buttons go with it";
    EXPECT_TRUE(widget("background")->getKeysWithoutFocus());
    activate("upload");
    EXPECT_EQ(select->getPanelShown(), HighScoreSelectScreen::PANEL_UPLOAD);
    EXPECT_FALSE(widget("laptimes")->isVisible());
    EXPECT_TRUE(widget("uploadcancel")->isVisible());
    // Back from the upload panel returns to the main panel rather than leaving.
    screen->back(nullptr, menus_test::kBack);
    EXPECT_EQ(select->getPanelShown(), HighScoreSelectScreen::PANEL_MAIN);
    EXPECT_EQ(requested(), -1);
    activate("upload");
    activate("uploadcancel");
    EXPECT_EQ(select->getPanelShown(), HighScoreSelectScreen::PANEL_MAIN);
    activate("upload");
    EXPECT_GAME_FATAL(activate("uploadok"), "Score upload error!");
}

TEST_F(HighScoreScreensTest, ATableShowsTitleTrackAndFiveRowsWithoutValues) {
    startScores();
    const struct {
        uint8_t kind;
        const char* title;
        bool arrows;
        const char* listName;
    } cases[] = {
        {0, "laps.title", true, "Harbour"},
        {1, "races.title", true, "Harbour"},
        {2, "jumps.title", false, ""},
        {3, "fame.title", false, ""},  // a single championship pack: no name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        delete screen;
        screen = nullptr;
        const uint32_t move = channel(SFX_MENU_MOVE);
        enterTable(c.kind, 0);
        EXPECT_NE(channel(SFX_MENU_MOVE), move);
        EXPECT_STREQ(labelText("title"), c.title) << "a title key without a text is shown as it is";
        EXPECT_EQ(widget("arrowl")->isVisible(), c.arrows);
        EXPECT_EQ(widget("arrowr")->isEnabled(), c.arrows);
        EXPECT_EQ(widget("highscores")->isEnabled(), c.arrows);
        EXPECT_STREQ(labelText("listname"), c.listName);
        ASSERT_NE(table()->getTable(), nullptr);
        EXPECT_EQ(paintedRows(), kEmptyRows);
    }
    // The tables were made and kept in the save data, times without a value and points 0.
    const ScoreTable* laps = tables()->findTable(makeRecordKey(0, RECORD_BEST_LAP, 1));
    ASSERT_NE(laps, nullptr);
    EXPECT_EQ(laps->getCount(), 5);
    EXPECT_EQ(laps->getValue(4), 0xFFFFFFFFu);
    EXPECT_STREQ(laps->getName(0), "-");
    const ScoreTable* fame = tables()->findTable(makeRecordKey(0, RECORD_HALL_OF_FAME, 1));
    ASSERT_NE(fame, nullptr);
    EXPECT_EQ(fame->getValue(0), 0u);
}

TEST_F(HighScoreScreensTest, TracksPageBothWaysAroundTheListAndShowTheirRecords) {
    startScores();
    // The third track's lap times hold two records.
    ScoreTable* third = tables()->getTable(makeRecordKey(2, RECORD_BEST_LAP, 1), 0xFFFFFFFFu, 5, "-");
    third->insert(83450, "Ada", scoreLowerIsBetter);
    third->insert(61000, "Bea", scoreLowerIsBetter);
    enterTable(RECORD_BEST_LAP, 2);
    EXPECT_STREQ(labelText("listname"), "track3");
    EXPECT_EQ(paintedRows(),
              (std::vector<std::string>{"40,100 Bea", "300,100 01:01:00", "40,120 Ada", "300,120 01:23:45",
                                        "40,140 -", "40,160 -", "40,180 -"}));
    // Past the last track to the first, and back.
    activate("arrowr");
    EXPECT_EQ(table()->getTrackPosition(), 0);
    EXPECT_STREQ(labelText("listname"), "Harbour");
    EXPECT_EQ(paintedRows(), kEmptyRows);
    activate("arrowl");
    EXPECT_EQ(table()->getTrackPosition(), 2);
    // Left and right while "back" has the focus page too.
    ASSERT_EQ(focusedName(), "back");
    press(kRight);
    press(kRight);
    EXPECT_EQ(table()->getTrackPosition(), 1);
    EXPECT_STREQ(labelText("listname"), "track2");
    activate("back");
    EXPECT_EQ(requested(), 59);
}

TEST_F(HighScoreScreensTest, WithoutTracksTimesShowNoRowsAndPagingDoesNothing) {
    startScores(menus_test::carsAndTracks(3, 0));
    enterTable(RECORD_RACE_TIME, 0);
    EXPECT_EQ(table()->getTable(), nullptr);
    EXPECT_STREQ(labelText("listname"), "L?") << "the layout's label stays";
    EXPECT_STREQ(labelText("title"), "races.title");
    activate("arrowr");
    activate("arrowl");
    EXPECT_EQ(table()->getTrackPosition(), 0);
    EXPECT_TRUE(paintedRows().empty());
    EXPECT_EQ(tables()->getCount(), 0) << "no table is made";
    // The choice screen's paging does nothing either.
    delete screen;
    screen = nullptr;
    HighScoreSelectScreen* select = enterSelect();
    screen->getFocusGroup()->setFocus(widget("laptimes"));
    press(kLeft);
    EXPECT_EQ(select->getTrackPosition(), 0);
}

// The packs of a hall-of-fame case: one or two championships, the profile in `current`.
struct FameCase {
    int32_t championships;
    uint16_t current;
    const char* name;
};

class HallOfFameTest : public HighScoreScreensTest, public testing::WithParamInterface<FameCase> {};

TEST_P(HallOfFameTest, NamesTheChampionshipOnlyAmongSeveral) {
    const FameCase& c = GetParam();
    std::vector<std::pair<std::string, game_test::Files>> packs = {
        {"BRD_pack_2.cfl", game_test::championshipPack(2)}};
    if (c.championships > 1) {
        // The second championship names itself with a text key of its own.
        game_test::Files shield = game_test::championshipPack(3);
        std::string& data = shield[1].second;
        data.replace(data.find("championship.name=champ.name"), 28, "championship.name=shield.name");
        shield[2].second += "shield.name=The Shield\n";
        packs.push_back({"BRD_pack_3.cfl", shield});
    }
    startScores(menus_test::carsAndTracks(), packs);
    gameData->getCurrentProfile()->setCurrentPack(c.current);
    enterTable(RECORD_HALL_OF_FAME, 0);
    EXPECT_STREQ(labelText("listname"), c.name);
    // The table is the profile's championship's.
    ScoreTable* fame = tables()->findTable(makeRecordKey(0, RECORD_HALL_OF_FAME, c.current));
    ASSERT_NE(fame, nullptr);
    EXPECT_EQ(fame, table()->getTable());
    fame->insert(1234, "Ada", scoreHigherIsBetter);
    EXPECT_EQ(paintedRows()[1], "300,100 1234");
}

INSTANTIATE_TEST_SUITE_P(Packs, HallOfFameTest,
                         testing::Values(FameCase{1, 2, ""}, FameCase{2, 3, "The Shield"},
                                         FameCase{2, 2, "The Cup"}));

TEST(HighScoresScreen, TimesAndPointsAsTheTableWritesThem) {
    const struct {
        int32_t kind;
        uint32_t value;
        const char* text;
    } cases[] = {
        {RECORD_BEST_LAP, 83450, "01:23:45"},     // 1 min 23.45 s
        {RECORD_RACE_TIME, 0, "00:00:00"},        // a time of 0 is a time
        {RECORD_BEST_LAP, 0xFFFFFFFFu, ""},       // no time
        {RECORD_RACE_TIME, 5939990, "98:59:99"},  // 98 min 59.99 s
        {RECORD_RACE_TIME, 5940000, "00:00:00"},  // 99 min: minutes wrap at 99
        {RECORD_RACE_TIME, 6000000, "01:00:00"},  // 100 min
        {RECORD_STUNT_POINTS, 0, ""},             // no points
        {RECORD_STUNT_POINTS, 4294967294u, "4294967294"},
        {RECORD_HALL_OF_FAME, 1234, "1234"},
    };
    for (const auto& c : cases) {
        char text[16];
        HighScoresScreen::formatValue(c.kind, c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.kind << " " << c.value;
    }
}
