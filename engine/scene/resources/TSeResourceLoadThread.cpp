/*
 * Carries a copied path to a worker thread, runs the manager's load there and publishes the result
 * through two atomics.
 */
#include "engine/scene/resources/TSeResourceLoadThread.h"

#include <new>

#include "engine/core/text/TScString.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"

TSeResourceLoadThread* TSeResourceLoadThread::create(TSeGraphResourceManager* manager, const char* path) {
    TSeResourceLoadThread* thread = new (std::nothrow) TSeResourceLoadThread();
    if (!thread)
        return nullptr;
    thread->m_manager = manager;
    thread->m_path = tscStrdup(path);
    // A null copy counts as a failure only when there was a path to copy.
    if (path && !thread->m_path) {
        delete thread;
        return nullptr;
    }
    return thread;
}

TSeResourceLoadThread::~TSeResourceLoadThread() {
    // Must precede freeing the path, which the running load still reads.
    join();
    delete[] m_path;
}

int32_t TSeResourceLoadThread::run() {
    m_succeeded.store(m_manager && m_manager->load(m_path), std::memory_order_release);
    // Stored after the result, so a thread that sees the done flag set also reads the final
    // result.
    m_done.store(true, std::memory_order_release);
    return 0;
}
