// Car: the drivetrain (throttle modes, nitro, engine speed and gears), the engine sound, and what a
// car does per rendered frame (wheels, detail, chase camera, field of view, shadow, pitch jitter).
#include "engine/core/math/TScMath.h"
#include "engine/physics/dynamics/TSeDynamicsMath.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "game/app/sound/SoundManager.h"
#include "game/race/car/Car.h"
#include "game/race/car/CarBody.h"
#include "game/race/nodes/TrackSegmentNode.h"
#include "game/race/rules/RaceRules.h"
#include "game/race/track/TrackData.h"

using namespace tseConstants;

namespace {

// Gears run from 0 to 3, so gearRatios needs an entry for each of those indices.
constexpr int32_t kTopGear = 3;
// Once the race is over the engines fade out by 1 % a call.
const TScFixed kFade = TScFixed::fromRaw(64880);   // 0.99
const TScFixed kFovStep = TScFixed::fromRaw(327);  // 0.005 rad
// Display steering follows the body's steering by a fifth each frame.
const TScFixed kSteerFollow = TScFixed::fromRaw(13107);  // 0.2
// The two weights add up to one but for a single raw unit (13107 + 52428 = 65535), so a steadily
// held steering angle is reached and not overshot.
const TScFixed kSteerKeep = TScFixed::fromRaw(52428);    // 0.8
// Chase camera: the flattened forward axis keeps a little height so it never vanishes.
const TScFixed kForwardLift = kHundredth;
const TScFixed kCameraScale = TScFixed::fromRaw(3932);    // 0.06
const TScFixed kCameraHeight = TScFixed::fromRaw(45875);  // 0.7
const TScFixed kCameraKeep = TScFixed::fromInt(9);
const TScFixed kCameraBlend = TScFixed::fromRaw(6553);  // 0.1
const TScFixed kShadowLift = TScFixed::fromRaw(6553);   // 0.1

// The Hz of an engine speed for a sound source: rpm times the source's multiplier.
float engineHz(TScFixed rpm, float multiplier) {
    return rpm.toFloat() * multiplier;
}

}  // namespace

// --- Drivetrain ----------------------------------------------------------------------------------

void Car::setThrottle(ThrottleMode mode, bool nitro) {
    // Stored before anything else because updateRpm and updateEngineSound below read the mode from
    // the member, not from the argument.
    m_throttle = mode;
    // Must come before the drive call: the torque chosen there depends on m_nitroBurning. Nitro
    // strengthens the acceleration case alone.
    decideNitro(nitro);
    m_braking = mode == THROTTLE_BRAKE;
    if (m_body) {
        // The hold overrides what was just decided: whatever mode was asked for, the stored mode
        // becomes braking, so the rpm and sound code below see a braking car too.
        if (m_startHold) {
            // Held on the grid: every request brakes, with the brake lights on.
            m_body->brake(m_physics.brakeForce);
            m_braking = true;
            m_nitroBurning = false;
            m_throttle = THROTTLE_BRAKE;
        } else {
            // "engine.power" is above 0 (loadPhysics): the speed at which the drive force halves.
            const TScFixed speedFactor = kOne / m_physics.enginePower;
            switch (mode) {
                case THROTTLE_ACCELERATE:
                    m_body->drive(m_nitroBurning ? m_physics.engineTorque * m_physics.nitroStrength
                                                 : m_physics.engineTorque,
                                  speedFactor);
                    break;
                case THROTTLE_REVERSE:
                    m_body->drive(-m_physics.engineTorque, speedFactor);
                    break;
                case THROTTLE_COAST:
                    m_body->coast();
                    break;
                case THROTTLE_BRAKE:
                    m_body->brake(m_physics.brakeForce);
                    break;
            }
        }
        // Kept inside the body check because on the ground the engine speed is read from the
        // body's wheels.
        updateRpm();
    }
    // Runs without a body as well, with the last m_rpm.
    updateEngineSound();
}

