#pragma once
// A damped spring between two nodes, usually helpers placed on two bodies, whose length may be
// bounded. Within the bounds it pulls (or pushes) the nodes' bodies with Hooke's law plus damping
// on the separation speed; beyond a bound it adds a pair of contacts through the collision manager
// instead, so that the two contact responses move the ends back by half the overshoot each. The
// scene file's spring chunks create springs through TSePhysicsManager::addSpring, and the manager
// owns them. Lengths and factors are 16.16.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScVector.h"

class TSeGraph;
class TSeGraphNode;

class TSeSpring {
public:
    // Null when a node is missing, the two nodes belong to different graphs, or memory runs out.
    // A negative rest length is measured when the limits are initialised; the limits are active
    // when either factor is above 0.
    static TSeSpring* create(TScFixed stiffness, TScFixed damping, const TSeGraphNode* nodeA,
                             const TSeGraphNode* nodeB, TScFixed restLength, TScFixed minFactor,
                             TScFixed maxFactor);
    virtual ~TSeSpring() = default;
    TSeSpring(const TSeSpring&) = delete;
    TSeSpring& operator=(const TSeSpring&) = delete;

    // Measures a negative rest length as the ends' current distance, then the bounds: rest times
    // each factor, or 0 and the max factor itself for a spring of rest length 0 or less.
    void initLimits();
    // One sub-step: the force on the ends' bodies, or contacts beyond a bound. Nothing when an
    // end has no parent, neither parent has a body, or the ends coincide.
    void apply();
    // The force on end B (end A takes its negative) for the separation d = A - B, the relative
    // velocity vr (stored units) and s = |d|^2 (at least the smallest 16.16 step).
    TScVector3 computeForce(const TScVector3& d, const TScVector3& vr, TScFixed s) const;

    int32_t getNodeA() const { return m_nodeA; }
    int32_t getNodeB() const { return m_nodeB; }
    TSeGraph* getGraph() const { return m_graph; }
    bool hasEnd(int32_t index) const { return m_nodeA == index || m_nodeB == index; }
    // True when the two ends have a common ancestor.
    bool endsAreJoined() const;
    TScFixed getRestLength() const { return m_restLength; }
    TScFixed getMinLength() const { return m_minLength; }
    TScFixed getMaxLength() const { return m_maxLength; }
    bool hasLimits() const { return m_limitsActive; }

private:
    // Where an end is: its node's position relative to its parent and in the world, and the
    // parent group.
    struct End;

    TSeSpring() = default;
    bool findEnd(int32_t index, End& out) const;
    // Adds the contact of the bound for own's parent against other's, along normal (from other
    // toward own).
    void addLimitContact(const End& own, const End& other, const TScVector3& normal, TScFixed depth) const;

    TScFixed m_stiffness;
    TScFixed m_damping;
    TScFixed m_restLength;
    TScFixed m_minFactor;
    TScFixed m_minLength;
    TScFixed m_minLengthSquared;
    TScFixed m_maxFactor;
    TScFixed m_maxLength;
    TScFixed m_maxLengthSquared;
    bool m_limitsActive = false;
    int32_t m_nodeA = -1;
    int32_t m_nodeB = -1;
    TSeGraph* m_graph = nullptr;
};
