// The car's step over contact records written by hand: air and road, impact sounds and
// vibration, jumps, the respawn rules, damage, nitro, progress, the wrong-way warning, tyre
// screech, and the frame's detail, shadow, orbit and field of view. The car floats without
// gravity and is stepped through its own tick, so only the records given move or mark it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "game/app/sound/SoundManager.h"
#include "tests/game/race/car/CarTestSupport.h"

using namespace car_test;

namespace {

class CarStepTest : public CarTest {
protected:
    // A race of `racers` with the car of racer 0 floating at `at` facing +z, nothing under it.
    Car* floatingCar(int32_t racers = 2, bool audio = false, const TScVector3& at = v3(32, 20, 32)) {
        Car* car = raceCar(RACE_QUICK, racers, true, {}, audio);
        if (!car)
            return nullptr;
        physics_->setGravity(v3(0, 0, 0));
        car->respawn(at, at + v3(0, 0, 10));
        return car;
    }
    // One step of the car alone with these records of its body collider (normal up, depth 0.25).
    void tickWith(Car* car, const std::vector<int32_t>& others, int32_t collider = -1) {
        car->getContacts()->clear();
        for (int32_t other : others)
            addRecord(car, other, collider < 0 ? car->getNodes().bodyCollider : collider, v3(0, 1, 0), 0.25);
        car->tick(0);
    }
    // One step at the velocity (per second): the body moves at it when the step stores it.
    void tickAt(Car* car, const TScVector3& velocity, const std::vector<int32_t>& others = {}) {
        car->getBody()->getState().linearMomentum = velocity * fx(0.01);
        TScMatrix4 m;
        car->getBody()->getTransform(m);
        tickWith(car, others);
    }
    int32_t segment() const { return trackData->getSegment(0)->getIndex(); }
    int32_t checkpoint() const { return trackData->getCheckpointGroup(0).nodes[0]; }
    int32_t plainGroup() {
        if (m_group < 0)
            m_group = level->group("block", level->root->getIndex(), v3(0, 0, 0))->getIndex();
        return m_group;
    }
    template <class Node>
    int32_t barrier(Node* (*create)(TSeGraph*, int32_t)) {
        return level->place(create(graph.get(), next()), nullptr, level->root->getIndex(), v3(0, 0, 0))
            ->getIndex();
    }
    SoundManager* sounds() const { return gameData->getSoundManager(); }
    // The volume the car asked for the effect's channel: the channel's volume over effects volume
    // times sample volume.
    TScFixed effectVolume(int32_t effect) const {
        const uint32_t channel = sounds()->getEffectChannel(effect);
        const TScFixed base =
            sounds()->getEffectsVolume() * TScAudio::getBufferVolume(sounds()->getEffectSample(effect));
        return TScAudio::getVolume(channel) / base;
    }
    TScVector3 position(const char* node) const {
        return TrackData::getNodePosition(static_cast<TSeGraphNode*>(graph->findByName(node)));
    }

private:
    int32_t m_group = -1;
};

}  // namespace

// Checkpoints and triggers lose their records first and never push; a segment puts the car on
// the road, anything else but a car on the ground off the road; cars alone keep it in the air.
TEST_F(CarStepTest, ContactSetsDecideAirRoadAndPush) {
    Car* car = floatingCar();
    ASSERT_NE(car, nullptr);
    const int32_t trigger = level->trigger("TRIG", v3(0, 0, 0))->getIndex();
    const int32_t solid = barrier(&SolidNode::create);
    const int32_t obstacle = barrier(&ObstacleNode::create);
    const int32_t other = cars[1]->getIndex();
    struct Case {
        const char* what;
        std::vector<int32_t> others;
        bool airborne, offroad, pushed;
    };
    const Case cases[] = {
        {"nothing", {}, true, true, false},
        {"checkpoint", {checkpoint()}, true, true, false},
        {"trigger", {trigger}, true, true, false},
        {"segment", {segment()}, false, false, true},
        {"checkpoint and segment", {checkpoint(), segment()}, false, false, true},
        {"plain group", {plainGroup()}, false, true, true},
        {"solid", {solid}, false, true, true},
        {"obstacle", {obstacle}, true, true, true},
        {"car", {other}, true, true, true},
        {"car and checkpoint", {other, checkpoint()}, true, true, true},
    };
    for (const Case& c : cases) {
        car->respawn(v3(32, 20, 32), v3(32, 20, 40));
        const TScFixed y = car->getPosition().y;
        tickWith(car, c.others);
        EXPECT_EQ(car->isAirborne(), c.airborne) << c.what;
        EXPECT_EQ(car->getOffroadSteps() > 0, c.offroad) << c.what;
        if (c.pushed) {
            EXPECT_GT(car->getPosition().y.raw(), (y + fx(0.2)).raw()) << c.what;
        } else {
            EXPECT_EQ(car->getPosition().y, y) << c.what;
        }
        EXPECT_EQ(car->getContacts()->getFirst(), nullptr) << c.what;
    }
}

