#pragma once
// The player's car control: the race screen sets its input flags and analogue steering from the
// keys and the pad, and once per step, before the car's tick, it turns them into a throttle mode
// and a steering angle. It is also the base of the computer driver, which keeps the same flags and
// steering. Created and owned by the car's CarDriver.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "game/race/car/CarControl.h"

class RaceRules;

class CarController : public CarControl {
public:
    // The player's controller of the car; null when out of memory.
    static CarController* create(Car* car);

    // Throttle, then steering, from the inputs.
    void preTick(TSeGraphGroup* node, int32_t unused) override;
    void postTick(TSeGraphGroup* /*node*/, int32_t /*unused*/) override {}
    Car* getCar() const override { return m_car; }
    void resetSteering() override;
    bool isLeft() const override { return m_left != 0; }
    bool isRight() const override { return m_right != 0; }
    bool isBraking() const override { return m_brake != 0; }
    bool isAccelerating() const override { return m_accelerate != 0; }
    bool isNitro() const override { return m_nitro != 0; }
    void setLeft(bool on) override { m_left = on ? 1 : 0; }
    void setRight(bool on) override { m_right = on ? 1 : 0; }
    void setBraking(bool on) override { m_brake = on ? 1 : 0; }
    void setAccelerating(bool on) override { m_accelerate = on ? 1 : 0; }
    void setNitro(bool on) override { m_nitro = on ? 1 : 0; }
    void setAnalogSteering(TScFixed value) override { m_analog = value; }
    void addAnalogSteering(TScFixed delta) override;
    TScFixed getAnalogSteering() const { return m_analog; }
    TScFixed getSteering() const { return m_steering; }

    // The human throttle: accelerate; brake, which reverses from (near) standstill and keeps
    // reversing; nitro alone when the car's nitro is ready; else coast.
    void applyThrottle();
    // The human steering: keys turn at the car's turning speed, the analogue value sets a target
    // it moves towards and decays, nothing lets the wheels return; held to the car's maximum.
    void applySteering();

protected:
    explicit CarController(Car* car);

    RaceRules* m_rules = nullptr;
    Car* m_car;
    int32_t m_left = 0;
    int32_t m_right = 0;
    int32_t m_accelerate = 0;
    int32_t m_brake = 0;
    int32_t m_nitro = 0;
    TScFixed m_analog;
    TScFixed m_steering;
};
