/*
 * Moves a body by integrating forces into momentum and position, then corrects it for contacts. In
 * a step, beginStep saves the starting records, integrate advances the current state,
 * respondToContacts adds impulses and a position shift, and getTransform refreshes the velocities
 * and yields the node's transform. The contact response works on copies of the step-start records
 * while adding the same impulses to the current state. Rotation enters through virtual methods
 * that a derived body overrides. The body frame links the node's transform to the body's placement
 * and must be set before the body is placed.
 */
#include "engine/physics/dynamics/TSeRigidBody.h"

#include <new>

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/collision/TSeShapes.h"
#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/contacts/TSeContactRecord.h"
#include "engine/physics/dynamics/TSeDynamicsMath.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/nodes/TSeGraphBoundedNode.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

using namespace tseConstants;

namespace {

void zeroRecords(TSeRigidBodyState& s, TSeRigidBodyDerived& d) {
    s.position = s.linearMomentum = s.angularMomentum = tseZeroVector();
    s.orientation.setIdentity();
    // A zero inverse inertia means that no torque can turn the body, which suits one that only
    // translates.
    for (TScFixed& e : d.worldInverseInertia.m) e = kZero;
    d.rotation.setIdentity();
    d.velocity = d.angularVelocity = d.force = d.torque = tseZeroVector();
}

}  // namespace

TSeRigidBody* TSeRigidBody::create() {
    return new (std::nothrow) TSeRigidBody();
}

TSeRigidBody* TSeRigidBody::createForNode(const TSeGraphGroup& node, int32_t volumeKind, TScFixed mass) {
    TSeRigidBody* body = create();
    // initFromNode fails only for a volume kind out of range; the body is then deleted here, as
    // the caller gets no pointer to it.
    if (body && !body->initFromNode(node, volumeKind, mass)) {
        delete body;
        return nullptr;
    }
    return body;
}

TSeRigidBody::TSeRigidBody() : m_mass(kZero) {
    // A derived constructor runs after this one and may set its own type. The type matters later,
    // because the impulse methods use it to decide whether the other body's mass counts.
    setControllerType(TYPE_MATRIX_BODY);
    zeroRecords(m_state, m_derived);
    m_startState = m_savedState = m_state;
    m_startDerived = m_derived;
    TScMatrix4 identity;
    identity.setIdentity();
    setBodyFrame(identity);
}

// --- Body interface ------------------------------------------------------------------------------

void TSeRigidBody::beginStep() {
    // This has to run before integrate changes the current records: the contact response starts
    // from these copies, and another quaternion body reads them for its own impulses.
    copyState(m_state, m_startState);
    copyDerived(m_derived, m_startDerived);
}

void TSeRigidBody::integrate(int32_t mode, int32_t subStep) {
    const TSePhysicsManager* manager = getPhysicsManager();
    if (isDisabled() || !manager)
        return;
    // Gravity and damping are added at each sub-step, since the forces are cleared at the end of
    // each. The damping therefore uses the velocity of that stage, which in the second midpoint
    // sub-step is the midpoint velocity.
    addForce(manager->getGravity() * (m_mass * kOne), m_state.position, m_state, m_derived);
    addDampingForces(*manager, m_derived);
    TScFixed dt;
    manager->getTimeStep(dt);
    if (mode == TSePhysicsManager::INTEGRATOR_MIDPOINT) {
        if (subStep == 0) {
            // The second sub-step starts again from this copy. With a dt of 0.02, sub-step 0 moves
            // the state on by 0.01 to find the midpoint, and sub-step 1 covers the full 0.02 from
            // the saved state.
            copyState(m_state, m_savedState);
            stepEuler(kHalf * dt, m_state, m_derived);
            // The derivative at the midpoint drives the full step.
            computeVelocity(m_state, m_derived);
        } else if (subStep == 1) {
            // m_state still holds the midpoint here, and a derived stepFrom may read it before
            // overwriting it.
            stepFrom(dt, m_savedState, m_state, m_derived);
        }
    } else if (subStep == 0) {
        // The position advances with the velocity from before this step's forces; the new momentum
        // reaches the velocity at the next computeVelocity, which getTransform calls.
        stepEuler(dt, m_state, m_derived);
    }
    clearForces(m_derived);
}

