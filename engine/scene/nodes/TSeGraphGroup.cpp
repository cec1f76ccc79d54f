/*
 * Keeps seven child lists threaded through the sibling indices of the graph objects, and derives
 * from them what the passes need: cached bounds of the static content, and bits telling whether
 * groups below tick, collide or hold audio nodes. Adding or removing a child updates these bits
 * and caches and carries changes upward through the parents. A traverse then runs downward: it
 * updates the world matrix, marks the children dirty if it changed, visits them, and adds the
 * moving ones to the cached bounds. Rendering follows separately and culls with the world bounds
 * that the traverse left behind.
 */
#include "engine/scene/nodes/TSeGraphGroup.h"

#include <initializer_list>

#include "engine/physics/colliders/TSeGraphVolumeCollider.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/contacts/TSeContactList.h"
#include "engine/scene/control/TSeAnimationController.h"
#include "engine/scene/control/TSeNodeController.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "engine/scene/render/TSeBoundsCulling.h"
#include "engine/scene/sound/TSeGraphSoundNode.h"

namespace {

constexpr uint32_t kInitiallySet = TSE_GROUP_AUDIO_ENABLED | TSE_GROUP_TICK_ENABLED |
                                   TSE_GROUP_COLLISION_ENABLED | TSE_GROUP_COLLIDER_BOUNDS |
                                   TSE_GROUP_COLLIDER_BOUNDS_IN_PARENT | TSE_GROUP_COLLIDER_ACTIVE |
                                   TSE_GROUP_PREVIOUS_WORLD_VALID;
// Bits 14-19, 21 and 23-25.
constexpr uint32_t kInitiallyClear =
    TSE_GROUP_TICKING | TSE_GROUP_SUBTREE_TICKING | TSE_GROUP_SUBTREE_STATIC | TSE_GROUP_HAS_COLLIDERS |
    TSE_GROUP_SUBTREE_COLLIDERS | TSE_GROUP_SINGLE_VOLUME_COLLIDER | TSE_GROUP_CONTACT_VELOCITIES |
    TSE_GROUP_HAS_AUDIO_CHILDREN | TSE_GROUP_SUBTREE_AUDIO | TSE_GROUP_RESET_MOTION;

using List = TSeGraphGroup::ChildList;

// The order in which the passes visit the child lists.
constexpr List kTraversalOrder[] = {TSeGraphGroup::LIST_CAMERAS,     TSeGraphGroup::LIST_GEOMETRIES,
                                    TSeGraphGroup::LIST_HELPERS,     TSeGraphGroup::LIST_SOUND_SOURCES,
                                    TSeGraphGroup::LIST_MICROPHONES, TSeGraphGroup::LIST_COLLIDERS,
                                    TSeGraphGroup::LIST_GROUPS};
// The lists a new placement of the group marks dirty; sound sources and microphones are not among them.
constexpr List kPlacedLists[] = {TSeGraphGroup::LIST_CAMERAS, TSeGraphGroup::LIST_HELPERS,
                                 TSeGraphGroup::LIST_GEOMETRIES, TSeGraphGroup::LIST_COLLIDERS,
                                 TSeGraphGroup::LIST_GROUPS};

// Nodes in these lists take part in the bounds with a single point, if they have one, instead of a
// volume.
bool isPointList(List list) {
    return list == TSeGraphGroup::LIST_CAMERAS || list == TSeGraphGroup::LIST_HELPERS ||
           list == TSeGraphGroup::LIST_SOUND_SOURCES || list == TSeGraphGroup::LIST_MICROPHONES;
}

// The geometry, collider and group lists hold bounded nodes only (attach checks the types).
TSeGraphBoundedNode* bounded(TSeGraphNode* node) {
    return static_cast<TSeGraphBoundedNode*>(node);
}

// Reads the link at the moment of the call, so a loop built on it must not unlink the current node
// before stepping on.
TSeGraphNode* nextNode(const TSeGraphNode* node) {
    return node->getGraph()->getNode(node->getNextSiblingIndex());
}

// target grows by source under m; scratch takes the transformed copy.
void mergeTransformed(TSeBoundingVolume* target, TSeBoundingVolume* scratch, const TSeBoundingVolume& source,
                      const TScMatrix4& m) {
    // The source is copied first because it is usually a child's own cache, which must stay in the
    // child's space. Whatever scratch held before is lost.
    scratch->assign(source);
    scratch->transform(m);
    target->merge(*scratch);
}

// The last branch takes whatever bit is neither renderable nor audible, so callers must pass one
// of the three node switches.
void clearLocalSwitch(TSeGraphNode* node, uint32_t bit) {
    if (bit == TSE_NODE_RENDERABLE)
        node->setRenderableLocal(false);
    else if (bit == TSE_NODE_AUDIBLE)
        node->setAudibleLocal(false);
    else
        node->setCollidableLocal(false);
}

}  // namespace

