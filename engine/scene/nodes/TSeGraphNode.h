#pragma once
// What every scene node shares: the enabled, renderable, audible and collidable switches with their
// propagation to the ancestors, the static and in-parent-bounds properties that decide what enters
// a parent's cached bounds, the transform-dirty state, and the three hooks through which the
// graph's passes reach every node. Cameras, helpers, microphones and sound sources derive from it
// directly; bounded nodes (geometries, groups, colliders) through TSeGraphBoundedNode.

#include <cstdint>

#include "engine/core/math/TScVector.h"
#include "engine/scene/nodes/TSeGraphObject.h"

class TSeBoundingVolume;
class TSeGraphGroup;
class TSeRenderContext;
struct TSeViewVolume;

// The node flags word of the whole class chain. The traversal masks of the render, audio and
// collision passes are the values of the renderable, audible and collidable bits.
enum TSeGraphNodeFlag : uint32_t {
    TSE_NODE_ENABLED = 0x1,
    TSE_NODE_RENDERABLE = 0x2,
    TSE_NODE_AUDIBLE = 0x4,
    TSE_NODE_COLLIDABLE = 0x8,
    TSE_NODE_TRANSFORM_DIRTY = 0x10,
    TSE_NODE_STATIC = 0x20,
    TSE_NODE_IN_PARENT_BOUNDS = 0x40,
    TSE_NODE_OWN_TRANSFORM = 0x80,
    TSE_NODE_WORLD_BOUNDS = 0x100,
    TSE_GROUP_AUDIO_ENABLED = 0x200,
    TSE_GROUP_TICK_ENABLED = 0x400,
    TSE_GROUP_COLLISION_ENABLED = 0x800,
    TSE_GROUP_COLLIDER_BOUNDS = 0x1000,
    TSE_GROUP_COLLIDER_BOUNDS_IN_PARENT = 0x2000,
    TSE_GROUP_TICKING = 0x4000,
    TSE_GROUP_SUBTREE_TICKING = 0x8000,
    TSE_GROUP_SUBTREE_STATIC = 0x10000,
    TSE_GROUP_HAS_COLLIDERS = 0x20000,
    TSE_GROUP_SUBTREE_COLLIDERS = 0x40000,
    TSE_GROUP_SINGLE_VOLUME_COLLIDER = 0x80000,
    TSE_GROUP_COLLIDER_ACTIVE = 0x100000,
    TSE_GROUP_CONTACT_VELOCITIES = 0x200000,
    TSE_GROUP_PREVIOUS_WORLD_VALID = 0x400000,
    TSE_GROUP_HAS_AUDIO_CHILDREN = 0x800000,
    TSE_GROUP_SUBTREE_AUDIO = 0x1000000,
    TSE_GROUP_RESET_MOTION = 0x2000000,
};

// Traversal masks of the three passes.
enum : uint32_t {
    TSE_PASS_RENDER = TSE_NODE_RENDERABLE,
    TSE_PASS_AUDIO = TSE_NODE_AUDIBLE,
    TSE_PASS_COLLISION = TSE_NODE_COLLIDABLE,
};

// The placement of a node that is a point (camera, helper, microphone, sound source): a position in
// its parent's frame and the same point in the world.
struct TSeNodePoint {
    TScVector3 local;
    TScVector3 world;
};

class TSeGraphNode : public TSeGraphObject {
public:
    // Object init, then enabled, transform dirty, static and in parent bounds.
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // For a node: updateTransform.
    void refresh() override;

    bool isEnabled() const { return hasFlags(TSE_NODE_ENABLED); }
    virtual void setEnabled(bool on);
    // The propagating forms: switching on also switches on every ancestor that is off, so a pass
    // that descends only into flagged children reaches every flagged node. Off clears this node's
    // bit only (a group clears its subtree).
    virtual bool isRenderable() const { return hasFlags(TSE_NODE_RENDERABLE); }
    virtual void setRenderable(bool on);
    virtual void setRenderableLocal(bool on);
    virtual bool isAudible() const { return hasFlags(TSE_NODE_AUDIBLE); }
    virtual void setAudible(bool on);
    virtual void setAudibleLocal(bool on);
    virtual bool isCollidable() const { return hasFlags(TSE_NODE_COLLIDABLE); }
    virtual void setCollidable(bool on);
    virtual void setCollidableLocal(bool on);

    virtual bool isStatic() const { return hasFlags(TSE_NODE_STATIC); }
    // True when every node from each of the two up to their common ancestor (that one excluded) is
    // static: a node is rigidly connected to itself and to ancestors reached through static nodes.
    virtual bool isRigidlyConnectedTo(const TSeGraphNode* other) const;
    // A change makes the parent recompute its cached bounds.
    virtual void setStatic(bool on);
    virtual bool isInParentBounds() const { return hasFlags(TSE_NODE_IN_PARENT_BOUNDS); }
    virtual void setInParentBounds(bool on);
    virtual bool isTransformDirty() const { return hasFlags(TSE_NODE_TRANSFORM_DIRTY); }
    virtual void setTransformDirty(bool on);

    // The node's own content in its local frame; a plain node has none (the volume is cleared).
    virtual void computeLocalBounds(TSeBoundingVolume* volume);
    // One pass (mask 2, 4 or 8) reaching the node: a dirty node that carries the mask recomputes
    // its world placement.
    virtual void traverse(TSeRenderContext* renderContext, uint32_t mask);
    // Computes the world placement from the parent's and clears the dirty bit.
    virtual void updateTransform();

    // Point nodes answer with their placement, all others with null; groups read it for their
    // bounds without knowing the point classes.
    virtual const TSeNodePoint* getPoint() const { return nullptr; }
    // Cameras answer with their view volume, all others with null; a collider that faces the
    // camera reads its camera matrix without knowing the camera class.
    virtual const TSeViewVolume* getViewVolume() const { return nullptr; }

    // The parent group, or null (a node's parent is always a group).
    TSeGraphGroup* getParentGroup() const;

protected:
    // Sets a switch bit (renderable, audible, collidable) and, when the parent lacks it, switches
    // the parent on through the parent's own setter, so the whole chain follows.
    void raiseSwitch(uint32_t bit);
    // Changes a bit that decides what enters the parent's cached bounds; a change makes the parent
    // recompute them.
    void setBoundsFlag(uint32_t bit, bool on);
};
