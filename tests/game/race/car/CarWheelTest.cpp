// One wheel on a free quaternion body at rest in its frame (identity orientation, no spin): the
// forces it puts on the body for the tyre regimes and drive modes, and the contacts it collects.
// Expected words come from the wheel formulas worked out below in plain 64-bit integer arithmetic,
// apart from the engine's fixed-point types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/contacts/TSeContactPool.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/physics/dynamics/TSeQuatRigidBody.h"
#include "game/race/car/CarWheel.h"
#include "tests/engine/core/FixedTestSupport.h"

using tsc_test::F;
using tsc_test::O;
using tsc_test::V;

namespace {

// --- The reference: 16.16 words as int64 ----------------------------------------------------------
int64_t mul(int64_t a, int64_t b) {
    return (a * b) >> 16;
}
int64_t fixedSqrt(int64_t q) {
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(q) * 65536.0));
    while (r * r > q * 65536) --r;
    while ((r + 1) * (r + 1) <= q * 65536) ++r;
    return r;
}

struct Tyre {
    int64_t axis = 4 * O, sliding = O, lower = 2 * O, upper = 6 * O;
    int64_t spring = 32 * O, damping = 8 * O, scale = O / 8;
};

struct Expected {
    int64_t force[3];
    int64_t skid;
    int64_t spin;
};

// An unsteered wheel on a body at rest in its frame: up (0, 1, 0), lateral (-1, 0, 0), forward
// (0, 0, 1); v is the body's velocity in units per second, cf the contact friction.
Expected reference(const Tyre& t, int64_t compression, int64_t compressionSpeed, int64_t cf,
                   const int64_t v[3], WheelDriveMode mode, int64_t driveForce, int64_t speedFactor,
                   int64_t brakeForce) {
    // C++ integer division truncates toward zero, as the wheel's division of a factor by 16 must.
    int64_t suspension = (mul(compression, t.spring / 16) - mul(compressionSpeed, t.damping / 16)) * 16;
    suspension = suspension < 0 ? 0 : suspension;
    int64_t grip = mul(t.scale, suspension);
    grip = grip > O ? O : grip;
    Expected e{{0, suspension, 0}, 0, 0};
    const int64_t vx = v[0], vz = v[2];
    const int64_t k = mul(cf, grip);
    const int64_t q = mul(vx, vx) + mul(v[1], 0) + 0;
    int64_t coefficient;
    if (q <= mul(t.lower, t.lower)) {
        coefficient = mul(t.axis, k);
    } else if (q < mul(t.upper, t.upper)) {
        const int64_t blend = ((fixedSqrt(q) - t.lower) * O) / (t.upper - t.lower);
        e.skid = blend;
        coefficient = mul(k, t.axis + mul(blend, t.sliding - t.axis));
    } else {
        e.skid = O;
        coefficient = mul(k, t.sliding);
    }
    e.force[0] = -mul(vx, coefficient);
    e.spin = fixedSqrt(mul(vz, vz)) >> 8 << 8;  // the fast root keeps 8 bits fewer
    if (vz < 0)
        e.spin = -e.spin;
    const int64_t speed = fixedSqrt(mul(vx, vx) + mul(vz, vz));
    if (mode == WHEEL_DRIVE)
        e.force[2] += (mul(grip, driveForce) * O) / (mul(speedFactor, speed) + O);
    if (mode == WHEEL_BRAKE)
        e.force[2] -= mul(vz, mul(brakeForce, grip));
    return e;
}

// A stored velocity (per second / 100) whose times-100 is the given word exactly.
TScVector3 storedVelocity(const int64_t v[3]) {
    return V(static_cast<int32_t>(v[0] / 100), static_cast<int32_t>(v[1] / 100),
             static_cast<int32_t>(v[2] / 100));
}

