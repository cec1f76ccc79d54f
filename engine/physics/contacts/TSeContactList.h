#pragma once
// The contact records of one node in the current step, in the order they were appended, between a
// head and a tail sentinel. The list owns its sentinels only; the records belong to the pool.
// Every ticking group with colliders owns one.

#include "engine/physics/contacts/TSeContactRecord.h"

class TSeContactList {
public:
    // Null when memory runs out.
    static TSeContactList* create();
    ~TSeContactList();
    TSeContactList(const TSeContactList&) = delete;
    TSeContactList& operator=(const TSeContactList&) = delete;

    // Null when empty.
    TSeContactRecord* getFirst() const { return m_head->getNext(); }
    TSeContactRecord* getLast() const { return m_tail->getPrev(); }
    void append(TSeContactRecord* r) { m_tail->insertBefore(r); }
    void pushFront(TSeContactRecord* r) { m_head->insertAfter(r); }
    void removeFirst();
    void removeLast();
    // Joins the sentinels; the records themselves are left as they are.
    void clear();

private:
    TSeContactList() = default;

    TSeContactRecord* m_head = nullptr;
    TSeContactRecord* m_tail = nullptr;
};
