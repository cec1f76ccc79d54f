#pragma once
// The worker of TSeGraphResourceManager::loadInBackground: runs one whole scene load through the
// manager's load and then raises its done flag. Deleting it waits for the load to end.

#include <atomic>
#include <cstdint>

#include "engine/core/threads/TScThread.h"

class TSeGraphResourceManager;

class TSeResourceLoadThread : public TScThread {
public:
    // Null when memory runs out; the path is copied.
    static TSeResourceLoadThread* create(TSeGraphResourceManager* manager, const char* path);
    // Joins a started thread: run() uses this object to its end.
    ~TSeResourceLoadThread() override;

    int32_t run() override;
    bool isDone() const { return m_done.load(std::memory_order_acquire); }
    // The result of the manager's load once done.
    bool succeeded() const { return m_succeeded.load(std::memory_order_acquire); }

private:
    TSeResourceLoadThread() = default;

    TSeGraphResourceManager* m_manager = nullptr;
    char* m_path = nullptr;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_succeeded{false};
};
