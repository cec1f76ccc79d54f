#pragma once
#include <cstdint>

// Objects that need a timer embed this as a secondary base; the listener is also the timer's
// key, so a listener has at most one timer.
class TScTimerListener {
public:
    virtual ~TScTimerListener() = default;
    // overdueMs: how far past its time the timer fired, at least 1.
    virtual void onTimer(int32_t overdueMs) = 0;
};

// The network scheduler's one-shot timers on the engine clock, kept in deadline order (equal
// deadlines in the order they were armed). A timer fires on the first tick at which strictly more
// than its delay has passed. Released nodes wait on a free list, so re-arming allocates nothing.
class TScNetTimerQueue {
public:
    TScNetTimerQueue() = default;
    ~TScNetTimerQueue();
    TScNetTimerQueue(const TScNetTimerQueue&) = delete;
    TScNetTimerQueue& operator=(const TScNetTimerQueue&) = delete;

    // Arms the listener's timer to fire delayMs from now, replacing one it already has; false
    // only when memory runs out.
    bool add(int32_t delayMs, TScTimerListener* listener);
    // The listener's timer counts its delay again from now; nothing without a timer.
    void restart(TScTimerListener* listener);
    // The listener's timer gets a new delay from now; false (nothing changes) without a timer.
    bool reschedule(int32_t delayMs, TScTimerListener* listener);
    // Disarms the listener's timer; it will not fire, even later in a pass under way.
    void remove(TScTimerListener* listener);
    bool contains(const TScTimerListener* listener) const;

    // Fires every timer that is due at one reading of the clock, in deadline order. A timer
    // armed by a listener during the pass waits for a later one.
    void fire();

    int32_t getCount() const { return m_count; }

private:
    struct Node {
        int32_t delay;
        int32_t start;     // engine clock when armed
        int32_t deadline;  // start + delay, compared as a wrapping difference
        uint32_t pass;     // the firing pass during or after which it was armed
        TScTimerListener* listener;
        Node* next;
    };

    // The link that points at the listener's node, or null.
    Node** find(const TScTimerListener* listener);
    Node* unlink(Node** link);
    // Sets the times and links the node in deadline order.
    void arm(Node* node, int32_t delayMs);
    void release(Node* node);

    Node m_head{};
    Node* m_free = nullptr;
    uint32_t m_pass = 0;
    int32_t m_count = 0;
};
