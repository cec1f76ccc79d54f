/*
 * Adds rotation to the translating body: torque, angular momentum and a quaternion orientation run
 * beside the linear quantities. The inherited integrate and respondToContacts keep control and
 * reach this code through virtual calls. Momenta and velocities are stored at a hundredth of their
 * per-second values, hence the factors of 100 and 1/100. The inertia tensors are normalised, so
 * going from angular momentum to angular velocity also needs the inverse inertia scale. Mass and
 * inertia must be set before the body is placed, and computeVelocity must run after a change of
 * orientation before the rotation or world inverse inertia is read.
 */
#include "engine/physics/dynamics/TSeQuatRigidBody.h"

#include <new>

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/collision/TSeShapes.h"
#include "engine/physics/contacts/TSeContactRecord.h"
#include "engine/physics/dynamics/TSeDynamicsMath.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"

using namespace tseConstants;

namespace {

const TScFixed kFive = TScFixed::fromInt(5);
const TScFixed kTwelve = TScFixed::fromInt(12);

// The pure quaternion of the angular velocity in radians per second.
TScQuaternion spinOf(const TScVector3& angularVelocity) {
    const TScVector3 w = angularVelocity * kHundred;
    return TScQuaternion(w.x, w.y, w.z, kZero);
}

TScMatrix3 diagonal(TScFixed x, TScFixed y, TScFixed z) {
    TScMatrix3 m;
    m.setScale(TScVector3(x, y, z));
    return m;
}

}  // namespace

TSeQuatRigidBody* TSeQuatRigidBody::create() {
    return new (std::nothrow) TSeQuatRigidBody();
}

TSeQuatRigidBody* TSeQuatRigidBody::createForNode(const TSeGraphGroup& node, int32_t volumeKind,
                                                  TScFixed mass) {
    TSeQuatRigidBody* body = create();
    // initFromNode belongs to the base but calls the virtual setMassFromVolume, so the inertia is
    // set here too. On failure the body is deleted, and the caller never holds a half-initialised
    // one.
    if (body && !body->initFromNode(node, volumeKind, mass)) {
        delete body;
        return nullptr;
    }
    return body;
}

TSeQuatRigidBody::TSeQuatRigidBody() : m_inverseInertiaScale(kOne), m_inertiaScale(kOne) {
    setControllerType(TYPE_QUATERNION_BODY);
    m_bodyInertia.setIdentity();
    m_bodyInverseInertia.setIdentity();
    // The base constructor has zeroed this matrix and copied it into the step-start record, so
    // that copy is renewed after the change.
    m_derived.worldInverseInertia.setIdentity();
    m_startDerived = m_derived;
}

// The stored sum is per hundredth of a second. With angular velocity (0, 0, 0.01) and a point 2
// along x from the centre, the turning part is (0, 0.02, 0), which comes out as 2 per second along
// y.
TScVector3 TSeQuatRigidBody::velocityAt(const TScVector3& point, const State& state,
                                        const Derived& derived) const {
    return (derived.velocity + tseCross(derived.angularVelocity, point - state.position)) * kHundred;
}

// A force at the state's position has no arm and gives no torque, which is how gravity, applied
// there by integrate, leaves the spin alone.
void TSeQuatRigidBody::addForce(const TScVector3& force, const TScVector3& point, const State& state,
                                Derived& derived) const {
    derived.force += force;
    derived.torque += tseCross(point - state.position, force);
}

// --- Inertia -------------------------------------------------------------------------------------

void TSeQuatRigidBody::setBoxInertia(const TScVector3& size, TScFixed mass) {
    // For a cube of side 2 and mass 1 the squared length is 12 and the product 24, so the scale is
    // 2 and its inverse 0.5. Each normalised square is then 4 and each diagonal entry 8 / 12 =
    // 2/3, an effective inertia of 4/3.
    m_mass = mass;
    const TScFixed product = mass * tseClampedLengthSquared(size) * kTwo;
    m_inertiaScale = product / kTwelve;
    // Saturating: a box without volume or mass has no finite inverse.
    m_inverseInertiaScale = tseDivide(kTwelve, product);
    // x (2 inverse scale x), with the 2 taken with x: the same product without wrapping 2 x a
    // large inverse scale.
    const auto normalisedSquare = [this](TScFixed x) { return x * (m_inverseInertiaScale * (x * 2)); };
    const TScFixed sx = normalisedSquare(size.x);
    const TScFixed sy = normalisedSquare(size.y);
    const TScFixed sz = normalisedSquare(size.z);
    m_bodyInertia =
        diagonal(mass * (sy + sz) / kTwelve, mass * (sx + sz) / kTwelve, mass * (sx + sy) / kTwelve);
    invertBodyInertia();
}

