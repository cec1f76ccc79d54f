/*
 * Wraps pthreads in two layers: TScThreadHandle owns one system thread and joins it, and TScThread
 * owns a handle that executes its run(). start() leads through trampoline() and entry() to run()
 * on the new thread, and the exit code comes back through the pthread result to wait() and join().
 * m_handle has no lock, so calls to start() and join() on one object must not overlap.
 */
#include "engine/core/threads/TScThread.h"

#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <new>

#include "engine/core/shell/TScFatal.h"

int32_t tscWinceGetCurrentThreadId() {
    // Constant-initialised, so reading it needs no guard; a thread id is never 0.
    static thread_local int32_t id = 0;
    if (id == 0)
        id = static_cast<int32_t>(::gettid());
    return id;
}

void tscWinceExitThread(int32_t code) {
    // Packed just as trampoline() packs a normal return, so wait() unpacks both alike; -1 is
    // sign-extended here and truncated back to -1 there.
    pthread_exit(reinterpret_cast<void*>(static_cast<intptr_t>(code)));
}

bool tscSetCurrentThreadPriority(TScThreadPriority priority) {
    sched_param parameters{};
    int policy = SCHED_OTHER;
    if (priority == TSC_THREAD_PRIORITY_REALTIME) {
        // The lowest real-time level is enough to preempt every normal thread; higher levels
        // belong to the system's own threads.
        policy = SCHED_FIFO;
        parameters.sched_priority = sched_get_priority_min(SCHED_FIFO);
    }
    return pthread_setschedparam(pthread_self(), policy, &parameters) == 0;
}

void tscThreadStartHook(TScThread*) {}
void tscThreadRunHook(TScThread*) {}

TScThreadHandle* TScThreadHandle::create(Entry entry, void* parameter) {
    TScThreadHandle* handle = new (std::nothrow) TScThreadHandle();
    if (!handle)
        return nullptr;
    handle->m_entry = entry;
    handle->m_parameter = parameter;
    if (pthread_create(&handle->m_thread, nullptr, &TScThreadHandle::trampoline, handle) != 0) {
        // m_running is still false here, so the destructor's wait() does not join a thread that
        // was never created.
        delete handle;
        return nullptr;
    }
    handle->m_running = true;
    return handle;
}

void* TScThreadHandle::trampoline(void* self) {
    TScThreadHandle* handle = static_cast<TScThreadHandle*>(self);
    int32_t code = handle->m_entry(handle->m_parameter);
    return reinterpret_cast<void*>(static_cast<intptr_t>(code));
}

int32_t TScThreadHandle::wait() {
    // A pthread may be joined only once, so later calls return the stored code.
    if (!m_running)
        return m_exitCode;
    void* result = nullptr;
    if (pthread_join(m_thread, &result) == 0)
        m_exitCode = static_cast<int32_t>(reinterpret_cast<intptr_t>(result));
    m_running = false;
    return m_exitCode;
}

TScThreadHandle::~TScThreadHandle() {
    wait();
}

TScThread::~TScThread() {
    if (m_handle && m_running.load())
        tscFatal("TScThread destroyed while its thread is running");
    join();
}

bool TScThread::start() {
    tscThreadStartHook(this);
    if (m_handle)
        return false;
    // Set before the thread exists: a short run() may end before create() returns, and a later
    // store would then leave isRunning() true for good.
    m_running.store(true);
    m_handle = TScThreadHandle::create(&TScThread::entry, this);
    if (!m_handle)
        m_running.store(false);
    return m_handle != nullptr;
}

int32_t TScThread::entry(void* self) {
    TScThread* thread = static_cast<TScThread*>(self);
    // Also runs when run() leaves through tscWinceExitThread (pthread_exit unwinds).
    struct Ended {
        TScThread* thread;
        ~Ended() { thread->m_running.store(false); }
    } ended{thread};
    tscThreadRunHook(thread);
    return thread->run();
}

int32_t TScThread::join() {
    if (!m_handle)
        return 0;
    int32_t code = m_handle->wait();
    delete m_handle;
    m_handle = nullptr;
    return code;
}
