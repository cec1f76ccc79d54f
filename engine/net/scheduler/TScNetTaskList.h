#pragma once
#include <cstdint>

// Work posted to run once on the next tick of the network scheduler. An object that polls
// itself every frame posts itself again from run().
class TScNetTask {
public:
    virtual ~TScNetTask() = default;
    virtual void run() = 0;
};

// The posted tasks, run in posting order once per tick. Tasks posted during a pass, a task
// re-posting itself included, run in the next one. Released nodes wait on a free list, so
// re-posting allocates nothing.
class TScNetTaskList {
public:
    TScNetTaskList() = default;
    ~TScNetTaskList();
    TScNetTaskList(const TScNetTaskList&) = delete;
    TScNetTaskList& operator=(const TScNetTaskList&) = delete;

    // Appends the task (a task posted twice runs twice); 1, or 0 when memory runs out.
    int32_t post(TScNetTask* task);
    // Takes back the task's first waiting run, also one still waiting in the pass under way.
    void unpost(TScNetTask* task);
    void run();

    // Tasks posted for the next pass.
    int32_t getCount() const { return m_count; }

private:
    struct Node {
        TScNetTask* task;
        Node* next;
    };

    static bool unlinkFirst(Node** link, const TScNetTask* task, Node** removed);
    void release(Node* node);

    Node m_head{nullptr, nullptr};
    Node* m_tail = &m_head;
    Node* m_free = nullptr;
    // The rest of the pass under way, detached from the list.
    Node* m_running = nullptr;
    int32_t m_count = 0;
};
