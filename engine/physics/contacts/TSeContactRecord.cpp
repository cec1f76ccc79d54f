/*
 * Links and unlinks records in a chain whose two end records each lack one link. That missing link
 * is how the getters recognise a sentinel and return null instead of it.
 */
#include "engine/physics/contacts/TSeContactRecord.h"

#include <new>

TSeContactRecord* TSeContactRecord::create(TSeContactRecord* poolPredecessor) {
    TSeContactRecord* r = new (std::nothrow) TSeContactRecord();
    if (r != nullptr && poolPredecessor != nullptr) {
        poolPredecessor->m_poolNext = r;
    }
    return r;
}

// Sentinels are the only records with a missing link on one side.
TSeContactRecord* TSeContactRecord::getNext() const {
    // In an empty list the head's next is the tail, whose own next is null, so the result is null.
    return m_next != nullptr && m_next->m_next != nullptr ? m_next : nullptr;
}

TSeContactRecord* TSeContactRecord::getPrev() const {
    return m_prev != nullptr && m_prev->m_prev != nullptr ? m_prev : nullptr;
}

void TSeContactRecord::unlink() {
    // A sentinel fails this test, so unlinking one changes nothing.
    if (m_next != nullptr && m_prev != nullptr) {
        m_next->m_prev = m_prev;
        m_prev->m_next = m_next;
    }
}

void TSeContactRecord::insertBefore(TSeContactRecord* r) {
    if (r != nullptr && m_prev != nullptr) {
        linkBetween(m_prev, r, this);
    }
}

void TSeContactRecord::insertAfter(TSeContactRecord* r) {
    if (r != nullptr && m_next != nullptr) {
        linkBetween(this, r, m_next);
    }
}

void TSeContactRecord::linkBetween(TSeContactRecord* prev, TSeContactRecord* r, TSeContactRecord* next) {
    r->m_prev = prev;
    r->m_next = next;
    prev->m_next = r;
    next->m_prev = r;
}