TSeGraphGroup* TSeGraphGroup::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TSeGraphGroup>(graph, index, TSE_OBJECT_GROUP);
}

// The two collider volumes and the contact list are owned. The controllers are merely referenced
// and are not deleted here.
TSeGraphGroup::~TSeGraphGroup() {
    delete m_worldColliderBounds;
    delete m_localColliderBounds;
    delete m_contacts;
}

bool TSeGraphGroup::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    m_controller = nullptr;
    if (!TSeGraphBoundedNode::init(graph, index, typeId))
        return false;
    m_servedMasks = 0;
    for (int32_t& head : m_lists) head = -1;
    // Bits named in neither mask keep the value that the bounded init gave them.
    m_flags = (m_flags | kInitiallySet) & ~kInitiallyClear;
    // Starting with the current matrix makes the first displacement zero instead of a jump from an
    // undefined place.
    m_previousWorld = getWorldMatrix();
    m_localColliderBounds = TSeBoundingVolume::create(graph->getDefaultGroupBoundsKind());
    m_worldColliderBounds = TSeBoundingVolume::create(graph->getDefaultGroupBoundsKind());
    // If just one of the two volumes could be created, init fails and the destructor releases the
    // other.
    return m_localColliderBounds && m_worldColliderBounds;
}

// --- Children ------------------------------------------------------------------------------------

TSeGraphNode* TSeGraphGroup::getFirst(ChildList list) const {
    return getGraph()->getNode(m_lists[list]);
}

TSeGraphGroup* TSeGraphGroup::getFirstGroup() const {
    return getGraph()->getGroup(m_lists[LIST_GROUPS]);
}

TSeGraphGroup* TSeGraphGroup::getNextGroup() const {
    return getGraph()->getGroup(getNextSiblingIndex());
}

// Inserts at the head, so a list runs from the newest child to the oldest: adding 4 and then 7
// gives 7, 4. The child must not be linked elsewhere, because its former neighbours are not told
// about the new links.
void TSeGraphGroup::pushFront(ChildList list, TSeGraphObject* child) {
    const int32_t oldHead = m_lists[list];
    child->setParentIndex(getIndex());
    child->setPrevSiblingIndex(-1);
    child->setNextSiblingIndex(oldHead);
    if (TSeGraphObject* head = getGraph()->getObject(oldHead))
        head->setPrevSiblingIndex(child->getIndex());
    m_lists[list] = child->getIndex();
}

// Returns false with nothing changed when the child is not in this list. On success the parent and
// both sibling indices are back at -1, so the child can be linked again.
bool TSeGraphGroup::unlink(ChildList list, TSeGraphObject* child) {
    TSeGraph* graph = getGraph();
    const int32_t index = child->getIndex();
    TSeGraphObject* head = graph->getObject(m_lists[list]);
    if (!head)
        return false;
    if (head == child) {
        m_lists[list] = child->getNextSiblingIndex();
        if (TSeGraphObject* next = graph->getObject(m_lists[list]))
            next->setPrevSiblingIndex(-1);
    } else {
        // Walk the list rather than trust the child's links: it may belong to another list.
        TSeGraphObject* prev = head;
        TSeGraphObject* at = head->getNextSibling();
        while (at && at->getIndex() != index) {
            prev = at;
            at = at->getNextSibling();
        }
        if (!at)
            return false;
        prev->setNextSiblingIndex(child->getNextSiblingIndex());
        if (TSeGraphObject* next = child->getNextSibling())
            next->setPrevSiblingIndex(prev->getIndex());
    }
    child->setParentIndex(-1);
    child->setPrevSiblingIndex(-1);
    child->setNextSiblingIndex(-1);
    return true;
}

