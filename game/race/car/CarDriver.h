#pragma once
// The car's node controller: it owns the car's current controller (the player's, a computer
// driver, or in a two-device race the replay of the other device's car), forwards every call to
// it, and swaps it when the car goes on autopilot. The car creates and owns its driver and makes
// it its node controller, so the ticker calls preTick before the car's tick.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "game/race/car/CarControl.h"
#include "game/race/multi/RaceMessage.h"

class AiController;
class CarController;
class RaceRules;
class RemoteController;

class CarDriver : public CarControl {
public:
    // A driver of the car with a controller of the kind (see setController), its steering reset;
    // null when out of memory.
    static CarDriver* create(Car* car, ControllerKind kind, TScFixed skill, TScFixed accuracy,
                             TScFixed nitroHappiness, TScFixed aggression);
    ~CarDriver() override;

    // Replaces the controller: the player's (kind 0), a computer driver with the four driver
    // values (kind 1) or the replay of the other device's car (kind 2); any other kind, or no
    // memory, leaves the car without one, not driven.
    void setController(ControllerKind kind, TScFixed skill, TScFixed accuracy, TScFixed nitroHappiness,
                       TScFixed aggression);
    ControllerKind getKind() const { return m_kind; }
    CarControl* getController() const { return m_controller; }
    // The current controller when it is of that kind, else null.
    CarController* getHumanController() const;
    AiController* getAiController() const;
    RemoteController* getRemoteController() const;

    // --- CarControl: forwarded to the controller (nothing, or false, without one) ---------------
    void preTick(TSeGraphGroup* node, int32_t unused) override {
        forward(&CarControl::preTick, node, unused);
    }
    // The controller's postTick; then, in a two-device race, the local car's state goes to the
    // peer every kSendPeriodMs while racing.
    void postTick(TSeGraphGroup* node, int32_t unused) override;
    Car* getCar() const override { return m_car; }
    void resetSteering() override { forward(&CarControl::resetSteering); }
    bool isLeft() const override { return ask(&CarControl::isLeft); }
    bool isRight() const override { return ask(&CarControl::isRight); }
    bool isBraking() const override { return ask(&CarControl::isBraking); }
    bool isAccelerating() const override { return ask(&CarControl::isAccelerating); }
    bool isNitro() const override { return ask(&CarControl::isNitro); }
    void setLeft(bool on) override { forward(&CarControl::setLeft, on); }
    void setRight(bool on) override { forward(&CarControl::setRight, on); }
    void setBraking(bool on) override { forward(&CarControl::setBraking, on); }
    void setAccelerating(bool on) override { forward(&CarControl::setAccelerating, on); }
    void setNitro(bool on) override { forward(&CarControl::setNitro, on); }
    void setAnalogSteering(TScFixed value) override { forward(&CarControl::setAnalogSteering, value); }
    void addAnalogSteering(TScFixed delta) override { forward(&CarControl::addAnalogSteering, delta); }

private:
    enum : int32_t { kSendPeriodMs = 160 };

    explicit CarDriver(Car* car);
    void sendState();
    template <class Control, class... Args>
    void forward(void (Control::*op)(Args...), Args... args) {
        if (m_controller)
            (m_controller->*op)(args...);
    }
    bool ask(bool (CarControl::*op)() const) const { return m_controller && (m_controller->*op)(); }

    RaceRules* m_rules = nullptr;
    Car* m_car;
    CarControl* m_controller = nullptr;
    ControllerKind m_kind = CONTROLLER_HUMAN;
    CarStateMessage m_state;
    // Engine clock; the first state goes out at once.
    int32_t m_nextSendTime = 0;
    bool m_sendScheduled = false;
};
