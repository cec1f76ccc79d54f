#pragma once
// Trees built in code for the scene graph's tests and benchmarks (no test framework here).
#include <cstdint>

#include "engine/core/math/TScMatrix4.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

namespace tse_scene_test {

// A pure translation by raw 16.16 words.
inline TScMatrix4 translation(int32_t x, int32_t y, int32_t z) {
    TScMatrix4 m;
    m.setIdentity();
    m.setTranslation(TScVector3(TScFixed::fromRaw(x), TScFixed::fromRaw(y), TScFixed::fromRaw(z)));
    return m;
}

inline TScMatrix4 identity() {
    TScMatrix4 m;
    m.setIdentity();
    return m;
}

// Brings a tree built in code up to date the way a finished load does: every node refreshed, the
// cached bounds of each group after its children's, and the group left dirty for the next pass.
inline void settle(TSeGraphGroup* g) {
    g->refresh();
    for (int32_t list = 0; list < TSeGraphGroup::LIST_GROUPS; ++list) {
        for (TSeGraphObject* c = g->getFirst(TSeGraphGroup::ChildList(list)); c; c = c->getNextSibling())
            c->refresh();
    }
    for (TSeGraphGroup* c = g->getFirstGroup(); c; c = c->getNextGroup()) settle(c);
    g->updateBounds();
    g->setTransformDirty(true);
}

}  // namespace tse_scene_test