// The player's body hitting the ground: the third record after a respawn sounds; more vertical
// than sideways change is a landing (volume 0.0625 x (vertical - 2) + 0.25), else a crash
// (0.125 x (sideways - 3) + 0.375); after a long jump landings count more and both double, capped
// at 1.0. Vibration always follows a long jump, else only 300 ms after the last one; the next
// sound waits for the hold-off ("sound.double.collision.limit" 4 steps).
TEST_F(CarStepTest, ImpactSoundsAndVibration) {
    Car* car = floatingCar(1, true);
    ASSERT_NE(car, nullptr);
    enableVibration();
    fake->tickCount = 10000;
    struct Case {
        const char* what;
        TScVector3 before, now;  // history entries 3 and 0
        int32_t effect;          // -1 none
        double volume;
        bool vibrates;
        int32_t clockAfter;  // ms the clock moves on afterwards
    };
    const Case cases[] = {
        // Long air after the respawn: (0.0625 x 4 + 0.25) x 2 = 1.0.
        {"landing after a long jump", v3(0, -6, 0), v3(0, 0, 0), SFX_LANDING_BUMP, 1.0, true, 100},
        // Vertical 3, sideways 5: 3 x 3 = 9 is not above 2 x 5: a crash of 0.125 x 2 + 0.375;
        // 100 ms after the last vibration, none.
        {"crash", v3(5, -3, 0), v3(0, 0, 0), SFX_OBSTACLE_CRASH, 0.625, false, 400},
        {"below both thresholds", v3(1, -1.5, 0), v3(0, 0, 0), -1, 0, false, 0},
        {"landing", v3(0, -3, 0), v3(0, 0, 0), SFX_LANDING_BUMP, 0.3125, true, 0},
    };
    for (const Case& c : cases) {
        for (int32_t effect : {SFX_LANDING_BUMP, SFX_OBSTACLE_CRASH}) sounds()->stopEffect(effect);
        // Four steps in the air build the history (and wait out the hold-off), the fifth lands.
        tickAt(car, c.before);
        tickAt(car, c.before);
        tickAt(car, c.before);
        tickAt(car, c.now);
        const size_t vibrations = fake->vibrations.size();
        tickWith(car, {segment(), segment(), segment()});
        for (int32_t effect : {SFX_LANDING_BUMP, SFX_OBSTACLE_CRASH}) {
            const bool played = sounds()->getEffectChannel(effect) != 0;
            EXPECT_EQ(played, effect == c.effect) << c.what << " " << effect;
            if (played) {
                EXPECT_NEAR(effectVolume(effect).raw(), fx(c.volume).raw(), 700) << c.what;
            }
        }
        EXPECT_EQ(fake->vibrations.size() - vibrations, c.vibrates ? 1u : 0u) << c.what;
        EXPECT_FALSE(car->isLongAir()) << c.what;
        fake->tickCount += c.clockAfter;
    }
    // Within the hold-off a second hit stays silent.
    tickAt(car, v3(0, -6, 0));
    tickAt(car, v3(0, -6, 0));
    tickAt(car, v3(0, -6, 0));
    tickAt(car, v3(0, 0, 0));
    tickWith(car, {segment(), segment(), segment()});
    ASSERT_NE(sounds()->getEffectChannel(SFX_LANDING_BUMP), 0u);
    sounds()->stopEffect(SFX_LANDING_BUMP);
    tickWith(car, {segment(), segment(), segment()});
    EXPECT_EQ(sounds()->getEffectChannel(SFX_LANDING_BUMP), 0u);
}

