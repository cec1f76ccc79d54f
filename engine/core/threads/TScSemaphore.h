#pragma once
// A counting semaphore: post() adds one to the count, wait() takes one and blocks while there is
// none. A post made while nobody waits is kept, so a wake-up is never lost the way an auto-reset
// event loses one. The owner destroys it only once no thread waits on it; a poster may have
// posted last, since post() has finished with the object when the woken waiter returns.

#include <condition_variable>
#include <cstdint>
#include <mutex>

class TScSemaphore {
public:
    // A negative count starts at 0.
    explicit TScSemaphore(int32_t initialCount = 0);
    TScSemaphore(const TScSemaphore&) = delete;
    TScSemaphore& operator=(const TScSemaphore&) = delete;

    // Null when memory runs out.
    static TScSemaphore* create(int32_t initialCount = 0);

    // Adds one and wakes one waiter; false (nothing changes) when the count is at its maximum.
    bool post();
    // Takes one, blocking until there is one.
    void wait();
    // Takes one, blocking at most `milliseconds` (0 only looks); false when the time ran out.
    bool waitFor(uint32_t milliseconds);
    // The count when looked at; other threads may change it at once.
    int32_t getCount() const;

private:
    mutable std::mutex m_section;
    std::condition_variable m_posted;
    int32_t m_count;  // guarded by m_section
};
