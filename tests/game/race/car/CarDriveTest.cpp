// The drivetrain: throttle modes on the grid and in the race, nitro torque, the engine speed in
// the air and on the ground with its gears, and the engine sound's crossfade and fade-out.
// Expected words are worked by hand from the test settings (CarTestSupport.h).
#include <gtest/gtest.h>

#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "tests/game/race/car/CarTestSupport.h"

using namespace car_test;

namespace {

class CarDriveTest : public CarTest {
protected:
    void expectWheels(const Car* car, WheelDriveMode mode, int32_t force, const char* what) {
        for (int32_t n = 0; n < Car::kWheels; ++n) {
            const CarWheel* w = car->getBody()->getWheel(n);
            EXPECT_EQ(w->getMode(), mode) << what << " wheel " << n;
            if (mode == WHEEL_DRIVE) {
                EXPECT_EQ(w->getDriveForce().raw(), force) << what;
                // 1.0 / "engine.power" 20: 65536 / 20 truncated.
                EXPECT_EQ(w->getSpeedFactor().raw(), 3276) << what;
            } else if (mode == WHEEL_BRAKE) {
                EXPECT_EQ(w->getBrakeForce().raw(), force) << what;
            }
        }
    }
    // Lifts the car well above the ground and runs a step: nothing touches it any more.
    void lift(Car* car) {
        car->respawn(v3(32, 30, 32), v3(32, 30, 40));
        step();
        ASSERT_TRUE(car->isAirborne());
    }
    TSeGraphSoundSource* source(int32_t index) const {
        return static_cast<TSeGraphSoundSource*>(graph->getNode(index));
    }
};

}  // namespace

// On the grid every request brakes with "brake.force", the brake lights on and no nitro.
TEST_F(CarDriveTest, StartHoldBrakes) {
    Car* car = raceCar(RACE_QUICK, 1, false);
    car->addNitro(fx(1));
    step();
    ASSERT_TRUE(car->isNitroReady());
    for (ThrottleMode mode : {THROTTLE_ACCELERATE, THROTTLE_REVERSE, THROTTLE_COAST, THROTTLE_BRAKE}) {
        car->setThrottle(mode, true);
        EXPECT_EQ(car->getThrottle(), THROTTLE_BRAKE) << mode;
        EXPECT_TRUE(car->isBraking()) << mode;
        EXPECT_FALSE(car->isNitroBurning()) << mode;
        expectWheels(car, WHEEL_BRAKE, fx(1.5).raw(), "held");
        car->frameUpdate(0);
        EXPECT_TRUE(graph->getNode(car->getNodes().backlight)->isEnabled()) << mode;
    }
}

// In the race each mode commands the wheels; a burning nitro multiplies the torque by
// "nitro.strength" (2.0 x 1.5), and only while the nitro is ready and not empty.
TEST_F(CarDriveTest, ModesCommandTheWheels) {
    Car* car = raceCar();
    struct Case {
        ThrottleMode mode;
        bool nitro;
        WheelDriveMode wheels;
        int32_t force;
        bool burning;
    };
    const Case withoutNitro[] = {
        {THROTTLE_ACCELERATE, false, WHEEL_DRIVE, 2 * TSC_FIXED_ONE, false},
        {THROTTLE_ACCELERATE, true, WHEEL_DRIVE, 2 * TSC_FIXED_ONE, false},  // not ready yet
        {THROTTLE_REVERSE, false, WHEEL_DRIVE, -2 * TSC_FIXED_ONE, false},
        {THROTTLE_COAST, false, WHEEL_COAST, 0, false},
        {THROTTLE_BRAKE, false, WHEEL_BRAKE, fx(1.5).raw(), false},
    };
    for (const Case& c : withoutNitro) {
        car->setThrottle(c.mode, c.nitro);
        expectWheels(car, c.wheels, c.force, "no nitro");
        EXPECT_EQ(car->isNitroBurning(), c.burning);
        EXPECT_EQ(car->isBraking(), c.mode == THROTTLE_BRAKE);
    }
    car->addNitro(fx(1));
    step();
    ASSERT_TRUE(car->isNitroReady());
    car->setThrottle(THROTTLE_ACCELERATE, true);
    EXPECT_TRUE(car->isNitroBurning());
    expectWheels(car, WHEEL_DRIVE, 3 * TSC_FIXED_ONE, "nitro");
    // Reversing with the nitro still held keeps it burning but drives with the plain torque.
    car->setThrottle(THROTTLE_REVERSE, true);
    expectWheels(car, WHEEL_DRIVE, -2 * TSC_FIXED_ONE, "reverse with nitro");
}

