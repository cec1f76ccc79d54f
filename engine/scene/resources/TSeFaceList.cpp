/*
 * Makes and frees face lists, each held as two allocations: the struct and its index array.
 */
#include "engine/scene/resources/TSeFaceList.h"

#include <cstddef>
#include <new>

TSeFaceList* TSeFaceList::create(int32_t count) {
    if (count < 0)
        return nullptr;
    TSeFaceList* list = new (std::nothrow) TSeFaceList{count, nullptr};
    if (!list)
        return nullptr;
    // One element beyond count, so an empty list also gets an array.
    list->indices = new (std::nothrow) uint16_t[static_cast<size_t>(count) + 1];
    if (!list->indices) {
        delete list;
        return nullptr;
    }
    return list;
}

void TSeFaceList::destroy(TSeFaceList* list) {
    if (!list)
        return;
    delete[] list->indices;
    delete list;
}
