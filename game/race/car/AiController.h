#pragma once
// The computer driver: the opponents, the player's car in the demo race and every car on
// autopilot. It follows the level's path through an AiPath, steers towards a smoothed aim at the
// node it approaches, brakes above the node's speed (allowing more for skilled drivers) or when it
// points too far away, and fires nitro at random by its nitro happiness. Driver values are 16.16
// fractions; random draws come from the game's one generator. Owned by the car's CarDriver.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScVector.h"
#include "game/race/car/AiPath.h"
#include "game/race/car/CarController.h"

class GameRandom;

class AiController : public CarController {
public:
    // A computer driver of the car with the four driver values (aggression is kept, not used);
    // the car's nitro starts empty and refills "ai.nitro.reload.speed" times as fast. Null when
    // out of memory.
    static AiController* create(Car* car, TScFixed skill, TScFixed accuracy, TScFixed nitroHappiness,
                                TScFixed aggression);

    void preTick(TSeGraphGroup* node, int32_t unused) override;
    // Straight wheels, the aim ahead, and the path found anew at the next step.
    void resetSteering() override;
    // Cruise: no more racing, only coasting, or braking to a stop with `brake`.
    void setCruise(bool brake);
    bool isCruising() const { return m_cruise != 0; }

    const AiPath& getPath() const { return m_path; }
    TScFixed getSkill() const { return m_skill; }
    TScFixed getAccuracy() const { return m_accuracy; }
    TScFixed getNitroHappiness() const { return m_nitroHappiness; }
    TScFixed getAggression() const { return m_aggression; }
    const TScVector3& getAim() const { return m_aim; }

private:
    AiController(Car* car, TScFixed skill, TScFixed accuracy, TScFixed nitroHappiness, TScFixed aggression,
                 GameRandom* random);
    // Steering towards the aim; the misalignment (0 aligned .. 2.0 facing away).
    TScFixed steer(const TScVector3& position);
    bool wantsNitro();

    AiPath m_path;
    bool m_refind = true;
    TScVector3 m_aim;
    TScFixed m_directionTolerance;
    TScFixed m_maxTurningAngle;
    TScFixed m_steeringTolerance;
    TScFixed m_minBrakeSpeed;
    TScFixed m_skill;
    TScFixed m_accuracy;
    TScFixed m_nitroHappiness;
    TScFixed m_aggression;
    GameRandom* m_random;
    uint8_t m_cruise = 0;
    uint8_t m_cruiseBrake = 0;
};
