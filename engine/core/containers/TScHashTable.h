#pragma once
// The chained hash map behind every keyed table of the engine and the game: 128 buckets, fixed
// for the table's life. Each bucket keeps its entries in insertion order; iteration walks the
// buckets in ascending order. Entries own a copy of their key, never their value: owners delete
// values themselves (walking the table) before clearing or destroying it. Allocation failure
// leaves the table unchanged and shows in the return value.

#include <cstdint>
#include <new>

#include "engine/core/containers/TScHashTraits.h"

template <typename Key, typename Value, typename Traits = typename TScDefaultHashTraits<Key>::Type>
class TScHashTable {
    struct Node {
        Key key;
        Value value;
        int32_t bucket;
        Node* next;
        Node* prev;
    };
    struct Bucket {
        int32_t count;
        Node* head;
        Node* tail;
    };

public:
    static constexpr int32_t kBucketCount = 128;

    class Iterator {
    public:
        // Moves to the next entry: along the bucket, then to the head of the next non-empty bucket.
        void next();
        // Copy of the key, or an empty key at the end.
        Key key() const { return node ? node->key : Key(); }
        // The value, or Value() (0, null) at the end.
        Value value() const { return node ? node->value : Value(); }
        // Replaces the value and returns the previous one; Value() at the end.
        Value setValue(const Value& v);
        bool isEnd() const { return node == nullptr; }
        bool operator==(const Iterator& other) const { return node == other.node; }
        bool operator!=(const Iterator& other) const { return node != other.node; }

    private:
        friend class TScHashTable;
        Iterator(int32_t b, Node* n, const TScHashTable* t) : bucket(b), node(n), table(t) {}
        int32_t bucket;  // -1 at the end
        Node* node;      // null at the end
        const TScHashTable* table;
    };

    TScHashTable() {
        for (Bucket*& b : buckets) b = nullptr;
    }
    ~TScHashTable() { clear(); }
    TScHashTable(const TScHashTable&) = delete;
    TScHashTable& operator=(const TScHashTable&) = delete;

    // Present key: replaces its value and returns the previous one. New key: appends an entry and
    // returns the given value (also when memory runs out, in which case nothing is added).
    Value insert(const Key& key, const Value& value);
    // The entry's iterator, or end().
    Iterator find(const Key& key) const;
    // Deletes the entry (the value is not touched); false when the key is absent.
    bool remove(const Key& key);
    // Deletes every entry and bucket list; values are not touched.
    void clear();

    Iterator begin() const { return firstFrom(0); }
    Iterator end() const { return Iterator(-1, nullptr, this); }
    int32_t size() const { return count; }
    int32_t getBucketCount() const { return kBucketCount; }
    static int32_t bucketOf(const Key& key) {
        return static_cast<int32_t>(Traits::hashOf(key) % kBucketCount);
    }

private:
    Iterator firstFrom(int32_t bucket) const;
    Node* findNode(const Key& key, int32_t bucket) const;

    int32_t count = 0;
    Bucket* buckets[kBucketCount];
};

template <typename Key, typename Value, typename Traits>
void TScHashTable<Key, Value, Traits>::Iterator::next() {
    if (!node)
        return;
    if (node->next) {
        node = node->next;
        return;
    }
    *this = table->firstFrom(bucket + 1);
}

template <typename Key, typename Value, typename Traits>
Value TScHashTable<Key, Value, Traits>::Iterator::setValue(const Value& v) {
    if (!node)
        return Value();
    Value previous = node->value;
    node->value = v;
    return previous;
}

template <typename Key, typename Value, typename Traits>
typename TScHashTable<Key, Value, Traits>::Iterator TScHashTable<Key, Value, Traits>::firstFrom(
    int32_t bucket) const {
    for (int32_t b = bucket; b < kBucketCount; ++b) {
        if (buckets[b])
            return Iterator(b, buckets[b]->head, this);
    }
    return end();
}

template <typename Key, typename Value, typename Traits>
typename TScHashTable<Key, Value, Traits>::Node* TScHashTable<Key, Value, Traits>::findNode(
    const Key& key, int32_t bucket) const {
    if (!buckets[bucket])
        return nullptr;
    for (Node* n = buckets[bucket]->head; n; n = n->next) {
        if (Traits::equals(n->key, key))
            return n;
    }
    return nullptr;
}

template <typename Key, typename Value, typename Traits>
Value TScHashTable<Key, Value, Traits>::insert(const Key& key, const Value& value) {
    const int32_t b = bucketOf(key);
    if (Node* existing = findNode(key, b)) {
        Value previous = existing->value;
        existing->value = value;
        return previous;
    }
    Node* node = new (std::nothrow) Node{key, value, b, nullptr, nullptr};
    if (!node)
        return value;
    // A key type that copies its text can come out empty when memory ran out.
    if (!Traits::equals(node->key, key)) {
        delete node;
        return value;
    }
    Bucket* list = buckets[b];
    if (!list) {
        list = new (std::nothrow) Bucket{0, nullptr, nullptr};
        if (!list) {
            delete node;
            return value;
        }
        buckets[b] = list;
    }
    node->prev = list->tail;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    ++list->count;
    ++count;
    return value;
}

template <typename Key, typename Value, typename Traits>
typename TScHashTable<Key, Value, Traits>::Iterator TScHashTable<Key, Value, Traits>::find(
    const Key& key) const {
    const int32_t b = bucketOf(key);
    Node* n = findNode(key, b);
    return n ? Iterator(b, n, this) : end();
}

template <typename Key, typename Value, typename Traits>
bool TScHashTable<Key, Value, Traits>::remove(const Key& key) {
    const int32_t b = bucketOf(key);
    Node* n = findNode(key, b);
    if (!n)
        return false;
    Bucket* list = buckets[b];
    if (n->prev)
        n->prev->next = n->next;
    else
        list->head = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        list->tail = n->prev;
    delete n;
    --count;
    if (--list->count == 0) {
        delete list;
        buckets[b] = nullptr;
    }
    return true;
}

template <typename Key, typename Value, typename Traits>
void TScHashTable<Key, Value, Traits>::clear() {
    for (Bucket*& list : buckets) {
        if (!list)
            continue;
        for (Node* n = list->head; n;) {
            Node* next = n->next;
            delete n;
            n = next;
        }
        delete list;
        list = nullptr;
    }
    count = 0;
}
