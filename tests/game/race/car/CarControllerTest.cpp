// The player's controls: the throttle table of the keys and the steering of keys and pad, with
// the test car's "max.turning.angle" 0.5, "turning.speed" 0.125, "return.coeff" 0.5 and
// "return.constant" 0.25 (values exact in 16.16, so every expected word is the decimal).
#include <gtest/gtest.h>

#include "tests/game/race/car/CarTestSupport.h"

using namespace car_test;

namespace {

class CarControllerTest : public CarTest {
protected:
    void SetUp() override {
        CarTest::SetUp();
        car = raceCar();
        ASSERT_NE(car, nullptr);
        controller = car->getDriver()->getHumanController();
        ASSERT_NE(controller, nullptr);
    }
    // The car rolling along its nose at `speed` (per second; negative backwards).
    void roll(double speed) {
        car->getBody()->getState().linearMomentum = car->getAxis(2) * fx(speed * 0.01);
        TScMatrix4 m;
        car->getBody()->getTransform(m);
    }
    void keys(bool accelerate, bool brake, bool nitro, bool left = false, bool right = false) {
        CarControl* c = car->getDriver();
        c->setAccelerating(accelerate);
        c->setBraking(brake);
        c->setNitro(nitro);
        c->setLeft(left);
        c->setRight(right);
    }

    Car* car = nullptr;
    CarController* controller = nullptr;
};

}  // namespace

// First match wins: accelerate; brake, which reverses from standstill and keeps reversing; nitro
// alone when the car's nitro is ready; else coast. The nitro key goes along with every request.
TEST_F(CarControllerTest, ThrottleTable) {
    struct Case {
        const char* what;
        bool accelerate, brake, nitro, nitroReady;
        double speed;
        ThrottleMode before, mode;
        bool burning;
    };
    const Case cases[] = {
        {"accelerate", true, false, false, false, 5, THROTTLE_COAST, THROTTLE_ACCELERATE, false},
        {"accelerate with nitro", true, false, true, true, 5, THROTTLE_COAST, THROTTLE_ACCELERATE, true},
        {"both pedals", true, true, false, false, 5, THROTTLE_COAST, THROTTLE_ACCELERATE, false},
        {"brake at rest", false, true, false, false, 0, THROTTLE_COAST, THROTTLE_REVERSE, false},
        {"brake barely moving", false, true, false, false, 0.09, THROTTLE_BRAKE, THROTTLE_REVERSE, false},
        {"brake rolling forward", false, true, false, false, 3, THROTTLE_COAST, THROTTLE_BRAKE, false},
        {"brake rolling back in reverse", false, true, false, false, -3, THROTTLE_REVERSE, THROTTLE_REVERSE,
         false},
        {"brake rolling forward in reverse", false, true, false, false, 3, THROTTLE_REVERSE, THROTTLE_REVERSE,
         false},
        {"nitro alone, ready", false, false, true, true, 5, THROTTLE_COAST, THROTTLE_ACCELERATE, true},
        {"nitro alone, not ready", false, false, true, false, 5, THROTTLE_COAST, THROTTLE_COAST, false},
        {"nothing", false, false, false, false, 5, THROTTLE_ACCELERATE, THROTTLE_COAST, false},
    };
    for (const Case& c : cases) {
        if (c.nitroReady) {
            car->addNitro(fx(1));
            car->tick(0);
            ASSERT_TRUE(car->isNitroReady()) << c.what;
        } else {
            // Letting go of the key before the tank has recharged ends readiness.
            car->setNitroCharge(fx(0.5));
            car->setThrottle(THROTTLE_COAST, false);
            ASSERT_FALSE(car->isNitroReady()) << c.what;
        }
        car->setThrottle(c.before, false);
        roll(c.speed);
        keys(c.accelerate, c.brake, c.nitro);
        controller->applyThrottle();
        EXPECT_EQ(car->getThrottle(), c.mode) << c.what;
        EXPECT_EQ(car->isNitroBurning(), c.burning) << c.what;
        keys(false, false, false);
        car->setThrottle(THROTTLE_COAST, false);
    }
}