void TSeGraphGroup::addLeaf(ChildList list, int32_t index) {
    TSeGraphNode* child = getGraph()->getNode(index);
    if (!child)
        return;
    pushFront(list, child);
    child->setTransformDirty(true);
    if (list == LIST_SOUND_SOURCES || list == LIST_MICROPHONES)
        updateAudioChildrenState();
    else if (list == LIST_COLLIDERS)
        updateColliderState();
    // A static child has to enter the cached bounds, and a moving child has to take the
    // subtree-static bit away from a group that had it. A moving child in a group that is already
    // not subtree-static changes neither, so the walk is spared.
    if (isSubtreeStatic() || child->isStatic())
        updateBounds();
}

void TSeGraphGroup::removeLeaf(ChildList list, int32_t index) {
    TSeGraphNode* child = getGraph()->getNode(index);
    if (!child || !unlink(list, child))
        return;
    if (list == LIST_SOUND_SOURCES || list == LIST_MICROPHONES)
        updateAudioChildrenState();
    else if (list == LIST_COLLIDERS)
        updateColliderState();
    if (child->isStatic())
        updateBounds();
}

void TSeGraphGroup::addGroup(int32_t index) {
    TSeGraphGroup* child = getGraph()->getGroup(index);
    if (!child)
        return;
    pushFront(LIST_GROUPS, child);
    // The group itself too: its world matrix was made under another parent, or under none.
    child->setTransformDirty(true);
    // The mark reaches the direct children; deeper levels receive theirs when traverse updates
    // each group in turn.
    child->setChildrenDirty();
    if (isSubtreeStatic() || (child->isSubtreeStatic() && child->isStatic()))
        updateBounds();
    for (const BitPair& pair : {kTickingPair, kCollidersPair, kAudioPair}) {
        // The parent's subtree bit stands for the child's own state as well as for everything
        // below the child, hence the test of both bits. If the bit is already set here, the
        // ancestors have it too and there is nothing to carry up.
        if (!hasFlags(pair.subtree) && child->hasFlags(pair.own | pair.subtree))
            propagateSubtreeBit(pair, true);
    }
}

void TSeGraphGroup::removeGroup(int32_t index) {
    TSeGraphGroup* child = getGraph()->getGroup(index);
    if (!child || !unlink(LIST_GROUPS, child))
        return;
    if (child->isSubtreeStatic() && child->isStatic())
        updateBounds();
    for (const BitPair& pair : {kTickingPair, kCollidersPair, kAudioPair}) {
        // The child is already unlinked at this point, so the recount no longer sees it. The bit
        // stays set when another child group still justifies it.
        if (hasFlags(pair.subtree) && child->hasFlags(pair.own | pair.subtree))
            propagateSubtreeBit(pair, false);
    }
}

// A type that fits no list gives LIST_COUNT, which addChild and removeChild ignore.
TSeGraphGroup::ChildList TSeGraphGroup::listForType(int32_t type) {
    switch (type) {
        case TSE_OBJECT_CAMERA:
            return LIST_CAMERAS;
        case TSE_OBJECT_SOUND_SOURCE:
            return LIST_SOUND_SOURCES;
        case TSE_OBJECT_MICROPHONE:
            return LIST_MICROPHONES;
        case TSE_OBJECT_GEOMETRY:
            return LIST_GEOMETRIES;
        case TSE_OBJECT_HELPER:
            return LIST_HELPERS;
        case TSE_OBJECT_COLLIDER:
            return LIST_COLLIDERS;
        default:
            return tseIsGroupType(type) ? LIST_GROUPS : LIST_COUNT;
    }
}

void TSeGraphGroup::addChild(ChildList list, int32_t index) {
    if (list == LIST_GROUPS)
        addGroup(index);
    else if (list < LIST_COUNT)
        addLeaf(list, index);
}

void TSeGraphGroup::removeChild(ChildList list, int32_t index) {
    if (list == LIST_GROUPS)
        removeGroup(index);
    else if (list < LIST_COUNT)
        removeLeaf(list, index);
}

void TSeGraphGroup::moveChildrenTo(TSeGraphGroup* target) {
    if (!target || target == this)
        return;
    TSeGraph* graph = getGraph();
    for (ChildList list : kTraversalOrder) {
        // The head is read anew on each round because detaching changes it. Leaving the loop on a
        // failed detach matters: the same head would otherwise come up forever.
        while (m_lists[list] != -1) {
            const int32_t child = m_lists[list];
            if (!graph->detach(child))
                break;
            graph->attach(target->getIndex(), child);
        }
    }
}

