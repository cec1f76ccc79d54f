#pragma once
// The interior node of the scene tree and the base of every node class that does something per
// step (the PRS animation group and the game's node types). A group keeps one child list per child
// kind, cached bounds of its static content, separate bounds for collision, the per-step hooks the
// graph managers call, a node controller that drives it each step and an animation controller that
// moves it. It owns its collider volumes and its contact list; neither controller is owned.
//
// Child lists are doubly linked through the children's sibling indices; a child is pushed at the
// front, so a list runs from the most recently attached child to the first. Bit pairs of an own and
// a subtree state (ticking, colliders, audio children) keep the invariant that a group's subtree
// bit is set exactly when one of its child groups has the own or the subtree bit of the pair.

#include <cstdint>

#include "engine/core/math/TScMatrix4.h"
#include "engine/scene/nodes/TSeGraphBoundedNode.h"

class TSeAnimationController;
class TSeContactList;
class TSeNodeController;
class TSeSoundScape;

class TSeGraphGroup : public TSeGraphBoundedNode {
public:
    // The child lists in their storage order.
    enum ChildList : int32_t {
        LIST_CAMERAS = 0,
        LIST_SOUND_SOURCES,
        LIST_MICROPHONES,
        LIST_GEOMETRIES,
        LIST_HELPERS,
        LIST_COLLIDERS,
        LIST_GROUPS,
        LIST_COUNT
    };

    // A registered group of type 2, or null (failed initialisation, refused index).
    static TSeGraphGroup* create(TSeGraph* graph, int32_t index);
    TSeGraphGroup() = default;
    // Deletes the collider volumes and the contact list.
    ~TSeGraphGroup() override;
    // Bounded init with empty lists, bits 9-13, 20 and 22 on, and collider volumes of the graph's
    // default group kind; false when a volume cannot be made.
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // --- Replaced node operations ----------------------------------------------------------------
    // Bounded refresh, collider world bounds, and the previous world matrix taken as valid.
    void refresh() override;
    // Off clears the bit on the whole subtree (sound sources and microphones keep theirs).
    void setRenderable(bool on) override;
    void setAudible(bool on) override;
    void setCollidable(bool on) override;
    // Walks the children with the mask; a clean static subtree is walked once per mask.
    void traverse(TSeRenderContext* renderContext, uint32_t mask) override;
    // Also recomputes the cached bounds when the bit changes.
    void setWorldBounds(bool on) override;
    // Also marks the children dirty.
    void setOwnTransform(bool on) override;
    // Culls against the active camera, then renders the renderable geometries and child groups.
    void render(TSeRenderContext* renderContext, int32_t unused) override;

    // --- Hooks -----------------------------------------------------------------------------------
    // After a scene has loaded.
    virtual void postLoad(int32_t /*a*/, int32_t /*b*/) {}
    // Once per simulation step while ticking.
    virtual void tick(int32_t /*unused*/) {}
    // Once per displayed frame while ticking (the visibility manager).
    virtual void frameUpdate(int32_t /*detail*/) {}
    // Once per frame while ticking with audio children (the audio manager).
    virtual void audioUpdate(int32_t /*unused*/) {}
    // The positional-sound walk of an audio frame: inside the scape's audible volume, every audible
    // sound-source child reports its level and every audible child group is walked.
    virtual void updateAudio(TSeSoundScape* soundScape);
    virtual bool isCollisionEnabled() const { return hasFlags(TSE_GROUP_COLLISION_ENABLED); }
    virtual void setCollisionEnabled(bool on) { setFlags(TSE_GROUP_COLLISION_ENABLED, on); }
    // Both groups of a pair must accept.
    virtual bool canCollideWith(const TSeGraphGroup* /*other*/) const { return true; }
    // When neither group of a pair wants contacts, only a touch is recorded.
    virtual bool wantsContactsWith(const TSeGraphGroup* /*other*/) const { return false; }
    // The displacement of the world point p during one simulation step.
    virtual void getPointVelocity(TScVector3& out, const TScVector3& p);
    virtual bool isAudioEnabled() const { return hasFlags(TSE_GROUP_AUDIO_ENABLED); }
    virtual void setAudioEnabled(bool on) { setFlags(TSE_GROUP_AUDIO_ENABLED, on); }
    virtual bool isTickEnabled() const { return hasFlags(TSE_GROUP_TICK_ENABLED); }
    virtual void setTickEnabled(bool on) { setFlags(TSE_GROUP_TICK_ENABLED, on); }

