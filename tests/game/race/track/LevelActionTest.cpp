// Level actions: the lists as they parse (every keyword, the two lists' differences, the errors
// the callers end the game with) and what each action does when it runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/scene/animation/TSePrsAnimationGroup.h"
#include "engine/scene/render/TSeGraphParticleSystem.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/PackProgress.h"
#include "game/app/sound/SoundManager.h"
#include "game/race/rules/SingleRace.h"
#include "game/race/track/LevelAction.h"
#include "game/race/track/LevelActionList.h"
#include "game/race/track/TrackData.h"
#include "tests/game/race/RaceTestSupport.h"

using race_test::FakeCar;
using race_test::TrackBuilder;
using race_test::v3;

namespace {

// A level with the nodes the actions name: the group GATE, the particle system SPARKS, and under
// GATE a group holding the animation group ANIM, with another, DEEP, below that.
class LevelActionTest : public race_test::RaceTest {
protected:
    // Each test calls this first, since race() and parse() need the graph and level it fills. The
    // nodes hang as GATE, then an unnamed group, then ANIM, then DEEP, so an action on GATE has to
    // go down three levels to reach the last one. The level is settled only once every node and
    // both cars are in place.
    void build(bool audio) {
        startGame(audio);
        level = std::make_unique<TrackBuilder>(graph.get());
        level->minimalLevel();
        gate = level->group("GATE", level->root->getIndex(), v3(0, 0, 0));
        TSeGraphGroup* inner = level->group(nullptr, gate->getIndex(), v3(0, 0, 0));
        anim = animationGroup("ANIM", inner->getIndex());
        deep = animationGroup("DEEP", anim->getIndex());
        TSeGraphGeometry* holder = level->spriteGeometry("HOLDER", level->root->getIndex());
        sparks = TSeGraphParticleSystem::create(graph.get(), level->takeIndex());
        sparks->setName("SPARKS");
        // The particle system is attached as a drawable of a sprite geometry rather than placed as
        // a group, so switching SPARKS exercises another kind of node than GATE.
        holder->addDrawable(sparks->getIndex());
        car0 = level->car(0, v3(50, 0, 50));
        car1 = level->car(1, v3(60, 0, 50));
        level->settle();
    }
    // One track running from 100 to 5000 and standing at 2500, so that a start that carries on
    // (2500) can be told from a stop that rewinds (100). The track carries the loop flag, yet the
    // start test expects isLooping() to be false afterwards.
    TSePrsAnimationGroup* animationGroup(const char* name, int32_t parent) {
        TSePrsAnimationGroup* g = TSePrsAnimationGroup::create(graph.get(), level->takeIndex());
        TSePrsTrack track{};
        track.flags = TSE_PRS_INTERPOLATE | TSE_PRS_LOOP;
        track.speed = TScFixed::fromInt(1);
        track.startTime = 100;
        track.endTime = 5000;
        track.currentTime = 2500;
        g->addTrack(track);
        return level->place(g, name, parent, v3(0, 0, 0));
    }
    // A race of two on the level, with its track data.
    SingleRace* race(RaceType type = RACE_QUICK) {
        SingleRace* r = own(SingleRace::create(type, 2, 3, graph.get()));
        // The track data is gathered from the graph as it stands now, so build() must have run.
        // The fixture keeps it, because the race is handed only a raw pointer.
        track.reset(TrackData::create(graph.get(), "levels/dunes.lvl"));
        r->setTrackData(track.get());
        return r;
    }
    // Parses the text into a fresh list; the error text, or "" when it parsed.
    std::string parse(const char* text, LevelActionListKind kind) {
        // The list stays in the fixture after a failure too, so a test can count the actions read
        // before the broken one.
        list = std::make_unique<LevelActionList>(3);
        // Starts empty, so a failed parse that writes no message is caught by the check below
        // instead of passing for a success.
        char error[LevelActionList::kErrorBytes] = "";
        const bool ok =
            list->parse(text, kind, graph.get(), gameData->getContentRegistry(), error, sizeof error);
        EXPECT_TRUE(ok || error[0] != '\0') << "a failed parse says why";
        return ok ? "" : error;
    }
    void run(const char* text, LevelActionListKind kind, int32_t racer) {
        // A failed assertion leaves only this helper: the list is not run and the failure is
        // recorded, but the calling test goes on.
        ASSERT_EQ(parse(text, kind), "");
        list->run(racer);
    }

