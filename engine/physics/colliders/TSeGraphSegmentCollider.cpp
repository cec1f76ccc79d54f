/*
 * Keeps a segment as local end points and, from each updateTransform, as the world end points that
 * other colliders read when they test it.
 */
#include "engine/physics/colliders/TSeGraphSegmentCollider.h"

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"

TSeGraphSegmentCollider* TSeGraphSegmentCollider::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TSeGraphSegmentCollider>(graph, index, TSE_OBJECT_COLLIDER);
}

bool TSeGraphSegmentCollider::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphCollider::init(graph, index, typeId))
        return false;
    setShapeKind(SHAPE_SEGMENT);
    setVolumesKind(graph->getDefaultGroupBoundsKind());
    return true;
}

void TSeGraphSegmentCollider::setEndPoints(const TScVector3& start, const TScVector3& end) {
    m_localStart = start;
    m_localEnd = end;
    TSeBoundingVolume* local = getLocalBounds();
    // Without clearing, extend would keep the previous segment inside the volume as well.
    local->clear();
    local->extend(start);
    local->extend(end);
    setTransformDirty(true);
}

void TSeGraphSegmentCollider::getWorldEndPoints(TScVector3& start, TScVector3& end) const {
    start = m_worldStart;
    end = m_worldEnd;
}

void TSeGraphSegmentCollider::updateTransform() {
    // The base call comes first because the end points are carried by the world matrix it
    // refreshes; until this runs, getWorldEndPoints still returns the points of the last pass.
    TSeGraphBoundedNode::updateTransform();
    m_worldStart = getWorldMatrix().transformPoint(m_localStart);
    m_worldEnd = getWorldMatrix().transformPoint(m_localEnd);
}

int32_t TSeGraphSegmentCollider::collide(TSeGraphCollider& other, TSeContact* contacts) {
    return collideSwapped(other, contacts);
}