// A jump scores when the car lands on a track segment after more than "jump.min.duration" steps
// in the air; a landing off the road drops the air time; a scored jump holds off the next score
// for "car.double.jump.limit" (10) steps.
TEST_F(CarStepTest, JumpsScoreOnTheRoad) {
    // Two racers: the leader's jumps count twice (a race of one multiplies by nothing).
    Car* car = floatingCar(2);
    ASSERT_NE(car, nullptr);
    const auto jump = [&](int32_t steps, int32_t ground) {
        for (int32_t i = 0; i < steps; ++i) tickWith(car, {});
        EXPECT_EQ(car->getAirSteps(), steps);
        const int32_t before = rules->getRacerPoints(0);
        tickWith(car, {ground});
        EXPECT_EQ(car->getAirSteps(), 0);
        return rules->getRacerPoints(0) - before;
    };
    EXPECT_EQ(jump(4, segment()), 0) << "too short";
    EXPECT_GT(jump(7, segment()), 0);
    EXPECT_EQ(car->getDoubleJumpHoldOff(), 10);
    EXPECT_EQ(jump(7, segment()), 0) << "held off: 2 steps left";
    EXPECT_EQ(jump(7, plainGroup()), 0) << "off the road";
    EXPECT_GT(jump(7, segment()), 0);
}

// Below the track's ground level, off the road longer than "offroad.limit" (20) steps, on the roof
// longer than "upside.down.limit" (30): each puts the car behind the path node nearest to it, at
// that node's previous one facing along the path; a reset zone does so at once. A node that no
// other leads to has nothing behind it: the car starts at the node itself.
TEST_F(CarStepTest, RespawnRules) {
    startRace(RACE_QUICK, 1);
    buildLevel();
    level->helper("WP08", level->root->getIndex(), v3(32, 0.5, 32), {"next WP00", "bad BAD00"});
    Car* car = addCar(0);
    finishLevel();
    car->resetForRace();
    rules->startClock(1);
    physics_->setGravity(v3(0, 0, 0));
    const TScVector3 nearWp3 = loopPoint(3, kLoopRadius, 5);
    const auto expectRespawnAt = [&](const char* at, const char* facing, const char* what) {
        EXPECT_EQ(tseTranslationOf(car->getLocalMatrix()), position(at)) << what;
        TScVector3 ahead = position(facing) - position(at);
        ahead.y = fx(0);
        ahead.normalize();
        EXPECT_GT(car->getAxis(2).dot(ahead).raw(), fx(0.99).raw()) << what;
        EXPECT_TRUE(car->isLongAir()) << what;
    };

    car->respawn(v3(nearWp3.x.toFloat(), -20, nearWp3.z.toFloat()), nearWp3);
    tickWith(car, {});
    expectRespawnAt("WP02", "WP03", "fell below the ground level");

    car->respawn(nearWp3, nearWp3 + v3(0, 0, 1));
    for (int32_t i = 1; i <= 20; ++i) {
        tickWith(car, {level->root->getIndex()});
        ASSERT_EQ(car->getOffroadSteps(), i);
    }
    tickWith(car, {segment()});
    EXPECT_EQ(car->getOffroadSteps(), 0) << "back on the road";
    for (int32_t i = 1; i <= 20; ++i) tickWith(car, {level->root->getIndex()});
    tickWith(car, {level->root->getIndex()});
    expectRespawnAt("WP02", "WP03", "off the road");
    EXPECT_EQ(car->getOffroadSteps(), 0);

    // On its roof on the road.
    TScMatrix4 roof;
    roof.setRotationZ(TScFixed::fromRaw(TSC_FIXED_PI));
    roof[12] = nearWp3.x;
    roof[13] = nearWp3.y;
    roof[14] = nearWp3.z;
    for (int32_t i = 1; i <= 30; ++i) {
        car->getBody()->resetToTransform(roof);
        tickWith(car, {segment()});
        ASSERT_TRUE(car->isUpsideDown());
        ASSERT_EQ(car->getUpsideDownSteps(), i);
    }
    car->getBody()->resetToTransform(roof);
    tickWith(car, {segment()});
    expectRespawnAt("WP02", "WP03", "upside down");

    car->respawn(nearWp3, nearWp3 + v3(0, 0, 1));
    tickWith(car, {barrier(&ResetZoneNode::create)});
    expectRespawnAt("WP02", "WP03", "reset zone");

    car->respawn(v3(33, -20, 32), v3(33, 0, 32));
    tickWith(car, {});
    expectRespawnAt("WP08", "WP00", "unreferenced path node");
}

