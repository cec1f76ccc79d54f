/*
 * Walks the group tree from the root, updating the audio of a group before that of its children
 * and going down only where the subtree flags report ticking audio. onAttach carries audibility
 * from a newly attached group up to its parent.
 */
#include "engine/scene/managers/TSeGraphAudioManager.h"

#include <new>

#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

namespace {

bool ticksWithAudio(const TSeGraphGroup* g) {
    return g->hasAudioChildren() && g->isTicking();
}

bool subtreeTicksWithAudio(const TSeGraphGroup* g) {
    return g->hasSubtreeAudio() && g->isSubtreeTicking();
}

}  // namespace

TSeGraphAudioManager* TSeGraphAudioManager::create() {
    return new (std::nothrow) TSeGraphAudioManager();
}

void TSeGraphAudioManager::onAttach(int32_t parentIndex, int32_t childIndex) {
    TSeGraphNode* parent;
    TSeGraphGroup* child;
    if (getAttachedGroup(parentIndex, childIndex, parent, child) && child->isAudible() &&
        !parent->isAudible())
        parent->setAudible(true);
}

void TSeGraphAudioManager::update() {
    TSeGraph* graph = getGraph();
    if (TSeGraphGroup* root = graph ? graph->getRoot() : nullptr)
        visit(root);
}

void TSeGraphAudioManager::visit(TSeGraphGroup* node) {
    if (ticksWithAudio(node))
        node->audioUpdate(0);
    // Independent of the test above: a group that gets no update itself can still lead to children
    // that do.
    if (!subtreeTicksWithAudio(node))
        return;
    for (TSeGraphGroup* child = node->getFirstGroup(); child; child = child->getNextGroup()) {
        // Spares the call for a child where visit would do nothing.
        if (ticksWithAudio(child) || subtreeTicksWithAudio(child))
            visit(child);
    }
}
