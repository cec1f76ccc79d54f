#include "engine/core/threads/TScDetachedThread.h"

#include <pthread.h>

#include "engine/core/memory/TScAllocProbe.h"

bool TScDetachedThread::start() {
    if (m_started)
        return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    bool created = false;
    if (pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0) {
        // The worker's reference exists before the worker does, so it can never see the count
        // at zero.
        m_references.fetch_add(1, std::memory_order_relaxed);
        pthread_t thread;
        created = pthread_create(&thread, &attributes, &TScDetachedThread::trampoline, this) == 0;
        if (!created)
            m_references.fetch_sub(1, std::memory_order_relaxed);
    }
    pthread_attr_destroy(&attributes);
    m_started = created;
    return created;
}

void* TScDetachedThread::trampoline(void* self) {
    // Also runs when run() leaves through tscWinceExitThread (pthread_exit unwinds).
    struct Finish {
        TScDetachedThread* thread;
        ~Finish() {
            thread->m_done.store(true, std::memory_order_release);
            thread->m_finished.post();
            thread->dropReference();
        }
    } finish{static_cast<TScDetachedThread*>(self)};
    finish.thread->m_exitCode = finish.thread->run();
    return nullptr;
}

bool TScDetachedThread::waitFor(uint32_t milliseconds) {
    if (isDone())
        return true;
    if (!m_started || !m_finished.waitFor(milliseconds))
        return false;
    // Leaves the signal standing for any later wait.
    m_finished.post();
    return true;
}

void TScDetachedThread::release() {
    m_abandoned.store(true, std::memory_order_relaxed);
    dropReference();
}

void TScDetachedThread::dropReference() {
    // acq_rel: the side that deletes sees every write the other side made before letting go.
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void* TScDetachedThread::operator new(size_t size, const std::nothrow_t&) noexcept {
    return tscSystemAlloc(size);
}

void TScDetachedThread::operator delete(void* block) noexcept {
    tscSystemFree(block);
}

void TScDetachedThread::operator delete(void* block, const std::nothrow_t&) noexcept {
    tscSystemFree(block);
}
