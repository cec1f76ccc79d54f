#pragma once
// The rigid body that only translates (controller type 1, the matrix body): its orientation is
// fixed by the node's transform. It is also the frame that the quaternion body fills in: the body
// frame, the state and derived records with their step-start copies, integration with gravity and
// damping under the physics manager's parameters, and the contact response over the node's
// contact list. The physics manager steps a body while its node is in the graph; the node calls
// respondToContacts and getTransform from its own per-step tick. The node holds the body through
// TSeGraphGroup::setAnimationController and the creator owns it: it deletes the body once the node
// has left the graph (or the physics manager was reset), since the manager lists it until then.
//
// Units and quotients: TSeDynamicsMath.h.

#include <cstdint>

#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScVector.h"
#include "engine/physics/dynamics/TSeRigidBodyState.h"
#include "engine/scene/control/TSeAnimationController.h"

class TSeBoundingVolume;
class TSeContactList;
class TSeContactRecord;
struct TSeBox;
struct TSeSphere;
class TSeGraphGroup;
class TSePhysicsManager;

class TSeRigidBody : public TSeAnimationController {
public:
    using State = TSeRigidBodyState;
    using Derived = TSeRigidBodyDerived;

    // Identity orientation and body frame, zero state and mass; null when memory runs out.
    static TSeRigidBody* create();
    // create, then initFromNode; null when either fails.
    static TSeRigidBody* createForNode(const TSeGraphGroup& node, int32_t volumeKind, TScFixed mass);
    TSeRigidBody();

    // --- The body interface ----------------------------------------------------------------------
    // S0 = S, D0 = D.
    void beginStep() override;
    // Gravity and damping, one stage of the manager's integrator, forces cleared. mode 2 is the
    // two-step midpoint (sub-steps 0 and 1), any other the Euler step (sub-step 0 only). Nothing
    // when disabled or without a physics manager to read the parameters from.
    void integrate(int32_t mode, int32_t subStep) override;
    // Impulses and position correction for the contacts in the node's list, which ends up empty.
    void respondToContacts() override;
    // Refreshes the derived record, then the node transform that places the body where it is.
    void getTransform(TScMatrix4& out) override;
    void getMass(TScFixed& out) override { out = m_mass; }
    void getPointVelocity(TScVector3& out, const TScVector3& worldPoint) override;
    void getPosition(TScVector3& out) override { out = m_state.position; }
    // A point in the node's frame to world space.
    void localToWorld(TScVector3& out, const TScVector3& point) override;
    // Nothing when disabled.
    void applyForce(const TScVector3& force, const TScVector3& worldPoint) override;
    // Body frame, mass and placement from the merged local bounds of the node's enabled colliders
    // in a volume of the kind (an empty volume without any); false for a kind outside 1-4.
    bool initFromNode(const TSeGraphGroup& node, int32_t volumeKind, TScFixed mass);
    // Velocity at a world point per second (stored velocity x 100); the translation body ignores
    // the point.
    virtual TScVector3 velocityAt(const TScVector3& point, const State& state, const Derived& derived) const;
    // Into the derived record's accumulators; the translation body ignores the point.
    virtual void addForce(const TScVector3& force, const TScVector3& point, const State& state,
                          Derived& derived) const;

    // --- Frame, placement, integration -----------------------------------------------------------
    // B places the centre of mass in the node's frame (node transform T, body placement B x T).
    void setBodyFrame(const TScMatrix4& frame);
    // Placement B x T, momenta 0, derived record refreshed, forces cleared, step-start copies made.
    void resetToTransform(const TScMatrix4& transform);
    // Body frame at the volume's centre (the oriented box's axes for kind 4), mass, then placed at
    // the node's local transform.
    virtual void setMassFromVolume(const TSeGraphGroup& node, const TSeBoundingVolume& volume, TScFixed mass);
    // stepFrom(dt, state, state, derived).
    virtual void stepEuler(TScFixed dt, State& state, const Derived& derived);
    // to := from advanced by dt with the derived record's velocities and forces; from may be to.
    virtual void stepFrom(TScFixed dt, const State& from, State& to, const Derived& derived);
    virtual void computeVelocity(State& state, Derived& derived) const;
    // The time derivative of the state written over out (no integrator uses it).
    virtual void computeDerivative(const Derived& derived, State& out) const;
    virtual void clearForces(Derived& derived) const;
    // Impulses (real momentum, not yet divided by 100) for a contact record with normal n
    // (q = |n|^2, the largest integer when n is out of range) and relative velocity vr, from the
    // working copies of the response.
    virtual TScVector3 restitutionImpulse(const TSeContactRecord& record, const TScVector3& vr,
                                          const TScVector3& n, TScFixed q, const State& working,
                                          const Derived& workingDerived) const;
    virtual TScVector3 frictionImpulse(const TSeContactRecord& record, const TScVector3& vr,
                                       const TScVector3& n, TScFixed q, const State& working,
                                       const Derived& workingDerived) const;
    static void copyDerived(const Derived& from, Derived& to) { to = from; }
    static void copyState(const State& from, State& to) { to = from; }

