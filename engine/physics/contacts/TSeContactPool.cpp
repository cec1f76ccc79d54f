/*
 * Serves records from one growing chain: a cursor marks the record handed out last, take moves it
 * along and reset moves it back, so records are reused rather than freed.
 */
#include "engine/physics/contacts/TSeContactPool.h"

#include <new>

TSeContactPool* TSeContactPool::create(int32_t count) {
    if (count < 1) {
        return nullptr;
    }
    TSeContactPool* pool = new (std::nothrow) TSeContactPool();
    if (pool == nullptr) {
        return nullptr;
    }
    pool->grow(count);
    pool->reset();
    return pool;
}

TSeContactPool::~TSeContactPool() {
    TSeContactRecord* r = m_first;
    while (r != nullptr) {
        TSeContactRecord* next = r->getPoolNext();
        delete r;
        r = next;
    }
}

void TSeContactPool::grow(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        TSeContactRecord* r = TSeContactRecord::create(m_last);
        if (r == nullptr) {
            // m_last has not moved, so a failed allocation leaves no gap in the chain.
            continue;
        }
        if (m_first == nullptr) {
            m_first = r;
        }
        m_last = r;
        ++m_count;
    }
}

TSeContactRecord* TSeContactPool::take() {
    TSeContactRecord* r = candidate();
    if (r == nullptr) {
        // A count of 4 adds 3 records, and a count of 0 still adds one.
        grow(m_count / 2 + 1);
        r = candidate();
        if (r == nullptr) {
            return nullptr;
        }
    }
    m_cursor = r;
    return r;
}
