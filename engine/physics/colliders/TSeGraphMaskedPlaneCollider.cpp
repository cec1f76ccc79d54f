/*
 * Collides a flat textured rectangle with volumes and segments by bringing one candidate point
 * into plane coordinates and asking whether the plane is solid there. updateShape copies size,
 * texture and placement from the followed sprite; updateTransform then refreshes the world matrix
 * and its inverse, and the collision methods need the two to agree. isSolidAt checks the rectangle
 * first and the alpha mask second, so texels are looked up only for points inside the rectangle.
 */
#include "engine/physics/colliders/TSeGraphMaskedPlaneCollider.h"

#include "engine/core/math/TScMath.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/pixels/TScPixelFormat.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/physics/colliders/TSeGraphSegmentCollider.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/collision/TSeViewVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphDrawable.h"

namespace {

const TScFixed kZero = TScFixed::fromRaw(0);
const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);
// The one-bit alpha of a PF_RGBA5551_16 texel.
constexpr uint16_t kAlphaBit = 0x20;

}  // namespace

TSeGraphMaskedPlaneCollider* TSeGraphMaskedPlaneCollider::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TSeGraphMaskedPlaneCollider>(graph, index, TSE_OBJECT_COLLIDER);
}

bool TSeGraphMaskedPlaneCollider::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphCollider::init(graph, index, typeId))
        return false;
    setShapeKind(SHAPE_MASKED_PLANE);
    setVolumesKind(graph->getDefaultBoundsKind());
    // Makes the inverse agree with the world matrix from the start, before the first
    // updateTransform.
    m_worldToPlane = getWorldMatrix();
    m_worldToPlane.invertRigid();
    return true;
}

// Keeps the index, not a pointer: updateShape looks the object up again and gives up when no
// sprite is found there.
void TSeGraphMaskedPlaneCollider::setSourceSprite(const TSeGraphObject& sprite) {
    m_followedIndex = sprite.getIndex();
    setFollowFlags(MODE_FOLLOW);
}

// --- Mask ----------------------------------------------------------------------------------------

bool TSeGraphMaskedPlaneCollider::isSolidAt(TScFixed x, TScFixed y) const {
    // The absolute halves let a negative size span the same rectangle as a positive one: width 8
    // or -8 covers x from -4 up to, but not including, 4. maskAllows gets the signed halves.
    const TScFixed c = TScMath::abs(m_width / 2);
    const TScFixed d = TScMath::abs(m_height / 2);
    if (x < -c || x >= c || y <= -d || y > d)
        return false;
    return maskAllows(x, y, m_width / 2, m_height / 2);
}

bool TSeGraphMaskedPlaneCollider::maskAllows(TScFixed x, TScFixed y, TScFixed c, TScFixed d) const {
    // Without kept levels a lock hands out a fresh surface, not the image: there is no mask to read.
    if (m_texture == nullptr || !m_texture->keepsLevels())
        return true;
    // Stays true when the level has another pixel format or its pixels cannot be locked, so such a
    // texture blocks as a full rectangle.
    bool solid = true;
    // Read-only: an unlock after a writable lock would upload the level again.
    TScSurface* level = m_texture->lockLevel(0, TSC_LOCK_READ_ONLY);
    if (level != nullptr && level->getPixelFormat() == PF_RGBA5551_16) {
        void* pixels = nullptr;
        const int32_t pitch = level->lock(&pixels, PF_RGBA5551_16, TSC_LOCK_READ_ONLY);
        if (pitch > 0 && pixels != nullptr) {
            // Shifts x from the centre to the left edge, then scales to texels: with width 8 and a
            // level 64 texels wide, x = 1 gives (1 + 4) * 64 / 8 = column 40.
            const int32_t column = ((x + c) * level->getWidth() / m_width).toInt();
            // Rows count downwards while y points up, hence d - y: with height 8 and 64 rows, y =
            // 3 gives (4 - 3) * 64 / 8 = row 8.
            const int32_t row = ((d - y) * level->getHeight() / m_height).toInt();
            // A negative size puts the point outside the level: no texel speaks against it.
            if (column >= 0 && column < level->getWidth() && row >= 0 && row < level->getHeight()) {
                const uint16_t* texels = static_cast<const uint16_t*>(pixels);
                // The pitch counts bytes and a texel takes two, so half of it is the step from one
                // row to the next.
                solid = (texels[row * (pitch / 2) + column] & kAlphaBit) != 0;
            }
        }
        level->unlock();
    }
    m_texture->unlockLevel(0);
    return solid;
}

// --- Collision -----------------------------------------------------------------------------------

void TSeGraphMaskedPlaneCollider::worldPlane(TScVector3& origin, TScVector3& normal) const {
    const TScMatrix4& world = getWorldMatrix();
    origin = world.transformPoint(TScVector3(kZero, kZero, kZero));
    // Subtracting the transformed origin cancels the translation and leaves the turned z axis,
    // which has unit length only while the world matrix does not scale.
    normal = world.transformPoint(TScVector3(kZero, kZero, kOne)) - origin;
}

