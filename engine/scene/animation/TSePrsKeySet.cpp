/*
 * Allocates and frees key sets and track sets, with each pointer null until its memory is there,
 * so that destroy can also take apart a half-built set.
 */
#include "engine/scene/animation/TSePrsKeySet.h"

#include <cstddef>
#include <new>

namespace {

bool makeArray(TScFixed*& array, bool wanted, int32_t count, int32_t perKey) {
    array = nullptr;
    if (!wanted)
        return true;
    // The cast makes the product size_t rather than int32_t, and the extra element gives even a
    // count of 0 an array.
    array = new (std::nothrow) TScFixed[static_cast<size_t>(count) * perKey + 1];
    return array != nullptr;
}

}  // namespace

TSePrsKeySet* TSePrsKeySet::create(int32_t count, bool positions, bool rotations, bool scales) {
    if (count < 0)
        return nullptr;
    TSePrsKeySet* set = new (std::nothrow) TSePrsKeySet{count, nullptr, nullptr, nullptr};
    if (!set)
        return nullptr;
    // Stops at the first failure; the arrays not reached are still null, which delete[] accepts.
    if (!makeArray(set->positions, positions, count, 3) || !makeArray(set->rotations, rotations, count, 4) ||
        !makeArray(set->scales, scales, count, 3)) {
        destroy(set);
        return nullptr;
    }
    return set;
}

void TSePrsKeySet::destroy(TSePrsKeySet* set) {
    if (!set)
        return;
    delete[] set->positions;
    delete[] set->rotations;
    delete[] set->scales;
    delete set;
}

TSePrsTrackSet* TSePrsTrackSet::create(int32_t count) {
    if (count < 0)
        return nullptr;
    TSePrsTrackSet* set = new (std::nothrow) TSePrsTrackSet{count, nullptr};
    if (!set)
        return nullptr;
    set->sets = new (std::nothrow) TSePrsKeySet*[static_cast<size_t>(count) + 1]();
    if (!set->sets) {
        delete set;
        return nullptr;
    }
    return set;
}

void TSePrsTrackSet::destroy(TSePrsTrackSet* set) {
    if (!set)
        return;
    // Frees the key sets themselves, so no track may still point at them and no two entries may
    // share one.
    for (int32_t i = 0; i < set->count; ++i) TSePrsKeySet::destroy(set->sets[i]);
    delete[] set->sets;
    delete set;
}
