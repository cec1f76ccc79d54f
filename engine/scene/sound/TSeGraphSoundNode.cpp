/*
 * Keeps a point and a direction twice, once in the parent's frame and once in the world. The
 * setters write the local pair and mark the node dirty; updateTransform then carries the pair
 * through the parent group's world matrix and takes the mark off. Between a setter and that update
 * the world getters still give the old placement.
 */
#include "engine/scene/sound/TSeGraphSoundNode.h"

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

namespace {

// Facing down until placed: the direction both sound nodes are created with.
const TScVector3 kInitialDirection(TScFixed::fromRaw(0), TScFixed::fromRaw(-TSC_FIXED_ONE),
                                   TScFixed::fromRaw(0));
// The axis that setPositionRotation turns into a direction, so the identity rotation faces (0, 0,
// 1.0).
const TScVector3 kForward(TScFixed::fromRaw(0), TScFixed::fromRaw(0), TScFixed::fromRaw(TSC_FIXED_ONE));

}  // namespace

bool TSeGraphSoundNode::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphNode::init(graph, index, typeId))
        return false;
    const TScVector3 origin(TScFixed::fromRaw(0), TScFixed::fromRaw(0), TScFixed::fromRaw(0));
    // Both frames start equal, so the world getters have a defined answer before the first update
    // and for a node without a parent.
    m_point.local = m_point.world = origin;
    m_localDirection = m_worldDirection = kInitialDirection;
    m_directional = false;
    return true;
}

void TSeGraphSoundNode::setPositionDirection(TScFixed px, TScFixed py, TScFixed pz, TScFixed dx, TScFixed dy,
                                             TScFixed dz) {
    setPositionDirection(TScVector3(px, py, pz), TScVector3(dx, dy, dz));
}

void TSeGraphSoundNode::setPositionDirection(const TScVector3& position, const TScVector3& direction) {
    m_point.local = position;
    m_localDirection = direction;
    setTransformDirty(true);
}

void TSeGraphSoundNode::setPositionRotation(const TScVector3& position, const TScQuaternion& rotation) {
    setPositionDirection(position, rotation.rotateVector(kForward));
}

void TSeGraphSoundNode::setPosition(const TScVector3& position) {
    m_point.local = position;
    setTransformDirty(true);
}

void TSeGraphSoundNode::setDirection(const TScVector3& direction) {
    m_localDirection = direction;
    setTransformDirty(true);
}

void TSeGraphSoundNode::computeLocalBounds(TSeBoundingVolume* volume) {
    volume->clear();
    volume->extend(m_point.local);
}

void TSeGraphSoundNode::updateTransform() {
    placeInWorld();
    setTransformDirty(false);
}

bool TSeGraphSoundNode::placeInWorld() {
    const TSeGraphGroup* parent = getParentGroup();
    if (!parent)
        return false;
    const TScMatrix4& world = parent->getWorldMatrix();
    world.transformPoint(m_point.local, m_point.world);
    // A node that is not directional keeps the world direction it already had, at first (0, -1.0,
    // 0), however the parent is turned.
    if (m_directional)
        world.transformVector(m_localDirection, m_worldDirection);
    return true;
}