// Tests the volume against the endless plane first, then checks just the resulting contact point
// against the rectangle and mask. The reported normal is the plane's +z, whichever side the volume
// is on.
int32_t TSeGraphMaskedPlaneCollider::collideVolume(const TSeGraphCollider& volume, TSeContact* contacts) {
    TScVector3 origin, normal;
    worldPlane(origin, normal);
    TSeContact hit;
    if (TSeBoundingVolume::intersectPlane(*volume.getWorldBounds(), origin, normal, &hit) <= 0)
        return 0;
    const TScVector3 q = m_worldToPlane.transformPoint(hit.point);
    if (!isSolidAt(q.x, q.y))
        return 0;
    if (contacts != nullptr)
        contacts[0].set(hit.point, normal, hit.depth);
    return 1;
}

// Works in plane space, where the plane is z = 0 and a crossing shows as end points on different
// sides.
int32_t TSeGraphMaskedPlaneCollider::collideSegment(const TSeGraphSegmentCollider& segment,
                                                    TSeContact* contacts) {
    TScVector3 a, b;
    segment.getWorldEndPoints(a, b);
    a = m_worldToPlane.transformPoint(a);
    b = m_worldToPlane.transformPoint(b);
    // Ending on the plane is not a crossing; starting on it and ending behind is.
    if ((a.z >= kZero) == (b.z >= kZero))
        return 0;
    // The sides differ, so the divisor cannot be zero. t comes out negative or zero, which is why
    // the next lines subtract: a.z = 3 and b.z = -1 give t = 3 / -4 = -0.75, so x = a.x + 0.75 *
    // (b.x - a.x).
    const TScFixed t = a.z / (b.z - a.z);
    const TScFixed x = a.x - (b.x - a.x) * t;
    const TScFixed y = a.y - (b.y - a.y) * t;
    if (!isSolidAt(x, y))
        return 0;
    if (contacts != nullptr) {
        TScVector3 origin, normal;
        worldPlane(origin, normal);
        contacts[0].set(getWorldMatrix().transformPoint(TScVector3(x, y, kZero)), normal, kZero);
    }
    return 1;
}

int32_t TSeGraphMaskedPlaneCollider::collide(TSeGraphCollider& other, TSeContact* contacts) {
    switch (other.getShapeKind()) {
        case SHAPE_VOLUME:
            return collideVolume(other, contacts);
        case SHAPE_SEGMENT:
            return collideSegment(static_cast<const TSeGraphSegmentCollider&>(other), contacts);
        default:
            return collideSwapped(other, contacts);
    }
}

// --- Placement -----------------------------------------------------------------------------------

void TSeGraphMaskedPlaneCollider::faceCamera() {
    const TSeGraphNode* camera = getGraph()->getNode(getGraph()->getActiveCameraIndex());
    if (const TSeViewVolume* view = camera != nullptr ? camera->getViewVolume() : nullptr) {
        m_facingRotation = view->cameraMatrix;
        m_facing = true;
    }
    if (!m_facing)
        return;
    // Only the three rotation rows are replaced. The translation stays, so the plane turns in
    // place, but any rotation or scale of its own is lost.
    TScMatrix4& world = getWorldMatrix();
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 3; ++c) world[4 * r + c] = m_facingRotation[4 * r + c];
    }
}

void TSeGraphMaskedPlaneCollider::updateTransform() {
    TSeGraphBoundedNode::updateTransform();
    if (m_sizeMode == kFacesCamera) {
        faceCamera();
        // The camera moves on its own: the next pass must look again.
        setTransformDirty(true);
    }
    // Must follow faceCamera: an inverse taken before the turn would map world points to the wrong
    // plane coordinates.
    m_worldToPlane = getWorldMatrix();
    m_worldToPlane.invertRigid();
}

void TSeGraphMaskedPlaneCollider::updateShape() {
    if (!hasMode(MODE_FOLLOW))
        return;
    // The graph casts by type: the followed object must be a sprite held by a geometry.
    TSeGraph* graph = getGraph();
    TSeGraphObject* object = graph->getObject(m_followedIndex);
    if (object == nullptr || object->getTypeId() != TSE_OBJECT_SPRITE)
        return;
    TSeGraphObject* holder = object->getParent();
    if (holder == nullptr || !tseIsBoundedType(holder->getTypeId()))
        return;
    TSeGraphDrawable& sprite = *static_cast<TSeGraphDrawable*>(object);
    TSeGraphBoundedNode& geometry = *static_cast<TSeGraphBoundedNode*>(holder);
    geometry.computeLocalBounds(getLocalBounds());
    placeLike(geometry);
    TSeSpriteShape shape;
    // When the sprite yields no shape, the size, texture and mode from before stay in force.
    if (sprite.getSpriteShape(shape)) {
        m_width = shape.width;
        m_height = shape.height;
        m_texture = shape.texture;
        m_sizeMode = shape.sizeMode;
    }
    sprite.computeBounds(getLocalBounds());
    if (m_sizeMode == kFacesCamera) {
        // The facing rotation changes with the camera, so the plane needs a transform of its own
        // and cannot count as static.
        setOwnTransform(true);
        setStatic(false);
    }
    refreshParentBoundsIfStatic();
}
