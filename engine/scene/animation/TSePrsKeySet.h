#pragma once
// Key frames of PRS animation: a key set holds one track's poses (positions, rotations as x y z w
// quaternions, scales), each kind optional; a track set holds the key sets of the tracks of one
// multi-track chunk. Both are shared resources: the resource manager owns them (holder kinds 8
// and 9), the tracks that play them only point at them.

#include <cstdint>

#include "engine/core/math/TScFixed.h"

struct TSePrsKeySet {
    int32_t count;
    TScFixed* positions;  // 3 per key, or null
    TScFixed* rotations;  // 4 per key (x, y, z, w), or null
    TScFixed* scales;     // 3 per key, or null

    // count keys with the chosen arrays (contents unset); null when count is negative or memory
    // runs out, with nothing left allocated.
    static TSePrsKeySet* create(int32_t count, bool positions, bool rotations, bool scales);
    // Frees the arrays and the set; null does nothing.
    static void destroy(TSePrsKeySet* set);
};

struct TSePrsTrackSet {
    int32_t count;
    TSePrsKeySet** sets;  // count entries, each null until its track's keys are read

    // count empty entries; null when count is negative or memory runs out.
    static TSePrsTrackSet* create(int32_t count);
    // Destroys every key set in it, the array and the set; null does nothing.
    static void destroy(TSePrsTrackSet* set);
};
