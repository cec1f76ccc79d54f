#pragma once
// A short worker on a detached system thread, for work its owner may stop waiting for (a host
// lookup the game abandons). Nobody ever joins it. The object is shared by the owner and the
// worker through a reference count, and whichever lets go last deletes it: the owner may release
// it while run() still executes, and run() finishes on an object that is still alive.
//
// A subclass keeps its inputs and results in its own members, copied in before start(): once
// released, the owner and whatever it owned may be gone before run() returns, so run() touches
// nothing else. Objects come from the system allocator, not the engine heap, because an abandoned
// worker may still finish after the engine has torn its heap down.
//
//   Lookup* lookup = new (std::nothrow) Lookup(hostName);   // the caller holds one reference
//   if (lookup && !lookup->start()) ...                      // the worker holds another
//   if (lookup->isDone()) use(lookup->address());            // results are valid once done
//   lookup->release();                                       // done or not, the owner lets go

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/core/threads/TScSemaphore.h"

class TScDetachedThread {
public:
    TScDetachedThread(const TScDetachedThread&) = delete;
    TScDetachedThread& operator=(const TScDetachedThread&) = delete;

    // Starts run() on a detached thread; false when already started or when the thread cannot be
    // created. The caller keeps its reference either way and ends it with release().
    bool start();
    // True once run() has returned; what it left in the object is then visible to the caller.
    bool isDone() const { return m_done.load(std::memory_order_acquire); }
    // Waits at most `milliseconds` for run() to return; true when it has.
    bool waitFor(uint32_t milliseconds);
    // What run() returned; 0 until isDone().
    int32_t getExitCode() const { return isDone() ? m_exitCode : 0; }
    // True once the owner has released the object: a long run() may look and stop early.
    bool isAbandoned() const { return m_abandoned.load(std::memory_order_relaxed); }
    // Ends the owner's reference: the object goes now, or when run() returns. The caller's
    // pointer is dead afterwards.
    void release();

    // Only the non-throwing form exists, from the system allocator (see above).
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;

protected:
    TScDetachedThread() = default;
    // Only through release(); runs on whichever side lets go last, possibly the worker thread.
    virtual ~TScDetachedThread() = default;

    // The work, on the worker thread.
    virtual int32_t run() = 0;

private:
    static void* trampoline(void* self);
    void dropReference();

    std::atomic<int32_t> m_references{1};  // the owner's; the worker adds its own while it runs
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_abandoned{false};
    bool m_started = false;  // the owner's thread only
    int32_t m_exitCode = 0;  // written by the worker before m_done is set
    TScSemaphore m_finished;
};
