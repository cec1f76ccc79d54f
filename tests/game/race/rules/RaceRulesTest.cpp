// RaceRules: laps and times, finish points, positions, the timed texts, the race time text and the
// music event that ends the stunt jingle.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/app/sound/SoundManager.h"
#include "game/race/rules/SingleRace.h"
#include "tests/game/race/RaceTestSupport.h"

using race_test::RaceTest;

namespace {

// The messages shown from slot 0 until the first empty one, as the head-up display reads them.
std::vector<std::string> shown(RaceRules* race) {
    std::vector<std::string> texts;
    for (int32_t slot = 0; slot < RaceMessages::kSlots; ++slot) {
        const char* text = race->getMessage(slot);
        // Stopping here instead of skipping matters: a live text behind an empty slot is not
        // reported. Reading also has an effect, as getMessage clears a slot it finds expired, so
        // the number of calls to this helper changes what a later call returns.
        if (!text)
            break;
        texts.push_back(text);
    }
    return texts;
}

class RaceRulesTest : public RaceTest {
protected:
    SingleRace* race(int32_t racers, int32_t laps, RaceType type = RACE_QUICK) {
        return own(SingleRace::create(type, racers, laps, graph.get()));
    }
};

// One race replayed from its crossings, then the getters read for a single racer at the time now.
// All times are simulation milliseconds.
struct LapCase {
    const char* name;
    int32_t racers;
    int32_t laps;
    int32_t start;                                       // 0: the race has not started
    std::vector<std::pair<int32_t, int32_t>> crossings;  // racer, simulation time
    int32_t racer;                                       // the racer examined
    int32_t now;
    // Expected of that racer.
    int32_t stamps;
    // 0 as long as no lap has been timed.
    uint32_t bestLap;
    // Counts from 1 and stays at the last lap after the finish.
    int32_t currentLap;
    // The time since the last stamp; once the racer has finished, the time of the last lap.
    uint32_t currentLapTime;
    // Runs from the start to now and freezes at the finish.
    uint32_t elapsed;
    // 0 until the racer has finished.
    uint32_t finishTime;
    bool finished;
    int32_t points;
    std::vector<std::string> texts;  // the player's lap texts
};

}  // namespace

TEST_F(RaceRulesTest, LapsTimesAndFinishPoints) {
    startGame(false);
    // The start takes the first stamp, so one lap makes two. In "during the race" the lap is 31000
    // - 1000 = 30000, the current lap 40000 - 31000 = 9000 and the elapsed time 40000 - 1000 =
    // 39000. In "the last lap" the second lap, 56000 - 31000 = 25000, becomes the best, and the
    // race time is 55000. The crossing at 70000 after the finish changes nothing, and the final
    // lap adds no lap text.
    const LapCase cases[] = {
        {"before the start", 2, 3, 0, {{0, 5000}}, 0, 6000, 1, 0, 1, 0, 0, 0, false, 0, {}},
        {"during the race",
         2,
         3,
         1000,
         {{0, 31000}},
         0,
         40000,
         2,
         30000,
         2,
         9000,
         39000,
         0,
         false,
         0,
         {"Lap 1/3 00:30:00"}},
        {"the last lap",
         2,
         2,
         1000,
         {{0, 31000}, {0, 56000}},
         0,
         60000,
         3,
         25000,
         2,
         25000,
         55000,
         55000,
         true,
         200,
         {"Lap 1/2 00:30:00"}},
        {"after the finish",
         2,
         2,
         1000,
         {{0, 31000}, {0, 56000}, {0, 70000}},
         0,
         80000,
         3,
         25000,
         2,
         25000,
         55000,
         55000,
         true,
         200,
         {"Lap 1/2 00:30:00"}},
        {"a one-lap race",
         2,
         1,
         2000,
         {{0, 47000}},
         0,
         50000,
         2,
         45000,
         1,
         45000,
         45000,
         45000,
         true,
         200,
         {}},
        {"second place",
         2,
         1,
         2000,
         {{0, 47000}, {1, 48000}},
         1,
         50000,
         2,
         46000,
         1,
         46000,
         46000,
         46000,
         true,
         100,
         {}},
        {"a computer racer shows no text",
         2,
         3,
         1000,
         {{1, 21000}},
         1,
         22000,
         2,
         20000,
         2,
         1000,
         21000,
         0,
         false,
         0,
         {}},
    };
    for (const LapCase& c : cases) {
        SCOPED_TRACE(c.name);
        SingleRace* r = race(c.racers, c.laps);
        if (c.start != 0)
            r->startClock(c.start);
        // The pair holds racer then time, while lapCompleted takes the time first.
        for (const auto& crossing : c.crossings) r->lapCompleted(crossing.second, crossing.first);
        EXPECT_EQ(r->getLapStampCount(c.racer), c.stamps);
        EXPECT_EQ(r->getBestLapTime(c.racer), c.bestLap);
        EXPECT_EQ(r->getCurrentLap(c.racer), c.currentLap);
        EXPECT_EQ(r->getCurrentLapTime(c.now, c.racer), c.currentLapTime);
        EXPECT_EQ(r->getElapsedTime(c.now, c.racer), c.elapsed);
        EXPECT_EQ(r->getFinishTime(c.racer), c.finishTime);
        EXPECT_EQ(r->isRacerFinished(c.racer), c.finished);
        EXPECT_EQ(r->getRacerPoints(c.racer), c.points);
        EXPECT_EQ(shown(r), c.texts);
    }
}