    // --- Records ---------------------------------------------------------------------------------
    const State& getState() const { return m_state; }
    State& getState() { return m_state; }
    const Derived& getDerived() const { return m_derived; }
    Derived& getDerived() { return m_derived; }
    const State& getStartState() const { return m_startState; }
    const Derived& getStartDerived() const { return m_startDerived; }
    const TScMatrix4& getBodyFrame() const { return m_bodyFrame; }
    const TScMatrix4& getBodyFrameInverse() const { return m_bodyFrameInverse; }

protected:
    // The orientation of the placement B x T into the records.
    virtual void takeOrientation(const TScMatrix4& placement);
    // Subtracts the damping forces of the derived record's velocities.
    virtual void addDampingForces(const TSePhysicsManager& manager, Derived& derived) const;
    // One selected contact's impulse J (stored units) at the world point: into the working copies
    // and the current state, working velocities refreshed.
    virtual void applyContactImpulse(const TScVector3& impulse, const TScVector3& point, State& working,
                                     Derived& workingDerived);
    // Body frame from the volume, then placement at the node's local transform.
    void placeFromVolume(const TSeGraphGroup& node, const TSeBoundingVolume& volume);
    // The shape of a volume's primary kind: true with the sphere for the sphere kinds; false with
    // the box for the box kinds (kind 4: in the box's own frame, boxToNode placing it).
    static bool primaryShape(const TSeBoundingVolume& volume, TSeSphere& sphere, TSeBox& box,
                             TScMatrix4& boxToNode);

    TSeGraphGroup* getNodeGroup() const;
    TSePhysicsManager* getPhysicsManager() const;
    // The manager's coefficients for a contact record; 0 without a manager.
    TScFixed getRestitution(const TSeContactRecord& record) const;
    TScFixed getSlidingFriction(const TSeContactRecord& record) const;
    // The other node's body of a contact record, or null.
    TSeAnimationController* getOtherBody(const TSeContactRecord& record) const;
    // The ticker's step rate in Hz.
    TScFixed getStepRate() const;

    TScFixed m_mass;
    TScMatrix4 m_bodyFrame;
    TScMatrix4 m_bodyFrameInverse;
    // The body frame scaled by the body's scale, which is always 1.0.
    TScMatrix4 m_bodyFrameScaled;
    TScMatrix4 m_bodyFrameInverseScaled;
    State m_state;
    State m_startState;
    // The start of the two-step integrator's step.
    State m_savedState;
    Derived m_derived;
    Derived m_startDerived;

private:
    // A contact the response may take: its uncovered penetration, the relative velocity there and
    // the ratio |penetration|^2 / approach speed.
    struct Selection {
        TSeContactRecord* record = nullptr;
        TScVector3 penetration;
        TScVector3 relativeVelocity;
        TScFixed ratio;
    };

    // The approaching contact with the greatest ratio (the first of equal ones), the one its
    // approach speed resolves most slowly; false when no contact approaches.
    bool selectContact(const TSeContactList& contacts, const TScVector3& correction, const State& working,
                       const Derived& workingDerived, TScFixed rate, Selection& best) const;
    // The penetration of a contact not yet covered by the correction c.
    static TScVector3 uncovered(const TSeContactRecord& record, const TScVector3& c);
};