// Keys turn by the turning speed (left first when both are held), the pad's target is reached at
// that speed while the pad's value decays by the return constant, and nothing lets the wheels
// return by the coefficient; always within the maximum angle.
TEST_F(CarControllerTest, SteeringTable) {
    struct Case {
        const char* what;
        bool left, right;
        double analog;  // set before the step when not 0
        double steering, analogAfter;
    };
    const Case cases[] = {
        {"left", true, false, 0, -0.125, 0},
        {"left", true, false, 0, -0.25, 0},
        {"left", true, false, 0, -0.375, 0},
        {"left", true, false, 0, -0.5, 0},
        {"left, held to the maximum", true, false, 0, -0.5, 0},
        {"right", false, true, 0, -0.375, 0},
        {"both: left wins", true, true, 0, -0.5, 0},
        {"nothing returns", false, false, 0, -0.25, 0},
        {"nothing returns", false, false, 0, -0.125, 0},
        // Full right on the pad: target 0.5, reached by 0.125 a step (from -0.125 first); the pad
        // decays by 0.25 a step.
        {"pad right", false, false, 1.0, 0, 0.75},
        {"pad right", false, false, 0, 0.125, 0.5},
        {"pad right", false, false, 0, 0.25, 0.25},
        // The target 0.25 x 0.5 = 0.125 now lies behind the wheels: they follow it at once.
        {"pad right", false, false, 0, 0.125, 0},
        {"pad let go", false, false, 0, 0.0625, 0},
        // Half left: target -0.25; from 0.0625 the wheels turn by 0.125; the pad decays to -0.25.
        {"pad left", false, false, -0.5, -0.0625, -0.25},
        {"pad left", false, false, 0, -0.125, 0},
    };
    for (const Case& c : cases) {
        keys(false, false, false, c.left, c.right);
        if (c.analog != 0)
            controller->setAnalogSteering(fx(c.analog));
        controller->applySteering();
        EXPECT_EQ(controller->getSteering(), fx(c.steering)) << c.what;
        EXPECT_EQ(car->getSteering(), fx(c.steering)) << c.what;
        EXPECT_EQ(car->getBody()->getSteering(), fx(c.steering)) << c.what;
        EXPECT_EQ(controller->getAnalogSteering(), fx(c.analogAfter)) << c.what;
    }
}

// The pad's value sums and stays within -1.0 .. 1.0.
TEST_F(CarControllerTest, AnalogSteeringClamps) {
    CarControl* c = car->getDriver();
    c->addAnalogSteering(fx(0.75));
    EXPECT_EQ(controller->getAnalogSteering(), fx(0.75));
    c->addAnalogSteering(fx(0.75));
    EXPECT_EQ(controller->getAnalogSteering(), fx(1));
    c->addAnalogSteering(fx(-3));
    EXPECT_EQ(controller->getAnalogSteering(), fx(-1));
    c->setAnalogSteering(fx(0.5));
    EXPECT_EQ(controller->getAnalogSteering(), fx(0.5));
}

// The driver forwards the keys to its controller and runs it before the car's step.
TEST_F(CarControllerTest, DriverForwards) {
    CarControl* c = car->getDriver();
    c->setLeft(true);
    c->setNitro(true);
    EXPECT_TRUE(controller->isLeft());
    EXPECT_TRUE(c->isLeft());
    EXPECT_TRUE(c->isNitro());
    EXPECT_FALSE(c->isRight());
    c->setAccelerating(true);
    step();
    EXPECT_EQ(car->getThrottle(), THROTTLE_ACCELERATE);
    EXPECT_EQ(car->getSteering(), fx(-0.125));
    c->resetSteering();
    EXPECT_EQ(controller->getSteering(), fx(0));
}
