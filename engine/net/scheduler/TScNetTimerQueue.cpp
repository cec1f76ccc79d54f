#include "engine/net/scheduler/TScNetTimerQueue.h"

#include "engine/core/math/TScFixed.h"
#include "engine/net/scheduler/TScNetReserve.h"

TScNetTimerQueue::~TScNetTimerQueue() {
    tscNetDeleteChain(m_head.next);
    tscNetDeleteChain(m_free);
}

bool TScNetTimerQueue::add(int32_t delayMs, TScTimerListener* listener) {
    Node* node = nullptr;
    if (Node** link = find(listener)) {
        node = unlink(link);
    } else if (m_free) {
        node = m_free;
        m_free = node->next;
    } else {
        node = tscNetNewReserved<Node>();
        if (!node)
            return false;
    }
    node->listener = listener;
    arm(node, delayMs);
    return true;
}

void TScNetTimerQueue::restart(TScTimerListener* listener) {
    if (Node** link = find(listener)) {
        Node* node = unlink(link);
        arm(node, node->delay);
    }
}

bool TScNetTimerQueue::reschedule(int32_t delayMs, TScTimerListener* listener) {
    Node** link = find(listener);
    if (!link)
        return false;
    arm(unlink(link), delayMs);
    return true;
}

void TScNetTimerQueue::remove(TScTimerListener* listener) {
    if (Node** link = find(listener))
        release(unlink(link));
}

bool TScNetTimerQueue::contains(const TScTimerListener* listener) const {
    return const_cast<TScNetTimerQueue*>(this)->find(listener) != nullptr;
}

void TScNetTimerQueue::fire() {
    const int32_t now = TScCore::getTick();
    const uint32_t pass = ++m_pass;
    for (;;) {
        // Callbacks may arm and disarm any timer, so each firing starts again from the head.
        Node** link = &m_head.next;
        while (*link && (*link)->pass == pass) link = &(*link)->next;
        Node* node = *link;
        if (!node || tscSub32(now, node->deadline) <= 0)
            return;
        // Skipped timers armed in this pass may lie before older due ones only when their delay
        // was negative; the older ones are due all the same.
        const int32_t overdue = tscSub32(now, node->deadline);
        TScTimerListener* listener = node->listener;
        release(unlink(link));
        listener->onTimer(overdue);
    }
}

TScNetTimerQueue::Node** TScNetTimerQueue::find(const TScTimerListener* listener) {
    for (Node** link = &m_head.next; *link; link = &(*link)->next) {
        if ((*link)->listener == listener)
            return link;
    }
    return nullptr;
}

TScNetTimerQueue::Node* TScNetTimerQueue::unlink(Node** link) {
    Node* node = *link;
    *link = node->next;
    node->next = nullptr;
    --m_count;
    return node;
}

void TScNetTimerQueue::arm(Node* node, int32_t delayMs) {
    node->delay = delayMs;
    node->start = TScCore::getTick();
    node->deadline = tscAdd32(node->start, delayMs);
    node->pass = m_pass;
    // After every timer due no later, so equal deadlines fire in the order they were armed.
    Node** link = &m_head.next;
    while (*link && tscSub32((*link)->deadline, node->deadline) <= 0) link = &(*link)->next;
    node->next = *link;
    *link = node;
    ++m_count;
}

void TScNetTimerQueue::release(Node* node) {
    *node = Node{};
    node->next = m_free;
    m_free = node;
}
