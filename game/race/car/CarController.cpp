/*
 * Turns the player's input flags into one throttle command and one steering angle per step. The
 * flags, the analog request and the wheel angle persist between steps, and each step moves the
 * angle on from its previous value.
 */
#include "game/race/car/CarController.h"

#include <new>

#include "engine/core/math/TScMath.h"
#include "game/race/car/Car.h"
#include "game/race/rules/RaceAccess.h"

namespace {

const TScFixed kZero = TScFixed::fromRaw(0);
const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);
// Below this speed squared (per second) the brake key reverses.
const TScFixed kStandstill = TScFixed::fromRaw(655);  // 0.01

}  // namespace

CarController* CarController::create(Car* car) {
    return car ? new (std::nothrow) CarController(car) : nullptr;
}

CarController::CarController(Car* car) : m_car(car), m_analog(kZero), m_steering(kZero) {
    setGraph(car->getGraph());
    m_rules = raceModeOf(car->getGraph());
}

void CarController::preTick(TSeGraphGroup*, int32_t) {
    applyThrottle();
    applySteering();
}

void CarController::resetSteering() {
    // The car gets the zero with the next preTick; a held key or a remaining analog request turns
    // the wheels again from there.
    m_steering = kZero;
}

void CarController::addAnalogSteering(TScFixed delta) {
    m_analog = TScMath::clamp(m_analog + delta, -kOne, kOne);
}

void CarController::applyThrottle() {
    const bool nitro = m_nitro != 0;
    if (m_accelerate) {
        m_car->setThrottle(THROTTLE_ACCELERATE, nitro);
    } else if (m_brake) {
        const bool still = m_car->getVelocity().lengthSquared() <= kStandstill;
        // Reverse latches: at a speed of 0.2 (squared 0.04) the key brakes, below about 0.1 it
        // reverses, and it goes on reversing as the speed grows because the last command was
        // reverse.
        m_car->setThrottle(
            still || m_car->getThrottle() == THROTTLE_REVERSE ? THROTTLE_REVERSE : THROTTLE_BRAKE, nitro);
    } else if (nitro && m_car->isNitroReady()) {
        m_car->setThrottle(THROTTLE_ACCELERATE, true);
    } else {
        m_car->setThrottle(THROTTLE_COAST, nitro);
    }
}

void CarController::applySteering() {
    const CarPhysics& p = m_car->getPhysics();
    const TScFixed max = p.maxTurningAngle;
    const TScFixed rate = p.turningSpeed;
    TScFixed target;
    // With both keys held left wins, and either key leaves the analog request undecayed.
    if (m_left) {
        target = m_steering - rate;
    } else if (m_right) {
        target = m_steering + rate;
    } else if (m_analog != kZero) {
        // The pad asks for an angle; the wheels turn towards it at the turning speed while the
        // request itself decays towards straight ahead.
        const TScFixed wanted = m_analog * max;
        if (wanted < kZero) {
            const TScFixed turned = m_steering - rate;
            // The larger of two negative angles is the smaller turn: from 0 at a rate of 0.1
            // towards -0.5, this step ends at -0.1.
            target = wanted > turned ? wanted : turned;
            m_analog += p.returnConstant;
            if (m_analog > kZero)
                m_analog = kZero;
        } else {
            const TScFixed turned = m_steering + rate;
            target = turned < wanted ? turned : wanted;
            m_analog -= p.returnConstant;
            if (m_analog < kZero)
                m_analog = kZero;
        }
    } else {
        // Shrinks by a ratio, not a fixed step: a coefficient of 0.8 takes 0.5 to 0.4, then to
        // 0.32.
        target = m_steering * p.returnCoefficient;
    }
    m_steering = TScMath::clamp(target, -max, max);
    m_car->setSteering(m_steering);
}