// Nitro burns while it is wanted, the supply (m_nitroAmount) is not empty and the burst is ready.
// The burst charge is separate from the supply: updateNitro drains both while burning and refills
// just the charge. Released at a charge of 0.6, the burst stops being ready and the charge climbs
// from 0.6 until it is full again.
void Car::decideNitro(bool wanted) {
    if (!(wanted && m_nitroAmount > kZero && m_nitroReady)) {
        m_nitroBurning = false;
        // Letting go before the tank has recharged gives the rest of the charge away.
        if (!wanted && m_nitroCharge < kOne)
            m_nitroReady = false;
        return;
    }
    // The vibration is renewed on every burning call, but the sound needs m_nitroBurning to be
    // still false, so it plays at the start of a burst. That is why the flag is set last.
    if (m_racerIndex == 0) {
        vibrate(m_tuning.nitroForceDuration, m_tuning.nitroForce);
        if (!m_nitroBurning && m_nitroCharge >= kOne && m_raceStarted) {
            if (SoundManager* sounds = getSoundManager())
                sounds->playEffect(SFX_ENGINE_NITRO, 0.0f, TScFixed::fromRaw(-TSC_FIXED_ONE));
        }
    }
    m_nitroBurning = true;
}

// Wheels off the ground, or a car on its roof, give no usable road speed, so the rpm is moved by
// fixed amounts there. Otherwise it follows from the wheels' spin and the gear. Both results pass
// through the same smoothing at the end.
void Car::updateRpm() {
    const CarTuning& t = m_tuning;
    if (m_airborne || m_upsideDown) {
        // Wheels free: the engine revs up under throttle and falls back otherwise.
        if (m_throttle == THROTTLE_ACCELERATE)
            m_rpm += t.weightUp;
        else if (m_throttle == THROTTLE_BRAKE)
            m_rpm -= t.weightUp;
        else
            m_rpm -= t.weightDown;
        m_rpm = TScMath::clamp(m_rpm, kZero, t.maxRevRpm);
    } else {
        // The sum of wheels 2 and 3, not their mean, so velocityToRpm has to be tuned for twice
        // the spin of one wheel. The absolute value below makes the engine rev in reverse too.
        const TScFixed s = m_body->getWheel(2)->getSpinSpeed() + m_body->getWheel(3)->getSpinSpeed();
        m_rpm = t.velocityToRpm * TScMath::abs(s) * t.gearRatios[m_gear];
        // One shift up at most per call; the bounds on m_gear here and below keep the index within
        // gearRatios.
        if (m_rpm > t.gearUp && m_gear < kTopGear) {
            ++m_gear;
            m_rpm = m_rpm * t.gearRatios[m_gear];
        }
        if (m_rpm < t.gearDown && m_gear > 0) {
            --m_gear;
            m_rpm = m_rpm * t.gearRatios[m_gear];
        }
    }
    // Softening is the share kept from the previous call. With 0.75, a new 4000 after an old 2000
    // gives 1000 + 1500 = 2500. As the result is also the next call's starting point in the air, a
    // weightUp of 400 raises the rpm by 100 a call there.
    m_rpm = m_rpm * (kOne - t.softening) + m_smoothedRpm * t.softening;
    m_smoothedRpm = m_rpm;
}