void TSeGraphGroup::bakeTransformIntoChildren() {
    // Folds the group's local matrix into the placement of its children and then resets it, so the
    // children stay where they are in the world. A child at x = 5 in a group moved by 10 ends at x
    // = 15 in a group at 0. Positions go through transformPoint and take the translation;
    // directions go through transformVector and do not.
    const TScMatrix4 l = getLocalMatrix();
    for (ChildList list : kTraversalOrder) {
        for (TSeGraphNode* child = getFirst(list); child; child = nextNode(child)) {
            if (list == LIST_CAMERAS) {
                TSeGraphCamera* camera = static_cast<TSeGraphCamera*>(child);
                camera->setPlacement(l.transformPoint(camera->getPosition()),
                                     l.transformVector(camera->getDirection()),
                                     l.transformVector(camera->getUp()));
            } else if (list == LIST_HELPERS) {
                TSeGraphHelper* helper = static_cast<TSeGraphHelper*>(child);
                helper->setPosition(l.transformPoint(helper->getPosition()));
            } else if (list == LIST_SOUND_SOURCES || list == LIST_MICROPHONES) {
                TSeGraphSoundNode* sound = static_cast<TSeGraphSoundNode*>(child);
                sound->setPositionDirection(l.transformPoint(sound->getPosition()),
                                            l.transformVector(sound->getDirection()));
            } else if (!isPointList(list)) {
                TSeGraphBoundedNode* node = bounded(child);
                // The child's matrix stands on the left: a point passes through the child's
                // placement first and then through the group's.
                node->setLocalMatrix(node->getLocalMatrix() * l);
            }
            child->setTransformDirty(true);
        }
    }
    getLocalMatrix().setIdentity();
}

TSeGraphGroup* TSeGraphGroup::wrapChildren() {
    TSeGraph* graph = getGraph();
    const int32_t index = graph->allocateIndex(TSE_OBJECT_GROUP);
    TSeGraphGroup* wrapper = index >= 0 ? create(graph, index) : nullptr;
    if (!wrapper)
        return nullptr;
    wrapper->setStatic(isStatic());
    wrapper->setTicking(isTicking());
    wrapper->setInParentBounds(isInParentBounds());
    wrapper->setWorldBounds(hasWorldBounds());
    // Comes after setTicking, which forces an own transform when it switches on; this way the
    // copied value has the last word.
    wrapper->setOwnTransform(hasOwnTransform());
    // The children move before the wrapper is attached. In the reverse order the wrapper would be
    // among this group's children and would be moved into itself.
    moveChildrenTo(wrapper);
    graph->attach(getIndex(), index);
    return wrapper;
}

void TSeGraphGroup::createGeometryColliders(int32_t volumeKind) {
    TSeGraph* graph = getGraph();
    for (TSeGraphNode* geometry = getFirst(LIST_GEOMETRIES); geometry; geometry = nextNode(geometry)) {
        const int32_t index = graph->allocateIndex(TSE_OBJECT_COLLIDER);
        TSeGraphVolumeCollider* collider =
            index >= 0 ? TSeGraphVolumeCollider::create(graph, index) : nullptr;
        // A geometry whose collider cannot be made is passed over, and the remaining ones still
        // get theirs.
        if (!collider)
            continue;
        collider->setVolumeKind(volumeKind);
        collider->setGeometry(*geometry);
        collider->setCollidable(true);
        // Linking comes before the refresh so that the collider already has this group as its
        // parent when it computes its placement. The geometry list being walked is not touched by
        // it.
        addCollider(index);
        collider->refresh();
    }
}

// --- Bit pairs -----------------------------------------------------------------------------------

void TSeGraphGroup::setOwnBit(const BitPair& pair, bool on) {
    if (hasFlags(pair.own) == on)
        return;
    setFlags(pair.own, on);
    TSeGraphGroup* parent = getParentGroup();
    if (!parent)
        return;
    // The own bit describes this group, the subtree bit the groups below it. When this group's
    // subtree bit is already set, the parent was informed earlier, so switching the own bit on
    // adds nothing above.
    if (on) {
        if (!hasFlags(pair.subtree) && !parent->hasFlags(pair.subtree))
            parent->propagateSubtreeBit(pair, true);
    } else if (parent->hasFlags(pair.subtree)) {
        parent->propagateSubtreeBit(pair, false);
    }
}