// In the air the engine revs up by "weight.up" (30) a step under throttle, never beyond
// "max.rev.rpm" (400); braking takes 30 off, coasting and reversing "weight.down" (10), never
// below 0.
TEST_F(CarDriveTest, AirborneRevs) {
    Car* car = raceCar();
    lift(car);
    struct Case {
        ThrottleMode mode;
        int32_t steps;
        double rpm;
    };
    const Case cases[] = {{THROTTLE_ACCELERATE, 1, 30},   {THROTTLE_ACCELERATE, 5, 180},
                          {THROTTLE_ACCELERATE, 10, 400}, {THROTTLE_ACCELERATE, 3, 400},
                          {THROTTLE_BRAKE, 2, 340},       {THROTTLE_COAST, 3, 310},
                          {THROTTLE_REVERSE, 1, 300},     {THROTTLE_BRAKE, 20, 0}};
    for (const Case& c : cases) {
        for (int32_t i = 0; i < c.steps; ++i) car->setThrottle(c.mode, false);
        EXPECT_EQ(car->getRpm(), fx(c.rpm)) << c.mode << " x" << c.steps;
    }
}

// On the ground the engine follows the rear wheels: rpm = 20 x |spin 2 + spin 3| x the gear's
// ratio (1.5, 1.0, 0.75, 0.5); above 300 it shifts up, below 100 down, at most once a step each
// way and never past gear 3 or below gear 0, the new gear's ratio applied at once.
TEST_F(CarDriveTest, Gears) {
    Car* car = raceCar();
    step(20);
    ASSERT_FALSE(car->isAirborne());
    struct Case {
        double spin;  // each rear wheel
        int32_t gear;
        double rpm;
    };
    const Case cases[] = {
        {5.5, 1, 330},     // 20 x 11 x 1.5 = 330: up, x 1.0
        {8, 2, 240},       // 20 x 16 x 1.0 = 320: up, x 0.75
        {10.5, 3, 157.5},  // 20 x 21 x 0.75 = 315: up, x 0.5
        {20, 3, 400},      // 20 x 40 x 0.5 = 400: no gear above 3
        {4.5, 2, 67.5},    // 20 x 9 x 0.5 = 90: down, x 0.75
        {0.5, 1, 15},      // 20 x 1 x 0.75 = 15: one gear down only
        {-0.5, 0, 30},     // 20 x |-1| x 1.0 = 20: down, x 1.5
        {0.5, 0, 30},      // 20 x 1 x 1.5 = 30: no gear below 0
    };
    for (const Case& c : cases) {
        car->getBody()->getWheel(2)->setSpinSpeed(fx(c.spin));
        car->getBody()->getWheel(3)->setSpinSpeed(fx(c.spin));
        car->setThrottle(THROTTLE_COAST, false);
        EXPECT_EQ(car->getGear(), c.gear) << c.spin;
        EXPECT_EQ(car->getRpm(), fx(c.rpm)) << c.spin;
    }
}

