#pragma once
// The collider node (graph object type 12): a bounded node that gives its parent group a collision
// shape. The scene graph handles its bounds, matrices and flags as for any bounded node and asks
// only its shape kind; after a scene has loaded, every collider recomputes its shape from its
// source node. Header-only: the collision code completes the class family. A collider of shape
// kind 1 is a TSeGraphVolumeCollider.

#include <cstdint>

#include "engine/scene/nodes/TSeGraphBoundedNode.h"

class TSeGraphCollider : public TSeGraphBoundedNode {
public:
    enum ShapeKind : int32_t {
        SHAPE_VOLUME = 1,
        SHAPE_HEIGHT_FIELD = 4,
        SHAPE_SEGMENT = 5,
        SHAPE_MASKED_PLANE = 6
    };

    virtual int32_t getShapeKind() const = 0;
    // Recomputes the shape and bounds from the source node and settings.
    virtual void updateShape() = 0;
};