TEST_F(RaceRulesTest, LapTimesOfEveryLap) {
    startGame(false);
    SingleRace* r = race(1, 3);
    r->startClock(1000);
    r->lapCompleted(41000, 0);
    r->lapCompleted(71000, 0);
    // Index 0 is the start stamp, which closes no lap. Lap 1 is 41000 - 1000 and lap 2 is 71000 -
    // 41000.
    EXPECT_EQ(r->getLapTime(0, 0), 0u);
    EXPECT_EQ(r->getLapTime(0, 1), 40000u);
    EXPECT_EQ(r->getLapTime(0, 2), 30000u);
    EXPECT_EQ(r->getLapTime(0, 3), 0u) << "not yet stamped";
    EXPECT_EQ(r->getLastLapTime(0), 30000u);
    EXPECT_EQ(r->getBestLapTime(0), 30000u);
    // The third lap takes 106000 - 71000 = 35000, slower than 30000. The race time is measured
    // from the start: 106000 - 1000.
    r->lapCompleted(106000, 0);
    EXPECT_EQ(r->getBestLapTime(0), 30000u) << "a slower last lap keeps the best";
    EXPECT_EQ(r->getFinishTime(0), 105000u);
}

TEST_F(RaceRulesTest, AWreckFinishesWithoutRaceTime) {
    startGame(false);
    SingleRace* r = race(2, 2);
    r->startClock(1000);
    r->lapCompleted(31000, 0);
    r->wreckCar(0);
    EXPECT_TRUE(r->isRacerFinished(0));
    EXPECT_TRUE(r->isRacerWrecked(0));
    EXPECT_EQ(r->getFinishTime(0), 0u) << "the last stamp was never written";
    // For a finished racer the elapsed time is taken from the last stamp, not from now. A wreck
    // leaves that stamp empty, so the result is 0 and not 89000.
    EXPECT_EQ(r->getElapsedTime(90000, 0), 0u);
    EXPECT_EQ(r->getRacerPoints(0), 0) << "no finish points for a wreck";
    r->lapCompleted(60000, 0);
    // The two stamps are the start and the first lap; the crossing at 60000 is dropped.
    EXPECT_EQ(r->getLapStampCount(0), 2) << "a finished racer takes no more laps";
    // The engine clock has not moved, so the lap text is still live and the two wreck texts line
    // up behind it.
    EXPECT_EQ(shown(r), (std::vector<std::string>{"Lap 1/2 00:30:00", "Wrecked!", "Tap to go on"}));
}

TEST(formatRaceTime, MinutesSecondsAndHundredths) {
    // Minutes do not roll over into hours: 3723450 ms is 62 minutes, 3 seconds and 450 ms.
    // Hundredths are cut, not rounded, so 999 ms reads 99. From 99 minutes, 5940000 ms, the text
    // falls back to zeros.
    const std::pair<uint32_t, const char*> cases[] = {
        {3723450, "62:03:45"}, {59999, "00:59:99"}, {5940000, "00:00:00"}, {0, "00:00:00"}};
    for (const auto& c : cases) {
        char text[16];
        formatRaceTime(c.first, text, sizeof text);
        EXPECT_STREQ(text, c.second) << c.first;
    }
}

