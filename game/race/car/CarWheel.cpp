/*
 * Models a wheel as a spring and damper with a tyre, and pushes the body with their summed force
 * at the mount. Contact collection leaves a compression, which applyForces turns into a suspension
 * force; that force sets the grip, and the grip scales the sideways, drive and brake forces. A
 * wheel without contact therefore adds no force, though its spin may still change. The drive
 * command stays in effect until another one replaces it.
 */
#include "game/race/car/CarWheel.h"

#include "engine/core/math/TScMath.h"
#include "engine/physics/contacts/TSeContactRecord.h"
#include "engine/physics/dynamics/TSeDynamicsMath.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/physics/dynamics/TSeRigidBody.h"
#include "engine/scene/graph/TSeGraphMath.h"

using namespace tseConstants;

namespace {

// 0.98 truncated: an airborne driven wheel loses 2 % of its spin per integration stage.
const TScFixed kAirSpinDecay = TScFixed::fromRaw(64225);

}  // namespace

CarWheel::CarWheel()
    : m_axisFriction(kZero),
      m_slidingFriction(kZero),
      m_upperLimit(kZero),
      m_upperLimitSquared(kZero),
      m_lowerLimit(kZero),
      m_lowerLimitSquared(kZero),
      m_springConstant(kZero),
      m_springDamping(kZero),
      m_forceScale(kZero),
      m_driveForce(kZero),
      m_speedFactor(kZero),
      m_brakeForce(kZero),
      m_lateralAxis(-kOne, kZero, kZero),
      m_attachPoint(tseZeroVector()),
      m_compression(kZero),
      m_compressionSpeed(kZero),
      m_contactFriction(kZero),
      m_spinSpeed(kZero),
      m_skid(kZero) {}

// lateralForce compares squared speeds and takes a root only between the limits. The square has to
// fit 16.16, so a limit must stay below about 181.
void CarWheel::setLowerSlidingLimit(TScFixed v) {
    m_lowerLimit = v;
    m_lowerLimitSquared = v * v;
}

void CarWheel::setUpperSlidingLimit(TScFixed v) {
    m_upperLimit = v;
    m_upperLimitSquared = v * v;
}

void CarWheel::setDrive(TScFixed force, TScFixed speedFactor) {
    m_mode = WHEEL_DRIVE;
    m_driveForce = force;
    m_speedFactor = speedFactor;
}

void CarWheel::setBrake(TScFixed force) {
    m_mode = WHEEL_BRAKE;
    m_brakeForce = force;
}

// collectContact accepts only a depth above the stored compression, so without this reset an old
// deep contact would hide a new shallow one.
void CarWheel::clearContact() {
    m_compression = m_compressionSpeed = m_contactFriction = kZero;
}

bool CarWheel::collectContact(const TScVector3& up, TSeContactRecord* record,
                              const TSePhysicsManager* manager) {
    if (record->ownSubCollider != m_colliderIndex)
        return false;
    // Only the part along up counts: a depth of 0.2 with its normal 60 degrees off up gives 0.1. A
    // normal pointing down gives a negative value, which cannot beat the initial 0.
    const TScFixed a = up.dot(record->contact.normal * record->contact.depth);
    if (a > m_compression) {
        m_compression = a < kOne ? a : kOne;
        // Negative while the tyre sinks in. applyForces subtracts it, so damping adds to the push
        // on the way in and reduces it on the way out.
        m_compressionSpeed = up.dot(record->ownPointVelocity - record->otherPointVelocity);
        m_contactFriction = manager ? manager->getSlidingFriction(*record) : kZero;
    }
    record->unlink();
    return true;
}

void CarWheel::applyForces(const TScMatrix3& rotation, TSeRigidBody& body) {
    const TScVector3 up(rotation[3], rotation[4], rotation[5]);
    TScVector3 p;
    body.localToWorld(p, m_attachPoint);
    const TScVector3 lateral = rotation.transform(m_lateralAxis);
    // For an unrotated body and the default lateral axis, (0, 1, 0) x (-1, 0, 0) gives (0, 0, 1).
    const TScVector3 forward = tseCross(up, lateral);

    // The spring and damper products are taken on a sixteenth of the factors, then scaled back,
    // so that stiff springs stay inside 16.16; the suspension pushes, it never pulls.
    TScFixed suspension =
        (m_compression * (m_springConstant / 16) - m_compressionSpeed * (m_springDamping / 16)) * 16;
    if (suspension < kZero)
        suspension = kZero;
    TScVector3 force = up * suspension;
    TScFixed grip = m_forceScale * suspension;
    if (grip > kOne)
        grip = kOne;

    TScVector3 v;
    body.getPointVelocity(v, p);
    tseLimitVectorRange(v);
    const TScVector3 vl = lateral * lateral.dot(v);
    const TScVector3 vf = forward * forward.dot(v);
    const bool touching = m_compression > kZero;
    // On the ground the spin is taken from the forward velocity; in the air the previous value
    // carries on, decaying under drive, unchanged when coasting and zeroed by the brake.
    if (touching) {
        const TScFixed rolling = TScMath::sqrtFast(vf.lengthSquared());
        m_spinSpeed = vf.dot(forward) < kZero ? -rolling : rolling;
        force -= lateralForce(vl, m_contactFriction * grip);
    }

    switch (m_mode) {
        case WHEEL_DRIVE:
            if (touching) {
                // This is the full speed, sideways part included, so a sliding car gets less drive
                // too.
                const TScFixed speed = TScMath::sqrt(v.lengthSquared());
                // The divisor is at least 1.0 for a speed factor above 0: the quotient cannot leave
                // the range.
                force += forward * ((grip * m_driveForce) / (m_speedFactor * speed + kOne));
            } else {
                m_spinSpeed = m_spinSpeed * kAirSpinDecay;
            }
            break;
        case WHEEL_COAST:
            break;
        case WHEEL_BRAKE:
            if (touching)
                force -= vf * (m_brakeForce * grip);
            else
                m_spinSpeed = kZero;
            break;
    }
    body.applyForce(force, p);
}

TScVector3 CarWheel::lateralForce(const TScVector3& vl, TScFixed k) {
    const TScFixed q = vl.lengthSquared();
    if (q <= m_lowerLimitSquared) {
        m_skid = kZero;
        return vl * (m_axisFriction * k);
    }
    // With equal limits this test fails for any speed that gets here, so the division by their
    // difference is skipped.
    if (q < m_upperLimitSquared) {
        // Between the limits the friction blends linearly from gripping to sliding; here
        // upper > lower, so the quotient lies in 0..1.0.
        const TScFixed t = (TScMath::sqrt(q) - m_lowerLimit) / (m_upperLimit - m_lowerLimit);
        m_skid = t;
        return vl * (k * (m_axisFriction + t * (m_slidingFriction - m_axisFriction)));
    }
    m_skid = kOne;
    return vl * (k * m_slidingFriction);
}
