#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// Re-entrant lock. Unlocking from a thread that does not hold it is a programming error and ends
// the program.
class TScMutex {
public:
    TScMutex();
    virtual ~TScMutex();
    TScMutex(const TScMutex&) = delete;
    TScMutex& operator=(const TScMutex&) = delete;

    // Null when memory runs out.
    static TScMutex* create();

    void lock();
    void unlock();

    bool isHeldByCurrentThread() const;

private:
    // Any thread reads the owner to detect re-entry; only the holder writes it, and a thread can
    // only ever see its own id there while it holds the section.
    std::atomic<int32_t> m_owner{-1};
    int32_t m_count = -1;
    std::mutex m_section;
};

// Locks for the lifetime of the guard; a null mutex is skipped.
class TScMutexGuard {
public:
    explicit TScMutexGuard(TScMutex* mutex) : m_mutex(mutex) {
        if (m_mutex)
            m_mutex->lock();
    }
    ~TScMutexGuard() {
        if (m_mutex)
            m_mutex->unlock();
    }
    TScMutexGuard(const TScMutexGuard&) = delete;
    TScMutexGuard& operator=(const TScMutexGuard&) = delete;

private:
    TScMutex* m_mutex;
};
