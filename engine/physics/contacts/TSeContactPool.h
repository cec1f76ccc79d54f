#pragma once
// The contact records of a collision manager: a chain handed out one by one during a step and
// rewound at the start of the next, so a step allocates only when it needs more records than any
// step before it. The pool owns every record of its chain.

#include <cstdint>

#include "engine/physics/contacts/TSeContactRecord.h"

class TSeContactPool {
public:
    // A pool of count records (count >= 1), rewound; null when count < 1 or memory runs out.
    static TSeContactPool* create(int32_t count);
    ~TSeContactPool();
    TSeContactPool(const TSeContactPool&) = delete;
    TSeContactPool& operator=(const TSeContactPool&) = delete;

    // Chains n new records after the last; a record that cannot be allocated is left out.
    void grow(int32_t n);
    // Hands out from the start of the chain again. The first record stays in reserve: after a
    // rewind, take starts with the second.
    void reset() { m_cursor = m_first; }
    // The next record of the chain, growing it by count / 2 + 1 when it runs out; null when
    // memory runs out.
    TSeContactRecord* take();
    int32_t getCount() const { return m_count; }

private:
    TSeContactPool() = default;
    TSeContactRecord* candidate() const { return m_cursor != nullptr ? m_cursor->getPoolNext() : m_first; }

    TSeContactRecord* m_first = nullptr;
    TSeContactRecord* m_last = nullptr;
    TSeContactRecord* m_cursor = nullptr;  // the record handed out last
    int32_t m_count = 0;
};
