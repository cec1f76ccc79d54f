/*
 * Holds the switch, bounds and dirty-bit logic that scene nodes inherit. Switching a pass bit on
 * climbs through the parents' virtual setters, while switching it off stays local here. Changes to
 * the static or in-parent-bounds bit go one level up, where the parent recomputes its bounds. A
 * pass then calls traverse with its mask, and updateTransform clears the dirty bit.
 */
#include "engine/scene/nodes/TSeGraphNode.h"

#include <initializer_list>

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

bool TSeGraphNode::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphObject::init(graph, index, typeId))
        return false;
    // Assigns the whole word, so a derived init must call this first and add its own bits
    // afterwards, or they are lost.
    m_flags = TSE_NODE_ENABLED | TSE_NODE_TRANSFORM_DIRTY | TSE_NODE_STATIC | TSE_NODE_IN_PARENT_BOUNDS;
    return true;
}

void TSeGraphNode::refresh() {
    updateTransform();
}

void TSeGraphNode::setEnabled(bool on) {
    setFlags(TSE_NODE_ENABLED, on);
}

void TSeGraphNode::setRenderable(bool on) {
    if (on)
        raiseSwitch(TSE_NODE_RENDERABLE);
    else
        setFlags(TSE_NODE_RENDERABLE, false);
}

void TSeGraphNode::setRenderableLocal(bool on) {
    setFlags(TSE_NODE_RENDERABLE, on);
}

void TSeGraphNode::setAudible(bool on) {
    if (on)
        raiseSwitch(TSE_NODE_AUDIBLE);
    else
        setFlags(TSE_NODE_AUDIBLE, false);
}

void TSeGraphNode::setAudibleLocal(bool on) {
    setFlags(TSE_NODE_AUDIBLE, on);
}

void TSeGraphNode::setCollidable(bool on) {
    if (on)
        raiseSwitch(TSE_NODE_COLLIDABLE);
    else
        setFlags(TSE_NODE_COLLIDABLE, false);
}

void TSeGraphNode::setCollidableLocal(bool on) {
    setFlags(TSE_NODE_COLLIDABLE, on);
}

// Climbs one level per call and stops at the first ancestor that already has the bit, relying on
// everything above that one being on. With a leaf and its parent off and the grandparent on, the
// leaf sets its bit, the parent's setter runs, and the grandparent is left alone.
void TSeGraphNode::raiseSwitch(uint32_t bit) {
    setFlags(bit, true);
    TSeGraphGroup* parent = getParentGroup();
    if (!parent)
        return;
    // The parent's virtual setters: a group or a game node may do more than set the bit.
    if (bit == TSE_NODE_RENDERABLE && !parent->isRenderable())
        parent->setRenderable(true);
    else if (bit == TSE_NODE_AUDIBLE && !parent->isAudible())
        parent->setAudible(true);
    else if (bit == TSE_NODE_COLLIDABLE && !parent->isCollidable())
        parent->setCollidable(true);
}

bool TSeGraphNode::isRigidlyConnectedTo(const TSeGraphNode* other) const {
    const TSeGraphObject* common = findCommonAncestor(other);
    if (!common)
        return false;
    // Each arm is walked separately and excludes the common ancestor. If this node is itself the
    // ancestor of the other, its own arm is empty and only the other's is tested.
    for (const TSeGraphNode* from : {static_cast<const TSeGraphNode*>(this), other}) {
        for (const TSeGraphNode* n = from; n && n != common; n = n->getParentGroup()) {
            if (!n->isStatic())
                return false;
        }
    }
    return true;
}

void TSeGraphNode::setStatic(bool on) {
    setBoundsFlag(TSE_NODE_STATIC, on);
}

void TSeGraphNode::setInParentBounds(bool on) {
    setBoundsFlag(TSE_NODE_IN_PARENT_BOUNDS, on);
}

void TSeGraphNode::setBoundsFlag(uint32_t bit, bool on) {
    if (hasFlags(bit) == on)
        return;
    // Stored before the parent recomputes, since the parent's bounds depend on the new value.
    setFlags(bit, on);
    if (TSeGraphGroup* parent = getParentGroup())
        parent->updateBounds();
}

void TSeGraphNode::setTransformDirty(bool on) {
    setFlags(TSE_NODE_TRANSFORM_DIRTY, on);
}

void TSeGraphNode::computeLocalBounds(TSeBoundingVolume* volume) {
    volume->clear();
}

void TSeGraphNode::traverse(TSeRenderContext* /*renderContext*/, uint32_t mask) {
    // A node without the mask bit stays dirty for a later pass. Flags 0x7B with mask 4 give 0, so
    // nothing happens; mask 2 matches, and the update leaves 0x6B.
    if ((mask & m_flags) != 0 && isTransformDirty())
        updateTransform();
}

void TSeGraphNode::updateTransform() {
    setTransformDirty(false);
}

TSeGraphGroup* TSeGraphNode::getParentGroup() const {
    TSeGraph* graph = getGraph();
    return graph ? graph->getGroup(getParentIndex()) : nullptr;
}