// The crossfade of one source: the start volume below position - width / 2, the end volume from
// position + width / 2 on, a straight line in between; no width is no window.
TEST(CarCrossfade, VolumeAt) {
    CarCrossfade idle{fx(1.0), fx(0.25), fx(100), fx(50), fx(25)};
    struct Case {
        double rpm;
        int32_t volume;
    };
    // At 90: 1.0 + (15 / 50) x -0.75, the quotient 0.3 truncated to 19660: 65536 - 14745.
    const Case cases[] = {{0, TSC_FIXED_ONE},    {74.9, TSC_FIXED_ONE},  {75, TSC_FIXED_ONE},
                          {90, 50791},           {100, fx(0.625).raw()}, {124.9, -1},
                          {125, fx(0.25).raw()}, {400, fx(0.25).raw()}};
    for (const Case& c : cases) {
        const int32_t v = idle.volumeAt(fx(c.rpm)).raw();
        if (c.volume >= 0) {
            EXPECT_EQ(v, c.volume) << c.rpm;
        } else {
            EXPECT_TRUE(v > fx(0.25).raw() && v < fx(0.26).raw()) << c.rpm;
        }
    }
    const CarCrossfade none{fx(0.5), fx(0.75), fx(100), fx(0), fx(0)};
    EXPECT_EQ(none.volumeAt(fx(99.9)), fx(0.5));
    EXPECT_EQ(none.volumeAt(fx(100)), fx(0.75));
}

// The player's idle and basic sources take their crossfade volumes, scaled while accelerating;
// once the race is over they fade by 1 % a call, as does an opponent's bots source.
TEST_F(CarDriveTest, EngineSoundVolumes) {
    raceCar(RACE_QUICK, 2);
    Car* car = cars[0];
    lift(car);
    const Car::Nodes& n = car->getNodes();
    // Three revving steps: rpm 90. Idle 50791 x 0.5; basic 0 below its window.
    for (int32_t i = 0; i < 3; ++i) car->setThrottle(THROTTLE_ACCELERATE, false);
    ASSERT_EQ(car->getRpm(), fx(90));
    EXPECT_EQ(source(n.idleSource)->getVolume().raw(), 25395);
    EXPECT_EQ(source(n.basicSource)->getVolume().raw(), 0);
    // Two more (rpm 150) while coasting... braking takes 30 off: 120 -> idle 1.0 - 0.9 x 0.75,
    // basic (20 / 100) x 0.75 = 0.15.
    for (int32_t i = 0; i < 2; ++i) car->setThrottle(THROTTLE_ACCELERATE, false);
    car->setThrottle(THROTTLE_BRAKE, false);
    ASSERT_EQ(car->getRpm(), fx(120));
    // 45 / 50 = 0.9 is 58982; x -0.75 is -44237 (rounded down): 65536 - 44237.
    EXPECT_EQ(source(n.idleSource)->getVolume().raw(), 21299);
    // 20 / 100 = 0.2 is 13107; x 0.75 is 9830.
    EXPECT_EQ(source(n.basicSource)->getVolume().raw(), 9830);

    rules->wreckCar(0);
    ASSERT_TRUE(rules->isRaceOver());
    const int32_t idleBefore = source(n.idleSource)->getVolume().raw();
    car->setThrottle(THROTTLE_COAST, false);
    car->setThrottle(THROTTLE_COAST, false);
    // 0.99 is 64880: two fades, each rounded down.
    const int32_t once = static_cast<int32_t>((int64_t(idleBefore) * 64880) >> 16);
    EXPECT_EQ(source(n.idleSource)->getVolume().raw(), static_cast<int32_t>((int64_t(once) * 64880) >> 16));

    TSeGraphSoundSource* bots = source(cars[1]->getNodes().botsSource);
    const int32_t botsBefore = bots->getVolume().raw();
    cars[1]->setThrottle(THROTTLE_COAST, false);
    EXPECT_EQ(bots->getVolume().raw(), static_cast<int32_t>((int64_t(botsBefore) * 64880) >> 16));
}