void TSeGraphGroup::propagateSubtreeBit(const BitPair& pair, bool on) {
    for (TSeGraphGroup* g = this; g; g = g->getParentGroup()) {
        // Switching on needs no search, while switching off asks at each level whether another
        // child group still has the property. The walk ends at the first group whose bit is
        // already right. With A above B above C, C ceasing to tick clears B's bit, but A keeps its
        // own if B itself ticks.
        const bool value = on || g->anyChildGroupHas(pair);
        if (g->hasFlags(pair.subtree) == value)
            return;
        g->setFlags(pair.subtree, value);
    }
}

// Looking at the direct children is enough, since their subtree bits sum up the deeper levels.
bool TSeGraphGroup::anyChildGroupHas(const BitPair& pair) const {
    for (const TSeGraphGroup* child = getFirstGroup(); child; child = child->getNextGroup()) {
        if (child->hasFlags(pair.own | pair.subtree))
            return true;
    }
    return false;
}

void TSeGraphGroup::updateAudioChildrenState() {
    setOwnBit(kAudioPair, m_lists[LIST_SOUND_SOURCES] != -1 || m_lists[LIST_MICROPHONES] != -1);
}

void TSeGraphGroup::updateColliderState() {
    const bool any = m_lists[LIST_COLLIDERS] != -1;
    // The own bit must be set before the contact list is considered, because
    // createContactsIfNeeded reads it through hasColliders.
    setOwnBit(kCollidersPair, any);
    createContactsIfNeeded();
    // The flag is also set when the group has no colliders of its own.
    setFlags(TSE_GROUP_SINGLE_VOLUME_COLLIDER, !any || colliderBoundsAreOneVolume());
}

// True when the collider bounds amount to the shape of one volume collider: it is the sole entry
// in the list, no groups below add theirs to the same bounds, and its volume kind equals that of
// both the local and the world volume. With collider bounds switched off, colliders further down
// do not matter.
bool TSeGraphGroup::colliderBoundsAreOneVolume() const {
    const TSeGraphNode* first = getFirstCollider();
    if (!first || first->getNextSiblingIndex() != -1 || first->getTypeId() != TSE_OBJECT_COLLIDER)
        return false;
    if (hasColliderBounds() && hasSubtreeColliders())
        return false;
    const TSeGraphCollider* collider = static_cast<const TSeGraphCollider*>(first);
    if (collider->getShapeKind() != TSeGraphCollider::SHAPE_VOLUME)
        return false;
    const int32_t kind = static_cast<const TSeGraphVolumeCollider*>(collider)->getVolumeKind();
    return kind == m_localColliderBounds->getKind() && kind == m_worldColliderBounds->getKind();
}

void TSeGraphGroup::createContactsIfNeeded() {
    // A failed creation leaves the pointer null: the contact code then has no list to fill.
    if (!m_contacts && isTicking() && hasColliders())
        m_contacts = TSeContactList::create();
}

void TSeGraphGroup::setTicking(bool on) {
    if (isTicking() == on)
        return;
    // Must precede createContactsIfNeeded, which tests the ticking bit. Switching off ends right
    // after this step, so an existing contact list, the own transform and the non-static state
    // remain.
    setOwnBit(kTickingPair, on);
    if (!on)
        return;
    createContactsIfNeeded();
    setOwnTransform(true);
    // A ticking node is never static: its bounds leave the parent's cache.
    setStatic(false);
}

void TSeGraphGroup::setController(TSeNodeController* controller) {
    m_controller = controller;
    if (controller)
        controller->setGraph(getGraph());
    setTicking(true);
}

// Keeps the link one to one: a controller's handle names one group, and that group points back.
// The former controller of this group loses its handle first, then the group that held the new
// controller lets go of it.
void TSeGraphGroup::setAnimationController(TSeAnimationController* controller) {
    if (m_animationController)
        m_animationController->getNodeHandle().set(nullptr);
    m_animationController = controller;
    if (!controller)
        return;
    TSeNodeHandle& handle = controller->getNodeHandle();
    if (handle.getIndex() != -1) {
        TSeGraphObject* holder = handle.resolve();
        if (holder && holder != this && tseIsGroupType(holder->getTypeId()))
            static_cast<TSeGraphGroup*>(holder)->setAnimationController(nullptr);
    }
    // Has to be the last step, since the release by the former holder clears this same handle.
    handle.set(this);
}

