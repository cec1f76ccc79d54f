#pragma once
// One contact of a node in the current fixed step, as seen from that node: the contact's normal
// points from the other node toward the own one. Records come from a TSeContactPool (which owns
// them) and are linked into the node's TSeContactList for one step; they are valid until the pool
// is next rewound.

#include <cstdint>

#include "engine/core/math/TScVector.h"
#include "engine/physics/collision/TSeContact.h"

class TSeContactRecord {
public:
    virtual ~TSeContactRecord() = default;

    // Null when memory runs out. A given predecessor gets the new record as its pool successor.
    static TSeContactRecord* create(TSeContactRecord* poolPredecessor);

    // Null at the end of the list (the next record is the tail sentinel).
    TSeContactRecord* getNext() const;
    // Null at the start of the list (the previous record is the head sentinel).
    TSeContactRecord* getPrev() const;
    // Joins the neighbours but keeps this record's own links, so a reader may still step on with
    // getNext from a record it has just unlinked.
    void unlink();
    // Link r in front of or behind this record; nothing when r is null or that side has no link.
    void insertBefore(TSeContactRecord* r);
    void insertAfter(TSeContactRecord* r);
    TSeContactRecord* getPoolNext() const { return m_poolNext; }

    int32_t otherNode = -1;
    int32_t ownNode = -1;
    // Graph index of the collider involved on each side; -1 when bounding volumes decided the pair
    // or the record was added directly.
    int32_t otherSubCollider = -1;
    int32_t ownSubCollider = -1;
    TSeContact contact = {};
    TScVector3 ownPointVelocity = {};
    TScVector3 otherPointVelocity = {};

private:
    friend class TSeContactList;

    TSeContactRecord() = default;
    // Links r in between two adjacent records.
    static void linkBetween(TSeContactRecord* prev, TSeContactRecord* r, TSeContactRecord* next);

    TSeContactRecord* m_next = nullptr;
    TSeContactRecord* m_prev = nullptr;
    TSeContactRecord* m_poolNext = nullptr;
};
