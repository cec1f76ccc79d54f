#pragma once
#include <cstdint>

// The networking layer's singly linked list of pointers. It never owns what it points at; its
// nodes come from the heap's reserve. Appending and prepending take constant time, everything
// else walks the list, which holds a handful of listeners or connections.
class TScNetList {
public:
    TScNetList() = default;
    ~TScNetList();
    TScNetList(const TScNetList&) = delete;
    TScNetList& operator=(const TScNetList&) = delete;

    // The adds return false (the list unchanged) when memory runs out.
    bool append(void* item);
    bool prepend(void* item);
    // Index 0 to count; anything else is refused.
    bool insertAt(int32_t index, void* item);

    // Null when empty or out of range.
    void* first() const;
    void* last() const;
    void* get(int32_t index) const;
    // Index of the first node holding item, or -1.
    int32_t indexOf(const void* item) const;

    // The removed pointer, or null when the index is out of range.
    void* removeAt(int32_t index);
    // Removes the first node holding item; false when there is none.
    bool remove(const void* item);
    void clear();

    int32_t count() const { return m_count; }

private:
    struct Node {
        void* item;
        Node* next;
    };

    bool linkAfter(Node* previous, void* item);
    // The node before position index (the head for 0).
    Node* before(int32_t index) const;
    void unlinkAfter(Node* previous);

    Node m_head{nullptr, nullptr};
    Node* m_tail = &m_head;
    int32_t m_count = 0;
};
