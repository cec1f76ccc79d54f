/*
 * Reduces a node to its index and graph, and looks the object up afresh on each resolve.
 */
#include "engine/scene/control/TSeNodeHandle.h"

#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphObject.h"

void TSeNodeHandle::set(const TSeGraphObject* node) {
    m_index = node ? node->getIndex() : -1;
    m_graph = node ? node->getGraph() : nullptr;
}

TSeGraphObject* TSeNodeHandle::resolve() const {
    return m_graph ? m_graph->getObject(m_index) : nullptr;
}
