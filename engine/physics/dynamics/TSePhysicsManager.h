#pragma once
// The graph manager in the physics slot. It keeps the rigid bodies of the nodes attached to the
// graph and the springs between nodes, holds the global parameters (gravity, damping, time step,
// integrator) and the contact coefficients, and steps springs and bodies once per simulation step,
// after the collision manager has filled the contact lists: every body's beginStep, then per
// sub-step every active spring and every body's integrate. The contact response is not part of
// the step: each node that owns a body runs it from its own tick.
//
// The manager owns its springs, never the bodies (their creators do) and never the graph. The
// game's contact rules derive from it and replace the coefficients. Main thread only.
//
// Allocation: a list node per body or spring the first time a list grows to hold it (a body that
// gets none when memory runs out is not stepped; addSpring says 0); the step allocates nothing.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScVector.h"
#include "engine/physics/dynamics/TSePointerList.h"
#include "engine/scene/managers/TSeGraphManager.h"

class TSeAnimationController;
class TSeContactRecord;
class TSeGraphNode;
class TSeSpring;

class TSePhysicsManager : public TSeGraphManager {
public:
    using BodyList = TSePointerList<TSeAnimationController>;
    using SpringList = TSePointerList<TSeSpring>;
    enum Integrator : int32_t { INTEGRATOR_EULER = 0, INTEGRATOR_MIDPOINT = 2 };

    // Null when memory runs out.
    static TSePhysicsManager* create();
    // Empty lists, the midpoint integrator with 2 sub-steps, no gravity or damping, and a time
    // step of 1/25 s; the owner sets the parameters before the first step.
    TSePhysicsManager();
    // Deletes every spring.
    ~TSePhysicsManager() override;

    // Deletes every spring and empties the body list.
    void reset() override;
    // By the node's type: a helper activates the inactive springs it ends once their ends have a
    // common ancestor; a group (plain, PRS or game node) lists its body and passes the attach on to
    // its helper and group children; others change nothing.
    void onAttach(int32_t parentIndex, int32_t index) override;
    // The reverse: a helper deactivates its active springs; a group unlists its body and passes
    // the detach on to its helper and group children.
    void onDetach(int32_t parentIndex, int32_t index) override;
    // After a scene has loaded: attaches the whole tree from the root, then measures the springs.
    virtual void rebuild();
    // One simulation step.
    virtual void step();
    // A spring between the two nodes, active at once when they hang together under the graph's
    // root; 1, or 0 when the nodes are missing or in different graphs or memory runs out.
    virtual int32_t addSpring(TScFixed stiffness, TScFixed damping, TSeGraphNode* nodeA, TSeGraphNode* nodeB,
                              TScFixed restLength, TScFixed minFactor, TScFixed maxFactor);
    // Deletes every spring from A to B (in that order).
    virtual void removeSprings(const TSeGraphNode* nodeA, const TSeGraphNode* nodeB);
    // initLimits of every active spring.
    virtual void initSprings();

    // --- Contact coefficients: a record of a node against itself first, any other second -------
    // 1.0 / 0.5.
    virtual TScFixed getSlidingFriction(const TSeContactRecord& record) const;
    // 1.0 / 0.6.
    virtual TScFixed getStaticFriction(const TSeContactRecord& record) const;

    // --- Parameters ------------------------------------------------------------------------------
    virtual void setGravity(const TScVector3& gravity) { m_gravity = gravity; }
    virtual TScVector3 getGravity() const;
    virtual void copyGravity(TScVector3& out) const { out = m_gravity; }
    virtual void setLinearDamping(TScFixed damping) { m_linearDamping = damping; }
    virtual TScFixed getLinearDamping() const;
    virtual void copyLinearDamping(TScFixed& out) const { out = m_linearDamping; }
    virtual void setAngularDamping(TScFixed damping) { m_angularDamping = damping; }
    virtual TScFixed getAngularDamping() const;
    virtual void copyAngularDamping(TScFixed& out) const { out = m_angularDamping; }
    // Seconds.
    virtual void setTimeStep(TScFixed seconds) { m_timeStep = seconds; }
    virtual void getTimeStep(TScFixed& out) const { out = m_timeStep; }
    // 0 / 0.5.
    virtual TScFixed getRestitution(const TSeContactRecord& record) const;
    // 2 selects the midpoint integrator with 2 sub-steps, anything else Euler with 1.
    virtual void setIntegrator(int32_t mode);
    virtual int32_t getIntegrator() const { return m_integrator; }
    virtual int32_t getSubStepCount() const { return m_subStepCount; }

    const BodyList& getBodies() const { return m_bodies; }
    const SpringList& getActiveSprings() const { return m_activeSprings; }
    const SpringList& getInactiveSprings() const { return m_inactiveSprings; }

private:
    static void deleteSprings(SpringList& list);
    // Every spring of from that has the end and passes the test moves to the tail of to.
    template <class Test>
    static void moveSprings(SpringList& from, SpringList& to, int32_t end, Test test);

    TScVector3 m_gravity;
    TScFixed m_linearDamping;
    TScFixed m_angularDamping;
    TScFixed m_timeStep;
    SpringList m_activeSprings;
    SpringList m_inactiveSprings;
    BodyList m_bodies;
    int32_t m_integrator = INTEGRATOR_MIDPOINT;
    int32_t m_subStepCount = 2;
};
