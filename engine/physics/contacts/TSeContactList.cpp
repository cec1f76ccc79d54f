/*
 * Keeps contact records in order between two sentinels that the list allocates itself. create has
 * to end with clear, because until the sentinels point at each other both insertions find a
 * missing link and do nothing.
 */
#include "engine/physics/contacts/TSeContactList.h"

#include <new>

TSeContactList* TSeContactList::create() {
    TSeContactList* list = new (std::nothrow) TSeContactList();
    if (list == nullptr) {
        return nullptr;
    }
    list->m_head = TSeContactRecord::create(nullptr);
    list->m_tail = TSeContactRecord::create(nullptr);
    if (list->m_head == nullptr || list->m_tail == nullptr) {
        // The destructor deletes both sentinels, so whichever one was allocated is freed here.
        delete list;
        return nullptr;
    }
    list->clear();
    return list;
}

TSeContactList::~TSeContactList() {
    delete m_head;
    delete m_tail;
}

void TSeContactList::removeFirst() {
    if (TSeContactRecord* r = getFirst()) {
        r->unlink();
    }
}

void TSeContactList::removeLast() {
    if (TSeContactRecord* r = getLast()) {
        r->unlink();
    }
}

void TSeContactList::clear() {
    m_head->m_next = m_tail;
    m_tail->m_prev = m_head;
}
