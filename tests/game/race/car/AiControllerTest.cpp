// The computer driver on the test level's loop: where it aims, which branch it takes, when it
// brakes, steers and fires nitro, how its window of path nodes moves on, and that it drives the
// loop. Random draws come from the fixture's scripted generator.
#include <gtest/gtest.h>

#include "tests/game/race/car/CarTestSupport.h"

using namespace car_test;

namespace {

class AiControllerTest : public CarTest {
protected:
    // Racer 0 of a demo race: a computer driver with the given values.
    Car* aiCar(double skill, double accuracy, double nitroHappiness = 0.5, bool fork = false) {
        startRace(RACE_DEMO, 1);
        if (HasFatalFailure())
            return nullptr;
        buildLevel(fork);
        drivers[0].skill = fx(skill).raw();
        drivers[0].accuracy = fx(accuracy).raw();
        drivers[0].nitroHappiness = fx(nitroHappiness).raw();
        Car* car = addCar(0);
        finishLevel();
        car->resetForRace();
        rules->startClock(graph->getTime() + 1);
        ai = car->getDriver()->getAiController();
        EXPECT_NE(ai, nullptr);
        physics_->setGravity(v3(0, 0, 0));
        return car;
    }
    const PathNode& pathNode(const char* name) const {
        for (int32_t i = 0; i < trackData->getPathNodeCount(); ++i) {
            if (std::string(trackData->getPathNode(i).node->getName()) == name)
                return trackData->getPathNode(i);
        }
        ADD_FAILURE() << name;
        return trackData->getPathNode(0);
    }
    TScVector3 position(const char* node) const {
        return TrackData::getNodePosition(static_cast<TSeGraphNode*>(graph->findByName(node)));
    }
    // The car at the point between two path nodes (0 at a, 1.0 at b) facing b, moving at `speed`
    // (per second) along its nose.
    void placeBetween(Car* car, const char* a, const char* b, double share, double speed, double facing = 0) {
        const TScVector3 pa = position(a), pb = position(b);
        TScVector3 at = pa + (pb - pa) * fx(share);
        at.y = fx(1);
        TScMatrix3 turn;
        turn.setRotationY(fx(facing));
        TScVector3 ahead = turn.transform(pb - pa);
        ahead.y = fx(0);
        car->respawn(at, at + ahead);
        car->getBody()->getState().linearMomentum = car->getAxis(2) * fx(speed * 0.01);
        TScMatrix4 m;
        car->getBody()->getTransform(m);
    }

    AiController* ai = nullptr;
};

}  // namespace

// Accuracy 1.0 aims exactly at the path nodes, 0 exactly at their bad nodes, 0.5 half-way.
TEST_F(AiControllerTest, AccuracyPlacesTheTarget) {
    startRace();
    buildLevel();
    finishLevel();
    for (double accuracy : {1.0, 0.0, 0.5}) {
        SCOPED_TRACE(accuracy);
        AiPath path(fx(0), fx(accuracy), &random);
        path.init(&pathNode("WP03"));
        const TScVector3 on = position("WP03"), bad = position("BAD03");
        if (accuracy == 1.0) {
            EXPECT_EQ(path.getTarget(0), on);
        } else if (accuracy == 0.0) {
            EXPECT_EQ(path.getTarget(0), bad);
        } else {
            EXPECT_EQ(path.getTarget(0), on * fx(0.5) + bad * fx(0.5));
        }
        EXPECT_EQ(path.getNode(-1), &pathNode("WP02"));
    }
}

// A draw of 16 random bits below the skill takes the fork's other branch: always at skill 1.0,
// never at 0; the window holds six nodes from the one approached.
TEST_F(AiControllerTest, SkillChoosesTheBranch) {
    startRace();
    buildLevel(true);
    addCar(0);
    finishLevel();
    struct Case {
        double skill;
        uint32_t draw;
        const char* after;
    };
    const Case cases[] = {{1.0, 0xFFFF, "WP09"}, {1.0, 0x0000, "WP09"}, {0.0, 0x0000, "WP03"},
                          {0.0, 0xFFFF, "WP03"}, {0.5, 0x7FFF, "WP09"}, {0.5, 0x18000, "WP03"}};
    for (const Case& c : cases) {
        random.script.assign({c.draw});
        AiPath path(fx(c.skill), fx(1), &random);
        path.init(&pathNode("WP01"));
        EXPECT_EQ(path.getNode(0), &pathNode("WP01"));
        EXPECT_EQ(path.getNode(1), &pathNode("WP02"));
        EXPECT_EQ(path.getNode(2), &pathNode(c.after)) << c.skill << " " << c.draw;
        EXPECT_EQ(path.getNode(3), &pathNode("WP04"));
        EXPECT_EQ(path.getNode(5), &pathNode("WP06"));
    }
}