void TSeRigidBody::respondToContacts() {
    TSeGraphGroup* node = getNodeGroup();
    TSeContactList* contacts = node ? node->getContacts() : nullptr;
    if (isDisabled()) {
        // A disabled body still empties its list, so that old contacts do not wait for the moment
        // it is enabled again.
        if (contacts)
            contacts->clear();
        return;
    }
    TScVector3 correction = tseZeroVector();
    if (contacts) {
        // Approach speeds are judged from the start of the step. Each impulse updates these
        // copies, so the next selection sees what the earlier ones achieved.
        State working = m_startState;
        Derived workingDerived = m_startDerived;
        const TScFixed rate = getStepRate();
        Selection best;
        // Each round handles one contact and unlinks it, so the list shrinks and the loop ends.
        // The rest are weighed again every time, because an impulse or correction may have settled
        // them or made them approach.
        while (selectContact(*contacts, correction, working, workingDerived, rate, best)) {
            const TScVector3& n = best.record->contact.normal;
            const TScFixed q = tseClampedLengthSquared(n);
            // The friction part is divided by mass times step rate before it joins the restitution
            // part: with mass 2 at 50 steps per second, by 100.
            TScVector3 impulse =
                restitutionImpulse(*best.record, best.relativeVelocity, n, q, working, workingDerived) +
                tseDivide(frictionImpulse(*best.record, best.relativeVelocity, n, q, working, workingDerived),
                          m_mass * rate);
            // The range is limited while the impulse is still real momentum. The next line
            // converts it to stored units, so 250 becomes 2.5.
            tseLimitVectorRange(impulse);
            applyContactImpulse(impulse * kHundredth, best.record->contact.point, working, workingDerived);
            correction += best.penetration;
            best.record->unlink();
        }
        // What no impulse answered is still pushed out, each record against the correction so far.
        TSeContactRecord* next = nullptr;
        for (TSeContactRecord* r = contacts->getFirst(); r; r = next) {
            // The successor is fetched first because unlinking takes r out of the list being
            // walked.
            next = r->getNext();
            r->unlink();
            const TScVector3 pen = uncovered(*r, correction);
            if (pen.dot(r->contact.normal) > kZero)
                correction += pen;
        }
    }
    // The correction shifts the position alone and adds no momentum, so pushing a body out does
    // not speed it up.
    m_state.position += correction;
}

bool TSeRigidBody::selectContact(const TSeContactList& contacts, const TScVector3& correction,
                                 const State& working, const Derived& workingDerived, TScFixed rate,
                                 Selection& best) const {
    // The caller reuses best from round to round; without this reset it would still name the
    // record unlinked in the last round, and the loop would not end.
    best.record = nullptr;
    for (TSeContactRecord* r = contacts.getFirst(); r; r = r->getNext()) {
        const TScVector3 pen = uncovered(*r, correction);
        if (pen.dot(r->contact.normal) <= kZero)
            continue;
        // The other point's velocity is per step, so the step rate brings it to the per-second
        // value that velocityAt returns.
        const TScVector3 vr =
            velocityAt(r->contact.point, working, workingDerived) - r->otherPointVelocity * rate;
        // The penetration points along the normal, so a negative product means the body is moving
        // further in; a resting or separating contact gets no impulse.
        const TScFixed m = pen.dot(vr);
        if (m >= kZero)
            continue;
        // Saturating: a slow approach gives the largest ratio, not a wrapped one.
        const TScFixed ratio = tseDivide(-tseClampedLengthSquared(pen), m);
        // The ratio is depth over approach speed, a time. For a depth of 0.2, a speed of 1 gives
        // 0.04 / 0.2 = 0.2 and a speed of 4 gives 0.05, so the slower contact wins.
        if (!best.record || ratio > best.ratio)
            best = Selection{r, pen, vr, ratio};
    }
    return best.record != nullptr;
}

void TSeRigidBody::getTransform(TScMatrix4& out) {
    // Integration and contacts have changed the state since the last refresh, and a turning body's
    // rotation must match it before the placement is built. The placement is body frame times node
    // transform, so the inverse frame in front gives the node transform back.
    computeVelocity(m_state, m_derived);
    out.setProduct(m_bodyFrameInverse, tsePlacement(m_derived.rotation, m_state.position));
}

void TSeRigidBody::getPointVelocity(TScVector3& out, const TScVector3& worldPoint) {
    out = velocityAt(worldPoint, m_state, m_derived);
}

