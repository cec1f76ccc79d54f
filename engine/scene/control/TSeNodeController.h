#pragma once
// What drives a group node each simulation step: the ticker calls preTick before the node's tick
// and postTick after it. The game's car drivers implement it. The group that holds a controller
// gives it the graph and does not own it.

#include <cstdint>

class TSeGraph;
class TSeGraphGroup;

class TSeNodeController {
public:
    TSeNodeController() = default;
    virtual ~TSeNodeController() = default;
    TSeNodeController(const TSeNodeController&) = delete;
    TSeNodeController& operator=(const TSeNodeController&) = delete;

    virtual void preTick(TSeGraphGroup* node, int32_t unused) = 0;
    virtual void postTick(TSeGraphGroup* node, int32_t unused) = 0;

    TSeGraph* getGraph() const { return m_graph; }
    void setGraph(TSeGraph* graph) { m_graph = graph; }

private:
    TSeGraph* m_graph = nullptr;
};
