#pragma once
#include <new>
#include <utility>

#include "engine/core/shell/TScCore.h"

// The networking layer's small records (list, timer and task nodes, address objects) may come
// from the heap's reserve, so that the bookkeeping of live connections survives a nearly full
// heap. Null when even the reserve is exhausted.
template <typename T, typename... Args>
T* tscNetNewReserved(Args&&... args) {
    TScCore::useMemoryReserve(true);
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    TScCore::useMemoryReserve(false);
    return object;
}

// Deletes a singly linked chain of nodes (each with a next pointer).
template <typename Node>
void tscNetDeleteChain(Node* node) {
    while (node) {
        Node* next = node->next;
        delete node;
        node = next;
    }
}
