/*
 * Walks the graph from its root and gives frame updates on the way down; a ticking group whose
 * subtree does not tick is still updated, but its children are not entered.
 */
#include "engine/scene/managers/TSeVisibilityManager.h"

#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

void TSeVisibilityManager::update() {
    TSeGraph* graph = getGraph();
    if (TSeGraphGroup* root = graph ? graph->getRoot() : nullptr)
        visit(root);
}

void TSeVisibilityManager::visit(TSeGraphGroup* node) {
    if (node->isTicking())
        node->frameUpdate(0);
    if (!node->isSubtreeTicking())
        return;
    for (TSeGraphGroup* child = node->getFirstGroup(); child; child = child->getNextGroup()) {
        if (child->isTicking() || child->isSubtreeTicking())
            visit(child);
    }
}
