#pragma once
// The graph manager in the collision slot: once per simulation step, after the collision pass has
// refreshed the collider bounds, it builds the step's contact records. Header-only here: the
// collision code completes it.

#include "engine/scene/managers/TSeGraphManager.h"

class TSeCollisionManager : public TSeGraphManager {
public:
    // The contact records of this step.
    virtual void update() = 0;
};
