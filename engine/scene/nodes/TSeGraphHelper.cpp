/*
 * Keeps a point in its parent's frame and derives the world point late: a move only marks the node
 * dirty, and the next pass whose mask the node carries calls updateTransform.
 */
#include "engine/scene/nodes/TSeGraphHelper.h"

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

TSeGraphHelper* TSeGraphHelper::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TSeGraphHelper>(graph, index, TSE_OBJECT_HELPER);
}

bool TSeGraphHelper::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphNode::init(graph, index, typeId))
        return false;
    // Set directly: a new helper has no parent to propagate to.
    m_flags |= TSE_NODE_RENDERABLE | TSE_NODE_COLLIDABLE;
    m_point = TSeNodePoint{};
    return true;
}

void TSeGraphHelper::setPosition(const TScVector3& position) {
    m_point.local = position;
    setTransformDirty(true);
}

void TSeGraphHelper::computeLocalBounds(TSeBoundingVolume* volume) {
    volume->clear();
    volume->extend(m_point.local);
}

void TSeGraphHelper::updateTransform() {
    // The parent's world matrix is taken as it stands, so the parent must be updated before its
    // helpers.
    if (const TSeGraphGroup* parent = getParentGroup())
        parent->getWorldMatrix().transformPoint(m_point.local, m_point.world);
    // Cleared without a parent too, so passes skip the node until something marks it dirty again.
    setTransformDirty(false);
}