void TSeQuatRigidBody::setSphereInertia(TScFixed radius, TScFixed mass) {
    m_mass = mass;
    // Radius 1 and mass 5 give a product of 20, a scale of 4 and an inverse of 0.25; d is then 10
    // x 0.5 / 5 = 1, as for other spheres up to rounding.
    const TScFixed product = radius * (mass * 2 * radius) * kTwo;
    m_inertiaScale = product / kFive;
    // Saturating, as for the box.
    m_inverseInertiaScale = tseDivide(kFive, product);
    const TScFixed d = kTwo * mass * (radius * 2 * m_inverseInertiaScale) * radius / kFive;
    m_bodyInertia = diagonal(d, d, d);
    invertBodyInertia();
}

void TSeQuatRigidBody::invertBodyInertia() {
    // The copy is inverted in place. When that fails it is replaced by zeros, which makes the
    // angular velocity and the turning part of the impulse term zero as well.
    m_bodyInverseInertia = m_bodyInertia;
    if (!m_bodyInverseInertia.invert())
        m_bodyInverseInertia = diagonal(kZero, kZero, kZero);
}

void TSeQuatRigidBody::setMassFromVolume(const TSeGraphGroup& node, const TSeBoundingVolume& volume,
                                         TScFixed mass) {
    TSeSphere sphere;
    TSeBox box;
    TScMatrix4 boxToNode;
    // Inertia comes before placement because placeFromVolume ends in computeVelocity, which reads
    // the mass and the inverse tensor. An oriented box is measured along its own axes, the same
    // axes the body frame then takes.
    if (primaryShape(volume, sphere, box, boxToNode))
        setSphereInertia(sphere.radius, mass);
    else
        setBoxInertia(box.max - box.min, mass);
    placeFromVolume(node, volume);
}

// --- Integration ---------------------------------------------------------------------------------

void TSeQuatRigidBody::stepFrom(TScFixed dt, const State& from, State& to, const Derived& derived) {
    // Taken before to changes: at the midpoint of the two-step integrator this is the midpoint's
    // orientation.
    const TScQuaternion turn = (spinOf(derived.angularVelocity) * to.orientation).scaled(kHalf * dt);
    // These are copies because from and to may be one state, as stepEuler passes it.
    const TScQuaternion start = from.orientation;
    const TScVector3 angularMomentum = from.angularMomentum;
    TSeRigidBody::stepFrom(dt, from, to, derived);
    // The sum is slightly longer than a unit quaternion and stays so until computeVelocity
    // renormalises it. At 1 radian per second and a dt of 0.01, the identity gains a part of
    // length 0.005.
    to.orientation = start + turn;
    to.angularMomentum = tseLimited(angularMomentum + derived.torque * (dt * kOne) * kHundredth);
}

void TSeQuatRigidBody::computeVelocity(State& state, Derived& derived) const {
    // The reciprocal of the mass is formed first and then scales the momentum. Momentum and
    // velocity share the same storage scale, so the two hundred factors cancel up to rounding.
    derived.velocity = tseLimited(state.linearMomentum * tseDivide(kHundredth * kHundred, m_mass));
    // q is a reference, so the caller's own state is renormalised, not just the rotation derived
    // from it.
    TScQuaternion& q = state.orientation;
    const TScFixed norm = q.getNorm();
    // A quaternion too short to have a norm is no orientation; the identity stands in.
    if (norm == kZero)
        q.setIdentity();
    else
        q = q / norm;
    derived.rotation.setFromQuaternion(q);
    // Rows map body to world: world to body (the transpose), the body inverse, body to world.
    TScMatrix3 toBody = derived.rotation;
    toBody.transpose();
    derived.worldInverseInertia = toBody * m_bodyInverseInertia * derived.rotation;
    // The world tensor is normalised, so the inverse scale is put back here. This must follow the
    // rotation and tensor updates above, or the spin would belong to the previous orientation.
    derived.angularVelocity = tseLimited(derived.worldInverseInertia.transform(
        state.angularMomentum * (m_inverseInertiaScale * kHundred * kHundredth)));
}

void TSeQuatRigidBody::computeDerivative(const Derived& derived, State& out) const {
    TSeRigidBody::computeDerivative(derived, out);
    // out.orientation is input as well as output: it must hold the current orientation on entry.
    out.orientation = (spinOf(derived.angularVelocity) * out.orientation).scaled(kHalf);
    out.angularMomentum = derived.torque * kHundredth;
}

void TSeQuatRigidBody::clearForces(Derived& derived) const {
    derived.force = derived.torque = tseZeroVector();
}