// Damage reaches only the player's car, outside spawn protection; at 0 the part breaks, the car is
// wrecked and the race hears it once. Obstacles hurt the hull above "hull.damage.limit" of the
// squared impact, cars above it of the impact speed, compression beyond
// "wheel.damage.min.compression" the wheel.
TEST_F(CarStepTest, Damage) {
    Car* car = floatingCar(2);
    ASSERT_NE(car, nullptr);
    Car* opponent = cars[1];
    EXPECT_GT(car->getSpawnProtection(), 0);
    car->applyDamage(Car::kPartHull, fx(0.5));
    EXPECT_EQ(car->getHullCondition(), fx(1)) << "protected";
    while (car->getSpawnProtection() > 0) tickWith(car, {});
    opponent->applyDamage(Car::kPartHull, fx(0.5));
    EXPECT_EQ(opponent->getHullCondition(), fx(1)) << "computer cars take no damage";

    // Tyre 0 pressed 0.5 in: (0.5 - 0.3)^2 x 0.5. In 16.16: 32768 - 19660 = 13108, squared 2621,
    // halved 1310.
    car->getContacts()->clear();
    addRecord(car, segment(), car->getNodes().tyreColliders[0], v3(0, 1, 0), 0.5);
    car->tick(0);
    EXPECT_EQ(car->getWheelCondition(0).raw(), TSC_FIXED_ONE - 1310);
    EXPECT_EQ(car->getWheelCondition(1), fx(1));

    const int32_t obstacle = barrier(&ObstacleNode::create);
    struct Case {
        const char* what;
        int32_t other;
        double speed;  // per step, along x
        double hullAfter;
    };
    // Impact scale 1/25 s (2621) x 25 = 65525: a speed s gives about s^2 for an obstacle, s for a
    // car; the hull takes 0.125 of it above 4.
    const Case cases[] = {
        {"gentle obstacle", obstacle, 1.5, 1.0},
        {"hard obstacle", obstacle, 2.5, 1.0 - 0.125 * 6.25},
        {"car below the limit", opponent->getIndex(), 3.5, 1.0 - 0.125 * 6.25},
    };
    for (const Case& c : cases) {
        car->getContacts()->clear();
        addRecord(car, c.other, car->getNodes().bodyCollider, v3(0, 1, 0), 0.01, v3(0, 0, 0),
                  v3(c.speed, 0, 0));
        car->tick(0);
        EXPECT_NEAR(car->getHullCondition().raw(), fx(c.hullAfter).raw(), 64) << c.what;
    }
    EXPECT_FALSE(car->isWrecked());
    car->getContacts()->clear();
    addRecord(car, opponent->getIndex(), car->getNodes().bodyCollider, v3(0, 1, 0), 0.01, v3(0, 0, 0),
              v3(6, 0, 0));
    car->tick(0);
    EXPECT_EQ(car->getHullCondition(), fx(0));
    EXPECT_TRUE(car->isWrecked());
    EXPECT_EQ(car->getBrokenPart(), Car::BROKEN_HULL);
    EXPECT_TRUE(rules->isRacerWrecked(0));
    AiController* autopilot = car->getDriver()->getAiController();
    ASSERT_NE(autopilot, nullptr);
    EXPECT_TRUE(autopilot->isCruising());
    car->applyDamage(0, fx(2));
    EXPECT_EQ(car->getDriver()->getAiController(), autopilot) << "the race hears of the wreck once";
    EXPECT_EQ(car->getBrokenPart(), Car::BROKEN_WHEEL);

    car->repair(fx(0.75));
    EXPECT_EQ(car->getHullCondition(), fx(0.75));
    EXPECT_EQ(car->getWheelCondition(0), fx(0.75));
    EXPECT_EQ(car->getWheelCondition(1), fx(1)) << "capped";
    EXPECT_EQ(car->getCondition(), fx(0.75));
}

