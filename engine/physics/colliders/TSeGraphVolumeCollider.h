#pragma once
// The collider of shape kind 1, whose shape is its local bounding volume: given by corners and a
// placement, or taken from a geometry node's bounds and placement when loading finishes. It
// collides through its world volume, which the collision pass keeps as the local volume under
// the world matrix. The group reads its volume kind to tell whether the group's collider bounds
// are exactly this one shape.

#include <cstdint>

#include "engine/physics/colliders/TSeGraphCollider.h"

class TSeGraphNode;

class TSeGraphVolumeCollider : public TSeGraphCollider {
public:
    // A registered collider of the graph's default group bounds kind, or null.
    static TSeGraphVolumeCollider* create(TSeGraph* graph, int32_t index);

    // Collider init, shape kind 1, volume kind the graph's default group bounds kind.
    virtual bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // The TSeBoundingVolume kind (1-4) of the local and world volumes; other values change nothing.
    void setVolumeKind(int32_t kind);
    int32_t getVolumeKind() const { return m_volumeKind; }
    // Follows the geometry node: updateShape takes its bounds and placement.
    void setGeometry(const TSeGraphNode& geometry);
    int32_t getFollowedIndex() const { return m_followedIndex; }

    // Volumes and segments itself; anything else the other side computes.
    int32_t collide(TSeGraphCollider& other, TSeContact* contacts) override;
    bool acceptsShape(int32_t kind) const override { return kind == SHAPE_VOLUME || kind == SHAPE_SEGMENT; }
    void updateShape() override;

private:
    int32_t m_volumeKind = 0;
    int32_t m_followedIndex = -1;
};
