#pragma once
// The per-frame walk that gives every ticking group with sound-source or microphone children its
// audio update.

#include <cstdint>

#include "engine/scene/managers/TSeGraphManager.h"

class TSeGraphGroup;

class TSeGraphAudioManager : public TSeGraphManager {
public:
    // Null when memory runs out.
    static TSeGraphAudioManager* create();

    // An audible group attached under a parent that is not audible makes the parent (and so its
    // ancestors) audible.
    void onAttach(int32_t parentIndex, int32_t childIndex) override;
    // Visits the root.
    virtual void update();
    virtual void visit(TSeGraphGroup* node);
};