    // --- Children (TSeGraph::attach and detach are the normal callers) --------------------------
    void addCamera(int32_t index) { addLeaf(LIST_CAMERAS, index); }
    void addSoundSource(int32_t index) { addLeaf(LIST_SOUND_SOURCES, index); }
    void addMicrophone(int32_t index) { addLeaf(LIST_MICROPHONES, index); }
    void addGeometry(int32_t index) { addLeaf(LIST_GEOMETRIES, index); }
    void addHelper(int32_t index) { addLeaf(LIST_HELPERS, index); }
    void addCollider(int32_t index) { addLeaf(LIST_COLLIDERS, index); }
    void addGroup(int32_t index);
    // A child that is not in the list changes nothing.
    void removeCamera(int32_t index) { removeLeaf(LIST_CAMERAS, index); }
    void removeSoundSource(int32_t index) { removeLeaf(LIST_SOUND_SOURCES, index); }
    void removeMicrophone(int32_t index) { removeLeaf(LIST_MICROPHONES, index); }
    void removeGeometry(int32_t index) { removeLeaf(LIST_GEOMETRIES, index); }
    void removeHelper(int32_t index) { removeLeaf(LIST_HELPERS, index); }
    void removeCollider(int32_t index) { removeLeaf(LIST_COLLIDERS, index); }
    void removeGroup(int32_t index);
    // The list that takes a node of the type (any group type: the group list); LIST_COUNT for a
    // type no list takes.
    static ChildList listForType(int32_t type);
    // The add and remove operations of a list.
    void addChild(ChildList list, int32_t index);
    void removeChild(ChildList list, int32_t index);

    // Head of a list (-1 empty) and its object (null empty); walk on with getNextSibling.
    int32_t getFirstIndex(ChildList list) const { return m_lists[list]; }
    TSeGraphNode* getFirst(ChildList list) const;
    TSeGraphNode* getFirstCamera() const { return getFirst(LIST_CAMERAS); }
    TSeGraphNode* getFirstSoundSource() const { return getFirst(LIST_SOUND_SOURCES); }
    TSeGraphNode* getFirstMicrophone() const { return getFirst(LIST_MICROPHONES); }
    TSeGraphNode* getFirstGeometry() const { return getFirst(LIST_GEOMETRIES); }
    TSeGraphNode* getFirstHelper() const { return getFirst(LIST_HELPERS); }
    TSeGraphNode* getFirstCollider() const { return getFirst(LIST_COLLIDERS); }
    TSeGraphGroup* getFirstGroup() const;
    // The next group of the same parent's group list, or null.
    TSeGraphGroup* getNextGroup() const;

    // Moves every child to target, list by list (cameras, geometries, helpers, sound sources,
    // microphones, colliders, groups) through detach and attach, so the managers hear of each
    // move; every list ends up reversed. A child that target refuses is left without parent.
    void moveChildrenTo(TSeGraphGroup* target);
    // Pushes the local matrix L into the children (points and directions of point nodes under L,
    // local matrices of bounded children times L) and makes it the identity. The children are
    // marked dirty; the group itself is not, the caller refreshes the tree.
    void bakeTransformIntoChildren();
    // Puts a new group between this group and its children, with this group's static, ticking,
    // in-parent-bounds, world-bounds and own-transform settings; it becomes the only child. Null
    // (nothing moves) when no index or group can be had.
    TSeGraphGroup* wrapChildren();
    // Gives every geometry child a volume collider of that TSeBoundingVolume kind, shaped by the
    // geometry, collidable and refreshed. A collider that cannot be had is skipped.
    void createGeometryColliders(int32_t volumeKind);

