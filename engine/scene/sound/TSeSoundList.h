#pragma once
// One frame's audible sound sources for the sound scape: records kept sorted by node index in a
// doubly linked list, with a pool of free nodes so that steady frames allocate nothing. The list
// owns every node, listed or pooled.

#include <cstdint>

#include "engine/core/math/TScFixed.h"

// A sound source heard in a frame.
struct TSeSoundRecord {
    int32_t nodeIndex;         // graph index of the sound-source node
    TScFixed level;            // at the microphone, before the source's own volume
    TScFixed distanceSquared;  // to the microphone
    TScFixed pitch;            // 1.0 unchanged
};

class TSeSoundList {
public:
    struct Node {
        TSeSoundRecord record;
        Node* prev;
        Node* next;
    };
    // Nodes pooled when a list is made.
    static constexpr int32_t kInitialNodes = 10;

    TSeSoundList() = default;
    // Frees every node.
    ~TSeSoundList();
    TSeSoundList(const TSeSoundList&) = delete;
    TSeSoundList& operator=(const TSeSoundList&) = delete;

    // Fills the pool; false when memory runs out.
    bool init();
    // Puts the record in its place by node index, searching from `near` (a node of this list, or
    // null for the head) in whichever direction the index lies. A node index already listed takes
    // the new values. The node holding the record, or null when no node could be had.
    Node* insert(const TSeSoundRecord& record, Node* near);
    // Every node back to the pool.
    void clear();
    // Every node freed, the pool's too.
    void release();

    Node* first() const { return m_head; }
    int32_t size() const { return m_count; }
    int32_t pooled() const { return m_pooled; }

private:
    // A pooled node, or a new one when the pool is empty; null when memory runs out.
    Node* take();
    static void freeChain(Node* node);

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    Node* m_pool = nullptr;  // linked through next
    int32_t m_count = 0;
    int32_t m_pooled = 0;
};
