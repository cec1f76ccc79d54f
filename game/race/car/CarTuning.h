#pragma once
// The numbers a car runs on. CarTuning holds the game-wide car settings ("BRD.ini", read through
// the settings stack, so that a pack may override them); CarPhysics holds one car's physics file
// ("car.%u.physics" of its pack). Absent keys read 0. Plain records, filled once per car.

#include <cstdint>

#include "engine/core/math/TScFixed.h"

class TScSettings;

// Reads of one settings source in the forms the car's keys use.
class CarSettingsReader {
public:
    explicit CarSettingsReader(const TScSettings* settings) : m_settings(settings) {}

    // The decimal value truncated to 16.16.
    TScFixed fixed(const char* key) const;
    int32_t integer(const char* key) const;
    // The integer part of the decimal value.
    int32_t integerPart(const char* key) const;
    float real(const char* key) const;
    // The text; null when absent (or without settings).
    const char* text(const char* key) const;

private:
    const TScSettings* m_settings;
};

// One engine sound source's crossfade over the rpm: start volume below position - width / 2,
// end volume from position + width / 2 on, linear in between.
struct CarCrossfade {
    TScFixed startVolume;
    TScFixed endVolume;
    TScFixed position;
    TScFixed width;
    TScFixed halfWidth;

    TScFixed volumeAt(TScFixed rpm) const;
};

struct CarTuning {
    // Sound sources and microphone.
    TScFixed microphoneRange;
    TScFixed playerMinRange, playerMaxRange;
    TScFixed botsMinRange, botsMaxRange;
    int32_t idleSwing, basicSwing;
    float idleRpmMultiplier, basicRpmMultiplier, botsRpmMultiplier;
    CarCrossfade idleCrossfade, basicCrossfade;
    TScFixed idleAccelerationVolume, basicAccelerationVolume;
    // Engine speed.
    TScFixed maxRevRpm, weightUp, weightDown, softening;
    TScFixed velocityToRpm;
    TScFixed gearRatios[4];
    TScFixed gearUp, gearDown;
    // Respawn rules (steps), air time (ms), vibration spacing (ms).
    int32_t offroadLimit, upsideDownLimit;
    int32_t midairTime;
    int32_t rumblerWait;
    TScFixed wheelRotationSpeed;
    // Tyre screech.
    TScFixed screechThreshold, screechVelocityThreshold, screechVolumeAdd, screechVolumeMultiplier;
    TScFixed screechBrakingThreshold, screechBrakingVolumeAdd;
    int32_t screechSwing, roofScreechSwing;
    // Landing and collision sounds.
    TScFixed landingThreshold, collisionThreshold;
    TScFixed jumpVolumeAdd, jumpVolumeMultiplier;
    int32_t jumpSwing;
    TScFixed carCollisionVolumeAdd, carCollisionVolumeMultiplier;
    int32_t carCollisionSwing;
    TScFixed otherCollisionVolumeAdd, otherCollisionVolumeMultiplier;
    int32_t otherCollisionSwing;
    TScFixed roofHitVolumeMultiplier;
    int32_t roofHitSwing;
    // Vibration: durations in ms, levels 0..1.0.
    int32_t jumpForceDuration, carCollisionForceDuration, otherCollisionForceDuration, nitroForceDuration;
    TScFixed jumpForceAdd, jumpForceMultiplier;
    TScFixed carCollisionForceAdd, carCollisionForceMultiplier;
    TScFixed otherCollisionForceAdd, otherCollisionForceMultiplier;
    TScFixed nitroForce;
    // Steps of going the wrong way before the warning.
    int32_t wrongWayLimit;
    // Chase camera.
    TScFixed cameraDistance, cameraHeight, cameraMinSpeed;
    // Damage and hold-offs (steps).
    int32_t spawnProtection;
    int32_t damageDisabled;
    int32_t doubleJumpLimit, doubleCollisionLimit;

    void read(const CarSettingsReader& in);
};

struct CarAxle {
    TScFixed friction, slidingFriction, lowerSlidingLimit, upperSlidingLimit;
};

struct CarPhysics {
    TScFixed mass, downforce;
    CarAxle front, rear;
    TScFixed springConstant, springDamping, forceScale;
    TScFixed enginePower, engineTorque, brakeForce;
    TScFixed maxTurningAngle, turningSpeed, returnCoefficient, returnConstant;
    TScFixed nitroStrength, nitroUsageSpeed;
    // Seconds.
    float nitroImpulseTime, nitroReloadTime;
    TScFixed hullDamageCoefficient, hullDamageLimit, wheelDamageCoefficient, wheelDamageMinCompression;
    TScFixed colliderDamageMultiplier;
    // Radians.
    TScFixed distortedFov;

    void read(const CarSettingsReader& in);
    // The first key whose value the car divides by and that is missing or not above 0; null
    // when all are usable.
    const char* findUnusableKey() const;
};
