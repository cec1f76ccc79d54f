#pragma once
// One wheel of a CarBody: where it is mounted, the suspension and tyre model that stands in for
// the body's own contact response at the tyre, and the drive, coast or brake command of the
// drivetrain. The body owns its four wheels; each step the body first lets every wheel collect the
// contacts of its tyre collider (the deepest sets the compression), then, in each integration
// stage, every wheel pushes the body at its attach point.
//
// All values are 16.16. Velocities follow the body's units (per second, TSeQuatRigidBody).

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMatrix3.h"
#include "engine/core/math/TScVector.h"

class TSeContactRecord;
class TSePhysicsManager;
class TSeRigidBody;

enum WheelDriveMode : int32_t { WHEEL_DRIVE = 0, WHEEL_COAST = 1, WHEEL_BRAKE = 2 };

class CarWheel {
public:
    // Coasting, no contact, lateral axis (-1.0, 0, 0); no collider.
    CarWheel();
    virtual ~CarWheel() = default;
    CarWheel(const CarWheel&) = delete;
    CarWheel& operator=(const CarWheel&) = delete;

    // --- Tyre and suspension parameters (the physics file's front or rear set) ------------------
    void setAxisFriction(TScFixed f) { m_axisFriction = f; }
    void setSlidingFriction(TScFixed f) { m_slidingFriction = f; }
    // The lateral speeds below which the tyre grips fully and above which it slides; the squares
    // are kept with them.
    void setLowerSlidingLimit(TScFixed v);
    void setUpperSlidingLimit(TScFixed v);
    void setSpringConstant(TScFixed k) { m_springConstant = k; }
    void setSpringDamping(TScFixed c) { m_springDamping = c; }
    // Grip per unit of suspension force, capped at 1.0.
    void setForceScale(TScFixed s) { m_forceScale = s; }

    // --- Mount -------------------------------------------------------------------------------------
    // In the car node's frame.
    void setAttachPoint(const TScVector3& p) { m_attachPoint = p; }
    const TScVector3& getAttachPoint() const { return m_attachPoint; }
    // Body axes; unit length.
    void setLateralAxis(const TScVector3& axis) { m_lateralAxis = axis; }
    const TScVector3& getLateralAxis() const { return m_lateralAxis; }
    // Graph index of the tyre collider whose contacts this wheel takes.
    void setColliderIndex(int32_t index) { m_colliderIndex = index; }
    int32_t getColliderIndex() const { return m_colliderIndex; }

    // --- Drivetrain command ------------------------------------------------------------------------
    // The drive force halves at the speed 1 / speedFactor.
    void setDrive(TScFixed force, TScFixed speedFactor);
    void setCoast() { m_mode = WHEEL_COAST; }
    void setBrake(TScFixed force);
    WheelDriveMode getMode() const { return m_mode; }
    TScFixed getDriveForce() const { return m_driveForce; }
    TScFixed getSpeedFactor() const { return m_speedFactor; }
    TScFixed getBrakeForce() const { return m_brakeForce; }

    // --- One step --------------------------------------------------------------------------------
    // Forgets the last step's contact: compression, compression speed and contact friction 0.
    void clearContact();
    // Takes a record of this wheel's tyre collider (false for any other): the deepest along up
    // sets the compression (at most 1.0), its compression speed and its grip. A taken record is
    // unlinked from its list even when it was not the deepest, so the body never answers it.
    bool collectContact(const TScVector3& up, TSeContactRecord* record, const TSePhysicsManager* manager);
    // The suspension, tyre and drive forces of this wheel on the body, at the attach point;
    // `rotation` is the body's (row vectors, body to world).
    void applyForces(const TScMatrix3& rotation, TSeRigidBody& body);

    TScFixed getCompression() const { return m_compression; }
    TScFixed getCompressionSpeed() const { return m_compressionSpeed; }
    TScFixed getContactFriction() const { return m_contactFriction; }
    // Rolling speed along the wheel's forward axis, negative backwards.
    TScFixed getSpinSpeed() const { return m_spinSpeed; }
    void setSpinSpeed(TScFixed s) { m_spinSpeed = s; }
    // 0 gripping to 1.0 sliding.
    TScFixed getSkid() const { return m_skid; }

private:
    // The sideways force of the tyre for the lateral velocity vl at grip K; sets the skid.
    TScVector3 lateralForce(const TScVector3& vl, TScFixed k);

    TScFixed m_axisFriction;
    TScFixed m_slidingFriction;
    TScFixed m_upperLimit;
    TScFixed m_upperLimitSquared;
    TScFixed m_lowerLimit;
    TScFixed m_lowerLimitSquared;
    TScFixed m_springConstant;
    TScFixed m_springDamping;
    TScFixed m_forceScale;
    WheelDriveMode m_mode = WHEEL_COAST;
    TScFixed m_driveForce;
    TScFixed m_speedFactor;
    TScFixed m_brakeForce;
    TScVector3 m_lateralAxis;
    TScVector3 m_attachPoint;
    int32_t m_colliderIndex = -1;
    TScFixed m_compression;
    TScFixed m_compressionSpeed;
    TScFixed m_contactFriction;
    TScFixed m_spinSpeed;
    TScFixed m_skid;
};
