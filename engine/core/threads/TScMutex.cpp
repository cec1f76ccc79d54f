#include "engine/core/threads/TScMutex.h"

#include <new>

#include "engine/core/shell/TScFatal.h"
#include "engine/core/threads/TScThread.h"

TScMutex::TScMutex() = default;

TScMutex::~TScMutex() {
    // A fatal stop on the main thread may tear the heap down while its own lock is still held by
    // this thread; release it so the section is destroyed unlocked.
    if (isHeldByCurrentThread()) {
        m_owner.store(-1, std::memory_order_relaxed);
        m_count = -1;
        m_section.unlock();
    }
}

TScMutex* TScMutex::create() {
    return new (std::nothrow) TScMutex();
}

void TScMutex::lock() {
    int32_t id = tscWinceGetCurrentThreadId();
    if (m_owner.load(std::memory_order_relaxed) == id && m_count != -1) {
        ++m_count;
        return;
    }
    m_section.lock();
    m_owner.store(id, std::memory_order_relaxed);
    m_count = 1;
}

void TScMutex::unlock() {
    if (m_owner.load(std::memory_order_relaxed) != tscWinceGetCurrentThreadId())
        tscFatal("TScMutex::unlock() called before TScMutex::lock()");
    if (--m_count > 0)
        return;
    m_owner.store(-1, std::memory_order_relaxed);
    m_count = -1;
    m_section.unlock();
}

bool TScMutex::isHeldByCurrentThread() const {
    return m_owner.load(std::memory_order_relaxed) == tscWinceGetCurrentThreadId();
}
