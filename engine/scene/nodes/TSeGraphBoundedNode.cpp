/*
 * Keeps a node's world matrix and world volume in step with its local matrix. The local matrix
 * setters write the local matrix and set the dirty bit; a later traverse or refresh calls
 * updateTransform, which combines it with the parent's world matrix and clears the bit. After that
 * the local volume is carried through the new world matrix, so the matrix has to be current before
 * the volume is rebuilt.
 */
#include "engine/scene/nodes/TSeGraphBoundedNode.h"

#include "engine/core/math/TScMath.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

namespace {

const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);
const TScFixed kZero = TScFixed::fromRaw(0);

}  // namespace

TSeGraphBoundedNode::~TSeGraphBoundedNode() {
    delete m_localBounds;
    delete m_worldBounds;
}

bool TSeGraphBoundedNode::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphNode::init(graph, index, typeId))
        return false;
    m_flags |= TSE_NODE_OWN_TRANSFORM | TSE_NODE_WORLD_BOUNDS;
    setScaleTranslationAngles(kOne, kZero, kZero, kZero, kZero, kZero, kZero);
    // Gives the world matrix a usable value before the first pass; the node stays dirty from the
    // setter above, so that pass still recomputes it.
    m_worldMatrix = m_localMatrix;
    m_localBounds = TSeBoundingVolume::create(graph->getDefaultBoundsKind());
    m_worldBounds = TSeBoundingVolume::create(graph->getDefaultBoundsKind());
    // When one of the two is missing, the other stays in its member and the destructor deletes it.
    if (!m_localBounds || !m_worldBounds)
        return false;
    setInParentBounds(false);
    return true;
}

void TSeGraphBoundedNode::refresh() {
    updateTransform();
    computeLocalBounds(m_localBounds);
    if (hasWorldBounds())
        refreshWorldBounds();
}

void TSeGraphBoundedNode::traverse(TSeRenderContext* /*renderContext*/, uint32_t mask) {
    // One bit shared with the mask is enough. Local bounds are not recomputed on this path, unlike
    // in refresh, so changed content needs refresh or updateLocalBounds.
    if ((mask & m_flags) == 0 || !isTransformDirty())
        return;
    updateTransform();
    if (hasWorldBounds())
        refreshWorldBounds();
}

void TSeGraphBoundedNode::updateTransform() {
    // The passes walk from the root, so the parent's world matrix is already current.
    const TSeGraphGroup* parent = getParentIndex() == -1 ? nullptr : getParentGroup();
    if (!parent)
        m_worldMatrix = m_localMatrix;
    else if (hasOwnTransform())
        m_worldMatrix.setProduct(m_localMatrix, parent->getWorldMatrix());
    else
        m_worldMatrix = parent->getWorldMatrix();
    setTransformDirty(false);
}

void TSeGraphBoundedNode::refreshWorldBounds() {
    // Starting from a fresh copy leaves the local volume untouched and keeps successive world
    // transforms from piling up.
    m_worldBounds->assign(*m_localBounds);
    m_worldBounds->transform(m_worldMatrix);
}

void TSeGraphBoundedNode::setWorldBounds(bool on) {
    setFlags(TSE_NODE_WORLD_BOUNDS, on);
}

void TSeGraphBoundedNode::setOwnTransform(bool on) {
    if (hasOwnTransform() == on)
        return;
    setFlags(TSE_NODE_OWN_TRANSFORM, on);
    // This goes one way: turning the own transform on again does not clear the static flag.
    if (!on)
        setStatic(true);
    updateTransform();
}

void TSeGraphBoundedNode::setLocalMatrix(const TScMatrix4& m) {
    m_localMatrix = m;
    setTransformDirty(true);
}

void TSeGraphBoundedNode::setTranslationRotation(const TScVector3& t, const TScQuaternion& q) {
    m_localMatrix.setFromQuaternion(q);
    m_localMatrix[12] = t.x;
    m_localMatrix[13] = t.y;
    m_localMatrix[14] = t.z;
    setTransformDirty(true);
}

void TSeGraphBoundedNode::setPrs(const TScVector3& s, const TScVector3& t, const TScQuaternion& q) {
    TScMatrix4 scale;
    scale.setScale(s);
    TScMatrix4 rotation;
    rotation.setFromQuaternion(q);
    // With the translation in elements 12 to 14, the left factor acts first. Writing the
    // translation after the product keeps it free of the scale.
    m_localMatrix.setProduct(scale, rotation);
    m_localMatrix[12] = t.x;
    m_localMatrix[13] = t.y;
    m_localMatrix[14] = t.z;
    setTransformDirty(true);
}

void TSeGraphBoundedNode::setLookAt(TScFixed scale, const TScVector3& position, const TScVector3& direction,
                                    const TScVector3& up) {
    m_localMatrix.setLookAt(position, position + direction, up);
    if (scale != kOne)
        m_localMatrix.scale(scale);
    setTransformDirty(true);
}

void TSeGraphBoundedNode::setScaleTranslationAngles(TScFixed k, TScFixed x, TScFixed y, TScFixed z,
                                                    TScFixed a1, TScFixed a2, TScFixed a3) {
    const TScFixed s1 = TScMath::sin(a1), c1 = TScMath::cos(a1);
    const TScFixed s2 = TScMath::sin(a2), c2 = TScMath::cos(a2);
    const TScFixed s3 = TScMath::sin(a3), c3 = TScMath::cos(a3);
    // Every product is a 16.16 product taken left to right; the table's rounding is part of the
    // result (cos 0 is 65535, so the "identity" carries 65534 on its diagonal).
    TScMatrix4& m = m_localMatrix;
    // With k 2.0 and zero angles the raw value runs 131072, 131070, 131068, so regrouping the
    // factors can change the low bits.
    m[0] = k * c2 * c3;
    m[1] = k * c2 * s3;
    m[2] = -k * s2;
    m[3] = kZero;
    m[4] = k * (s1 * s2 * c3 - c1 * s3);
    m[5] = k * (s1 * s2 * s3 + c1 * c3);
    m[6] = k * s1 * c2;
    m[7] = kZero;
    m[8] = k * (c1 * s2 * c3 + s1 * s3);
    m[9] = k * (c1 * s2 * s3 - s1 * c3);
    m[10] = k * c1 * c2;
    m[11] = kZero;
    // The position is stored as given; k does not scale it.
    m[12] = x;
    m[13] = y;
    m[14] = z;
    m[15] = kOne;
    setTransformDirty(true);
}

void TSeGraphBoundedNode::updateLocalBounds() {
    computeLocalBounds(m_localBounds);
    if (!isStatic())
        return;
    if (TSeGraphGroup* parent = getParentGroup())
        parent->updateBounds();
}
