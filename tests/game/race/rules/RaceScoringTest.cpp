// RaceRules' score side: jump points with bonus, position multiplier and stunt multiplier, the
// texts, jingle and crowd that reward a jump, finish points, and the record places against the
// save data's score tables. Expected points are the formulas worked by hand:
// jump = floor(factor x t^2), points = (bonus + m x jump) x k.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/ScoreTable.h"
#include "game/app/sound/SoundManager.h"
#include "game/race/rules/SingleRace.h"
#include "tests/game/race/RaceTestSupport.h"

namespace {

// Slots are read from 0 up to the first null one, so a text behind an empty slot would not be
// seen.
std::vector<std::string> shown(RaceRules* race) {
    std::vector<std::string> texts;
    for (int32_t slot = 0; slot < RaceMessages::kSlots; ++slot) {
        const char* text = race->getMessage(slot);
        if (!text)
            break;
        texts.push_back(text);
    }
    return texts;
}

struct JumpCase {
    const char* name;
    const char* settings;  // jump minimum, factor, crowd threshold and table changes
    int32_t racers;
    int32_t overtakers;  // racers that pass the player first (its position is overtakers + 1)
    int32_t bonus;
    uint32_t multiplier;
    bool raceOver;
    // Seconds in the air. The case that stays exactly 2.0 with a minimum of 2.0 expects no score,
    // so a jump has to last longer than the minimum.
    double airTime;
    // Expected.
    bool scored;
    int32_t points;
    int32_t total;
    // Unsigned, so a jump of -6 points is expected as 0xFFFFFFFA.
    uint32_t bestJump;
    // Index in the record table counted from 0 for the best row, or -1 when the jump takes no
    // place.
    int32_t place;
    // A scored jump uses up the pending bonus and puts the multiplier back to 1. A jump that is
    // too short leaves both for the next one.
    int32_t bonusLeft;
    uint32_t multiplierLeft;
    std::vector<std::string> texts;
    bool jingle;
    bool crowd;
};

const char* const kScoring =
    "jump.min.duration = 2.0\njump.points.mul = 0.625\ncrowd.shout.threshold = 100\n";

// The first row worked through: 4 seconds give 0.625 x 16 = 10, the first of two racers doubles
// that, and (50 + 2 x 10) x 3 = 210. With a position multiplier of 0 the bonus is dropped too, so
// 50 pending points still end as 0. The crowd needs more points than its threshold: 20 against 20
// stays silent, while 0 against -5 shouts.
const JumpCase kJumpCases[] = {
    {"bonus, multiplier and position",
     kScoring,
     2,
     0,
     50,
     3,
     false,
     4.0,
     true,
     210,
     210,
     210,
     0,
     0,
     1,
     {"Multiplier 3 (bonus 50)", "Jump x2: 10 pts, +50 bonus", "210 points"},
     true,
     true},
    {"a jump at the minimum", kScoring, 2, 0, 50, 3, false, 2.0, false, 0, 0, 0, -1, 50, 3, {}, false, false},
    {"a position that multiplies by 0",
     "jump.min.duration = 2.0\njump.points.mul = 0.625\ncrowd.shout.threshold = -5\n"
     "game.position.multiplier.4.of.4 = 0\n",
     4,
     3,
     50,
     1,
     false,
     4.0,
     true,
     0,
     0,
     0,
     -1,
     0,
     1,
     {"Jump x0: 10 pts", "0 points"},
     true,
     true},
    {"one racer takes the 1-of-2 multiplier",
     kScoring,
     1,
     0,
     0,
     1,
     false,
     4.0,
     true,
     20,
     20,
     20,
     0,
     0,
     1,
     {"Jump x2: 10 pts", "20 points"},
     true,
     false},
    {"points at the crowd threshold",
     "jump.min.duration = 2.0\njump.points.mul = 0.625\ncrowd.shout.threshold = 20\n",
     2,
     0,
     0,
     1,
     false,
     4.0,
     true,
     20,
     20,
     20,
     0,
     0,
     1,
     {"Jump x2: 10 pts", "20 points"},
     true,
     false},
    // 0.3 is 19660 / 65536 after truncation; 9 x that is 2.6998, which rounds down to -3.
    {"a negative factor rounds down",
     "jump.min.duration = 2.0\njump.points.mul = -0.3\n",
     2,
     0,
     0,
     1,
     false,
     3.0,
     true,
     -6,
     -6,
     0xFFFFFFFAu,
     0,
     0,
     1,
     {"Jump x2: -3 pts", "-6 points"},
     true,
     false},
    {"after the race: points without jingle",
     kScoring,
     2,
     0,
     0,
     1,
     true,
     4.0,
     true,
     20,
     220,
     20,
     0,
     0,
     1,
     {"Jump x2: 10 pts", "20 points"},
     false,
     false},
};

class RaceScoringTest : public race_test::RaceTest, public ::testing::WithParamInterface<JumpCase> {};

}  // namespace