    // --- State and flags -------------------------------------------------------------------------
    bool isTicking() const { return hasFlags(TSE_GROUP_TICKING); }
    // On makes the group non-static with its own transform, and its ancestors subtree-ticking.
    void setTicking(bool on);
    bool isSubtreeTicking() const { return hasFlags(TSE_GROUP_SUBTREE_TICKING); }
    bool hasColliders() const { return hasFlags(TSE_GROUP_HAS_COLLIDERS); }
    bool hasSubtreeColliders() const { return hasFlags(TSE_GROUP_SUBTREE_COLLIDERS); }
    bool hasSingleVolumeCollider() const { return hasFlags(TSE_GROUP_SINGLE_VOLUME_COLLIDER); }
    void setSingleVolumeCollider(bool on) { setFlags(TSE_GROUP_SINGLE_VOLUME_COLLIDER, on); }
    bool isColliderActive() const { return hasFlags(TSE_GROUP_COLLIDER_ACTIVE); }
    void setColliderActive(bool on) { setFlags(TSE_GROUP_COLLIDER_ACTIVE, on); }
    bool hasContactVelocities() const { return hasFlags(TSE_GROUP_CONTACT_VELOCITIES); }
    void setContactVelocities(bool on) { setFlags(TSE_GROUP_CONTACT_VELOCITIES, on); }
    bool hasColliderBounds() const { return hasFlags(TSE_GROUP_COLLIDER_BOUNDS); }
    // A change recomputes the cached bounds.
    void setColliderBounds(bool on);
    bool isColliderBoundsInParent() const { return hasFlags(TSE_GROUP_COLLIDER_BOUNDS_IN_PARENT); }
    // A change makes the parent recompute its cached bounds.
    void setColliderBoundsInParent(bool on);
    bool hasAudioChildren() const { return hasFlags(TSE_GROUP_HAS_AUDIO_CHILDREN); }
    bool hasSubtreeAudio() const { return hasFlags(TSE_GROUP_SUBTREE_AUDIO); }
    bool isSubtreeStatic() const { return hasFlags(TSE_GROUP_SUBTREE_STATIC); }

    // Recomputes the cached local bounds of the static content here and, as far as the cache
    // depends on it, in the ancestors. The world bounds follow at the next traversal.
    void updateBounds();

    TSeNodeController* getController() const { return m_controller; }
    // Gives the controller the graph and switches ticking on (also for null).
    void setController(TSeNodeController* controller);
    TSeAnimationController* getAnimationController() const { return m_animationController; }
    // Links both ways, taking the controller from a group that held it before.
    void setAnimationController(TSeAnimationController* controller);
    TSeContactList* getContacts() const { return m_contacts; }

    TSeBoundingVolume* getLocalColliderBounds() const { return m_localColliderBounds; }
    TSeBoundingVolume* getWorldColliderBounds() const { return m_worldColliderBounds; }
    const TScMatrix4& getPreviousWorldMatrix() const { return m_previousWorld; }
    uint32_t getServedMasks() const { return m_servedMasks; }

private:
    // An own bit and the subtree bit that ancestors carry for it.
    struct BitPair {
        uint32_t own;
        uint32_t subtree;
    };
    static constexpr BitPair kTickingPair{TSE_GROUP_TICKING, TSE_GROUP_SUBTREE_TICKING};
    static constexpr BitPair kCollidersPair{TSE_GROUP_HAS_COLLIDERS, TSE_GROUP_SUBTREE_COLLIDERS};
    static constexpr BitPair kAudioPair{TSE_GROUP_HAS_AUDIO_CHILDREN, TSE_GROUP_SUBTREE_AUDIO};

    void addLeaf(ChildList list, int32_t index);
    void removeLeaf(ChildList list, int32_t index);
    // Links the child in at the front of the list / out of it; false when it was not there.
    void pushFront(ChildList list, TSeGraphObject* child);
    bool unlink(ChildList list, TSeGraphObject* child);

    void setOwnBit(const BitPair& pair, bool on);
    // From this group upward: the subtree bit becomes `on` (or, for off, whatever the child groups
    // still call for) until a group already has that value.
    void propagateSubtreeBit(const BitPair& pair, bool on);
    bool anyChildGroupHas(const BitPair& pair) const;
    void updateAudioChildrenState();
    void updateColliderState();
    // The single-volume-collider rule over the collider list.
    bool colliderBoundsAreOneVolume() const;
    // Ensures the contact list exists once the group ticks and has colliders.
    void createContactsIfNeeded();

    // On: as for any node. Off: clears the bit through the subtree, unless already clear here.
    void switchSubtree(uint32_t bit, bool on);
    // Clears the switch bit here, on the leaf children that carry it and through every child group.
    void clearDownward(uint32_t bit);
    // Marks cameras, helpers, geometries, colliders and child groups dirty.
    void setChildrenDirty();
    // Adds the static content of the children to the cached bounds; false when some child that
    // counts is not static.
    bool collectStaticBounds();

    // Point velocity read off the motion of the last updated step.
    void motionDisplacement(TScVector3& out, const TScVector3& p);

    TSeBoundingVolume* m_localColliderBounds = nullptr;
    TSeBoundingVolume* m_worldColliderBounds = nullptr;
    int32_t m_lists[LIST_COUNT] = {-1, -1, -1, -1, -1, -1, -1};
    uint32_t m_servedMasks = 0;
    TSeNodeController* m_controller = nullptr;
    TSeContactList* m_contacts = nullptr;
    TScMatrix4 m_previousWorld;
    TSeAnimationController* m_animationController = nullptr;
};