// Racer 0 has an idle and a basic source, mixed by rpm; the other cars have a single source whose
// pitch follows the rpm. A negative idle source index skips the sound for either sort of car.
void Car::updateEngineSound() {
    if (m_nodes.idleSource < 0)
        return;
    const bool over = m_rules && m_rules->isRaceOver();
    if (m_racerIndex != 0) {
        TSeGraphSoundSource* bots = source(m_nodes.botsSource);
        bots->setFrequencyShift(engineHz(m_rpm, m_tuning.botsRpmMultiplier));
        if (over)
            bots->scaleVolume(kFade);
        return;
    }
    TSeGraphSoundSource* idle = source(m_nodes.idleSource);
    TSeGraphSoundSource* basic = source(m_nodes.basicSource);
    // The fade scales the volume already set, so the crossfade must not set it again once the race
    // is over. After 100 calls about 37 % is left (0.99 to the power 100).
    if (over) {
        idle->scaleVolume(kFade);
        basic->scaleVolume(kFade);
    } else {
        TScFixed idleVolume = m_tuning.idleCrossfade.volumeAt(m_rpm);
        TScFixed basicVolume = m_tuning.basicCrossfade.volumeAt(m_rpm);
        if (m_throttle == THROTTLE_ACCELERATE) {
            idleVolume = idleVolume * m_tuning.idleAccelerationVolume;
            basicVolume = basicVolume * m_tuning.basicAccelerationVolume;
        }
        idle->setVolume(idleVolume);
        basic->setVolume(basicVolume);
    }
    // Set during the fade too, so the pitch keeps following the engine while it dies away.
    idle->setFrequencyShift(engineHz(m_rpm, m_tuning.idleRpmMultiplier));
    basic->setFrequencyShift(engineHz(m_rpm, m_tuning.basicRpmMultiplier));
}

// --- Frame ---------------------------------------------------------------------------------------

void Car::frameUpdate(int32_t detail) {
    if (!m_body)
        return;
    updateWheelDisplay();
    updateDetail(detail);
    // The camera, the field of view and the pitch jitter belong to racer 0; other cars need just
    // their wheels and detail.
    if (m_racerIndex != 0)
        return;
    updateChaseCamera();
    updateFieldOfView();
    applyPitchJitter();
}

void Car::updateWheelDisplay() {
    // From 0 towards a steering of 0.5 the shown angle goes 0.1, 0.18, 0.244. This runs per frame,
    // so the frame rate sets how fast it catches up.
    m_displaySteering = kSteerFollow * m_body->getSteering() + kSteerKeep * m_displaySteering;
    for (int32_t n = 0; n < kWheels; ++n) {
        // Spin about the axle first, then steer, then the wheel's own place on the car.
        TScMatrix4 m = m_wheelMatrices[n];
        if (n < 2)
            m.rotateY(m_displaySteering);
        // The rotations go into a local copy. m_wheelMatrices keeps the resting pose, so the
        // angles do not pile up from frame to frame.
        m.rotateX(m_wheelSpin[n]);
        static_cast<TSeGraphBoundedNode*>(node(m_nodes.wheels[n]))->setLocalMatrix(m);
    }
}

// Detail 2 is the far level: the hull switches to its second drawable and the small parts are
// hidden. The shadow must be enabled before updateShadow, which may turn it off again when there
// is no ground below.
void Car::updateDetail(int32_t detail) {
    const bool near = detail != 2;
    static_cast<TSeGraphGeometry*>(node(m_nodes.hull))->setActiveDrawable(near ? 0 : 1);
    for (int32_t part : {m_nodes.pipes, m_nodes.windows, m_nodes.shadow}) node(part)->setEnabled(near);
    node(m_nodes.backlight)->setEnabled(near && m_braking);
    if (near)
        updateShadow();
}