// The window moves on by one node a step at most, once the node approached lies behind the car.
TEST_F(AiControllerTest, WindowShiftsOnceAStep) {
    startRace();
    buildLevel();
    addCar(0);
    finishLevel();
    AiPath path(fx(0), fx(1), &random);
    path.init(&pathNode("WP00"));
    path.advance(loopPoint(7, kLoopRadius, 0.5));
    EXPECT_EQ(path.getNode(0), &pathNode("WP00")) << "WP00 still ahead";
    // At WP02 both WP00 and WP01 lie behind: one shift this step, the next one in the next.
    path.advance(loopPoint(2, kLoopRadius, 0.5));
    EXPECT_EQ(path.getNode(0), &pathNode("WP01"));
    EXPECT_EQ(path.getNode(-1), &pathNode("WP00"));
    EXPECT_EQ(path.getNode(5), &pathNode("WP06"));
    path.advance(loopPoint(2, kLoopRadius, 0.5));
    EXPECT_EQ(path.getNode(0), &pathNode("WP02"));
    EXPECT_EQ(path.getNode(-1), &pathNode("WP01"));
}

// Faster than the node's speed times max(1.0, skill + 0.5) the driver brakes: the speed itself up
// to skill 0.5, half as much again at skill 1.0; a node without a speed never makes it brake.
TEST_F(AiControllerTest, BrakesForTheNodeSpeed) {
    struct Case {
        double skill;
        const char* from;
        const char* to;
        double speed;
        bool brakes;
    };
    const Case cases[] = {
        {0.5, "WP01", "WP02", 9, true},   {0.5, "WP01", "WP02", 7, false}, {0.25, "WP01", "WP02", 9, true},
        {1.0, "WP01", "WP02", 11, false}, {1.0, "WP01", "WP02", 13, true}, {0.5, "WP02", "WP03", 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skill << " " << c.to << " " << c.speed);
        Car* car = aiCar(c.skill, 1.0);
        ASSERT_NE(car, nullptr);
        placeBetween(car, c.from, c.to, 0.7, c.speed);
        // The aim settles on the node ahead over a few steps; the car stays where it was put.
        for (int32_t i = 0; i < 60; ++i) ai->preTick(car, 0);
        EXPECT_EQ(ai->getPath().getNode(0), &pathNode(c.to));
        EXPECT_EQ(car->getThrottle(), c.brakes ? THROTTLE_BRAKE : THROTTLE_ACCELERATE);
        TearDown();
        SetUp();
    }
}

// Misalignment 1 - cos(angle to the aim): below the direction tolerance (0.25) the driver
// accelerates; above twice it (0.5) it brakes, unless slower than "ai.min.brake.speed" (4), when
// it accelerates; in between it coasts. It steers towards the aim, at most 0.5 rad.
TEST_F(AiControllerTest, MisalignmentAndSteering) {
    struct Case {
        double facing;  // rad from the way to the node
        double speed;
        ThrottleMode mode;
        int32_t steerSign;
    };
    const Case cases[] = {
        {0, 6, THROTTLE_ACCELERATE, 0}, {0.6, 6, THROTTLE_ACCELERATE, -1}, {-0.9, 6, THROTTLE_COAST, 1},
        {1.4, 6, THROTTLE_BRAKE, -1},   {2.5, 6, THROTTLE_BRAKE, -1},      {2.5, 2, THROTTLE_ACCELERATE, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.facing << " at " << c.speed);
        Car* car = aiCar(0.5, 1.0);
        ASSERT_NE(car, nullptr);
        placeBetween(car, "WP03", "WP04", 0.3, c.speed, c.facing);
        random.script.assign({0xFFFF});
        // The aim settles over a few steps; the car stays where it was put.
        for (int32_t i = 0; i < 60; ++i) ai->preTick(car, 0);
        EXPECT_EQ(car->getThrottle(), c.mode);
        const int32_t steer = car->getSteering().raw();
        EXPECT_EQ((steer > 0) - (steer < 0), c.steerSign);
        EXPECT_LE(std::abs(steer), fx(0.5).raw());
        if (std::abs(c.facing) > 0.5) {
            EXPECT_EQ(std::abs(steer), fx(0.5).raw()) << "the turning limit";
        }
        TearDown();
        SetUp();
    }
}

