#pragma once
// The interface of the objects in a scene graph's manager slots: reset when a scene is unloaded,
// and told of every attach and detach. The graph gives a manager itself when it is installed; it
// owns none of its managers (the application creates and deletes them).

#include <cstdint>

class TSeGraph;
class TSeGraphGroup;
class TSeGraphNode;

class TSeGraphManager {
public:
    TSeGraphManager() = default;
    virtual ~TSeGraphManager() = default;
    TSeGraphManager(const TSeGraphManager&) = delete;
    TSeGraphManager& operator=(const TSeGraphManager&) = delete;

    virtual void reset() {}
    // parentIndex is -1 when the child was attached without a parent.
    virtual void onAttach(int32_t /*parentIndex*/, int32_t /*childIndex*/) {}
    virtual void onDetach(int32_t /*parentIndex*/, int32_t /*childIndex*/) {}

    TSeGraph* getGraph() const { return m_graph; }
    void setGraph(TSeGraph* graph) { m_graph = graph; }

protected:
    // For an attach notification whose child is a group under a parent: both, and true.
    bool getAttachedGroup(int32_t parentIndex, int32_t childIndex, TSeGraphNode*& parent,
                          TSeGraphGroup*& child) const;

private:
    TSeGraph* m_graph = nullptr;
};