// --- Switches ------------------------------------------------------------------------------------

void TSeGraphGroup::setRenderable(bool on) {
    switchSubtree(TSE_NODE_RENDERABLE, on);
}

void TSeGraphGroup::setAudible(bool on) {
    switchSubtree(TSE_NODE_AUDIBLE, on);
}

void TSeGraphGroup::setCollidable(bool on) {
    switchSubtree(TSE_NODE_COLLIDABLE, on);
}

// The two directions differ. A group without the switch stops a pass for everything below it, so
// raising must reach the ancestors, whereas clearing is carried down into the children.
void TSeGraphGroup::switchSubtree(uint32_t bit, bool on) {
    if (on)
        raiseSwitch(bit);
    else if (hasFlags(bit))
        clearDownward(bit);
}

void TSeGraphGroup::clearDownward(uint32_t bit) {
    setFlags(bit, false);
    for (ChildList list : {LIST_GEOMETRIES, LIST_CAMERAS, LIST_HELPERS, LIST_COLLIDERS}) {
        for (TSeGraphNode* child = getFirst(list); child; child = nextNode(child))
            clearLocalSwitch(child, bit);
    }
    // Child groups are visited whatever their own bit says, so a switch still set further down is
    // cleared as well.
    for (TSeGraphGroup* child = getFirstGroup(); child; child = child->getNextGroup())
        child->clearDownward(bit);
}

void TSeGraphGroup::setWorldBounds(bool on) {
    if (hasWorldBounds() == on)
        return;
    TSeGraphBoundedNode::setWorldBounds(on);
    // The static caches were collected under the old setting, which decides whether children are
    // merged at all, so they are collected again.
    updateBounds();
}

void TSeGraphGroup::setOwnTransform(bool on) {
    TSeGraphBoundedNode::setOwnTransform(on);
    // The children's world matrices were built on the group's previous choice of transform.
    setChildrenDirty();
}

void TSeGraphGroup::setChildrenDirty() {
    for (ChildList list : kPlacedLists) {
        for (TSeGraphNode* child = getFirst(list); child; child = nextNode(child))
            child->setTransformDirty(true);
    }
}

void TSeGraphGroup::setColliderBounds(bool on) {
    if (hasColliderBounds() == on)
        return;
    setFlags(TSE_GROUP_COLLIDER_BOUNDS, on);
    updateBounds();
}

void TSeGraphGroup::setColliderBoundsInParent(bool on) {
    setBoundsFlag(TSE_GROUP_COLLIDER_BOUNDS_IN_PARENT, on);
}

// --- Bounds and passes ---------------------------------------------------------------------------

void TSeGraphGroup::updateBounds() {
    // Upward while the cache of the parent may hold this group: a static group whose subtree
    // became static (or changed) must reach the parent's cache, which is why the walk goes on
    // also when the group has just become subtree-static.
    for (TSeGraphGroup* g = this; g; g = g->getParentGroup()) {
        g->setFlags(TSE_GROUP_SUBTREE_STATIC, g->collectStaticBounds());
        // A moving group has no share in its parent's cache, so nothing above depends on what was
        // just collected.
        if (!g->isStatic())
            return;
    }
}

