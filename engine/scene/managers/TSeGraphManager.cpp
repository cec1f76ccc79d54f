/*
 * Turns the indices of an attach notification into pointers, looking up the child only once a
 * graph and parent are found.
 */
#include "engine/scene/managers/TSeGraphManager.h"

#include "engine/scene/graph/TSeGraph.h"

bool TSeGraphManager::getAttachedGroup(int32_t parentIndex, int32_t childIndex, TSeGraphNode*& parent,
                                       TSeGraphGroup*& child) const {
    parent = m_graph ? m_graph->getNode(parentIndex) : nullptr;
    child = parent ? m_graph->getGroup(childIndex) : nullptr;
    return child != nullptr;
}
