#pragma once
// Per-triangle attribute groups of a mesh: group 1 and group 2 take 12 bytes, group 4 takes 24.

#include <cstdint>

class TScTriangleInfoBuffer {
public:
    int32_t stride;        // bytes per triangle
    int32_t count;         // triangles
    uint32_t flags;        // groups present: 1, 2, 4
    int32_t offsetGroup1;  // -1 when absent
    int32_t offsetGroup2;
    int32_t offsetGroup4;
    uint8_t* data;  // count x stride bytes, owned

    // New buffer with offsets laid out from the flags; null when an allocation fails or the sizes
    // are negative or overflow.
    static TScTriangleInfoBuffer* create(uint32_t flags, int32_t stride, int32_t count);
    uint8_t* getData() { return data; }
    TScTriangleInfoBuffer* lock() { return this; }
    // Frees the data block.
    void releaseData();
};