TEST_F(RaceRulesTest, PositionsFollowLapsAndCheckpoints) {
    startGame(false);
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> checkpoints;  // racer, checkpoint, in order
        int32_t finishedRacer;                                 // -1 none
        std::vector<uint32_t> positions;                       // of racers 0..3
    };
    // A racer moves up past those with less progress. In "two ahead" racer 3 goes to the front,
    // then racer 1 passes racer 0, which leaves the order 3, 1, 0, 2 and so the positions 3, 2, 4,
    // 1.
    const Case cases[] = {
        {"equal progress keeps the order", {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, -1, {1, 2, 3, 4}},
        {"an overtake", {{2, 1}}, -1, {2, 3, 1, 4}},
        {"two ahead", {{3, 1}, {3, 2}, {1, 1}}, -1, {3, 2, 4, 1}},
        {"a finished racer is never overtaken", {{3, 1}}, 0, {1, 3, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SingleRace* r = race(4, 1);
        r->startClock(1000);
        // A wreck finishes the racer without a lap, which keeps racer 0 first although racer 3
        // gets further; racer 3 stops at second.
        if (c.finishedRacer >= 0)
            r->wreckCar(c.finishedRacer);
        for (const auto& p : c.checkpoints) r->setCheckpoint(p.first, p.second);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(r->getRacerPosition(i), c.positions[i]) << "racer " << i;
        // The lookup is the inverse of getRacerPosition, and a position beyond the four racers
        // gives -1.
        EXPECT_EQ(r->findRacerAtPosition(c.positions[2]), 2);
        EXPECT_EQ(r->findRacerAtPosition(5), -1);
    }
    // A lap counts above every checkpoint of the lap before.
    SingleRace* r = race(2, 3);
    r->startClock(1000);
    r->setCheckpoint(0, 2);
    // Racer 1 is now in lap 2 at checkpoint 0 and ranks above racer 0, who is at checkpoint 2 of
    // lap 1.
    r->lapCompleted(20000, 1);
    r->setCheckpoint(1, 0);
    EXPECT_EQ(r->getRacerPosition(0), 2u);
    EXPECT_EQ(r->getRacerPosition(1), 1u);
}

TEST_F(RaceRulesTest, MessageSlots) {
    startGame(false);
    // The table keeps the bare pointer from c_str(), so this string has to outlive it.
    const std::string longText(200, 'x');
    struct Show {
        int32_t kind;
        int32_t ms;
        const char* text;
        uint32_t clockBefore;  // the engine clock moves on this much first
    };
    struct Case {
        const char* name;
        std::vector<Show> shows;
        std::vector<std::vector<std::string>> frames;  // what each later frame shows
    };
    // Kind 1 appends, while kinds 3, 4 and 5 reuse the slot they already have. In the expiry case
    // "short" is live at 50 ms and over at 250 ms: the next read finds slot 0 empty and clears it,
    // and the read after that sees the other two. In the null case the text expired at 100 ms, but
    // nobody has read the slot by 200 ms, so the new 500 ms bring the old words back.
    const Case cases[] = {
        {"six texts push the first out",
         {{1, 500, "a", 0},
          {1, 500, "b", 0},
          {1, 500, "c", 0},
          {1, 500, "d", 0},
          {1, 500, "e", 0},
          {1, 500, "f", 0}},
         {{"b", "c", "d", "e", "f"}}},
        {"a wrong-way text refreshed keeps its slot",
         {{1, 500, "a", 0},
          {3, 250, "wrong", 0},
          {1, 500, "b", 0},
          {3, 250, "wrong!", 100},
          {3, 250, "wrong!!", 100}},
         {{"a", "wrong!!", "b"}}},
        {"kinds 4 and 5 replace their own slot",
         {{4, 500, "wrecked", 0},
          {5, 500, "go on", 0},
          {1, 500, "a", 0},
          {4, 500, "wrecked again", 0},
          {5, 500, "go on again", 0}},
         {{"wrecked again", "go on again", "a"}}},
        {"an expired slot hides the slots behind it for one frame",
         {{1, 100, "short", 0}, {1, 1000, "long", 0}, {1, 1000, "longer", 50}},
         {{"short", "long", "longer"}, {}, {"long", "longer"}}},
        {"a null text keeps the old buffer",
         {{3, 100, "wrong way", 0}, {3, 500, nullptr, 200}},
         {{"wrong way"}}},
        {"a long text is cut to the buffer", {{1, 500, longText.c_str(), 0}}, {{std::string(127, 'x')}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new race per case starts with empty slots.
        SingleRace* r = race(1, 1);
        for (const Show& s : c.shows) {
            advanceClock(s.clockBefore);
            r->showMessage(s.kind, s.ms, s.text);
        }
        for (size_t f = 0; f < c.frames.size(); ++f) {
            // Only the second frame is later in time. The third follows at the same moment, so its
            // difference comes from the reads alone.
            if (f == 1)
                advanceClock(200);
            EXPECT_EQ(shown(r), c.frames[f]) << "frame " << f;
        }
    }
}

TEST_F(RaceRulesTest, MessagesExpireOnTheEngineClock) {
    startGame(false);
    SingleRace* r = race(1, 1);
    // The scene time jumps to 100000 and later back to 0 to show that neither move shortens or
    // extends the message.
    setSceneTime(100000);
    r->showMessage(RACE_MESSAGE_GENERAL, 3000, "three seconds");
    advanceClock(2999);
    EXPECT_STREQ(r->getMessage(0), "three seconds");
    setSceneTime(0);
    // The text lasts through 2999 ms and is gone at exactly 3000.
    advanceClock(1);
    EXPECT_EQ(r->getMessage(0), nullptr) << "the scene time does not count";
}

TEST_F(RaceRulesTest, TheMusicStopsAtTheNextFrameWhenTheJingleEnds) {
    startGame();
    SoundManager* sound = gameData->getSoundManager();
    sound->loadMusic("music.all", false);
    SingleRace* r = race(1, 1);
    sound->playMusic(RaceRules::kJingleOrder, RaceRules::kJingleState, -1, -1);
    ASSERT_TRUE(sound->isMusicPlaying());
    // The event arrives on a second thread, as it would from the audio thread, with the effect
    // number in the upper 16 bits. The join makes sure the request is in before the checks below.
    std::thread([r] { r->onEvent(0, RaceRules::kMusicEndEffect << 16, 0, nullptr); }).join();
    EXPECT_TRUE(sound->isMusicPlaying()) << "only asked for on the audio thread";
    EXPECT_EQ(sound->getMusicState(), RaceRules::kJingleState);
    // The main thread carries out the stop that the event asked for, and the music state returns
    // to 0 with it.
    gameData->update();
    EXPECT_FALSE(sound->isMusicPlaying());
    EXPECT_EQ(sound->getMusicState(), 0);
}

TEST_F(RaceRulesTest, SetUpResetsTrackPlacesAndMessages) {
    startGame(false);
    SingleRace* r = race(2, 3);
    // The race is given a track, a message and a running clock first, so that the checks after
    // setupRacers show a reset and not just initial values.
    r->setTrack(2, 0);
    r->showMessage(RACE_MESSAGE_GENERAL, 5000, "old");
    r->startClock(500);
    ASSERT_TRUE(r->setupRacers(3, 2));
    EXPECT_EQ(r->getRacerCount(), 3u);
    EXPECT_EQ(r->getLapCount(), 2);
    EXPECT_EQ(r->getStartTime(), 0);
    EXPECT_EQ(r->getTrackPackId(), 0);
    // 255 stands for no track, as -1 does for no record place below.
    EXPECT_EQ(r->getTrackIndex(), 255);
    EXPECT_EQ(r->getMessage(0), nullptr);
    for (RecordKind kind : {RECORD_BEST_LAP, RECORD_RACE_TIME, RECORD_STUNT_POINTS})
        EXPECT_EQ(r->getRecordPlace(kind), -1);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r->getRacerPosition(i), static_cast<uint32_t>(i + 1));
        EXPECT_EQ(r->getRacer(i).stuntMultiplier, 1u);
    }
    // Outside what the records hold, a race keeps to 1..4 racers and at least one lap.
    ASSERT_TRUE(r->setupRacers(9, 0));
    // Values out of range are limited, 9 to the maximum and 0 laps to 1, and the call still
    // succeeds. The trace names the numbers asked for, not the ones used.
    EXPECT_EQ(r->getRacerCount(), static_cast<uint32_t>(RaceRules::kMaxRacers));
    EXPECT_EQ(r->getLapCount(), 1);
    EXPECT_NE(trace().find("A race of 9 racers and 0 laps"), std::string::npos);
}

TEST_F(RaceRulesTest, TrackKeysComeFromTheTracksPack) {
    startGame(false);
    SingleRace* r = race(1, 1);
    EXPECT_EQ(r->getTrackModel(), nullptr) << "no track yet";
    TrackPhysics physics;
    // Without a track there is no pack to read from, so the call reports false.
    EXPECT_FALSE(r->getPhysicsParams(physics));
    // Pack 2 and track index 0; the index counts from 0, so this is the track named t1.
    r->setTrack(2, 0);
    EXPECT_STREQ(r->getTrackModel(), "levels/harbour.lvl");
    EXPECT_STREQ(r->getTrackName(), "t1");
    EXPECT_EQ(r->getSpawnGroundLevel(), TScFixed(-12.5f));
    ASSERT_TRUE(r->getPhysicsParams(physics));
    // The physics values are multiples of an eighth, which binary fractions hold exactly, so a
    // plain equality is enough.
    EXPECT_EQ(physics.gravity, TScFixed(-9.5f));
    EXPECT_EQ(physics.linearDamping, TScFixed(0.25f));
    EXPECT_EQ(physics.angularDamping, TScFixed(0.5f));
    EXPECT_EQ(physics.carRestitution, TScFixed(0.375f));
    EXPECT_EQ(physics.restitution, TScFixed(0.125f));
    EXPECT_EQ(physics.slidingFriction, TScFixed(0.75f));
    EXPECT_EQ(physics.staticFriction, TScFixed(1.25f));
    TScFixed perspective, texturing;
    r->getLodLimits(perspective, texturing);
    EXPECT_EQ(perspective, TScFixed(40.0f));
    EXPECT_EQ(texturing, TScFixed(25.5f));
    EXPECT_EQ(r->getCarCameraFarClip(), TScFixed(300.0f));
    EXPECT_EQ(r->getLodLowLimitSq(), TScFixed(2500.0f));
    GradientSky sky;
    ASSERT_TRUE(r->getGradientSky(sky));
    EXPECT_EQ(sky.sky, 0x3060C0u);
    EXPECT_EQ(sky.horizon, 0xC0D0E0u);
    EXPECT_EQ(sky.ground, 0x406020u);
    EXPECT_EQ(sky.corners, 8u);
    EXPECT_EQ(sky.shadeHeight, TScFixed(2.5f));
    EXPECT_EQ(sky.horizonPosition, TScFixed(0.25f));
    EXPECT_EQ(sky.radius, TScFixed(500.0f));
    // Track 2 has no gradient sky: the defaults.
    r->setTrack(2, 1);
    // sky still holds the values of the first track. The failed call overwrites them with the
    // defaults, so a caller sees no leftovers from another track.
    EXPECT_FALSE(r->getGradientSky(sky));
    EXPECT_EQ(sky.sky, 0u);
    EXPECT_EQ(sky.shadeHeight, TScFixed(1.4f));
    EXPECT_EQ(r->getTrackModel(), nullptr);
}

TEST_F(RaceRulesTest, DifficultyTexts) {
    startGame(false);
    SingleRace* r = race(1, 1);
    const char* expected[] = {"Easy", "Normal", "Hard"};
    for (int32_t d = 0; d < 3; ++d) {
        r->setDifficulty(d);
        EXPECT_STREQ(r->getDifficultyText(), expected[d]);
    }
    // A difficulty outside 0 to 2 has no text, whereas the driver draw falls back to the easy list
    // for such a value.
    r->setDifficulty(3);
    EXPECT_EQ(r->getDifficultyText(), nullptr);
}

TEST_F(RaceRulesTest, AFormatThatReadsOtherValuesIsNeverFilled) {
    startGame(false,
              "jump.min.duration = 2.0\njump.points.mul = 0.625\nf:game.totalpoints = 3000,msg.badpoints\n");
    // The extra settings point the points text at msg.badpoints, whose format does not match the
    // single integer passed for d. Filling it would read arguments that were not given, so the
    // format is checked first and the mismatch goes to the trace.
    SingleRace* r = race(2, 1);
    ASSERT_TRUE(r->scoreJump(race_test::fx(4.0), 0));
    // The jump text is unaffected and is the one message left on show.
    EXPECT_EQ(shown(r), std::vector<std::string>{"Jump x2: 10 pts"})
        << "the points text is its key, shown for no time: the getter gives no display time with it";
    EXPECT_NE(trace().find("Text game.totalpoints does not read the values d"), std::string::npos);
}
