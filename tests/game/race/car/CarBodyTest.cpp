// The car body in the engine's dynamics scene: wheel placement, who answers which contact, the
// downforce, and the start hold on a slope.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/contacts/TSeContactPool.h"
#include "engine/physics/dynamics/TSeDynamicsMath.h"
#include "tests/game/race/car/CarBodyScenes.h"

using namespace car_test;

namespace {

constexpr int32_t kGround = 1;
constexpr int32_t kCar = 100;

TSeContactList* contactsOf(const CarBody* body) {
    return static_cast<TSeGraphGroup*>(body->getNodeHandle().resolve())->getContacts();
}

// The car over a 17 x 17 height field rising along z by `slope` per unit (flat for 0).
class CarBodyTest : public ::testing::Test {
protected:
    void build(double slope, const TScVector3& carAt, TScFixed downforce = fx(0)) {
        TSeGraphHeightFieldCollider* field = scene.ground(kGround, 17, 0);
        std::vector<uint16_t> heights(17 * 17);
        for (int32_t j = 0; j < 17; ++j) {
            for (int32_t i = 0; i < 17; ++i)
                heights[j * 17 + i] = static_cast<uint16_t>(2048 + slope * j * 16384 / 8);
        }
        field->setGrid(17, 17, heights.data(), nullptr);
        body = addTestCar(scene, kCar, carAt, downforce);
        scene.load();
    }
    // Ground height at z: 1.0 + slope z.
    static double groundAt(double slope, double z) { return 1.0 + slope * z; }

    tse_dynamics::DynamicsScene scene;
    CarBody* body = nullptr;
};

}  // namespace

// Each wheel hangs at its locator's x and z, at the height of the body's centre.
TEST_F(CarBodyTest, WheelsAttachAtTheBodyCentreHeight) {
    build(0, v3(8, 3, 8));
    const TScVector3 centre = tseTranslationOf(body->getBodyFrame());
    for (int32_t n = 0; n < CarBody::kWheelCount; ++n) {
        const TScVector3 locator = TestCarShape::tyre(n);
        const TScVector3& p = body->getWheel(n)->getAttachPoint();
        EXPECT_NEAR(p.x.raw(), locator.x.raw(), 2) << n;
        EXPECT_NEAR(p.y.raw(), centre.y.raw(), 2) << n;
        EXPECT_NEAR(p.z.raw(), locator.z.raw(), 2) << n;
        EXPECT_NEAR(centre.y.raw(), fx(0.1).raw(), 2);
        EXPECT_EQ(body->getWheel(n)->getColliderIndex(), kCar + 2 + n);
    }
}

// Records of a tyre collider go to its wheel, also the shallower one, and never move the body;
// a record of the body collider reaches the quaternion body's response.
TEST_F(CarBodyTest, WheelsTakeTheirRecordsTheBodyTheRest) {
    build(0, v3(8, 5, 8));
    scene.physics->setGravity(v3(0, 0, 0));
    std::unique_ptr<TSeContactPool> pool(TSeContactPool::create(8));
    TSeContactList* list = contactsOf(body);
    const auto add = [&](int32_t collider, const TScVector3& normal, double depth) {
        TSeContactRecord* r = pool->take();
        r->ownNode = kCar;
        r->otherNode = kGround;
        r->ownSubCollider = collider;
        r->contact.set(body->getState().position - v3(0, 0.5, 0), normal, fx(depth));
        r->ownPointVelocity = v3(0, -0.02, 0);
        r->otherPointVelocity = v3(0, 0, 0);
        list->append(r);
    };
    // Falling at 2 units a second.
    body->getState().linearMomentum = v3(0, -0.02, 0);
    TScMatrix4 m;
    body->getTransform(m);
    body->beginStep();
    const TSeRigidBodyState before = body->getState();

    list->clear();
    add(kCar + 2, v3(0, 1, 0), 0.3);
    add(kCar + 2, v3(1, 0, 0), 0.1);  // shallower and sideways: taken, never answered
    add(kCar + 5, v3(0, 1, 0), 0.2);
    body->respondToContacts();
    EXPECT_EQ(list->getFirst(), nullptr);
    EXPECT_EQ(body->getWheel(0)->getCompression(), fx(0.3));
    EXPECT_EQ(body->getWheel(3)->getCompression(), fx(0.2));
    EXPECT_EQ(body->getWheel(1)->getCompression(), fx(0));
    EXPECT_EQ(body->getState().position, before.position);
    EXPECT_EQ(body->getState().linearMomentum, before.linearMomentum);

    add(kCar + 1, v3(0, 1, 0), 0.2);
    body->respondToContacts();
    EXPECT_EQ(list->getFirst(), nullptr);
    EXPECT_EQ(body->getWheel(0)->getCompression(), fx(0)) << "a new response starts without contact";
    EXPECT_GT(body->getState().position.y, before.position.y);
    EXPECT_GT(body->getState().linearMomentum.y, before.linearMomentum.y);
}

