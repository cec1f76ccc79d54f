// Bodies and springs stepped by the graph's ticker with the collision manager: bodies dropped on a
// height field, a spring-joined pair, repeatability, and a race-like step that allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/physics/contacts/TSeContactPool.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/physics/dynamics/DynamicsScenes.h"

using namespace tse_dynamics;

namespace {

double toD(TScFixed f) {
    return f.raw() / 65536.0;
}

// The tilt of a body's up axis from the vertical, in degrees.
double tiltDegrees(const TSeRigidBody& b) {
    const TScQuaternion& q = b.getState().orientation;
    const double x = toD(q.x), z = toD(q.z);
    return 2 * std::asin(std::min(1.0, std::sqrt(x * x + z * z))) * 180 / 3.14159265358979;
}

// The local maxima of a height sequence after its first minimum: the tops of the bounces.
std::vector<double> bounceTops(const std::vector<double>& y) {
    std::vector<double> tops;
    size_t i = 1;
    while (i + 1 < y.size() && !(y[i] < y[i - 1] && y[i] <= y[i + 1])) ++i;
    for (; i + 1 < y.size(); ++i) {
        if (y[i] > y[i - 1] && y[i] >= y[i + 1])
            tops.push_back(y[i]);
    }
    return tops;
}

}  // namespace

// A 2 x 1 x 2 box and a sphere of radius 0.5 (mass 1.0 each) fall 1.5 onto flat ground at height
// 1.0, with damping 0.5 (linear) and 5.0 (angular). Each bounce is lower than the one before, no
// body sinks through the ground, and both end at their resting height: the sphere still, the box
// rocking by a few degrees, as its contact response answers one corner per step.
TEST(TSePhysicsManager, DroppedBodiesComeToRestOnAHeightField) {
    DynamicsScene s;
    s.ground(1, 33, 2048);
    TSeQuatRigidBody* box = s.body<TSeQuatRigidBody>(10, v3(8, 3, 8), v3(-1, -0.5, -1), v3(1, 0.5, 1),
                                                     TSeBoundingVolume::ORIENTED_BOX, fx(1));
    TSeQuatRigidBody* ball = s.body<TSeQuatRigidBody>(20, v3(20, 3, 20), v3(-0.5, -0.5, -0.5),
                                                      v3(0.5, 0.5, 0.5), TSeBoundingVolume::SPHERE, fx(1));
    s.physics->setLinearDamping(fx(0.5));
    s.physics->setAngularDamping(fx(5));
    s.load();
    std::vector<double> boxY, ballY;
    for (int32_t i = 0; i < 300; ++i) {
        s.step();
        boxY.push_back(toD(box->getState().position.y));
        ballY.push_back(toD(ball->getState().position.y));
    }
    for (const std::vector<double>* y : {&boxY, &ballY}) {
        const std::vector<double> tops = bounceTops(*y);
        ASSERT_GE(tops.size(), 2u);
        EXPECT_LT(tops[0], 2.0) << "the first bounce keeps well under the drop";
        EXPECT_LT(tops[1], tops[0]) << "and the second under the first";
        // The deepest dip is the first landing, by less than a step's fall at landing speed.
        EXPECT_GT(*std::min_element(y->begin(), y->end()), 1.5 - 0.25);
    }
    for (int32_t i = 200; i < 300; ++i) {
        EXPECT_NEAR(ballY[i], 1.5, 0.02) << i;
        EXPECT_NEAR(ballY[i], ballY[i - 1], 1e-3) << i;
        EXPECT_NEAR(boxY[i], 1.5, 0.1) << i;
    }
    EXPECT_EQ(ball->getState().position.x.raw(), 20 * O) << "nothing pushed the sphere sideways";
    EXPECT_EQ(ball->getState().position.z.raw(), 20 * O);
    EXPECT_LT(tiltDegrees(*box), 5.0);
    const double dx = toD(box->getState().position.x) - 8, dz = toD(box->getState().position.z) - 8;
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 1.0) << "the box creeps, but does not run away";
}

// Two unit spheres without gravity, 3.0 apart, joined by a spring of rest 2.0 (k 2.0, c 1.0) with
// linear damping 0.5: the spring pulls them together and the oscillation dies out at the rest
// length within the 16.16 resolution of small forces; the pair as a whole barely moves.
TEST(TSePhysicsManager, SpringJoinedPairSettles) {
    DynamicsScene s;
    s.physics->setGravity(v3(0, 0, 0));
    s.physics->setLinearDamping(fx(0.5));
    TSeQuatRigidBody* a = s.body<TSeQuatRigidBody>(10, v3(13, 1.5, 8), v3(-0.5, -0.5, -0.5),
                                                   v3(0.5, 0.5, 0.5), TSeBoundingVolume::SPHERE, fx(1));
    TSeQuatRigidBody* b = s.body<TSeQuatRigidBody>(20, v3(10, 1.5, 8), v3(-0.5, -0.5, -0.5),
                                                   v3(0.5, 0.5, 0.5), TSeBoundingVolume::SPHERE, fx(1));
    s.helper(12, 10, v3(0, 0, 0));
    s.helper(22, 20, v3(0, 0, 0));
    ASSERT_EQ(s.physics->addSpring(fx(2), fx(1), s.graph()->getNode(12), s.graph()->getNode(22), fx(2), fx(0),
                                   fx(0)),
              1);
    s.load();
    double closest = 3;
    for (int32_t i = 0; i < 100; ++i) {
        s.step();
        closest = std::min(closest, toD(a->getState().position.x - b->getState().position.x));
    }
    EXPECT_LT(closest, 2.0) << "it swings past the rest length";
    s.step(200);
    const double gap = toD(a->getState().position.x - b->getState().position.x);
    EXPECT_NEAR(gap, 2.0, 0.01);
    s.step(25);
    EXPECT_NEAR(toD(a->getState().position.x - b->getState().position.x), gap, 1e-4) << "settled";
    const double centre = toD(a->getState().position.x + b->getState().position.x) / 2;
    EXPECT_NEAR(centre, 11.5, 0.5);
    for (const TSeQuatRigidBody* body : {a, b}) {
        EXPECT_EQ(body->getState().position.y.raw(), 3 * O / 2);
        EXPECT_EQ(body->getState().position.z.raw(), 8 * O);
    }
}

// The race-like scene twice: the same steps give the same states, word for word.
TEST(TSePhysicsManager, RunsRepeatBitForBit) {
    RaceBodies first, second;
    first.scene.step(120);
    second.scene.step(120);
    for (int32_t i = 0; i < RaceBodies::kCars; ++i) {
        EXPECT_EQ(stateWords(*first.cars[i]), stateWords(*second.cars[i])) << "car " << i;
        EXPECT_NE(stateWords(*first.cars[i]), stateWords(*RaceBodies().cars[i])) << "the cars moved";
    }
}

// After a warm-up that grows the contact pool, the race-like step (collision pass and manager,
// physics with springs over two sub-steps, every car's contact response and transform) allocates
// nothing.
TEST(TSePhysicsManager, RaceStepAllocatesNothing) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    RaceBodies race;
    race.scene.step(100);
    const int32_t poolSize = race.scene.collision->getPool()->getCount();
    tsc_test::AllocationProbe probe;
    race.scene.step(100);
    race.restart();
    race.scene.step(100);
    EXPECT_EQ(probe.allocations(), 0);
    EXPECT_EQ(race.scene.collision->getPool()->getCount(), poolSize);
}
