#pragma once
// The one way graph objects are made: construct, initialise at the index, register in the graph.
// A failed initialisation or a refused index deletes the half-built object and gives null.

#include <cstdint>
#include <new>

#include "engine/scene/graph/TSeGraph.h"

template <class T>
T* tseCreateRegistered(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!graph)
        return nullptr;
    T* object = new (std::nothrow) T();
    if (!object)
        return nullptr;
    if (!object->init(graph, index, typeId) || !graph->registerObject(object)) {
        delete object;
        return nullptr;
    }
    return object;
}
