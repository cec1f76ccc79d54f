/*
 * Keeps one frame's records sorted in a doubly linked list and recycles the nodes through a pool
 * chained by next alone. insert takes a node from the pool, clear hands the whole list back, and
 * memory is freed by release, which the destructor calls.
 */
#include "engine/scene/sound/TSeSoundList.h"

#include <new>

TSeSoundList::~TSeSoundList() {
    release();
}

bool TSeSoundList::init() {
    // Counting from m_pooled makes a repeated call top the pool up rather than add a full set
    // again.
    for (int32_t i = m_pooled; i < kInitialNodes; ++i) {
        Node* node = new (std::nothrow) Node();
        if (!node)
            return false;
        node->next = m_pool;
        m_pool = node;
        ++m_pooled;
    }
    return true;
}

TSeSoundList::Node* TSeSoundList::take() {
    if (!m_pool)
        return new (std::nothrow) Node();
    Node* node = m_pool;
    m_pool = node->next;
    --m_pooled;
    return node;
}

TSeSoundList::Node* TSeSoundList::insert(const TSeSoundRecord& record, Node* near) {
    const int32_t index = record.nodeIndex;
    // The last node whose index is not above the record's; null: the record goes first.
    Node* before = near ? near : m_head;
    // With 3, 7, 9 listed and near at 7, index 8 stops at 7 and goes in after it, while index 2
    // walks back past the head to null.
    if (before && before->record.nodeIndex <= index) {
        while (before->next && before->next->record.nodeIndex <= index) before = before->next;
    } else {
        while (before && before->record.nodeIndex > index) before = before->prev;
    }
    if (before && before->record.nodeIndex == index) {
        before->record = record;
        return before;
    }
    Node* node = take();
    if (!node)
        return nullptr;
    node->record = record;
    node->prev = before;
    node->next = before ? before->next : m_head;
    if (node->next)
        node->next->prev = node;
    else
        m_tail = node;
    if (before)
        before->next = node;
    else
        m_head = node;
    ++m_count;
    return node;
}

void TSeSoundList::clear() {
    if (!m_head)
        return;
    // The list is spliced onto the pool in one step through its tail. The prev links go stale,
    // which does not matter because insert sets both links again.
    m_tail->next = m_pool;
    m_pool = m_head;
    m_pooled += m_count;
    m_head = m_tail = nullptr;
    m_count = 0;
}

void TSeSoundList::release() {
    freeChain(m_head);
    freeChain(m_pool);
    m_head = m_tail = m_pool = nullptr;
    m_count = m_pooled = 0;
}

void TSeSoundList::freeChain(Node* node) {
    while (node) {
        Node* next = node->next;
        delete node;
        node = next;
    }
}
