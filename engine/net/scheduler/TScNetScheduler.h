#pragma once
#include <cstdint>

#include "engine/net/scheduler/TScNetTaskList.h"
#include "engine/net/scheduler/TScNetTimerQueue.h"

class TScSocketApi;
class TScSocketPoller;

// The one object that drives the networking layer on the main thread: the frame tick calls
// tick() once per frame while networking runs. It owns the socket poller, the timer queue and
// the posted tasks. Lives in the engine context's network-scheduler slot between tscNetStart and
// tscNetStop (or the context's teardown).
class TScNetScheduler {
public:
    explicit TScNetScheduler(TScSocketApi* api);
    virtual ~TScNetScheduler();
    TScNetScheduler(const TScNetScheduler&) = delete;
    TScNetScheduler& operator=(const TScNetScheduler&) = delete;

    // Creates the poller; false when memory runs out.
    virtual bool init();
    // Due timers, then posted tasks, then one poll of the sockets that does not wait; returns
    // the poll's last error code (0 for none).
    virtual int32_t tick();

    TScSocketPoller* getPoller() const { return m_poller; }
    TScNetTimerQueue* getTimerQueue() { return &m_timers; }
    TScNetTaskList* getTaskList() { return &m_tasks; }
    TScSocketApi* getSocketApi() const { return m_api; }

private:
    TScSocketApi* m_api;
    TScSocketPoller* m_poller = nullptr;
    TScNetTimerQueue m_timers;
    TScNetTaskList m_tasks;
};

// Starts the sockets layer and puts a new scheduler in the context's slot. False when a
// scheduler already exists (it stays), when there is no context or sockets layer, when the
// layer's start-up fails, when memory runs out, or when init fails (the scheduler then stays in
// the slot; the caller treats false as fatal).
bool tscNetStart();
// Deletes the scheduler, empties the slot and cleans the sockets layer up. Objects that still
// hold sockets, timers or tasks may remove them afterwards: that does nothing.
void tscNetStop();

// The running scheduler's parts; null while networking is stopped.
TScNetTimerQueue* tscNetTimerQueue();
TScSocketPoller* tscNetPoller();
TScNetTaskList* tscNetTaskList();