// With "car.disable.damage" set nothing ever drops.
TEST_F(CarStepTest, DamageDisabled) {
    startRace(RACE_QUICK, 1, 2, {}, false, "car.disable.damage = 1\ncar.ignore.damage.spawn.count = 0\n");
    buildLevel();
    Car* car = addCar(0);
    finishLevel();
    car->applyDamage(Car::kPartHull, fx(2));
    car->applyDamage(2, fx(2));
    EXPECT_EQ(car->getCondition(), fx(1));
    EXPECT_FALSE(car->isWrecked());
}

// A full tank burns 0.01 a step and its charge 0.02 a step: after 50 steps the charge is gone and
// the burn ends; the charge refills by 524 a step and is ready again once it passes 1.0. The
// indicator blinks with the clock's 128 ms bit while it burns and shows readiness otherwise.
TEST_F(CarStepTest, NitroCycle) {
    Car* car = floatingCar(1);
    ASSERT_NE(car, nullptr);
    // On the road all along, so that no respawn rule interferes.
    const std::vector<int32_t> road = {segment()};
    car->addNitro(fx(0.5));
    EXPECT_EQ(car->getNitroAmount(), fx(1)) << "capped";
    EXPECT_EQ(car->getNitroCharge(), fx(1));
    EXPECT_FALSE(car->isNitroReady());
    tickWith(car, road);
    ASSERT_TRUE(car->isNitroReady());
    EXPECT_TRUE(car->getNitroIndicator());

    int32_t steps = 0;
    car->setThrottle(THROTTLE_ACCELERATE, true);
    bool lit = car->getNitroIndicator();
    while (car->isNitroBurning() && steps < 100) {
        // Each 128 ms the indicator changes.
        fake->tickCount += 128;
        EXPECT_NE(car->getNitroIndicator(), lit) << steps;
        lit = !lit;
        tickWith(car, road);
        car->setThrottle(THROTTLE_ACCELERATE, true);
        ++steps;
    }
    // 65536 / 1310 = 50.03: the 51st step's drain empties it.
    EXPECT_EQ(steps, 51);
    EXPECT_EQ(car->getNitroCharge(), fx(0));
    EXPECT_FALSE(car->isNitroReady());
    EXPECT_EQ(car->getNitroAmount().raw(), TSC_FIXED_ONE - 51 * fx(0.01).raw());
    EXPECT_FALSE(car->getNitroIndicator());

    steps = 0;
    while (!car->isNitroReady() && steps < 200) {
        car->setThrottle(THROTTLE_ACCELERATE, false);
        tickWith(car, road);
        ++steps;
    }
    // 65536 / 524 = 125.07: the 126th refill passes 1.0.
    EXPECT_EQ(steps, 126);
    EXPECT_EQ(car->getNitroCharge(), fx(1));
    EXPECT_TRUE(car->getNitroIndicator());
    // Let go early: the rest of a charge is given away.
    car->setThrottle(THROTTLE_ACCELERATE, true);
    tickWith(car, road);
    car->setThrottle(THROTTLE_ACCELERATE, false);
    EXPECT_FALSE(car->isNitroReady());
    EXPECT_FALSE(car->isNitroBurning());
}

// Progress: (checkpoint progress + groups x (lap - 1) + d1 / (d1 + d2)) / (groups x laps), with d1
// and d2 the squared hundredths of the distances from the current group's first node and to the
// next one's; 1.0 once finished; 0 for the fraction when both distances are 0.
TEST_F(CarStepTest, Progress) {
    Car* car = floatingCar(1);
    ASSERT_NE(car, nullptr);
    const TScVector3 cp0 = loopPoint(0, kLoopRadius, 0);
    const TScVector3 cp1 = loopPoint(4, kLoopRadius, 0);
    const auto expected = [&](const TScVector3& p) {
        // d in hundredths, squared, with every product rounded down as the 16.16 words are.
        const auto mul = [](int64_t a, int64_t b) { return (a * b) >> 16; };
        const auto d = [&](const TScVector3& a, const TScVector3& b) {
            int64_t sum = 0;
            for (int64_t c : {int64_t((a - b).x.raw()), int64_t((a - b).y.raw()), int64_t((a - b).z.raw())}) {
                const int64_t h = mul(c, 655);
                sum += mul(h, h);
            }
            return sum;
        };
        const int64_t d1 = d(p, cp0), d2 = d(cp1, p);
        const int64_t fraction = d1 + d2 == 0 ? 0 : (d1 << 16) / (d1 + d2);
        return static_cast<int32_t>((fraction << 16) / (4 * TSC_FIXED_ONE));
    };
    TScMatrix4 out;
    const TScQuaternion identity(fx(0), fx(0), fx(0), fx(1));
    for (const TScVector3& p : {cp0, v3(32, 3, 32), v3(20, 0.5, 40), cp1}) {
        car->getBody()->setState(out, p, identity, v3(0, 0, 0), v3(0, 0, 0));
        tickWith(car, {});
        EXPECT_EQ(car->getProgress().raw(), expected(p)) << p.x.toFloat() << "," << p.z.toFloat();
    }
    // Both groups' first nodes where the car is.
    auto* cp1Node =
        static_cast<TSeGraphBoundedNode*>(graph->getNode(trackData->getCheckpointGroup(1).nodes[0]));
    cp1Node->setLocalMatrix(placedAt(cp0));
    cp1Node->updateTransform();
    car->getBody()->setState(out, cp0, identity, v3(0, 0, 0), v3(0, 0, 0));
    tickWith(car, {});
    EXPECT_EQ(car->getProgress(), fx(0));

    rules->wreckCar(0);
    tickWith(car, {});
    EXPECT_EQ(car->getProgress(), fx(1));
}

