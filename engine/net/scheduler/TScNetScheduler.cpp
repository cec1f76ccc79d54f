/*
 * Ties the networking layer's lifetime to the context: tscNetStart brings the socket layer up,
 * stores the scheduler in the context and installs the tick and destroy callbacks, and
 * destroyScheduler undoes this in reverse. The accessors at the end look the scheduler up at each
 * call instead of keeping a pointer to it.
 */
#include "engine/net/scheduler/TScNetScheduler.h"

#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScSocketApi.h"
#include "engine/net/sockets/TScSocketPoller.h"

namespace {
TScNetScheduler* running() {
    return TScCore::getNetworkScheduler();
}

void tickScheduler(TScNetScheduler* scheduler) {
    scheduler->tick();
}

// Also the context teardown's way to free a scheduler nobody stopped.
void destroyScheduler(TScNetScheduler* scheduler) {
    if (TScContext* c = TScCore::getContext()) {
        // Cleared before the delete, so the slot no longer leads to the scheduler while its parts
        // are being destroyed.
        if (c->networkScheduler == scheduler) {
            c->networkScheduler = nullptr;
            c->foreign.tickNetScheduler = nullptr;
            c->foreign.destroyNetScheduler = nullptr;
        }
    }
    // Read before the delete because the scheduler holds the pointer; cleanup then follows once
    // the poller is gone.
    TScSocketApi* api = scheduler->getSocketApi();
    delete scheduler;
    api->cleanup();
}
}  // namespace

TScNetScheduler::TScNetScheduler(TScSocketApi* api) : m_api(api) {}

TScNetScheduler::~TScNetScheduler() {
    delete m_poller;
}

bool TScNetScheduler::init() {
    if (!m_poller)
        m_poller = TScSocketPoller::create(m_api);
    return m_poller != nullptr;
}

int32_t TScNetScheduler::tick() {
    // A task posted from a timer callback runs in this same tick, while a timer armed by a task
    // waits for the next tick at the earliest.
    m_timers.fire();
    m_tasks.run();
    return m_poller ? m_poller->poll() : 0;
}

bool tscNetStart() {
    TScContext* c = TScCore::getContext();
    if (!c || c->networkScheduler)
        return false;
    TScSocketApi* api = tscSocketApi();
    if (!api || api->startup(0x202) != 0)
        return false;
    TScNetScheduler* scheduler = new (std::nothrow) TScNetScheduler(api);
    if (!scheduler) {
        api->cleanup();
        return false;
    }
    c->networkScheduler = scheduler;
    c->foreign.tickNetScheduler = tickScheduler;
    c->foreign.destroyNetScheduler = destroyScheduler;
    return scheduler->init();
}

void tscNetStop() {
    if (TScNetScheduler* scheduler = running())
        destroyScheduler(scheduler);
}

TScNetTimerQueue* tscNetTimerQueue() {
    TScNetScheduler* s = running();
    return s ? s->getTimerQueue() : nullptr;
}

TScSocketPoller* tscNetPoller() {
    TScNetScheduler* s = running();
    return s ? s->getPoller() : nullptr;
}

TScNetTaskList* tscNetTaskList() {
    TScNetScheduler* s = running();
    return s ? s->getTaskList() : nullptr;
}
