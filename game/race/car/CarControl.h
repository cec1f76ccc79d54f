#pragma once
// How every car is driven: one interface for the player's keys (CarController), the computer
// driver (AiController) and, in a two-device race, the replay of the other device's car. The car
// holds a CarDriver as its node controller, which owns the current controller and forwards to it;
// the ticker calls preTick before the car's own tick, so the controller's throttle and steering
// apply in the same step. Input flags are set by the race screen from the keys.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/scene/control/TSeNodeController.h"

class Car;

enum ThrottleMode : int32_t {
    THROTTLE_ACCELERATE = 0,
    THROTTLE_REVERSE = 1,
    THROTTLE_COAST = 2,
    THROTTLE_BRAKE = 3,
};

enum ControllerKind : int32_t {
    CONTROLLER_HUMAN = 0,
    CONTROLLER_AI = 1,
    CONTROLLER_REMOTE = 2,
};

class CarControl : public TSeNodeController {
public:
    virtual Car* getCar() const = 0;
    // Straight wheels; a computer driver also finds its place on the path again.
    virtual void resetSteering() = 0;
    virtual bool isLeft() const = 0;
    virtual bool isRight() const = 0;
    virtual bool isBraking() const = 0;
    virtual bool isAccelerating() const = 0;
    virtual bool isNitro() const = 0;
    virtual void setLeft(bool on) = 0;
    virtual void setRight(bool on) = 0;
    virtual void setBraking(bool on) = 0;
    virtual void setAccelerating(bool on) = 0;
    virtual void setNitro(bool on) = 0;
    // -1.0 (full left) .. 1.0 (full right); 0 lets the keys steer.
    virtual void setAnalogSteering(TScFixed value) = 0;
    // Adds and holds the sum to -1.0 .. 1.0.
    virtual void addAnalogSteering(TScFixed delta) = 0;
};