TEST_P(RaceScoringTest, ScoreJump) {
    const JumpCase& c = GetParam();
    // Audio is on here because the jingle and the crowd are checked through the sound manager.
    startGame(true, c.settings);
    SoundManager* sound = gameData->getSoundManager();
    sound->loadMusic("music.all", false);
    // One lap, so that a single completed lap is enough to finish the race for the case played
    // after its end.
    SingleRace* race = own(SingleRace::create(RACE_QUICK, c.racers, 1, graph.get()));
    race->setTrack(2, 0);
    race->startClock(1000);
    // Passing checkpoint 1 ranks a racer ahead of the player, who has passed none. Three
    // overtakers make the player fourth of four.
    for (int32_t r = 1; r <= c.overtakers; ++r) race->setCheckpoint(r, 1);
    // The position picks the jump's multiplier, so a wrong one would make the expected points
    // below meaningless.
    ASSERT_EQ(race->getRacerPosition(0), static_cast<uint32_t>(c.overtakers + 1));
    if (c.raceOver)
        race->lapCompleted(2000, 0);
    // Taken after the finish, which pays points of its own: in the last case 200 are there already
    // and the jump adds 20, for a total of 220.
    const int32_t pointsBefore = race->getRacerPoints(0);
    race->addStuntBonus(0, c.bonus);
    race->setStuntMultiplier(0, c.multiplier);
    // The crowd's pitch: 0x8000 of the 16 random bits is the sample's own frequency.
    random.script.assign({0x18000u});

    EXPECT_EQ(race->scoreJump(race_test::fx(c.airTime), 0), c.scored);
    EXPECT_EQ(race->getRacerPoints(0) - pointsBefore, c.points);
    EXPECT_EQ(race->getRacerPoints(0), c.total);
    EXPECT_EQ(race->getBestJump(0), c.bestJump);
    EXPECT_EQ(race->getRecordPlace(RECORD_STUNT_POINTS), c.place);
    EXPECT_EQ(race->getRacer(0).pendingStuntBonus, c.bonusLeft);
    EXPECT_EQ(race->getRacer(0).stuntMultiplier, c.multiplierLeft);
    const std::vector<std::string> texts = shown(race);
    // A finished race shows the lap's texts first; only the jump's are compared.
    EXPECT_EQ(std::vector<std::string>(texts.end() - std::min(texts.size(), c.texts.size()), texts.end()),
              c.texts);
    // Playing music alone does not prove the jingle, so the music's state has to be the jingle's
    // as well.
    EXPECT_EQ(sound->isMusicPlaying() && sound->getMusicState() == RaceRules::kJingleState, c.jingle);
    // A channel of 0 means that the effect was not started.
    const uint32_t crowd = sound->getEffectChannel(SFX_CROWD_OOH);
    EXPECT_EQ(crowd != 0, c.crowd);
    if (c.crowd) {
        EXPECT_FLOAT_EQ(TScAudio::getFrequency(crowd), 16000.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Jumps, RaceScoringTest, ::testing::ValuesIn(kJumpCases),
                         [](const ::testing::TestParamInfo<JumpCase>& info) {
                             // Test names may hold only letters, digits and underscores, so "a
                             // jump at the minimum" becomes "a_jump_at_the_minimum". Two cases
                             // whose names differ only in other characters would collide.
                             std::string name;
                             // The cast matters because isalnum is undefined for a negative char.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

namespace {

class RaceRecordTest : public race_test::RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        startGame(false, "jump.min.duration = 2.0\njump.points.mul = 0.625\n");
    }
    // The pack's table of that kind for track 1 of pack 2, with the values (best first).
    void fillTable(RecordKind kind, const std::vector<uint32_t>& values) {
        const bool times = kind != RECORD_STUNT_POINTS;
        // Rows not yet taken hold the worst value of their kind, the largest number for times and
        // 0 for points, so that real results sort before them.
        ScoreTable* table = gameData->getSaveData()->getScoreTables()->getTable(
            makeRecordKey(0, kind, 2), times ? 0xFFFFFFFFu : 0, 5, "-");
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_NE(table, nullptr);
        for (uint32_t v : values) table->insert(v, "x", times ? scoreLowerIsBetter : scoreHigherIsBetter);
    }
    // With one lap the lap time and the race time are the same number. The clock starts at 1000,
    // so the line is crossed at 1000 + lapMs.
    SingleRace* finishedRace(int32_t lapMs) {
        SingleRace* race = own(SingleRace::create(RACE_QUICK, 1, 1, graph.get()));
        race->setTrack(2, 0);
        race->startClock(1000);
        race->lapCompleted(1000 + lapMs, 0);
        return race;
    }
};

}  // namespace

TEST_F(RaceRecordTest, PlacesOfLapAndRaceTime) {
    fillTable(RECORD_BEST_LAP, {10000, 20000, 30000, 40000, 50000});
    fillTable(RECORD_RACE_TIME, {10000, 20000, 30000, 40000, 50000});
    // A tie goes behind the time already listed: 30000 equals the third row and gets index 3, and
    // 50000 equals the last row and gets none. One millisecond less, 49999, takes index 4.
    const struct {
        int32_t lapMs;
        int32_t place;
    } cases[] = {{50000, -1}, {50001, -1}, {49999, 4}, {30000, 3}, {5000, 0}};
    for (const auto& c : cases) {
        SingleRace* race = finishedRace(c.lapMs);
        EXPECT_EQ(race->getRecordPlace(RECORD_BEST_LAP), c.place) << c.lapMs;
        EXPECT_EQ(race->getRecordPlace(RECORD_RACE_TIME), c.place) << c.lapMs;
        // No jump was made in this race, so there is no stunt place.
        EXPECT_EQ(race->getRecordPlace(RECORD_STUNT_POINTS), -1);
    }
}

TEST_F(RaceRecordTest, AnEmptyTableTakesAnyTimeAndIsMadeOnTheWay) {
    ScoreTableSet* tables = gameData->getSaveData()->getScoreTables();
    // Without this check a table left by the set-up would hide that asking for the place creates
    // it.
    ASSERT_FALSE(tables->hasTable(makeRecordKey(0, RECORD_BEST_LAP, 2)));
    SingleRace* race = finishedRace(90000);
    EXPECT_EQ(race->getRecordPlace(RECORD_BEST_LAP), 0);
    ScoreTable* table = tables->findTable(makeRecordKey(0, RECORD_BEST_LAP, 2));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getCount(), 5);
    EXPECT_STREQ(table->getName(4), "-");
    // The untouched last row still holds the largest value, which is why even 90 seconds takes
    // first place.
    EXPECT_EQ(table->getValue(4), 0xFFFFFFFFu);
}

TEST_F(RaceRecordTest, PlaceOfTheBestJump) {
    fillTable(RECORD_STUNT_POINTS, {500, 400, 300, 200, 100});
    SingleRace* race = own(SingleRace::create(RACE_QUICK, 2, 1, graph.get()));
    race->setTrack(2, 0);
    race->startClock(1000);
    race->addStuntBonus(0, 50);
    race->setStuntMultiplier(0, 3);
    ASSERT_TRUE(race->scoreJump(race_test::fx(4.0), 0));
    EXPECT_EQ(race->getRecordPlace(RECORD_STUNT_POINTS), 3) << "210 goes after 300 and 200";
    // The first jump used up the bonus and the multiplier, so the same 4 seconds now give only 2 x
    // 10 = 20.
    ASSERT_TRUE(race->scoreJump(race_test::fx(4.0), 0));
    EXPECT_EQ(race->getRecordPlace(RECORD_STUNT_POINTS), 3) << "20 is no better jump: the place stays";
    // Racer 1 is second of two and has a position multiplier of 1: 1000 + 10 = 1010. That would
    // lead the table, so an unchanged place shows that only the player's jumps count.
    race->addStuntBonus(1, 1000);
    ASSERT_TRUE(race->scoreJump(race_test::fx(4.0), 1));
    EXPECT_EQ(race->getBestJump(1), 1010u);
    EXPECT_EQ(race->getRecordPlace(RECORD_STUNT_POINTS), 3) << "other racers set no place";
}

TEST_F(RaceRecordTest, LevelActionPointsAndFinishPointsAddUp) {
    SingleRace* race = own(SingleRace::create(RACE_QUICK, 3, 1, graph.get()));
    race->startClock(1000);
    race->addPoints(1, 10);
    race->addPoints(1, 15);
    // The checkpoint puts racer 1 in front before it finishes. Its 10 + 15 points and the 300 for
    // first place make 325.
    race->setCheckpoint(1, 1);
    race->lapCompleted(30000, 1);
    race->lapCompleted(31000, 2);
    EXPECT_EQ(race->getRacerPoints(1), 325) << "first of three: 300 finish points";
    EXPECT_EQ(race->getRacerPoints(2), 100) << "the position it held when it crossed the line";
    // The player never crosses the line and so gets no finish points.
    EXPECT_EQ(race->getRacerPoints(0), 0);
}