void Car::updateChaseCamera() {
    const TScVector3& newest = m_velocityHistory[0];
    const TScVector3 nose = getAxis(2);
    TScVector3 f(nose.x, kForwardLift, nose.z);
    f.normalize();
    TScVector3 v(newest.x, kZero, newest.z);
    // cameraMinSpeed is compared with a squared length, so it is a squared speed. Taking the nose
    // direction for a slow car also keeps a near-zero vector out of normalize.
    if (v.lengthSquared() < m_tuning.cameraMinSpeed)
        v = f;
    v.normalize();
    // Rolling backwards the camera looks almost along the motion, else between motion and nose.
    TScVector3 d = newest.dot(f) < kZero
                       ? (v * TScFixed::fromInt(9) + f) * kCameraScale
                       : (v * TScFixed::fromInt(6) + f * TScFixed::fromInt(4)) * kCameraScale;
    // Negative because the offset is subtracted from the car's position below, which puts the
    // camera above the car.
    d.y = -(kCameraHeight * m_tuning.cameraHeight);
    if (m_orbit) {
        TScMatrix3 turn;
        turn.setRotationY(m_orbitAngle);
        d = turn.transform(d);
    }
    // Nine parts old offset to one part new: after ten frames about 65 % of a sudden change has
    // been made up. The distance is multiplied in afterwards and is not smoothed itself.
    m_chaseSmoothing = (m_chaseSmoothing * kCameraKeep + d) * kCameraBlend;
    TSeGraphCamera* chase = camera(m_nodes.carCamera);
    chase->setPosition(getPosition() - m_chaseSmoothing * m_tuning.cameraDistance);
    chase->setUp(TScVector3(kZero, kOne, kZero));
}

void Car::updateFieldOfView() {
    const bool cockpit = getGraph()->getActiveCameraIndex() == m_nodes.cockpitCamera;
    const TScFixed base = cockpit ? m_cockpitFovBase : m_chaseFovBase;
    // At or below the base there is nothing to narrow, and the camera is left alone. updateNitro
    // widens the view per step by ten times what a frame takes back here, so one widening step
    // needs ten frames to undo.
    if (m_fov <= base)
        return;
    if (!m_nitroBurning)
        m_fov -= kFovStep;
    camera(cockpit ? m_nodes.cockpitCamera : m_nodes.carCamera)->setFov(m_fov);
}

void Car::updateShadow() {
    // A negative height stands for no ground found; it hides the shadow further down.
    TScFixed h = TScFixed::fromInt(-1);
    const TScVector3 p = getPosition();
    if (m_trackData) {
        // The previous segment is tried when the current one gives no ground, which helps a car
        // that has just crossed from one to the other.
        for (int32_t segment : {m_segment, m_previousSegment}) {
            const TrackSegmentNode* s = m_trackData->getSegment(segment);
            h = s ? s->probeGround(p, nullptr) : h;
            if (h >= kZero)
                break;
        }
    }
    TSeGraphNode* shadow = node(m_nodes.shadow);
    shadow->setEnabled(h > kZero);
    if (h < kZero)
        h = kZero;
    // The world's down in the car's own axes: the rotation's inverse is its transpose.
    const TScVector3 down(-getAxis(0).y, -getAxis(1).y, -getAxis(2).y);
    auto* placed = static_cast<TSeGraphBoundedNode*>(shadow);
    TScMatrix4 m = placed->getLocalMatrix();
    // For a level car 0.5 above the road with no shadow offset, down is (0, -1, 0) and the shadow
    // sits at y = -0.5 + 0.1 = -0.4 in the car's axes, just above the road.
    const TScVector3 at = down * h - m_shadowOffset + TScVector3(kZero, kShadowLift, kZero);
    // Elements 12 to 14 are the translation; the shadow's rotation and scale stay as they were.
    m[12] = at.x;
    m[13] = at.y;
    m[14] = at.z;
    placed->setLocalMatrix(m);
}

void Car::applyPitchJitter() {
    if (m_nodes.idleSource < 0)
        return;
    source(m_nodes.idleSource)->shiftFrequency(pitchJitter(m_tuning.idleSwing));
    source(m_nodes.basicSource)->shiftFrequency(pitchJitter(m_tuning.basicSwing));
    SoundManager* sounds = getSoundManager();
    if (!sounds)
        return;
    // One screech is jittered per frame, and the tyres come first if both flags are set.
    if (m_tyreScreechPlaying)
        sounds->setEffectFrequency(SFX_TIRE_SCREECH, pitchJitter(m_tuning.screechSwing));
    else if (m_roofScreechPlaying)
        sounds->setEffectFrequency(SFX_METAL_SCREECH, pitchJitter(m_tuning.roofScreechSwing));
}
