/*
 * Keeps the pointers in nodes behind a head node embedded in the list, so linking and unlinking
 * work on the node before a position and need no special case for the first item. Adds go through
 * linkAfter and single removals through unlinkAfter, which keep the tail and the count in step. On
 * an empty list the tail is the head itself.
 */
#include "engine/net/scheduler/TScNetList.h"

#include "engine/net/scheduler/TScNetReserve.h"

TScNetList::~TScNetList() {
    clear();
}

bool TScNetList::append(void* item) {
    return linkAfter(m_tail, item);
}

bool TScNetList::prepend(void* item) {
    return linkAfter(&m_head, item);
}

bool TScNetList::insertAt(int32_t index, void* item) {
    if (index < 0 || index > m_count)
        return false;
    // With index equal to the count, before() gives the last node, so this appends.
    return linkAfter(before(index), item);
}

void* TScNetList::first() const {
    return m_head.next ? m_head.next->item : nullptr;
}

void* TScNetList::last() const {
    return m_count > 0 ? m_tail->item : nullptr;
}

void* TScNetList::get(int32_t index) const {
    if (index < 0 || index >= m_count)
        return nullptr;
    return before(index)->next->item;
}

int32_t TScNetList::indexOf(const void* item) const {
    int32_t i = 0;
    for (const Node* n = m_head.next; n; n = n->next, ++i) {
        if (n->item == item)
            return i;
    }
    return -1;
}

void* TScNetList::removeAt(int32_t index) {
    if (index < 0 || index >= m_count)
        return nullptr;
    Node* previous = before(index);
    void* item = previous->next->item;
    unlinkAfter(previous);
    return item;
}

bool TScNetList::remove(const void* item) {
    for (Node* previous = &m_head; previous->next; previous = previous->next) {
        if (previous->next->item == item) {
            unlinkAfter(previous);
            return true;
        }
    }
    return false;
}

void TScNetList::clear() {
    Node* n = m_head.next;
    while (n) {
        Node* next = n->next;
        delete n;
        n = next;
    }
    m_head.next = nullptr;
    m_tail = &m_head;
    m_count = 0;
}

bool TScNetList::linkAfter(Node* previous, void* item) {
    // Allocated before any link changes, so a failure leaves the list as it was.
    Node* n = tscNetNewReserved<Node>(Node{item, previous->next});
    if (!n)
        return false;
    previous->next = n;
    if (previous == m_tail)
        m_tail = n;
    ++m_count;
    return true;
}

TScNetList::Node* TScNetList::before(int32_t index) const {
    const Node* n = &m_head;
    for (int32_t i = 0; i < index; ++i) n = n->next;
    return const_cast<Node*>(n);
}

void TScNetList::unlinkAfter(Node* previous) {
    Node* n = previous->next;
    previous->next = n->next;
    // Removing the last node moves the tail back, to the head if the list is now empty; otherwise
    // the next append would write into a deleted node.
    if (n == m_tail)
        m_tail = previous;
    --m_count;
    delete n;
}
