#pragma once
// The full rigid body (controller type 2): position, orientation as a unit quaternion, linear and
// angular momentum, a box or sphere inertia, forces with torques, and a contact response whose
// restitution and friction impulses also turn the body. The game's car body derives from it.
// Ownership and stepping as TSeRigidBody.
//
// Inertia is split into a scale k and a normalised tensor near the identity, so that the
// fixed-point tensor keeps its precision: the true inertia is k times the tensor. A tensor that
// cannot be inverted gets a zero inverse: the body does not turn.

#include <cstdint>

#include "engine/core/math/TScMatrix3.h"
#include "engine/physics/dynamics/TSeRigidBody.h"

class TSeQuatRigidBody : public TSeRigidBody {
public:
    // Identity orientation and body frame, zero state, scales 1.0; null when memory runs out.
    static TSeQuatRigidBody* create();
    // create, then initFromNode; null when either fails.
    static TSeQuatRigidBody* createForNode(const TSeGraphGroup& node, int32_t volumeKind, TScFixed mass);
    TSeQuatRigidBody();

    // (velocity + angular velocity x (point - position)) x 100.
    TScVector3 velocityAt(const TScVector3& point, const State& state, const Derived& derived) const override;
    // Force, and the torque of the force at the point about the state's position.
    void addForce(const TScVector3& force, const TScVector3& point, const State& state,
                  Derived& derived) const override;

    // Inertia of a solid box of full size s: k = m |s|^2 / 6 with diagonal tensor entries
    // (y^2 + z^2) / |s|^2 and so on, which makes the effective inertia m (y^2 + z^2) / 6.
    void setBoxInertia(const TScVector3& size, TScFixed mass);
    // k = 4 m r^2 / 5 and the identity tensor.
    void setSphereInertia(TScFixed radius, TScFixed mass);
    // The box kinds take the box inertia of the (oriented) box's size, the sphere kinds the sphere
    // inertia of the radius; then as TSeRigidBody.
    void setMassFromVolume(const TSeGraphGroup& node, const TSeBoundingVolume& volume,
                           TScFixed mass) override;
    // The orientation advances by the angular velocity taken at to's own orientation.
    void stepFrom(TScFixed dt, const State& from, State& to, const Derived& derived) override;
    // Velocities, the renormalised orientation (a zero one becomes the identity), rotation and
    // world inverse inertia.
    void computeVelocity(State& state, Derived& derived) const override;
    void computeVelocities(State& state, Derived& derived) const { computeVelocity(state, derived); }
    void computeDerivative(const Derived& derived, State& out) const override;
    void clearForces(Derived& derived) const override;
    // Against another quaternion body both masses and inertias count; anything else is immovable.
    TScVector3 restitutionImpulse(const TSeContactRecord& record, const TScVector3& vr, const TScVector3& n,
                                  TScFixed q, const State& working,
                                  const Derived& workingDerived) const override;
    TScVector3 frictionImpulse(const TSeContactRecord& record, const TScVector3& vr, const TScVector3& n,
                               TScFixed q, const State& working,
                               const Derived& workingDerived) const override;

    TScFixed getInertiaScale() const { return m_inertiaScale; }
    TScFixed getInverseInertiaScale() const { return m_inverseInertiaScale; }
    const TScMatrix3& getBodyInertia() const { return m_bodyInertia; }
    const TScMatrix3& getBodyInverseInertia() const { return m_bodyInverseInertia; }

protected:
    void takeOrientation(const TScMatrix4& placement) override;
    void addDampingForces(const TSePhysicsManager& manager, Derived& derived) const override;
    void applyContactImpulse(const TScVector3& impulse, const TScVector3& point, State& working,
                             Derived& workingDerived) override;

private:
    // The inverse of the body inertia, zero when it has none.
    void invertBodyInertia();
    // K of an impulse along direction u at arm r with the normalised world inverse inertia, with
    // its q the squared length of u: k q / m + u . ((Iw (r x u)) x r).
    TScFixed impulseTerm(const TScVector3& u, TScFixed q, TScFixed mass, const TScVector3& r,
                         const TScMatrix3& inverseInertia) const;
    // The impulse along u: the numerator over K (the sum of this body's term and, for another
    // quaternion body, that body's) times k.
    TScVector3 impulseAlong(const TSeContactRecord& record, const TScVector3& u, TScFixed q,
                            TScFixed numerator, const State& working, const Derived& workingDerived) const;

    TScMatrix3 m_bodyInertia;
    TScMatrix3 m_bodyInverseInertia;
    TScFixed m_inverseInertiaScale;
    TScFixed m_inertiaScale;
};
