/*
 * Keeps live entries sorted by falling priority, next to a snapshot that deliveries read. Changes
 * touch the live array and set a dirty flag, and commit copies the live array over when the flag
 * is set. Both arrays share one capacity, so that copy always fits.
 */
#include "engine/core/shell/TScListenerList.h"

#include <new>

TScListenerList::~TScListenerList() {
    delete[] m_entries;
    delete[] m_snapshot;
}

bool TScListenerList::add(void* item, int32_t priority) {
    m_dirty = true;
    // Stops at the first entry whose priority is not higher: adding 5 to 9, 5, 5 gives index 1,
    // ahead of the older fives.
    int32_t j = 0;
    while (j < m_count && m_entries[j].priority > priority) ++j;

    if (m_count == m_capacity) {
        // Grows one slot at a time: lists hold a handful of listeners.
        Entry* entries = new (std::nothrow) Entry[m_capacity + 1];
        Entry* snapshot = new (std::nothrow) Entry[m_capacity + 1];
        // Both arrays must exist before any member changes, so a failure leaves the list as it
        // was.
        if (!entries || !snapshot) {
            delete[] entries;
            delete[] snapshot;
            return false;
        }
        // A running delivery reads through m_snapshot, so the new array must hold the same entries
        // before the old one is freed.
        for (int32_t i = 0; i < m_snapshotCount; ++i) snapshot[i] = m_snapshot[i];
        for (int32_t i = 0; i < j; ++i) entries[i] = m_entries[i];
        entries[j] = Entry{item, priority};
        for (int32_t i = j; i < m_count; ++i) entries[i + 1] = m_entries[i];
        delete[] m_entries;
        delete[] m_snapshot;
        m_entries = entries;
        m_snapshot = snapshot;
        ++m_count;
        ++m_capacity;
        return true;
    }

    for (int32_t i = m_count; i > j; --i) m_entries[i] = m_entries[i - 1];
    m_entries[j] = Entry{item, priority};
    ++m_count;
    return true;
}

bool TScListenerList::remove(void* item) {
    m_dirty = true;
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_entries[i].item == item) {
            for (int32_t k = i + 1; k < m_count; ++k) m_entries[k - 1] = m_entries[k];
            --m_count;
            return true;
        }
    }
    return false;
}

void TScListenerList::clear() {
    // The snapshot stays, so a delivery in progress still reaches its listeners.
    m_count = 0;
    m_dirty = true;
}

int32_t TScListenerList::commit() {
    if (m_dirty) {
        m_snapshotCount = m_count;
        for (int32_t i = 0; i < m_count; ++i) m_snapshot[i] = m_entries[i];
        m_dirty = false;
    }
    return m_snapshotCount;
}