    std::unique_ptr<TrackBuilder> level;
    std::unique_ptr<TrackData> track;
    std::unique_ptr<LevelActionList> list;
    // Borrowed pointers to what build() creates through the level and the graph; they are null
    // until it has run.
    TSeGraphGroup* gate = nullptr;
    TSePrsAnimationGroup* anim = nullptr;
    TSePrsAnimationGroup* deep = nullptr;
    TSeGraphParticleSystem* sparks = nullptr;
    FakeCar* car0 = nullptr;
    FakeCar* car1 = nullptr;
};

}  // namespace

TEST_F(LevelActionTest, ListsParse) {
    build(false);
    struct Expected {
        LevelActionType type;
        int32_t value;  // -1: the graph index of GATE, -2: of ANIM
        const char* text;
    };
    // The spellings vary on purpose: blanks around the equals sign and before the semicolon must
    // be ignored, and 0x10 must be read as hexadecimal, giving 16.
    const char* const keywords =
        "enable=GATE; disable = GATE ;careerenable=GATE,500;sound=7;boost=50;repair=25;power=3;score=0x10;"
        "text=boost.text,2000;stuntjumpbonus=40;stuntmultiplier=3;start=ANIM;stop=ANIM";
    // Two entries carry both parts of their argument: careerenable keeps the points as value and
    // the node's name as text, while text keeps the milliseconds as value and the translated
    // string as text. In a start list repair=25 is read as 0.
    const std::vector<Expected> startList = {
        {LEVEL_ACTION_ENABLE, -1, nullptr},
        {LEVEL_ACTION_DISABLE, -1, nullptr},
        {LEVEL_ACTION_CAREER_ENABLE, 500, "GATE"},
        {LEVEL_ACTION_SOUND, 7, nullptr},
        {LEVEL_ACTION_BOOST, 50, nullptr},
        {LEVEL_ACTION_REPAIR, 0, nullptr},
        {LEVEL_ACTION_POWER, 3, nullptr},
        {LEVEL_ACTION_SCORE, 16, nullptr},
        {LEVEL_ACTION_TEXT, 2000, "Boost!"},
        {LEVEL_ACTION_STUNT_JUMP_BONUS, 40, nullptr},
        {LEVEL_ACTION_STUNT_MULTIPLIER, 3, nullptr},
        {LEVEL_ACTION_START, -2, nullptr},
        {LEVEL_ACTION_STOP, -2, nullptr},
    };
    std::vector<Expected> collisionList = startList;
    // Drops careerenable, which a collision list does not know. The later entries move up by one,
    // so repair goes from index 5 to 4 and the next line depends on this one having run.
    collisionList.erase(collisionList.begin() + 2);
    collisionList[4].value = 25;
    struct Case {
        const char* name;
        const char* text;
        LevelActionListKind kind;
        std::vector<Expected> actions;
    };
    // The same text without its careerenable entry, separator included, since an empty entry would
    // be an error. It has to be a named string because the case table keeps a pointer into it.
    const std::string collisionKeywords = std::string(keywords).replace(
        std::string(keywords).find("careerenable"), std::string("careerenable=GATE,500;").size(), "");
    // An absent list (null) parses to no actions, whereas an empty string is an error, as the next
    // test shows. A value that is no number counts as 0, and a text key without translation is
    // kept as the text itself.
    const Case cases[] = {
        {"every keyword of a start list", keywords, LEVEL_ACTIONS_START, startList},
        {"every keyword of a collision list", collisionKeywords.c_str(), LEVEL_ACTIONS_COLLISION,
         collisionList},
        {"an absent key", nullptr, LEVEL_ACTIONS_START, {}},
        {"a number that is none", "boost=lots", LEVEL_ACTIONS_COLLISION, {{LEVEL_ACTION_BOOST, 0, nullptr}}},
        {"a text without translation",
         "text=no.such.key,100",
         LEVEL_ACTIONS_COLLISION,
         {{LEVEL_ACTION_TEXT, 100, "no.such.key"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(parse(c.text, c.kind), "");
        ASSERT_EQ(list->size(), static_cast<int32_t>(c.actions.size()));
        for (int32_t i = 0; i < list->size(); ++i) {
            const LevelAction* a = list->get(i);
            const Expected& e = c.actions[i];
            EXPECT_EQ(a->getType(), e.type) << i;
            // Turns the placeholders -1 and -2 into the indices the nodes were given when built.
            // No expected value in the tables is itself negative, so the two cannot be confused.
            const int32_t value = e.value == -1   ? gate->getIndex()
                                  : e.value == -2 ? anim->getIndex()
                                                  : e.value;
            EXPECT_EQ(a->getValue(), value) << i;
            EXPECT_STREQ(a->getText(), e.text) << i;
            EXPECT_EQ(a->getExtra(), 0);
        }
    }
    // The untranslated key parses without an error, so the trace is the only place where it is
    // reported.
    EXPECT_NE(trace().find("Localization string not found for trigger key: no.such.key"), std::string::npos);
}

TEST_F(LevelActionTest, ListsThatDoNotParse) {
    build(false);
    struct Case {
        const char* text;
        LevelActionListKind kind;
        const char* error;
        int32_t parsedBefore;
    };
    // Every semicolon starts another entry, so a trailing or doubled one yields an empty keyword
    // and fails. Keywords are case sensitive. A keyword without an equals sign looks for a node
    // with an empty name. The wording for a missing node depends on the kind of list.
    const Case cases[] = {
        {"careerenable=GATE,500", LEVEL_ACTIONS_COLLISION, "Unknown level action type: careerenable", 0},
        {"score=10;", LEVEL_ACTIONS_START, "Unknown level action type: ", 1},
        {"", LEVEL_ACTIONS_COLLISION, "Unknown level action type: ", 0},
        {"Score=10", LEVEL_ACTIONS_START, "Unknown level action type: Score", 0},
        {"score=1;;score=2", LEVEL_ACTIONS_START, "Unknown level action type: ", 1},
        {"enable=NOPE", LEVEL_ACTIONS_START, "Level action can not find node: NOPE", 0},
        {"stop=NOPE", LEVEL_ACTIONS_COLLISION, "Trigger collision action can not find node: NOPE", 0},
        {"careerenable=NOPE,5", LEVEL_ACTIONS_START, "Level action can not find node: NOPE", 0},
        {"enable", LEVEL_ACTIONS_START, "Level action can not find node: ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(c.text, c.kind), c.error);
        // Parsing stops at the first bad entry but keeps the ones before it: "score=1;;score=2"
        // leaves one action, not two.
        EXPECT_EQ(list->size(), c.parsedBefore);
    }
}

TEST_F(LevelActionTest, ABrokenCollisionListEndsTheGame) {
    build(false);
    // The trigger's list is found under its node name plus ".collision", so the key must be set
    // before refresh() reads it. The valid first entry does not save the list.
    gameData->getCurrentPack()->getResource()->set("BOOSTER.collision", "score=1;bogus");
    TriggerNode* trigger = level->trigger("BOOSTER", v3(0, 0, 0));
    EXPECT_GAME_FATAL(trigger->refresh(), "Unknown level action type: bogus");
}

TEST_F(LevelActionTest, WhatEachActionDoes) {
    // Audio is on here because the sound cases look for a playing effect channel.
    build(true);
    SingleRace* r = race();
    SoundManager* sound = gameData->getSoundManager();
    struct Case {
        const char* text;
        LevelActionListKind kind;
        int32_t racer;
        // The amounts each car was given, in 16.16 fixed point with 100 percent as 65536: boost=50
        // gives 32768 and repair=25 gives 16384. An empty list means the car was not called at
        // all, unlike the {0} of a repair in a start list.
        std::vector<int32_t> nitro0, nitro1, repairs0;
        int32_t points0, points1, bonus0, multiplier0;
        const char* message;
        bool sounded;
    };
    // Racer 1 scores points, but its boost, text and sound have no effect. 65586 is 65536 + 50 and
    // boosts like 50, as only the low 16 bits count.
    const Case cases[] = {
        {"boost=50", LEVEL_ACTIONS_COLLISION, 0, {32768}, {}, {}, 0, 0, 0, 1, nullptr, false},
        {"boost=50", LEVEL_ACTIONS_COLLISION, 1, {}, {}, {}, 0, 0, 0, 1, nullptr, false},
        {"boost=-25", LEVEL_ACTIONS_COLLISION, 0, {-16384}, {}, {}, 0, 0, 0, 1, nullptr, false},
        {"boost=65586", LEVEL_ACTIONS_COLLISION, 0, {32768}, {}, {}, 0, 0, 0, 1, nullptr, false},
        {"repair=25", LEVEL_ACTIONS_COLLISION, 0, {}, {}, {16384}, 0, 0, 0, 1, nullptr, false},
        {"repair=25", LEVEL_ACTIONS_START, 0, {}, {}, {0}, 0, 0, 0, 1, nullptr, false},
        {"score=10;score=5", LEVEL_ACTIONS_COLLISION, 1, {}, {}, {}, 0, 15, 0, 1, nullptr, false},
        {"stuntjumpbonus=40;stuntmultiplier=3",
         LEVEL_ACTIONS_COLLISION,
         0,
         {},
         {},
         {},
         0,
         0,
         40,
         3,
         nullptr,
         false},
        {"text=boost.text,3000", LEVEL_ACTIONS_COLLISION, 0, {}, {}, {}, 0, 0, 0, 1, "Boost!", false},
        {"text=boost.text,3000", LEVEL_ACTIONS_COLLISION, 1, {}, {}, {}, 0, 0, 0, 1, nullptr, false},
        {"sound=1", LEVEL_ACTIONS_COLLISION, 0, {}, {}, {}, 0, 0, 0, 1, nullptr, true},
        {"sound=1", LEVEL_ACTIONS_COLLISION, 1, {}, {}, {}, 0, 0, 0, 1, nullptr, false},
        {"sound=15;sound=-1", LEVEL_ACTIONS_COLLISION, 0, {}, {}, {}, 0, 0, 0, 1, nullptr, false},
        {"power=100", LEVEL_ACTIONS_COLLISION, 0, {}, {}, {}, 0, 0, 0, 1, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " for racer " + std::to_string(c.racer));
        // Sets the racers back for each case; otherwise the points, stunt bonus, multiplier and
        // message of one case would show up in the next.
        ASSERT_TRUE(r->setupRacers(2, 3));
        r->setTrackData(track.get());
        // The fake cars add every call to their lists, so these are emptied before each run.
        car0->nitro.clear();
        car1->nitro.clear();
        car0->repairs.clear();
        // Without this the effect started by the first sound=1 case could still hold its channel
        // when the next case expects silence.
        sound->stopAllEffects();
        run(c.text, c.kind, c.racer);
        EXPECT_EQ(car0->nitro, c.nitro0);
        EXPECT_EQ(car1->nitro, c.nitro1);
        EXPECT_EQ(car0->repairs, c.repairs0);
        EXPECT_EQ(r->getRacerPoints(0), c.points0);
        EXPECT_EQ(r->getRacerPoints(1), c.points1);
        EXPECT_EQ(r->getRacer(0).pendingStuntBonus, c.bonus0);
        EXPECT_EQ(r->getRacer(0).stuntMultiplier, static_cast<uint32_t>(c.multiplier0));
        const char* message = r->getMessage(0);
        EXPECT_STREQ(message, c.message);
        EXPECT_EQ(sound->getEffectChannel(SFX_START_LIGHT_LONG) != 0, c.sounded);
    }
    EXPECT_NE(trace().find("Level action sound 15 is not one of the game's sounds"), std::string::npos);
    EXPECT_NE(trace().find("Level action sound -1 is not one of the game's sounds"), std::string::npos);
    // The text shows for its 3000 ms of the engine clock.
    ASSERT_TRUE(r->setupRacers(2, 3));
    run("text=boost.text,3000", LEVEL_ACTIONS_COLLISION, 0);
    // Checks both sides of the limit: the text is still there after 2999 ms and gone at exactly
    // 3000.
    advanceClock(2999);
    EXPECT_STREQ(r->getMessage(0), "Boost!");
    advanceClock(1);
    EXPECT_EQ(r->getMessage(0), nullptr);
}

TEST_F(LevelActionTest, NodesSwitchOnAndOff) {
    build(false);
    race();
    // All four names are found, so the list parses; whether a node is switched is decided by its
    // type when the action runs. ANIM and the spawn point SP00 are left as they were.
    run("disable=GATE;disable=SPARKS;disable=ANIM;disable=SP00", LEVEL_ACTIONS_COLLISION, 0);
    EXPECT_FALSE(gate->isEnabled());
    EXPECT_FALSE(gate->isCollisionEnabled());
    EXPECT_FALSE(sparks->isEnabled()) << "a particle system stops emitting";
    EXPECT_TRUE(anim->isEnabled()) << "an animation group is no plain group";
    EXPECT_TRUE(graph->getNode(graph->findByName("SP00")->getIndex())->isEnabled()) << "nor is a helper";
    run("enable=GATE;enable=SPARKS", LEVEL_ACTIONS_START, 1);
    EXPECT_TRUE(gate->isEnabled());
    EXPECT_TRUE(gate->isCollisionEnabled());
    EXPECT_TRUE(sparks->isEnabled());
    // Game nodes count as groups.
    TriggerNode* trigger = level->trigger("ZONE", v3(0, 0, 0));
    // Names are looked up when the list is parsed, so a trigger added after build() is found as
    // well.
    run("disable=ZONE", LEVEL_ACTIONS_START, 0);
    EXPECT_FALSE(trigger->isEnabled());
    EXPECT_FALSE(trigger->isCollisionEnabled());
}

TEST_F(LevelActionTest, CareerEnableByRaceTypeAndPoints) {
    build(false);
    struct Case {
        RaceType type;
        uint32_t points;
        bool kept;
    };
    // The limit is inclusive: 499 points lose the gate and 500 keep it. Quick and multiplayer
    // races lose it whatever the points, while a demo race goes by the points as a career race
    // does.
    const Case cases[] = {
        {RACE_QUICK, 1000, false},      {RACE_MULTIPLAYER, 1000, false}, {RACE_CHAMPIONSHIP, 499, false},
        {RACE_CHAMPIONSHIP, 500, true}, {RACE_TOURNAMENT, 600, true},    {RACE_DEMO, 500, true},
        {RACE_DEMO, 0, false},
    };
    PackProgress* progress = gameData->getCurrentPackProgress();
    ASSERT_NE(progress, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " with " + std::to_string(c.points));
        race(c.type);
        progress->setPoints(c.points);
        // The enable comes first because an earlier case may have left GATE off; careerenable then
        // decides whether it stays on.
        run("enable=GATE;careerenable=GATE,500", LEVEL_ACTIONS_START, 0);
        EXPECT_EQ(gate->isEnabled(), c.kept);
        EXPECT_EQ(gate->isCollisionEnabled(), c.kept);
    }
}

TEST_F(LevelActionTest, AnimationsStartAndStopAllTheWayDown) {
    build(false);
    race();
    // A start that resynchronised the tracks would stamp them with this scene time, so 700 must
    // not appear as their last update.
    setSceneTime(700);
    // GATE is a plain group, not an animation: the action has to search below it, through the
    // unnamed group, and go on past ANIM to DEEP.
    run("start=GATE", LEVEL_ACTIONS_COLLISION, 0);
    for (TSePrsAnimationGroup* a : {anim, deep}) {
        EXPECT_TRUE(a->isPlaying()) << a->getName();
        EXPECT_FALSE(a->isLooping()) << a->getName();
        EXPECT_EQ(a->getCurrentTime(), 2500) << "from where it stood";
        EXPECT_NE(a->getCurrentTrack()->lastUpdateTime, 700) << "without resync";
    }
    // Stopping ANIM also stops DEEP beneath it and puts both back to their start time of 100.
    run("stop=ANIM", LEVEL_ACTIONS_COLLISION, 0);
    for (TSePrsAnimationGroup* a : {anim, deep}) {
        EXPECT_FALSE(a->isPlaying()) << a->getName();
        EXPECT_EQ(a->getCurrentTime(), 100) << "rewound";
    }
}