class CarWheelTest : public ::testing::Test {
protected:
    CarWheelTest()
        : body(TSeQuatRigidBody::create()),
          manager(TSePhysicsManager::create()),
          pool(TSeContactPool::create(16)),
          list(TSeContactList::create()) {
        configure(wheel, Tyre());
        wheel.setColliderIndex(kTyre);
        wheel.setAttachPoint(V(O, 0, 2 * O));
    }
    static void configure(CarWheel& w, const Tyre& t) {
        w.setAxisFriction(F(static_cast<int32_t>(t.axis)));
        w.setSlidingFriction(F(static_cast<int32_t>(t.sliding)));
        w.setLowerSlidingLimit(F(static_cast<int32_t>(t.lower)));
        w.setUpperSlidingLimit(F(static_cast<int32_t>(t.upper)));
        w.setSpringConstant(F(static_cast<int32_t>(t.spring)));
        w.setSpringDamping(F(static_cast<int32_t>(t.damping)));
        w.setForceScale(F(static_cast<int32_t>(t.scale)));
    }
    // A record of the collider against node 7 (the ground), normal up.
    TSeContactRecord* record(int32_t collider, int32_t depth, int32_t ownVy = 0, int32_t otherVy = 0) {
        TSeContactRecord* r = pool->take();
        r->ownNode = 1;
        r->otherNode = 7;
        r->ownSubCollider = collider;
        r->contact.set(V(0, 0, 0), V(0, O, 0), F(depth));
        r->ownPointVelocity = V(0, ownVy, 0);
        r->otherPointVelocity = V(0, otherVy, 0);
        list->append(r);
        return r;
    }
    void collect() {
        wheel.clearContact();
        for (TSeContactRecord* r = list->getFirst(); r; r = r->getNext())
            wheel.collectContact(V(0, O, 0), r, manager.get());
    }
    // The wheel's forces on the body moving at v (units per second).
    TScVector3 push(const int64_t v[3]) {
        body->getDerived().velocity = storedVelocity(v);
        body->clearForces(body->getDerived());
        TScMatrix3 rotation;
        rotation.setIdentity();
        wheel.applyForces(rotation, *body);
        return body->getDerived().force;
    }
    void expectForce(const TScVector3& f, const Expected& e, const char* what) {
        EXPECT_EQ(f.x.raw(), e.force[0]) << what;
        EXPECT_EQ(f.y.raw(), e.force[1]) << what;
        EXPECT_EQ(f.z.raw(), e.force[2]) << what;
    }

    static constexpr int32_t kTyre = 11;
    std::unique_ptr<TSeQuatRigidBody> body;
    std::unique_ptr<TSePhysicsManager> manager;
    std::unique_ptr<TSeContactPool> pool;
    std::unique_ptr<TSeContactList> list;
    CarWheel wheel;
};

}  // namespace

// Sideways speeds below the lower limit grip fully, between the limits blend the two frictions
// linearly, above the upper one slide; forward motion meets the drive or the brake.
TEST_F(CarWheelTest, TyreRegimesAndDriveModes) {
    struct Case {
        const char* what;
        int64_t v[3];
        WheelDriveMode mode;
        int64_t expectedSkid;  // -1: between 0 and 1.0, exclusive
    };
    const Case cases[] = {
        {"grip", {65500, 0, 0}, WHEEL_COAST, 0},
        {"blend", {262100, 0, 0}, WHEEL_COAST, -1},
        {"blend backwards", {-262100, 0, 0}, WHEEL_COAST, -1},
        {"slide", {524200, 0, 0}, WHEEL_COAST, O},
        {"drive", {65500, 0, 262100}, WHEEL_DRIVE, 0},
        {"reverse drive", {0, 0, -131000}, WHEEL_DRIVE, 0},
        {"brake", {0, 0, 262100}, WHEEL_BRAKE, 0},
        {"brake sliding", {524200, 0, -131000}, WHEEL_BRAKE, O},
    };
    const int64_t drive = 3 * O, speedFactor = O / 4, brakeForce = 2 * O;
    for (const Case& c : cases) {
        pool->reset();
        list->clear();
        // Depth 0.375, closing at 0.05 a step: the damper takes a little off the spring.
        record(kTyre, 3 * O / 8, -O / 20, 0);
        collect();
        if (c.mode == WHEEL_DRIVE)
            wheel.setDrive(F(static_cast<int32_t>(c.v[2] < 0 ? -drive : drive)), F(speedFactor));
        else if (c.mode == WHEEL_BRAKE)
            wheel.setBrake(F(brakeForce));
        else
            wheel.setCoast();
        const TScVector3 f = push(c.v);
        const Expected e = reference(Tyre(), 3 * O / 8, -O / 20, O / 2, c.v, c.mode,
                                     c.v[2] < 0 ? -drive : drive, speedFactor, brakeForce);
        expectForce(f, e, c.what);
        EXPECT_EQ(wheel.getSkid().raw(), e.skid) << c.what;
        if (c.expectedSkid >= 0)
            EXPECT_EQ(e.skid, c.expectedSkid) << c.what;
        else
            EXPECT_TRUE(e.skid > 0 && e.skid < O) << c.what;
        EXPECT_EQ(wheel.getSpinSpeed().raw(), e.spin) << c.what;
    }
}

