#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

class TScThread;

// Id of the calling thread (the kernel thread id: unique among live threads, never -1).
int32_t tscWinceGetCurrentThreadId();

// Ends the calling thread with the code; only for threads started by TScThreadHandle.
[[noreturn]] void tscWinceExitThread(int32_t code);

enum TScThreadPriority : int32_t {
    TSC_THREAD_PRIORITY_NORMAL = 0,
    // Real-time scheduling, for threads that must keep a device fed (the audio output).
    TSC_THREAD_PRIORITY_REALTIME = 1,
};

// Asks the system to run the calling thread at `priority`. False when refused (real time needs a
// privilege most users lack); the thread then carries on at the priority it had.
bool tscSetCurrentThreadPriority(TScThreadPriority priority);

void tscThreadStartHook(TScThread* thread);
void tscThreadRunHook(TScThread* thread);

// A system thread running entry(parameter) from creation on.
class TScThreadHandle {
public:
    using Entry = int32_t (*)(void* parameter);

    // Null when the thread cannot be created.
    static TScThreadHandle* create(Entry entry, void* parameter);

    // Waits for the end of the thread and returns its exit code; 0 with no thread.
    int32_t wait();

    // Joins a thread that was not waited for: the entry's parameter usually dies with the owner.
    virtual ~TScThreadHandle();

    TScThreadHandle(const TScThreadHandle&) = delete;
    TScThreadHandle& operator=(const TScThreadHandle&) = delete;

private:
    TScThreadHandle() = default;
    static void* trampoline(void* self);

    pthread_t m_thread{};
    bool m_running = false;  // created and not yet joined
    int32_t m_exitCode = 0;
    Entry m_entry = nullptr;
    void* m_parameter = nullptr;
};

// A runnable whose run() executes on its own system thread.
class TScThread {
public:
    TScThread() = default;
    // Reaps a thread whose run() has ended. Destroying the object while run() still executes is
    // fatal: by the time this base destructor runs, the subclass that run() uses is already gone,
    // so a subclass joins in its own destructor.
    virtual ~TScThread();

    // The result becomes the thread's exit code.
    virtual int32_t run() = 0;

    // False when already started or when the system thread cannot be created.
    bool start();
    // Waits for the end and returns the exit code; 0 when not started. Afterwards not started.
    int32_t join();
    bool isStarted() const { return m_handle != nullptr; }
    // True while run() has not yet returned.
    bool isRunning() const { return m_running.load(); }

    TScThread(const TScThread&) = delete;
    TScThread& operator=(const TScThread&) = delete;

private:
    static int32_t entry(void* self);

    TScThreadHandle* m_handle = nullptr;
    std::atomic<bool> m_running{false};  // from start until run() returns or the thread exits
};
