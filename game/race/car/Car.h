#pragma once
// The race car as the rules and the track reach it: a scene node of type 2001 (GAME_NODE_CAR) that
// knows its racer. The level loader sets it up; the rules start it, hand it to the autopilot when it finishes
// or is wrecked, and pass on the repairs and nitro of level actions; the checkpoints and triggers read its
// racer. The graph owns every car.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScVector.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

class TrackData;

class Car : public TSeGraphGroup {
public:
    // --- Set up by the level loader --------------------------------------------------------------
    virtual void setRacerIndex(int32_t racer) = 0;
    // The level the car drives on (not owned by the car).
    virtual void setTrackData(TrackData* trackData) = 0;
    // Puts the car at the position, facing the target.
    virtual void respawn(const TScVector3& position, const TScVector3& target) = 0;

    // 0-based racer index; -1 until the level loader gives it one.
    virtual int32_t getRacerIndex() const = 0;
    // The start light has run: the car may drive.
    virtual void onRaceStart() = 0;
    // The car drives on by itself (finished or wrecked).
    virtual void switchToAutopilot() = 0;
    // Adds the amount (16.16, 1.0 = all) to the hull and every wheel.
    virtual void repair(TScFixed amount) = 0;
    // Adds the amount (16.16, 1.0 = a full tank) to the nitro.
    virtual void addNitro(TScFixed amount) = 0;

    // --- What the race simulation, view, screen and head-up display read ------------------------
    // By default they answer as a car standing still, intact and unseen by the track.
    // Conditions restored, sounds and microphone set for the racer, held until the start.
    virtual void resetForRace() {}
    // The track segment the car is on (its number); -1 none.
    virtual int32_t getTrackSegment() const { return -1; }
    // The body's position in the world.
    virtual TScVector3 getPosition() const {
        const TScMatrix4& m = getWorldMatrix();
        return TScVector3(m[12], m[13], m[14]);
    }
    // The lowest of the hull and wheel conditions, 0 to 1.0 (intact).
    virtual TScFixed getCondition() const { return TScFixed::fromInt(1); }
    virtual bool isDamageDisabled() const { return false; }
    // The nitro lamp: lit while the nitro is ready, blinking while it burns.
    virtual bool getNitroIndicator() const { return false; }
    // Both 0 to 1.0.
    virtual TScFixed getNitroAmount() const { return TScFixed::fromRaw(0); }
    virtual TScFixed getNitroCharge() const { return TScFixed::fromRaw(0); }
    // The spin speed of a wheel (0 left front, 1 right front, 2 left rear, 3 right rear).
    virtual TScFixed getWheelSpinSpeed(int32_t /*wheel*/) const { return TScFixed::fromRaw(0); }
    // The steering angle (16.16 radians, negative to the left).
    virtual TScFixed getSteering() const { return TScFixed::fromRaw(0); }
    // How far round the lap the car is, 0 to 1.0.
    virtual TScFixed getProgress() const { return TScFixed::fromRaw(0); }
    // Simulation ms since the car was last put on the track.
    virtual int32_t getRunningTime() const { return 0x7FFFFFFF; }
    // The chase camera circles the car.
    virtual void setOrbitCamera(bool /*on*/) {}
    // Graph indices of the chase and the cockpit camera; -1 none.
    virtual int32_t getChaseCamera() const { return -1; }
    virtual int32_t getCockpitCamera() const { return -1; }
};
