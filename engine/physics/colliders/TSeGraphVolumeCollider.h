#pragma once
// The collider of shape kind 1, whose shape is a bounding volume (its local volume) or a geometry
// node's bounds. The scene graph reads its volume kind to tell whether a group's collider bounds
// are exactly this one shape. Header-only: the collision code completes it.

#include <cstdint>

#include "engine/physics/colliders/TSeGraphCollider.h"

class TSeGraphVolumeCollider : public TSeGraphCollider {
public:
    int32_t getShapeKind() const override { return SHAPE_VOLUME; }
    // The TSeBoundingVolume kind of its local and world volumes.
    virtual int32_t getVolumeKind() const = 0;
};
