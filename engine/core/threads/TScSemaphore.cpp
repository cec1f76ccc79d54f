#include "engine/core/threads/TScSemaphore.h"

#include <chrono>
#include <cstdint>
#include <new>

TScSemaphore::TScSemaphore(int32_t initialCount) : m_count(initialCount < 0 ? 0 : initialCount) {}

TScSemaphore* TScSemaphore::create(int32_t initialCount) {
    return new (std::nothrow) TScSemaphore(initialCount);
}

bool TScSemaphore::post() {
    std::lock_guard<std::mutex> hold(m_section);
    if (m_count == INT32_MAX)
        return false;
    ++m_count;
    // Notified under the lock: the woken waiter cannot return, and its owner cannot free the
    // semaphore, before this call is done with it.
    m_posted.notify_one();
    return true;
}

void TScSemaphore::wait() {
    std::unique_lock<std::mutex> hold(m_section);
    m_posted.wait(hold, [this] { return m_count > 0; });
    --m_count;
}

bool TScSemaphore::waitFor(uint32_t milliseconds) {
    std::unique_lock<std::mutex> hold(m_section);
    // The steady clock: changing the date does not stretch or cut the wait.
    if (!m_posted.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return m_count > 0; }))
        return false;
    --m_count;
    return true;
}

int32_t TScSemaphore::getCount() const {
    std::lock_guard<std::mutex> hold(m_section);
    return m_count;
}
