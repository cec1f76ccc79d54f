#pragma once
// The collider node (graph object type 12): a bounded node that gives its parent group a collision
// shape. A group may hold several in its collider list; the collision manager asks the colliders
// of two groups to collide. The scene graph handles bounds, matrices and flags as for any bounded
// node and reads the shape kind; after a scene has loaded every collider takes its shape from the
// node it follows (updateShape). The graph owns every collider.
//
// Which side computes a pair: a collider either handles the other's shape kind itself or, when
// the other accepts this collider's kind, lets the other compute and turns every contact round.
// Either way each contact returned is one of this collider against the other: its normal points
// from the other collider toward this one.

#include <cstdint>

#include "engine/scene/nodes/TSeGraphBoundedNode.h"

class TSeContact;

class TSeGraphCollider : public TSeGraphBoundedNode {
public:
    enum ShapeKind : int32_t {
        SHAPE_VOLUME = 1,
        SHAPE_HEIGHT_FIELD = 4,
        SHAPE_SEGMENT = 5,
        SHAPE_MASKED_PLANE = 6
    };
    // Mode word bits. Bit 0 is every collider's; the others belong to the height field.
    enum ModeBit : uint32_t {
        MODE_FOLLOW = 0x1,             // updateShape takes shape and placement from the followed node
        MODE_RIGID_ONLY = 0x2,         // rasterize only nodes rigidly connected to the collider
        MODE_WITHIN_BOUNDS = 0x4,      // skip nodes whose world volume misses the collider's
        MODE_CLIP_HEIGHT = 0x8,        // skip triangles wholly above or below the box
        MODE_PARENT_TYPE_ONLY = 0x10,  // geometry only from nodes of the collider's parent's type
        MODE_OFFSET = 0x20,            // move the source geometry by the offset
    };
    // Room a caller gives collide: no collider writes more than kMaxContacts.
    static constexpr int32_t kContactRoom = 20;
    static constexpr int32_t kMaxContacts = 8;

    // Bounded init; then collidable, neither renderable nor audible, enabled, counted in the
    // parent's bounds; mode word 0.
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // Contacts of this collider against other written to contacts (or only counted when it is
    // null); their number.
    virtual int32_t collide(TSeGraphCollider& other, TSeContact* contacts) = 0;
    // True when collide handles a collider of that shape kind itself.
    virtual bool acceptsShape(int32_t kind) const = 0;
    // Takes shape and placement from the followed node; once, after a scene has loaded.
    virtual void updateShape() = 0;

    // The volume becomes the collider's local volume: a collider's shape is what it was given.
    void computeLocalBounds(TSeBoundingVolume* volume) override;

    int32_t getShapeKind() const { return m_shapeKind; }
    void setShapeKind(int32_t kind) { m_shapeKind = kind; }
    uint32_t getFollowFlags() const { return m_mode; }
    void setFollowFlags(uint32_t mode) { m_mode = mode; }

protected:
    bool hasMode(uint32_t bits) const { return (m_mode & bits) != 0; }
    // The rule for a kind this collider does not handle: other computes when it accepts this
    // collider's kind, and every contact is turned round; else no contact.
    int32_t collideSwapped(TSeGraphCollider& other, TSeContact* contacts);
    // Placement that puts the collider where the followed node p is: under the same parent it
    // copies p's local matrix (or rides on the parent as p does); under another it takes p's world
    // placement relative to its own parent. p is not changed. Static when p's placement cannot
    // move against the collider's.
    void placeLike(const TSeGraphBoundedNode& p);
    // A static collider's shape is cached in its parent's bounds, which must follow a new shape.
    void refreshParentBoundsIfStatic();
    // The TSeBoundingVolume kind of the local and the world volume.
    void setVolumesKind(int32_t kind);

private:
    uint32_t m_mode = 0;
    int32_t m_shapeKind = 0;
};