// The nitro is wanted unless a draw lands above 0.8 + 0.2 x nitro happiness, and never in the air.
TEST_F(AiControllerTest, NitroWish) {
    Car* car = aiCar(0.5, 1.0, 0.5);
    ASSERT_NE(car, nullptr);
    // Creation empties the charge and doubles the refill ("ai.nitro.reload.speed" 2): 524 x 2.
    EXPECT_EQ(car->getNitroCharge(), fx(0));
    EXPECT_EQ(car->getNitroRefill().raw(), 2 * 524);
    // Heading along +z, near the fresh aim: the driver accelerates and may ask for nitro.
    car->addNitro(fx(1));
    car->tick(0);
    placeBetween(car, "WP07", "WP00", 0.3, 6);
    car->getContacts()->clear();
    addRecord(car, trackData->getSegment(0)->getIndex(), car->getNodes().bodyCollider, v3(0, 1, 0), 0.01);
    car->tick(0);
    ASSERT_FALSE(car->isAirborne());
    ASSERT_TRUE(car->isNitroReady());
    // 0.8 + 0.2 x 0.5 = 0.9 (58981 in 16.16): a draw of 58981 wants it, 58982 does not.
    random.script.assign({58982});
    ai->preTick(car, 0);
    EXPECT_FALSE(car->isNitroBurning());
    car->addNitro(fx(1));
    car->tick(0);
    placeBetween(car, "WP07", "WP00", 0.3, 6);
    car->getContacts()->clear();
    addRecord(car, trackData->getSegment(0)->getIndex(), car->getNodes().bodyCollider, v3(0, 1, 0), 0.01);
    car->tick(0);
    random.script.assign({58981});
    ai->preTick(car, 0);
    EXPECT_TRUE(car->isNitroBurning());
    // Burning, it keeps wanting it without a draw.
    const int32_t draws = random.draws;
    ai->preTick(car, 0);
    EXPECT_TRUE(car->isNitroBurning());
    EXPECT_EQ(random.draws, draws);
    // In the air: no nitro.
    car->tick(0);
    ASSERT_TRUE(car->isAirborne());
    random.script.assign({0});
    ai->preTick(car, 0);
    EXPECT_FALSE(car->isNitroBurning());
}

// Without "ai.nitro.reload.speed" the refill stays as the physics file makes it.
TEST_F(AiControllerTest, NitroReloadDefaultsToOne) {
    startRace(RACE_DEMO, 1, 2, {}, false, "ai.nitro.reload.speed = 0\n");
    buildLevel();
    Car* car = addCar(0);
    EXPECT_EQ(car->getNitroRefill().raw(), 524);
    EXPECT_EQ(car->getNitroCharge(), fx(0));
}

// After resetSteering (as every respawn does) the driver finds its place on the path anew.
TEST_F(AiControllerTest, ReanchorsAfterResetSteering) {
    Car* car = aiCar(0.5, 1.0);
    ASSERT_NE(car, nullptr);
    placeBetween(car, "WP01", "WP02", 0.7, 0);
    ai->preTick(car, 0);
    EXPECT_EQ(ai->getPath().getNode(0), &pathNode("WP02"));
    // Carried off without a respawn: the driver keeps its window and moves it on by one.
    const TScVector3 pa = position("WP05"), pb = position("WP06");
    TScVector3 at = pa + (pb - pa) * fx(0.8);
    at.y = fx(1);
    car->getBody()->getState().position = at;
    TScMatrix4 m;
    car->getBody()->getTransform(m);
    ai->preTick(car, 0);
    EXPECT_EQ(ai->getPath().getNode(0), &pathNode("WP03")) << "one node on, not re-anchored";
    ai->resetSteering();
    EXPECT_EQ(ai->getAim(), v3(0, 0, 1));
    ai->preTick(car, 0);
    EXPECT_EQ(ai->getPath().getNode(0), &pathNode("WP06"));
}

// In cruise the driver only coasts, or brakes to a stop.
TEST_F(AiControllerTest, Cruise) {
    Car* car = aiCar(0.5, 1.0);
    ASSERT_NE(car, nullptr);
    placeBetween(car, "WP03", "WP04", 0.3, 6);
    ai->setCruise(false);
    ai->preTick(car, 0);
    EXPECT_EQ(car->getThrottle(), THROTTLE_COAST);
    ai->setCruise(true);
    ai->preTick(car, 0);
    EXPECT_EQ(car->getThrottle(), THROTTLE_BRAKE);
}

// A computer driver goes round the closed path of eight nodes twice and finishes the race.
TEST_F(AiControllerTest, DrivesTheLoopTwice) {
    Car* car = aiCar(0.5, 1.0, 0.0);
    ASSERT_NE(car, nullptr);
    physics_->setGravity(v3(0, -9.81, 0));
    int32_t steps = 0;
    int32_t passes = 0;
    const PathNode* last = nullptr;
    while (!rules->isRacerFinished(0) && steps < 3000) {
        step();
        ++steps;
        // The finish puts the car on an autopilot of its own: the driver is asked for anew.
        const AiController* driver = car->getDriver()->getAiController();
        if (driver && driver->getPath().getNode(0) != last) {
            last = driver->getPath().getNode(0);
            if (last == &pathNode("WP01"))
                ++passes;
        }
    }
    EXPECT_TRUE(rules->isRacerFinished(0)) << steps << " steps, " << passes << " passes";
    EXPECT_GE(passes, 2);
    EXPECT_EQ(rules->getLapStampCount(0), 3);
    EXPECT_FALSE(car->isWrecked());
}