void TSeRigidBody::localToWorld(TScVector3& out, const TScVector3& point) {
    // The point goes from the node's frame to the body's, then to the world. The derived record is
    // not refreshed here, so the rotation is the one from the last computeVelocity.
    const TScVector3 inBody = m_bodyFrameInverseScaled.transformPoint(point);
    out = tsePlacement(m_derived.rotation, m_state.position).transformPoint(inBody);
}

void TSeRigidBody::applyForce(const TScVector3& force, const TScVector3& worldPoint) {
    // The force only accumulates; it acts in the next integrate call, which then clears it.
    if (!isDisabled())
        addForce(force, worldPoint, m_state, m_derived);
}

bool TSeRigidBody::initFromNode(const TSeGraphGroup& node, int32_t volumeKind, TScFixed mass) {
    // The range is checked before the cast, so the volumes below are built with a valid kind.
    if (volumeKind < TSeBoundingVolume::SPHERE || volumeKind > TSeBoundingVolume::ORIENTED_BOX)
        return false;
    const auto kind = static_cast<TSeBoundingVolume::Kind>(volumeKind);
    TSeBoundingVolume merged(kind);
    TSeBoundingVolume part(kind);
    bool first = true;
    const TSeGraph* graph = node.getGraph();
    for (TSeGraphNode* c = node.getFirstCollider(); c; c = graph->getNode(c->getNextSiblingIndex())) {
        if (!c->isEnabled())
            continue;
        // The collider list holds colliders only, and every collider is a bounded node.
        const TScMatrix4& placement = static_cast<TSeGraphBoundedNode*>(c)->getLocalMatrix();
        // The first enabled collider writes straight into the result, so the initial empty volume
        // is not merged into the bounds.
        TSeBoundingVolume& into = first ? merged : part;
        c->computeLocalBounds(&into);
        // Each part is brought from its collider's frame into the node's before merging; otherwise
        // boxes or spheres in different frames would be combined.
        into.transform(placement);
        if (!first)
            merged.merge(part);
        first = false;
    }
    // This is virtual: a derived body sets its inertia from the same volume.
    setMassFromVolume(node, merged, mass);
    return true;
}

TScVector3 TSeRigidBody::velocityAt(const TScVector3&, const State&, const Derived& derived) const {
    return derived.velocity * kHundred;
}

void TSeRigidBody::addForce(const TScVector3& force, const TScVector3&, const State&,
                            Derived& derived) const {
    derived.force += force;
}

// --- Frame, placement, integration ---------------------------------------------------------------

void TSeRigidBody::setBodyFrame(const TScMatrix4& frame) {
    m_bodyFrame = frame;
    m_bodyFrameInverse = frame;
    // This inverse relies on the frame being a rotation and a translation only; a scaled frame
    // would get a wrong inverse.
    m_bodyFrameInverse.invertRigid();
    m_bodyFrameScaled = m_bodyFrame;
    m_bodyFrameScaled.scale(kOne);
    m_bodyFrameInverseScaled = m_bodyFrameInverse;
    m_bodyFrameInverseScaled.scale(kOne);
}

void TSeRigidBody::resetToTransform(const TScMatrix4& transform) {
    TScMatrix4 placement;
    placement.setProduct(m_bodyFrame, transform);
    m_state.position = tseTranslationOf(placement);
    // The orientation must be in the records before computeVelocity, since a quaternion body
    // derives its rotation from it there.
    takeOrientation(placement);
    m_state.linearMomentum = m_state.angularMomentum = tseZeroVector();
    computeVelocity(m_state, m_derived);
    clearForces(m_derived);
    // All the copies are renewed, so neither the midpoint integrator nor the contact response can
    // return to the place the body has left.
    copyState(m_state, m_startState);
    copyState(m_state, m_savedState);
    copyDerived(m_derived, m_startDerived);
}

void TSeRigidBody::setMassFromVolume(const TSeGraphGroup& node, const TSeBoundingVolume& volume,
                                     TScFixed mass) {
    m_mass = mass;
    placeFromVolume(node, volume);
}

void TSeRigidBody::stepEuler(TScFixed dt, State& state, const Derived& derived) {
    // Source and target are the same state, so an override of stepFrom has to read what it needs
    // from the source before writing it.
    stepFrom(dt, state, state, derived);
}