// The drive force halves at the speed 1 / speed factor ("engine.power").
TEST_F(CarWheelTest, DriveHalvesAtEnginePower) {
    record(kTyre, O / 2);
    collect();
    const int64_t power = 4 * O;
    wheel.setDrive(F(2 * O), F(O / 4));
    const int64_t atRest[3] = {0, 0, 0};
    const int64_t atPower[3] = {0, 0, power - 44};  // 262100: a whole stored velocity
    const int32_t full = push(atRest).z.raw();
    const int32_t half = push(atPower).z.raw();
    EXPECT_EQ(full, 2 * O);
    EXPECT_NEAR(half, full / 2, 8);
    EXPECT_EQ(half, reference(Tyre(), O / 2, 0, O / 2, atPower, WHEEL_DRIVE, 2 * O, O / 4, 0).force[2]);
}

// Without contact: no force and no torque at all; a driven wheel spins down by 2 % per stage, a
// braked one stops, a coasting one keeps its spin.
TEST_F(CarWheelTest, AirborneWheel) {
    const int64_t v[3] = {262100, -65500, 262100};
    struct Case {
        const char* what;
        WheelDriveMode mode;
        int32_t spinAfter;
    };
    // 0.98 truncated to 16.16 is 64225: 4.0 x 64225 / 65536.
    const Case cases[] = {
        {"drive", WHEEL_DRIVE, 4 * 64225}, {"brake", WHEEL_BRAKE, 0}, {"coast", WHEEL_COAST, 4 * O}};
    for (const Case& c : cases) {
        wheel.clearContact();
        wheel.setSpinSpeed(F(4 * O));
        if (c.mode == WHEEL_DRIVE)
            wheel.setDrive(F(3 * O), F(O / 4));
        else if (c.mode == WHEEL_BRAKE)
            wheel.setBrake(F(2 * O));
        else
            wheel.setCoast();
        const TScVector3 f = push(v);
        EXPECT_EQ(f, V(0, 0, 0)) << c.what;
        EXPECT_EQ(body->getDerived().torque, V(0, 0, 0)) << c.what;
        EXPECT_EQ(wheel.getSpinSpeed().raw(), c.spinAfter) << c.what;
    }
}

// A wheel whose damper outweighs its spring (the tyre leaving the ground fast) gets no force: the
// suspension never pulls, and without its load the tyre has no grip either.
TEST_F(CarWheelTest, SuspensionNeverPulls) {
    record(kTyre, O / 10, O / 2, 0);
    collect();
    ASSERT_GT(wheel.getCompression().raw(), 0);
    const int64_t v[3] = {262100, 0, 0};
    EXPECT_EQ(push(v), V(0, 0, 0));
}

// The deepest record of the wheel's own collider sets compression, compression speed and grip
// (capped at 1.0); every record of that collider leaves the list, the others stay in order.
TEST_F(CarWheelTest, CollectsOwnRecords) {
    record(kTyre, O / 5, -O / 10, 0);
    TSeContactRecord* other = record(99, O);
    record(kTyre, O / 2, -O / 4, O / 20);
    record(kTyre, 3 * O / 10, -O, 0);
    TSeContactRecord* last = record(98, O / 2);
    collect();
    EXPECT_EQ(wheel.getCompression().raw(), O / 2);
    EXPECT_EQ(wheel.getCompressionSpeed().raw(), -O / 4 - O / 20);
    EXPECT_EQ(wheel.getContactFriction().raw(), manager->getSlidingFriction(*other).raw());
    ASSERT_EQ(list->getFirst(), other);
    EXPECT_EQ(other->getNext(), last);
    EXPECT_EQ(last->getNext(), nullptr);

    list->clear();
    record(kTyre, 3 * O);
    collect();
    EXPECT_EQ(wheel.getCompression().raw(), O);
    EXPECT_EQ(list->getFirst(), nullptr);
}
