/*
 * Runs posted tasks in passes: run() detaches the waiting chain into m_running and works through
 * it, while post() appends to the emptied main list, which defers new posts to the next pass.
 * Nodes move between these chains and a free list; the tasks themselves are not owned.
 */
#include "engine/net/scheduler/TScNetTaskList.h"

#include "engine/net/scheduler/TScNetReserve.h"

TScNetTaskList::~TScNetTaskList() {
    tscNetDeleteChain(m_head.next);
    tscNetDeleteChain(m_running);
    tscNetDeleteChain(m_free);
}

int32_t TScNetTaskList::post(TScNetTask* task) {
    Node* node = m_free;
    if (node) {
        m_free = node->next;
    } else {
        node = tscNetNewReserved<Node>();
        if (!node)
            return 0;
    }
    *node = Node{task, nullptr};
    m_tail->next = node;
    m_tail = node;
    ++m_count;
    return 1;
}

void TScNetTaskList::unpost(TScNetTask* task) {
    Node* removed = nullptr;
    // Nodes of the pass under way have already left m_count, so this path does not lower it.
    if (unlinkFirst(&m_running, task, &removed)) {
        release(removed);
        return;
    }
    if (!unlinkFirst(&m_head.next, task, &removed))
        return;
    if (removed == m_tail) {
        m_tail = &m_head;
        while (m_tail->next) m_tail = m_tail->next;
    }
    --m_count;
    release(removed);
}

void TScNetTaskList::run() {
    // Tasks may post and unpost while the pass runs: the pass owns the detached chain, and
    // unpost looks there first.
    m_running = m_head.next;
    m_head.next = nullptr;
    m_tail = &m_head;
    m_count = 0;
    while (m_running) {
        Node* node = m_running;
        m_running = node->next;
        TScNetTask* task = node->task;
        // Released before the call, so a task that posts itself again from run() can take this
        // node back without allocating.
        release(node);
        task->run();
    }
}

bool TScNetTaskList::unlinkFirst(Node** link, const TScNetTask* task, Node** removed) {
    for (; *link; link = &(*link)->next) {
        if ((*link)->task == task) {
            *removed = *link;
            *link = (*link)->next;
            return true;
        }
    }
    return false;
}

void TScNetTaskList::release(Node* node) {
    *node = Node{nullptr, m_free};
    m_free = node;
}