// Facing away from every node of the next checkpoint group the counter grows each step; above
// "wrong.way.limit" (10) the warning shows, renewed every step; a wrecked car never gets it.
TEST_F(CarStepTest, WrongWay) {
    Car* car = floatingCar(1);
    ASSERT_NE(car, nullptr);
    // At CP00 facing +x: the next group (CP01) lies 40 behind.
    car->respawn(loopPoint(0, kLoopRadius, 5), loopPoint(0, kLoopRadius, 5) + v3(10, 0, 0));
    fake->tickCount = 1000;
    for (int32_t i = 1; i <= 10; ++i) {
        tickWith(car, {});
        ASSERT_EQ(car->getWrongWaySteps(), i);
        EXPECT_EQ(rules->getMessage(0), nullptr) << i;
    }
    for (int32_t i = 0; i < 5; ++i) {
        tickWith(car, {});
        fake->tickCount += 200;
        const char* text = rules->getMessage(0);
        ASSERT_NE(text, nullptr) << i;
        EXPECT_EQ(std::string(text), "msg.wrongway");
        EXPECT_EQ(rules->getMessage(1), nullptr) << "one slot, renewed";
    }
    // Turned round: the counter drops.
    car->respawn(loopPoint(0, kLoopRadius, 5), loopPoint(0, kLoopRadius, 5) + v3(-10, 0, 0));
    tickWith(car, {});
    EXPECT_EQ(car->getWrongWaySteps(), 0);

    car->respawn(loopPoint(0, kLoopRadius, 5), loopPoint(0, kLoopRadius, 5) + v3(10, 0, 0));
    while (car->getSpawnProtection() > 0) tickWith(car, {});
    car->applyDamage(Car::kPartHull, fx(2));
    ASSERT_TRUE(car->isWrecked());
    for (int32_t i = 0; i < 20; ++i) tickWith(car, {});
    EXPECT_EQ(car->getWrongWaySteps(), 0);
}

// Sliding sideways on the road the tyres screech: skid = speed x 0.5 x (1 - |forward share|),
// plus 2.0 while braking above 3; above 1.0 (and faster than 2 units a second) the screech plays
// at 0.125 x skid + 0.25, capped at 1.0; rolling straight it stops.
TEST_F(CarStepTest, TyreScreech) {
    Car* car = floatingCar(1, true);
    ASSERT_NE(car, nullptr);
    struct Case {
        const char* what;
        TScVector3 velocity;
        bool braking;
        bool screech;
        double volume;
    };
    const Case cases[] = {
        {"sideways", v3(4, 0, 0), false, true, 0.125 * 2 + 0.25},
        {"straight", v3(0, 0, 8), false, false, 0},
        {"straight braking", v3(0, 0, 8), true, true, 0.125 * 2 + 0.25},
        {"slow sideways", v3(1.5, 0, 0), false, false, 0},
        {"fast sideways", v3(20, 0, 0), false, true, 1.0},
    };
    for (const Case& c : cases) {
        car->setThrottle(c.braking ? THROTTLE_BRAKE : THROTTLE_COAST, false);
        tickAt(car, c.velocity, {segment()});
        EXPECT_EQ(car->isTyreScreechPlaying(), c.screech) << c.what;
        EXPECT_EQ(sounds()->getEffectChannel(SFX_TIRE_SCREECH) != 0, c.screech) << c.what;
        if (c.screech) {
            EXPECT_NEAR(effectVolume(SFX_TIRE_SCREECH).raw(), fx(c.volume).raw(), 700) << c.what;
        }
    }
    tickAt(car, v3(8, 0, 0));
    EXPECT_FALSE(car->isTyreScreechPlaying()) << "in the air";
}

