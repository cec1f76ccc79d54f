#pragma once
// A face list resource of a graph file: 16-bit vertex indices that meshes copy into index buffers
// of their own. Shared in the resource manager (holder kind 6), which frees it. The count is kept,
// so that a mesh can tell whether the list holds the indices it draws.

#include <cstdint>

struct TSeFaceList {
    int32_t count;
    uint16_t* indices;

    // count indices (contents unset); null when count is negative or memory runs out.
    static TSeFaceList* create(int32_t count);
    // Frees the indices and the list; null does nothing.
    static void destroy(TSeFaceList* list);
};