// Rebuilds both local caches from the static children, each brought into this group's space by its
// local matrix, and returns whether the whole subtree is static. The world volumes serve as
// scratch space and hold leftovers afterwards.
bool TSeGraphGroup::collectStaticBounds() {
    TSeBoundingVolume* local = getLocalBounds();
    TSeBoundingVolume* scratch = getWorldBounds();
    local->clear();
    m_localColliderBounds->clear();
    // The dirty mark makes the next traverse rebuild the world volumes overwritten here and also
    // forget which passes were already served.
    setTransformDirty(true);
    const bool keepWorld = hasWorldBounds();
    const bool keepColliders = hasColliderBounds();
    bool allStatic = true;
    for (ChildList list : {LIST_CAMERAS, LIST_HELPERS}) {
        for (TSeGraphNode* child = getFirst(list); child; child = nextNode(child)) {
            // Staticness is judged apart from the bounds: a static child that is kept out of the
            // parent's bounds does not make the subtree a moving one.
            if (!child->isStatic())
                allStatic = false;
            else if (child->isInParentBounds() && keepWorld && child->getPoint())
                local->extend(child->getPoint()->local);
        }
    }
    for (TSeGraphNode* node = getFirstGeometry(); node; node = nextNode(node)) {
        TSeGraphBoundedNode* child = bounded(node);
        if (!child->isStatic())
            allStatic = false;
        else if (child->isInParentBounds() && keepWorld)
            mergeTransformed(local, scratch, *child->getLocalBounds(), child->getLocalMatrix());
    }
    for (TSeGraphNode* node = getFirstCollider(); node; node = nextNode(node)) {
        TSeGraphBoundedNode* child = bounded(node);
        if (!child->isStatic())
            allStatic = false;
        else if (child->isInParentBounds() && keepColliders)
            mergeTransformed(m_localColliderBounds, m_worldColliderBounds, *child->getLocalBounds(),
                             child->getLocalMatrix());
    }
    for (TSeGraphGroup* child = getFirstGroup(); child; child = child->getNextGroup()) {
        // A static group with something moving below it is left out as a whole, and traverse
        // merges its world bounds on each visit instead.
        if (!child->isSubtreeStatic() || !child->isStatic()) {
            allStatic = false;
            continue;
        }
        if (keepWorld && child->isInParentBounds())
            mergeTransformed(local, scratch, *child->getLocalBounds(), child->getLocalMatrix());
        if (keepColliders && child->isColliderBoundsInParent())
            mergeTransformed(m_localColliderBounds, m_worldColliderBounds, *child->m_localColliderBounds,
                             child->getLocalMatrix());
    }
    return allStatic;
}

void TSeGraphGroup::traverse(TSeRenderContext* renderContext, uint32_t mask) {
    // The pass bits are compared with the node's switches, so a group with none of the requested
    // ones ends the pass for its entire subtree.
    if ((mask & m_flags) == 0)
        return;
    bool changed = false;
    if (isTransformDirty()) {
        if (isCollidable() && hasColliders()) {
            // Must happen before updateTransform overwrites the world matrix. The flag tells
            // motionDisplacement that a plain world matrix is stored again.
            m_previousWorld = getWorldMatrix();
            setFlags(TSE_GROUP_PREVIOUS_WORLD_VALID, true);
        }
        updateTransform();
        changed = true;
    }
    uint32_t effective = mask;
    if (!changed && isStatic() && isSubtreeStatic()) {
        // A clean static subtree needs each pass once until something below it changes.
        if ((m_servedMasks & mask) == mask)
            return;
        // If rendering was served earlier and the mask now asks for rendering and collision, just
        // collision goes down to the children.
        effective = mask & ~m_servedMasks;
        m_servedMasks |= effective;
    } else {
        // A group that moved or has moving content starts over: what earlier passes did no longer
        // counts.
        m_servedMasks = mask;
    }
    const bool refreshWorld = (effective & (TSE_PASS_RENDER | TSE_PASS_AUDIO)) != 0 && hasWorldBounds();
    if (refreshWorld)
        refreshWorldBounds();
    const bool refreshColliders = (effective & TSE_PASS_COLLISION) != 0 && hasColliderBounds();
    if (refreshColliders) {
        // Starts from the static cache placed in the world; the loop below adds the moving parts.
        m_worldColliderBounds->assign(*m_localColliderBounds);
        m_worldColliderBounds->transform(getWorldMatrix());
    }
    TSeBoundingVolume* world = getWorldBounds();
    for (ChildList list : kTraversalOrder) {
        for (TSeGraphNode* child = getFirst(list); child; child = nextNode(child)) {
            // The mark has to be set before the child is traversed, or the child would keep a
            // world matrix made from this group's old one.
            if (changed)
                child->setTransformDirty(true);
            // Runs before the merging below, which reads the world point or world bounds that the
            // child brings up to date in this call.
            child->traverse(renderContext, effective);
            // The moving parts are added on top of the cached static content.
            const bool moving = child->isInParentBounds() && !child->isStatic();
            if (isPointList(list)) {
                if (refreshWorld && moving && child->getPoint())
                    world->extend(child->getPoint()->world);
            } else if (list == LIST_GEOMETRIES) {
                if (refreshWorld && moving)
                    world->merge(*bounded(child)->getWorldBounds());
            } else if (list == LIST_COLLIDERS) {
                if (refreshColliders && moving)
                    m_worldColliderBounds->merge(*bounded(child)->getWorldBounds());
            } else {
                const TSeGraphGroup* group = static_cast<const TSeGraphGroup*>(child);
                // A group that is static throughout is already in the cache. A static group with
                // moving content is not, so it goes on to be merged.
                if (!group->isInParentBounds() || (group->isStatic() && group->isSubtreeStatic()))
                    continue;
                if (refreshWorld)
                    world->merge(*group->getWorldBounds());
                if (refreshColliders && group->isColliderBoundsInParent())
                    m_worldColliderBounds->merge(*group->m_worldColliderBounds);
            }
        }
    }
}

