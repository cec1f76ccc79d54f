#pragma once
// A doubly linked list of pointers for the physics manager's bodies and springs: appends at the
// tail, keeps the nodes it frees in a reserve for reuse, and moves a node to another list without
// allocating. It owns its nodes, never the elements they point at.

#include <cstdint>
#include <new>

template <class T>
class TSePointerList {
public:
    struct Node {
        T* item;
        Node* prev;
        Node* next;
    };

    TSePointerList() = default;
    // Frees every node, the reserve's included.
    ~TSePointerList();
    TSePointerList(const TSePointerList&) = delete;
    TSePointerList& operator=(const TSePointerList&) = delete;

    Node* getFirst() const { return m_head; }
    int32_t getSize() const { return m_size; }
    bool isEmpty() const { return m_head == nullptr; }
    bool contains(const T* item) const { return find(item) != nullptr; }
    Node* find(const T* item) const;

    // False when no node can be had.
    bool append(T* item);
    // The first node holding the item goes to the reserve; false when there is none.
    bool remove(const T* item);
    // The node (which must be in this list) goes to the reserve.
    void removeNode(Node* node);
    // The node (which must be in this list) moves to the tail of other.
    void moveTo(Node* node, TSePointerList& other);
    // Every node goes to the reserve.
    void clear();

private:
    void unlinkNode(Node* node);
    void linkAtTail(Node* node);
    static void freeChain(Node* node);

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    // Singly linked through next.
    Node* m_reserve = nullptr;
    int32_t m_size = 0;
};

template <class T>
TSePointerList<T>::~TSePointerList() {
    freeChain(m_head);
    freeChain(m_reserve);
}

template <class T>
typename TSePointerList<T>::Node* TSePointerList<T>::find(const T* item) const {
    for (Node* n = m_head; n; n = n->next) {
        if (n->item == item)
            return n;
    }
    return nullptr;
}

template <class T>
bool TSePointerList<T>::append(T* item) {
    Node* node = m_reserve;
    if (node)
        m_reserve = node->next;
    else
        node = new (std::nothrow) Node();
    if (!node)
        return false;
    node->item = item;
    linkAtTail(node);
    return true;
}

template <class T>
bool TSePointerList<T>::remove(const T* item) {
    Node* node = find(item);
    if (node)
        removeNode(node);
    return node != nullptr;
}

template <class T>
void TSePointerList<T>::removeNode(Node* node) {
    unlinkNode(node);
    node->item = nullptr;
    node->next = m_reserve;
    m_reserve = node;
}

template <class T>
void TSePointerList<T>::moveTo(Node* node, TSePointerList& other) {
    unlinkNode(node);
    other.linkAtTail(node);
}

template <class T>
void TSePointerList<T>::clear() {
    while (m_head) removeNode(m_head);
}

template <class T>
void TSePointerList<T>::unlinkNode(Node* node) {
    (node->prev ? node->prev->next : m_head) = node->next;
    (node->next ? node->next->prev : m_tail) = node->prev;
    node->prev = node->next = nullptr;
    --m_size;
}

template <class T>
void TSePointerList<T>::linkAtTail(Node* node) {
    node->prev = m_tail;
    node->next = nullptr;
    (m_tail ? m_tail->next : m_head) = node;
    m_tail = node;
    ++m_size;
}

template <class T>
void TSePointerList<T>::freeChain(Node* node) {
    while (node) {
        Node* next = node->next;
        delete node;
        node = next;
    }
}
