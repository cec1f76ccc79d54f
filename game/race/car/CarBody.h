#pragma once
// The car's rigid body: a quaternion body whose four wheels replace the contact response at the
// tyres with a suspension and tyre model, plus downforce and the start hold that keeps a car on
// the grid until the race starts. The physics manager integrates it with the other bodies; the car
// runs its contact response once per step and takes its transform. The car creates and owns the
// body (and deletes it once the node has left the graph); the body owns its wheels.
//
// Wheel order: 0 left front, 1 right front, 2 left rear, 3 right rear. Units as TSeQuatRigidBody.

#include <cstdint>

#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScQuaternion.h"
#include "engine/physics/dynamics/TSeQuatRigidBody.h"
#include "game/race/car/CarWheel.h"

class TSeGraphGroup;

class CarBody : public TSeQuatRigidBody {
public:
    static constexpr int32_t kWheelCount = 4;

    // A body over the node's enabled colliders in a volume of the kind (the car passes the
    // oriented box), with the mass and the downforce; null when memory runs out or the kind is
    // not a volume kind.
    static CarBody* create(TSeGraphGroup* node, int32_t volumeKind, TScFixed mass, TScFixed downforce);
    ~CarBody() override;

    // --- Drivetrain ------------------------------------------------------------------------------
    // Every wheel drives with the force, halved at the speed 1 / speedFactor.
    void drive(TScFixed force, TScFixed speedFactor);
    void coast();
    void brake(TScFixed force);
    // The front wheels' lateral axes turn about Y by the angle (radians); the angle is kept.
    void setSteering(TScFixed angle);
    TScFixed getSteering() const { return m_steering; }

    // --- Wheels ----------------------------------------------------------------------------------
    CarWheel* getWheel(int32_t n) const { return m_wheels[n]; }
    // Where wheel n hangs: its locator's position in the car node's frame and its tyre collider's
    // graph index. placeWheels puts the wheels there.
    void setWheelMount(int32_t n, const TScVector3& locator, int32_t colliderIndex);
    // Each wheel at its locator moved to the height of the body's centre, without contact and
    // unsteered.
    void placeWheels();

    // --- Start hold ------------------------------------------------------------------------------
    // While held the body may settle vertically but not move across the ground.
    void setStartHold(bool on) { m_startHold = on; }
    bool isStartHeld() const { return m_startHold; }
    TScFixed getDownforce() const { return m_downforce; }

    // --- Body operations replaced ----------------------------------------------------------------
    // Wheel forces and downforce, then the quaternion body's stage; nothing when disabled.
    void integrate(int32_t mode, int32_t subStep) override;
    // The wheels take their tyres' records first; the body answers the rest.
    void respondToContacts() override;
    // Overwrites the state (another device's report of this car): position, orientation and the
    // two stored motion vectors; the derived record and every step-start copy follow, forces are
    // cleared, and out becomes the node transform of the new placement.
    void setState(TScMatrix4& out, const TScVector3& position, const TScQuaternion& orientation,
                  const TScVector3& linearMomentum, const TScVector3& angularMomentum);

private:
    CarBody();

    CarWheel* m_wheels[kWheelCount] = {};
    TScVector3 m_locators[kWheelCount];
    TScFixed m_downforce;
    TScFixed m_steering;
    bool m_startHold = false;
};