// The frame: far shows the low-detail hull without its details; near the details, the brake
// light only while braking, and the shadow only with ground under one of the two segments.
TEST_F(CarStepTest, FrameDetailAndShadow) {
    Car* car = floatingCar(1);
    ASSERT_NE(car, nullptr);
    const Car::Nodes& n = car->getNodes();
    const auto enabled = [&](int32_t index) { return graph->getNode(index)->isEnabled(); };
    auto* hull = static_cast<TSeGraphGeometry*>(graph->getNode(n.hull));
    tickWith(car, {segment()});
    car->setThrottle(THROTTLE_BRAKE, false);
    car->frameUpdate(2);
    EXPECT_EQ(hull->getActiveDrawablePosition(), 1);
    for (int32_t part : {n.pipes, n.windows, n.shadow, n.backlight}) EXPECT_FALSE(enabled(part)) << part;
    car->frameUpdate(0);
    EXPECT_EQ(hull->getActiveDrawablePosition(), 0);
    for (int32_t part : {n.pipes, n.windows, n.shadow, n.backlight}) EXPECT_TRUE(enabled(part)) << part;
    car->setThrottle(THROTTLE_COAST, false);
    car->frameUpdate(0);
    EXPECT_FALSE(enabled(n.backlight));
    // High above flat ground (the car stands upright): the shadow lies 0.1 above the ground.
    const TScMatrix4& shadow = static_cast<TSeGraphBoundedNode*>(graph->getNode(n.shadow))->getLocalMatrix();
    EXPECT_NEAR((car->getLocalMatrix()[13] + shadow[13]).raw(), fx(0.1).raw(), 64);

    car->respawn(v3(200, 5, 200), v3(200, 5, 210));
    tickWith(car, {});
    car->frameUpdate(0);
    EXPECT_FALSE(enabled(n.shadow)) << "no ground under either segment";
}

// The orbiting chase camera circles the car by 0.025 rad a step; the field of view widens while
// the nitro burns and narrows back by 0.005 a frame to the camera's own.
TEST_F(CarStepTest, OrbitAndFieldOfView) {
    Car* car = floatingCar(1);
    ASSERT_NE(car, nullptr);
    car->setOrbitCamera(true);
    for (int32_t i = 0; i < 4; ++i) tickWith(car, {});
    EXPECT_EQ(car->getOrbitAngle().raw(), -4 * 1638);
    car->setOrbitCamera(false);
    tickWith(car, {});
    EXPECT_EQ(car->getOrbitAngle().raw(), -4 * 1638);

    graph->setActiveCameraIndex(car->getNodes().carCamera);
    auto* chase = static_cast<TSeGraphCamera*>(graph->getNode(car->getNodes().carCamera));
    const TScFixed base = chase->getFov();
    car->addNitro(fx(1));
    tickWith(car, {});
    car->setThrottle(THROTTLE_ACCELERATE, true);
    ASSERT_TRUE(car->isNitroBurning());
    for (int32_t i = 0; i < 3; ++i) {
        tickWith(car, {});
        car->setThrottle(THROTTLE_ACCELERATE, true);
    }
    // Three steps of 10 x 0.005 (327 each) from the cockpit camera's base (equal here).
    EXPECT_EQ(car->getFov().raw(), base.raw() + 3 * 3270);
    car->frameUpdate(0);
    EXPECT_EQ(chase->getFov(), car->getFov()) << "widened, not narrowed while burning";
    car->setThrottle(THROTTLE_COAST, false);
    for (int32_t i = 1; i <= 30; ++i) {
        car->frameUpdate(0);
        EXPECT_EQ(chase->getFov().raw(), std::max(base.raw(), base.raw() + 9810 - 327 * i)) << i;
    }
}
