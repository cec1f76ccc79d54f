#pragma once
// The per-frame walk that gives every ticking group its frame update. The game derives its own
// visibility manager from it.

#include <cstdint>

#include "engine/scene/managers/TSeGraphManager.h"

class TSeGraphGroup;

class TSeVisibilityManager : public TSeGraphManager {
public:
    // Visits the root.
    virtual void update();
    // A ticking group gets frameUpdate (0); the walk enters every ticking or subtree-ticking child
    // group. Tick-enabled is not consulted.
    virtual void visit(TSeGraphGroup* node);
};
