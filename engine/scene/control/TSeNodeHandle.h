#pragma once
// How a controller names its node: a graph index and the graph, never a pointer.

#include <cstdint>

class TSeGraph;
class TSeGraphObject;

class TSeNodeHandle {
public:
    // A node gives its index and graph; null gives (-1, null).
    void set(const TSeGraphObject* node);
    int32_t getIndex() const { return m_index; }
    TSeGraph* getGraph() const { return m_graph; }
    // The object at the index, or null when the handle names nothing or the slot is empty.
    TSeGraphObject* resolve() const;

private:
    int32_t m_index = -1;
    TSeGraph* m_graph = nullptr;
};
