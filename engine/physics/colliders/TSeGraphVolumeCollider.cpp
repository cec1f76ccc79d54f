/*
 * Collides a shape through its bounding volume: pairs with volumes and segments are computed here
 * from the world bounds, other pairs are handed over. The local volume and placement may be taken
 * from a followed node by updateShape, and the world volume has to be brought up to date before
 * collide is called.
 */
#include "engine/physics/colliders/TSeGraphVolumeCollider.h"

#include "engine/physics/colliders/TSeGraphSegmentCollider.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"

TSeGraphVolumeCollider* TSeGraphVolumeCollider::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TSeGraphVolumeCollider>(graph, index, TSE_OBJECT_COLLIDER);
}

bool TSeGraphVolumeCollider::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphCollider::init(graph, index, typeId))
        return false;
    setShapeKind(SHAPE_VOLUME);
    // Goes through setVolumeKind so that m_volumeKind and the kind of the volumes themselves start
    // out equal.
    setVolumeKind(graph->getDefaultGroupBoundsKind());
    return true;
}

void TSeGraphVolumeCollider::setVolumeKind(int32_t kind) {
    if (kind < TSeBoundingVolume::SPHERE || kind > TSeBoundingVolume::ORIENTED_BOX)
        return;
    m_volumeKind = kind;
    setVolumesKind(kind);
}

void TSeGraphVolumeCollider::setGeometry(const TSeGraphNode& geometry) {
    m_followedIndex = geometry.getIndex();
    setFollowFlags(MODE_FOLLOW);
}

int32_t TSeGraphVolumeCollider::collide(TSeGraphCollider& other, TSeContact* contacts) {
    switch (other.getShapeKind()) {
        case SHAPE_VOLUME:
            return TSeBoundingVolume::intersect(*getWorldBounds(), *other.getWorldBounds(), contacts);
        case SHAPE_SEGMENT: {
            TScVector3 start, end;
            static_cast<const TSeGraphSegmentCollider&>(other).getWorldEndPoints(start, end);
            return TSeBoundingVolume::intersectSegment(*getWorldBounds(), start, end, contacts);
        }
        // Masked planes and height fields end up here; both accept volumes and do the test on
        // their side.
        default:
            return collideSwapped(other, contacts);
    }
}

void TSeGraphVolumeCollider::updateShape() {
    if (!hasMode(MODE_FOLLOW))
        return;
    // The graph casts by type: only a node with a placement can be followed.
    TSeGraphObject* object = getGraph()->getObject(m_followedIndex);
    if (object == nullptr || !tseIsBoundedType(object->getTypeId()))
        return;
    // The bounds are in the followed node's local frame, so they are right only together with the
    // placement copied after them.
    TSeGraphBoundedNode* p = static_cast<TSeGraphBoundedNode*>(object);
    p->computeLocalBounds(getLocalBounds());
    placeLike(*p);
    refreshParentBoundsIfStatic();
}