// Moving forward presses the car down in proportion to the speed; backwards it does not.
TEST_F(CarBodyTest, DownforceOnlyMovingForward) {
    build(0, v3(8, 6, 8), fx(10));
    scene.physics->setGravity(v3(0, 0, 0));
    struct Case {
        double forwardMomentum;
        bool pressed;
    };
    for (const Case& c : {Case{0.1, true}, Case{0.2, true}, Case{-0.1, false}, Case{0, false}}) {
        body->resetToTransform(placedAt(v3(8, 6, 8)));
        body->getState().linearMomentum = v3(0, 0, c.forwardMomentum);
        TScMatrix4 m;
        body->getTransform(m);
        scene.physics->step();
        const int32_t y = body->getState().linearMomentum.y.raw();
        if (c.pressed)
            EXPECT_LT(y, 0) << c.forwardMomentum;
        else
            EXPECT_EQ(y, 0) << c.forwardMomentum;
    }
    // Twice the speed, about twice the push.
    body->resetToTransform(placedAt(v3(8, 6, 8)));
    body->getState().linearMomentum = v3(0, 0, 0.1);
    TScMatrix4 m;
    body->getTransform(m);
    scene.physics->step();
    const int32_t slow = body->getState().linearMomentum.y.raw();
    body->resetToTransform(placedAt(v3(8, 6, 8)));
    body->getState().linearMomentum = v3(0, 0, 0.2);
    body->getTransform(m);
    scene.physics->step();
    EXPECT_NEAR(body->getState().linearMomentum.y.raw(), 2 * slow, 4);
}

// Dropped onto a slope, a held car falls, lands on its four wheels and settles where it was put,
// its horizontal motion 0 after every step once it stands; released, it rolls down the slope.
// (Within a step the midpoint stage still moves it by the sideways part of its suspension forces,
// a creep of about a millimetre a step on this slope.)
TEST_F(CarBodyTest, StartHoldOnASlope) {
    const double slope = 0.1;
    build(slope, v3(8, groundAt(slope, 8) + 0.75, 8));
    body->setStartHold(true);
    const TScVector3 start = body->getState().position;
    scene.step(50);
    const TScVector3 landed = body->getState().position;
    EXPECT_LT(landed.y, start.y);
    for (int32_t n = 0; n < CarBody::kWheelCount; ++n) {
        EXPECT_GT(body->getWheel(n)->getCompression().raw(), 0) << n;
        EXPECT_LT(body->getWheel(n)->getCompression(), fx(0.2)) << n;
    }
    for (int32_t step = 0; step < 25; ++step) {
        scene.step();
        EXPECT_EQ(body->getState().linearMomentum.x.raw(), 0) << step;
        EXPECT_EQ(body->getState().linearMomentum.z.raw(), 0) << step;
    }
    const TScVector3 held = body->getState().position;
    EXPECT_NEAR(held.x.raw(), start.x.raw(), O / 10);
    EXPECT_NEAR(held.z.raw(), start.z.raw(), O / 10);
    EXPECT_NEAR(held.y.raw(), landed.y.raw(), O / 50) << "settled";

    body->setStartHold(false);
    scene.step(50);
    EXPECT_LT(body->getState().position.z.raw(), held.z.raw() - O) << "rolls down towards -z";
}

// A state from elsewhere replaces position, orientation and motion, and the node transform puts
// the body frame's centre at the position.
TEST_F(CarBodyTest, SetStateReplacesTheBody) {
    build(0, v3(8, 3, 8));
    TScQuaternion q;
    q.setRotationY(fx(0.5));
    TScMatrix4 out;
    body->setState(out, v3(4, 2, 6), q, v3(0.01, 0, 0.02), v3(0, 0.001, 0));
    EXPECT_EQ(body->getState().position, v3(4, 2, 6));
    EXPECT_EQ(body->getStartState().position, v3(4, 2, 6));
    EXPECT_EQ(body->getState().linearMomentum, v3(0.01, 0, 0.02));
    EXPECT_EQ(body->getDerived().force, v3(0, 0, 0));
    EXPECT_GT(body->getDerived().velocity.z.raw(), 0);
    TScMatrix4 again;
    body->getTransform(again);
    EXPECT_TRUE(tseMatricesEqual(out, again));
    const TScVector3 centre = out.transformPoint(tseTranslationOf(body->getBodyFrame()));
    EXPECT_NEAR(centre.x.raw(), fx(4).raw(), 4);
    EXPECT_NEAR(centre.y.raw(), fx(2).raw(), 4);
    EXPECT_NEAR(centre.z.raw(), fx(6).raw(), 4);
}
