#pragma once
#include <cstdint>

// Priority-ordered (pointer, priority) list. Deliveries walk a snapshot refreshed only by
// commit(), so listeners may register and unregister while a delivery is running.
// The list never owns its items.
class TScListenerList {
public:
    struct Entry {
        void* item;
        int32_t priority;
    };

    TScListenerList() = default;
    virtual ~TScListenerList();
    TScListenerList(const TScListenerList&) = delete;
    TScListenerList& operator=(const TScListenerList&) = delete;

    // Among equal priorities the newest comes first. False (list unchanged) when memory runs out.
    bool add(void* item, int32_t priority);
    // Removes the first entry holding item.
    bool remove(void* item);
    void clear();
    int32_t commit();
    int32_t getCount() const { return m_snapshotCount; }
    // No bounds check: i must be below getCount().
    void* get(int32_t i) const { return m_snapshot[i].item; }

    int32_t getLiveCount() const { return m_count; }
    int32_t getCapacity() const { return m_capacity; }

private:
    Entry* m_entries = nullptr;
    Entry* m_snapshot = nullptr;
    int32_t m_snapshotCount = 0;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    bool m_dirty = false;
};