void TSeQuatRigidBody::takeOrientation(const TScMatrix4& placement) {
    // The orientation goes into the state, not into the derived rotation as in the base; the
    // computeVelocity call that follows in resetToTransform derives the rotation from it.
    m_state.orientation.setFromMatrix(placement);
}

void TSeQuatRigidBody::addDampingForces(const TSePhysicsManager& manager, Derived& derived) const {
    TSeRigidBody::addDampingForces(manager, derived);
    derived.torque -= derived.angularVelocity * (manager.getAngularDamping() * kOne * kHundred);
}

// --- Contact response ----------------------------------------------------------------------------

TScVector3 TSeQuatRigidBody::restitutionImpulse(const TSeContactRecord& record, const TScVector3& vr,
                                                const TScVector3& n, TScFixed q, const State& working,
                                                const Derived& workingDerived) const {
    // The numerator is positive for an approaching contact: with restitution 0.5 and n.vr = -2 it
    // is 3.
    return impulseAlong(record, n, q, -(kOne + getRestitution(record)) * n.dot(vr), working, workingDerived);
}

TScVector3 TSeQuatRigidBody::frictionImpulse(const TSeContactRecord& record, const TScVector3& vr,
                                             const TScVector3& n, TScFixed q, const State& working,
                                             const Derived& workingDerived) const {
    // Minus the tangential part of the relative velocity.
    const TScVector3 t = tseProjectOn(n, vr, q) - vr;
    const TScFixed tt = tseClampedLengthSquared(t);
    // Without sliding there is no direction to push along, and tt would be a zero divisor. For n =
    // (0, 1, 0) and vr = (3, -2, 0), t is (-3, 0, 0) and tt is 9; friction 0.5 then gives the
    // numerator 4.5.
    if (tt <= kZero)
        return tseZeroVector();
    return impulseAlong(record, t, tt, -getSlidingFriction(record) * t.dot(vr), working, workingDerived);
}

TScFixed TSeQuatRigidBody::impulseTerm(const TScVector3& u, TScFixed q, TScFixed mass, const TScVector3& r,
                                       const TScMatrix3& inverseInertia) const {
    // Saturating: a massless side takes the largest term, that is no share of the impulse.
    return tseDivide(m_inertiaScale * q, mass) + u.dot(tseCross(inverseInertia.transform(tseCross(r, u)), r));
}

// This body's term is formed with its inertia scale as a factor, and the final multiplication by
// the scale takes it out again. With mass 2, scale 4, q = 1, no arm and no second body, K is 2,
// and a numerator of 3 gives 3 / 2 x 4 = 6, the mass times the numerator.
TScVector3 TSeQuatRigidBody::impulseAlong(const TSeContactRecord& record, const TScVector3& u, TScFixed q,
                                          TScFixed numerator, const State& working,
                                          const Derived& workingDerived) const {
    const TScVector3& p = record.contact.point;
    TScFixed k = impulseTerm(u, q, m_mass, p - working.position, workingDerived.worldInverseInertia);
    const TSeAnimationController* other = getOtherBody(record);
    const auto* b = other && other->getControllerType() == TYPE_QUATERNION_BODY
                        ? dynamic_cast<const TSeQuatRigidBody*>(other)
                        : nullptr;
    if (b) {
        // The other body's step-start records are read, so impulses it has already written to its
        // current state do not enter.
        k += impulseTerm(u, q, b->m_mass, p - b->getStartState().position,
                         b->getStartDerived().worldInverseInertia);
    }
    // The smallest positive value stands in for a zero divisor.
    if (k == kZero)
        k = tseRaw(1);
    // Saturating: a vanishing K gives the largest impulse, which the range limit then bounds.
    const TScFixed j = tseDivide(numerator, k) * m_inertiaScale;
    return u * j;
}

void TSeQuatRigidBody::applyContactImpulse(const TScVector3& impulse, const TScVector3& point, State& working,
                                           Derived& workingDerived) {
    // The arm is taken from the working position, and the same angular impulse goes to both
    // states: the working one lets later contacts see it, the current one keeps it.
    const TScVector3 angular = tseCross(point - working.position, impulse);
    TSeRigidBody::applyContactImpulse(impulse, point, working, workingDerived);
    working.angularMomentum = tseLimited(working.angularMomentum + angular);
    m_state.angularMomentum = tseLimited(m_state.angularMomentum + angular);
    // An impulse leaves the orientation as it is, so the world inverse inertia still holds and
    // only the velocity needs renewing.
    workingDerived.angularVelocity = tseLimited(workingDerived.worldInverseInertia.transform(
        working.angularMomentum * (m_inverseInertiaScale * kHundred * kHundredth)));
}
