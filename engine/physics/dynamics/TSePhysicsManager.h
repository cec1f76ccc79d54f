#pragma once
// The graph manager in the physics slot: steps springs and rigid bodies once per simulation step,
// after the collision manager. Header-only here: the rigid-body code completes it.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/scene/managers/TSeGraphManager.h"

class TSeGraphNode;

class TSePhysicsManager : public TSeGraphManager {
public:
    // Springs, then every rigid body over its sub-steps.
    virtual void step() = 0;
    // A spring between the two nodes, active once both hang under the root; 1, or 0 when it
    // cannot be made.
    virtual int32_t addSpring(TScFixed stiffness, TScFixed damping, TSeGraphNode* nodeA, TSeGraphNode* nodeB,
                              TScFixed restLength, TScFixed minFactor, TScFixed maxFactor) = 0;
    // Registers the bodies and springs of the whole loaded tree.
    virtual void rebuild() = 0;
};