void TSeGraphGroup::refresh() {
    TSeGraphBoundedNode::refresh();
    if (hasColliderBounds()) {
        m_worldColliderBounds->assign(*m_localColliderBounds);
        m_worldColliderBounds->transform(getWorldMatrix());
    }
    // After a refresh the group counts as not having moved, so placing it somewhere new does not
    // show up as velocity.
    m_previousWorld = getWorldMatrix();
    setFlags(TSE_GROUP_PREVIOUS_WORLD_VALID, true);
}

// --- Point velocity ------------------------------------------------------------------------------

void TSeGraphGroup::getPointVelocity(TScVector3& out, const TScVector3& p) {
    // An animation controller takes precedence and is asked for the velocity. Otherwise it follows
    // from how far the group's own matrix moved in a step.
    if (m_animationController) {
        TScVector3 velocity;
        m_animationController->getPointVelocity(velocity, p);
        // Per second from the body, per step here; without a ticker the step rate is unknown.
        const TSeGraphTicker* ticker = getGraph()->getTicker();
        // At 60 steps per second a velocity of 30 becomes 0.5 per step.
        out = ticker ? velocity / TScFixed::fromInt(ticker->getRate()) : velocity;
        return;
    }
    // Traverse stores no previous matrix for a group without colliders, so there is no motion to
    // derive and the answer is zero.
    if (!hasColliders()) {
        out.set(TScFixed::fromRaw(0), TScFixed::fromRaw(0), TScFixed::fromRaw(0));
        return;
    }
    motionDisplacement(out, p);
}

void TSeGraphGroup::motionDisplacement(TScVector3& out, const TScVector3& p) {
    if (hasFlags(TSE_GROUP_PREVIOUS_WORLD_VALID)) {
        // The previous world matrix becomes the motion matrix: from where a point is now back to
        // where the same material point was before the last updated step.
        TScMatrix4 inverse = getWorldMatrix();
        // The rigid inverse holds for rotation and translation; a scaled world matrix would not be
        // undone by it.
        inverse.invertRigid();
        m_previousWorld.setProduct(inverse, m_previousWorld);
        // The cleared flag means that m_previousWorld now holds the motion matrix. Further points
        // asked for in the same step reuse it, and multiplying a second time would spoil it.
        setFlags(TSE_GROUP_PREVIOUS_WORLD_VALID, false);
    }
    // If the group moved by 2 along x, a point now at 7 is taken back to 5, and the displacement
    // is 2.
    out = p - m_previousWorld.transformPoint(p);
}

// --- Rendering -----------------------------------------------------------------------------------

void TSeGraphGroup::render(TSeRenderContext* renderContext, int32_t /*unused*/) {
    TSeBoundsCulling culling;
    // When the group is culled, neither its geometries nor the groups below are visited. The end
    // call belongs to a successful begin, so this exit leaves it out.
    if (!culling.begin(renderContext, *this))
        return;
    for (TSeGraphNode* child = getFirstGeometry(); child; child = nextNode(child)) {
        if (child->isRenderable())
            bounded(child)->render(renderContext, 0);
    }
    for (TSeGraphGroup* child = getFirstGroup(); child; child = child->getNextGroup()) {
        // Each child group opens a culling scope of its own inside this one and tests its own
        // bounds.
        if (child->isRenderable())
            child->render(renderContext, 0);
    }
    culling.end();
}