// With a stored velocity of 0.05 and a dt of 0.02 the factor is 2 and the body moves 0.1, which is
// 5 per second. A force of 100 over the same time adds a momentum of 2, stored as 0.02.
void TSeRigidBody::stepFrom(TScFixed dt, const State& from, State& to, const Derived& derived) {
    // Displacement through the factor dt x 100 taken first: a stored velocity is small, and
    // rounding v x dt before the 100 would lose most of its bits.
    to.position = from.position + derived.velocity * (dt * kHundred);
    to.linearMomentum = tseLimited(from.linearMomentum + derived.force * (dt * kOne) * kHundredth);
}

void TSeRigidBody::computeVelocity(State& state, Derived& derived) const {
    // Only the velocity is derived; the rotation stays as takeOrientation left it, which keeps
    // this body's orientation fixed.
    derived.velocity = tseLimited(tseDivide(state.linearMomentum * (kHundredth * kHundred), m_mass));
}

void TSeRigidBody::computeDerivative(const Derived& derived, State& out) const {
    out.position = derived.velocity * kHundred;
    out.linearMomentum = derived.force * kOne * kHundredth;
}

void TSeRigidBody::clearForces(Derived& derived) const {
    derived.force = tseZeroVector();
}

TScVector3 TSeRigidBody::restitutionImpulse(const TSeContactRecord& record, const TScVector3& vr,
                                            const TScVector3& n, TScFixed q, const State&,
                                            const Derived&) const {
    // Positive for an approaching contact, and the velocity change wanted along the normal when q
    // is 1. With restitution 0.5, n.vr = -2, mass 1 and another matrix body of mass 3, this is 3
    // and j is 9 / 4 = 2.25; against anything else j is the full 3.
    const TScFixed approach = -(kOne + getRestitution(record)) * n.dot(vr);
    TSeAnimationController* other = getOtherBody(record);
    TScFixed j;
    if (other && other->getControllerType() == TYPE_MATRIX_BODY) {
        TScFixed mb;
        other->getMass(mb);
        j = tseDivide(m_mass * mb * approach, (m_mass + mb) * q);
    } else {
        j = tseDivide(m_mass * approach, q);
    }
    return n * j;
}

TScVector3 TSeRigidBody::frictionImpulse(const TSeContactRecord& record, const TScVector3& vr,
                                         const TScVector3& n, TScFixed q, const State&,
                                         const Derived&) const {
    // Minus the tangential part of the relative velocity.
    const TScVector3 t = tseProjectOn(n, vr, q) - vr;
    const TScFixed tt = tseClampedLengthSquared(t);
    // Nothing slides, and the quotients below would have a zero divisor.
    if (tt <= kZero)
        return tseZeroVector();
    // t.vr is minus tt up to rounding, so against a body whose mass does not count j is close to
    // friction times mass: with friction 0.25 and mass 2 the impulse is half of t.
    const TScFixed base = -getSlidingFriction(record) * t.dot(vr);
    TSeAnimationController* other = getOtherBody(record);
    TScFixed j;
    if (other && other->getControllerType() == TYPE_MATRIX_BODY) {
        TScFixed mb;
        other->getMass(mb);
        j = tseDivide(base * m_mass * mb, (m_mass + mb) * tt);
    } else {
        j = tseDivide(base * m_mass, tt);
    }
    return t * j;
}

// --- Hooks and helpers ---------------------------------------------------------------------------

void TSeRigidBody::takeOrientation(const TScMatrix4& placement) {
    m_derived.rotation = tseRotationOf(placement);
}

void TSeRigidBody::addDampingForces(const TSePhysicsManager& manager, Derived& derived) const {
    derived.force -= derived.velocity * (manager.getLinearDamping() * kOne * kHundred);
}

void TSeRigidBody::applyContactImpulse(const TScVector3& impulse, const TScVector3&, State& working,
                                       Derived& workingDerived) {
    working.linearMomentum = tseLimited(working.linearMomentum + impulse);
    // m_state takes the same impulse as the working copy but keeps its own momentum from
    // integration. The velocity in m_derived is left for the next computeVelocity.
    m_state.linearMomentum = tseLimited(m_state.linearMomentum + impulse);
    workingDerived.velocity = tseLimited(tseDivide(working.linearMomentum * (kHundredth * kHundred), m_mass));
}

void TSeRigidBody::placeFromVolume(const TSeGraphGroup& node, const TSeBoundingVolume& volume) {
    // Identity at the sphere's or box's centre; an oriented box's axes through its centre.
    TSeSphere sphere;
    TSeBox box;
    TScMatrix4 boxToNode;
    TScMatrix4 frame;
    frame.setIdentity();
    if (primaryShape(volume, sphere, box, boxToNode)) {
        frame.setTranslation(sphere.center);
    } else {
        // The centre is in the box's own frame, so the translation comes first and the box's
        // placement in the node after it. For the plain box kind that placement is the identity.
        frame.setTranslation(tseBoxCenter(box));
        frame *= boxToNode;
    }
    setBodyFrame(frame);
    // The new frame must already be in place, because the reset multiplies it with the node's
    // transform.
    resetToTransform(node.getLocalMatrix());
}

bool TSeRigidBody::primaryShape(const TSeBoundingVolume& volume, TSeSphere& sphere, TSeBox& box,
                                TScMatrix4& boxToNode) {
    // These defaults serve the kinds that do not fill them in. The sphere has none, so callers may
    // read it only when the result is true.
    boxToNode.setIdentity();
    box = TSeBox{tseZeroVector(), tseZeroVector()};
    switch (volume.getKind()) {
        case TSeBoundingVolume::SPHERE:
            volume.getSphere(sphere);
            return true;
        case TSeBoundingVolume::FAST_SPHERE:
            volume.getFastSphere(sphere);
            return true;
        case TSeBoundingVolume::BOX:
            volume.getBox(box);
            return false;
        case TSeBoundingVolume::ORIENTED_BOX:
            volume.getOrientedBox(box, &boxToNode, nullptr);
            return false;
    }
    return false;
}

TSeGraphGroup* TSeRigidBody::getNodeGroup() const {
    const TSeGraph* graph = getNodeHandle().getGraph();
    // Null while the body's node handle has no graph; the contact response then has no list and
    // leaves the position unchanged.
    return graph ? graph->getGroup(getNodeHandle().getIndex()) : nullptr;
}

TSePhysicsManager* TSeRigidBody::getPhysicsManager() const {
    const TSeGraph* graph = getNodeHandle().getGraph();
    return graph ? graph->getPhysicsManager() : nullptr;
}

TScFixed TSeRigidBody::getRestitution(const TSeContactRecord& record) const {
    const TSePhysicsManager* manager = getPhysicsManager();
    // Without a manager a contact neither bounces nor rubs, but the approach along the normal is
    // still stopped.
    return manager ? manager->getRestitution(record) : kZero;
}

TScFixed TSeRigidBody::getSlidingFriction(const TSeContactRecord& record) const {
    const TSePhysicsManager* manager = getPhysicsManager();
    return manager ? manager->getSlidingFriction(record) : kZero;
}

TSeAnimationController* TSeRigidBody::getOtherBody(const TSeContactRecord& record) const {
    const TSeGraph* graph = getNodeHandle().getGraph();
    const TSeGraphGroup* other = graph ? graph->getGroup(record.otherNode) : nullptr;
    return other ? other->getAnimationController() : nullptr;
}

TScFixed TSeRigidBody::getStepRate() const {
    const TSeGraph* graph = getNodeHandle().getGraph();
    const TSeGraphTicker* ticker = graph ? graph->getTicker() : nullptr;
    // Without a ticker the default rate applies, so the friction divisor and the other body's
    // velocity still get a usable value.
    return TScFixed::fromInt(ticker ? ticker->getRate() : TSE_DEFAULT_STEP_RATE);
}

TScVector3 TSeRigidBody::uncovered(const TSeContactRecord& record, const TScVector3& c) {
    const TScVector3& n = record.contact.normal;
    // The part of c along n is what earlier corrections already did for this contact.
    const TScVector3 covered = tseProjectOn(n, c, tseClampedLengthSquared(n));
    // With n = (0, 1, 0), depth 0.5 and a correction of (0.2, 0.3, 0), 0.2 along n remains. A
    // correction of 0.6 along n leaves -0.1, which both callers skip, so contacts with the same
    // normal are not pushed out twice.
    return n * record.contact.depth - covered;
}
