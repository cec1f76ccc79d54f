/*
 * Turns a placement and a lens into the matrices, device viewport and view volume used for drawing
 * and culling. Placement setters store local values and mark the node dirty; updateTransform
 * carries them through the parent's world matrix, and aimAt builds the placement, view and zoomed
 * view rotation. Lens setters recompute at once, starting with the effective near and far when
 * these can change, since the projection and view volume read them. In target mode the aim waits
 * for apply. screenToRay inverts the same lens through the x and y scales left by the last
 * recomputation.
 */
#include "engine/scene/nodes/TSeGraphCamera.h"

#include "engine/core/math/TScMath.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphBoundedNode.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/render/TSeRenderContext.h"

namespace {

const TScFixed kZero = TScFixed::fromRaw(0);
const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);
// The effective near distance never drops below 0.1.
const TScFixed kMinNear = TScFixed::fromRaw(6553);

// These indices are shared by the slopes, normalisers and orthographic box, and match the order
// their getters promise.
enum Side { LEFT = 0, RIGHT = 1, TOP = 2, BOTTOM = 3 };

// 2 n / size as a 16.16 fraction of the viewport.
TScFixed twice(int32_t n, int32_t size) {
    // For n 25 and size 100 this gives 0.5, which less 1 is -0.5 on a scale from -1 to 1. The size
    // is a divisor and must not be 0, and 2 n has to fit the integer part of a 16.16 value.
    return TScFixed::fromInt(2 * n) / TScFixed::fromInt(size);
}

}  // namespace

TSeGraphCamera* TSeGraphCamera::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TSeGraphCamera>(graph, index, TSE_OBJECT_CAMERA);
}

TSeGraphCamera::TSeGraphCamera()
    : m_fov(kOne), m_near(TScFixed::fromRaw(TSC_FIXED_HALF)), m_far(TScFixed::fromInt(50)), m_zoom(kOne) {
    for (int i = 0; i < 4; ++i) {
        m_slopes[i] = m_orthoBox[i] = kZero;
        m_normalisers[i] = kOne;
    }
    m_viewport.set(0, 0, 100, 100);
    m_subViewport.set(0, 0, 100, 100);
    m_xScale = m_yScale = kZero;
    m_view.setIdentity();
    m_projection.setIdentity();
    m_placement.setIdentity();
    m_viewRotation.setIdentity();
    m_zoomMatrix.setIdentity();
    // Matches zoom 1.0 with the default near and far; the slopes and scales stay at zero until
    // init computes the lens.
    m_deviceViewport = TScViewport{0, 0, 100, 100, m_near, m_far};
    m_viewVolume = TSeViewVolume{};
    m_viewVolume.viewMatrix.setIdentity();
    m_viewVolume.cameraMatrix.setIdentity();
}

bool TSeGraphCamera::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphNode::init(graph, index, typeId))
        return false;
    m_lookAtMode = LOOK_ALONG_DIRECTION;
    m_targetIndex = -1;
    m_point = TSeNodePoint{TScVector3(kZero, kZero, kZero), TScVector3(kZero, kZero, kZero)};
    m_direction = TScVector3(kZero, kZero, kOne);
    m_up = TScVector3(kZero, kOne, kZero);
    // The world up is usable before the first transform update this way.
    m_worldUp = m_up;
    recomputeLens();
    return true;
}

void TSeGraphCamera::refresh() {
    updateTransform();
    setRenderable(true);
}

void TSeGraphCamera::computeLocalBounds(TSeBoundingVolume* volume) {
    // Clearing first makes the result this one point instead of a growth of the volume's earlier
    // content.
    volume->clear();
    volume->extend(m_point.local);
}

void TSeGraphCamera::updateTransform() {
    if (const TSeGraphGroup* parent = getParentGroup()) {
        const TScMatrix4& w = parent->getWorldMatrix();
        // World position and world up must be written before aimAt, which reads both.
        w.transformPoint(m_point.local, m_point.world);
        w.transformVector(m_up, m_worldUp);
        // The aim point is transformed as a point, so the parent's translation enters both ends of
        // the line of sight and cancels out. Target mode leaves the view as it is until apply.
        if (m_lookAtMode == LOOK_ALONG_DIRECTION)
            aimAt(w.transformPoint(m_point.local + m_direction));
    }
    setTransformDirty(false);
}

// --- Placement -----------------------------------------------------------------------------------

void TSeGraphCamera::setPlacementDirty() {
    setTransformDirty(true);
}

void TSeGraphCamera::setPlacement(TScFixed px, TScFixed py, TScFixed pz, TScFixed dx, TScFixed dy,
                                  TScFixed dz, TScFixed ux, TScFixed uy, TScFixed uz) {
    setPlacement(TScVector3(px, py, pz), TScVector3(dx, dy, dz), TScVector3(ux, uy, uz));
}

void TSeGraphCamera::setPlacement(const TScVector3& position, const TScVector3& direction,
                                  const TScVector3& up) {
    m_point.local = position;
    m_direction = direction;
    m_up = up;
    setPlacementDirty();
}

void TSeGraphCamera::setPositionRotation(const TScVector3& position, const TScQuaternion& rotation) {
    setPlacement(position, rotation.rotateVector(TScVector3(kZero, kZero, kOne)),
                 rotation.rotateVector(TScVector3(kZero, kOne, kZero)));
}

void TSeGraphCamera::setPosition(const TScVector3& position) {
    m_point.local = position;
    setPlacementDirty();
}

void TSeGraphCamera::setDirection(const TScVector3& direction) {
    m_direction = direction;
    setPlacementDirty();
}

void TSeGraphCamera::setUp(const TScVector3& up) {
    m_up = up;
    setPlacementDirty();
}

TScFixed TSeGraphCamera::getActiveZoom(const TSeGraph* graph) {
    const TSeGraphCamera* camera = graph ? graph->getActiveCamera() : nullptr;
    return camera ? camera->m_zoom : kOne;
}

// --- Aim -----------------------------------------------------------------------------------------

TSeGraphNode* TSeGraphCamera::getTarget() const {
    return getGraph()->getNode(m_targetIndex);
}

bool TSeGraphCamera::getNodeWorldPosition(const TSeGraphObject* object, TScVector3& out) {
    if (!object)
        return false;
    const int32_t type = object->getTypeId();
    // The type id decides which cast is valid, so a new kind of point node needs a case here;
    // otherwise it reaches the bounded test below. When the result is false, out is left
    // unwritten.
    switch (type) {
        case TSE_OBJECT_CAMERA:
        case TSE_OBJECT_HELPER:
        case TSE_OBJECT_MICROPHONE:
        case TSE_OBJECT_SOUND_SOURCE:
            if (const TSeNodePoint* point = static_cast<const TSeGraphNode*>(object)->getPoint()) {
                out = point->world;
                return true;
            }
            return false;
        default:
            break;
    }
    // Guards the cast below, since the world matrix exists only on bounded nodes.
    if (!tseIsBoundedType(type))
        return false;
    const TScMatrix4& w = static_cast<const TSeGraphBoundedNode*>(object)->getWorldMatrix();
    out = TScVector3(w[12], w[13], w[14]);
    return true;
}

void TSeGraphCamera::aimAt(const TScVector3& target) {
    m_placement.setLookAt(m_point.world, target, m_worldUp);
    m_view = m_placement;
    // The rigid inverse relies on the placement being a rotation and a translation without scale,
    // which is why zoom enters only the view rotation further down.
    m_view.invertRigid();
    m_viewRotation = m_view;
    // Only this copy loses its translation; m_view keeps it for the view volume.
    m_viewRotation[12] = m_viewRotation[13] = m_viewRotation[14] = kZero;
    // Zoom scales camera space evenly: at 2.0 a point at depth 10 moves to 20, while the effective
    // far goes from 50 to 100 to match.
    if (m_zoom != kOne)
        m_viewRotation.setProduct(m_zoomMatrix, m_viewRotation);
    // The volume receives the matrices without zoom, in agreement with the distances that
    // syncViewVolumeLens scales back.
    m_viewVolume.viewMatrix = m_view;
    m_viewVolume.cameraMatrix = m_placement;
}

// Uses the world position and up from the last updateTransform and the target's world position as
// it stands, so the transform pass should have run before this call.
void TSeGraphCamera::apply(TSeRenderContext* renderContext) {
    TScVector3 target;
    // A target that is missing or has no position keeps the last view.
    if (m_lookAtMode == LOOK_AT_TARGET && getNodeWorldPosition(getGraph()->getObject(m_targetIndex), target))
        aimAt(target);
    TScGraphicsDevice* device = renderContext->getDevice();
    device->setMatrix(MATRIX_VIEW, m_viewRotation);
    device->setMatrix(MATRIX_PROJECTION, m_projection);
    device->setViewport(m_deviceViewport);
}

// --- Lens ----------------------------------------------------------------------------------------

void TSeGraphCamera::setProjection(TScFixed fov, int32_t x, int32_t y, int32_t width, int32_t height,
                                   TScFixed zNear, TScFixed zFar) {
    m_fov = fov;
    m_viewport.set(x, y, width, height);
    m_subViewport.set(0, 0, width, height);
    m_near = zNear < kMinNear ? kMinNear : zNear;
    m_far = zFar;
    recomputeLens();
}

void TSeGraphCamera::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_viewport.set(x, y, width, height);
    m_subViewport.set(0, 0, width, height);
    recomputeLens();
}

void TSeGraphCamera::setSubViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    // An unchanged rectangle returns before the trigonometry of a lens recomputation.
    if (m_subViewport.x == x && m_subViewport.y == y && m_subViewport.width == width &&
        m_subViewport.height == height)
        return;
    m_subViewport.set(x, y, width, height);
    recomputeLens();
}

void TSeGraphCamera::setFov(TScFixed fov) {
    m_fov = fov;
    recomputeLens();
}

void TSeGraphCamera::setZoom(TScFixed zoom) {
    m_zoom = zoom;
    m_zoomMatrix.setIdentity();
    m_zoomMatrix[0] = m_zoomMatrix[5] = m_zoomMatrix[10] = zoom;
    // Slopes depend on the field of view and viewport alone, so they are not recomputed. The
    // projection is, because zoom moves near and far and, through them, the orthographic box.
    updateEffectiveViewport();
    updateProjection();
    syncViewVolumeLens();
}

void TSeGraphCamera::setOrthographic(bool on) {
    if (isOrthographic() == on)
        return;
    m_orthographic = on ? 1 : 0;
    // Near and far do not depend on the mode. The order matters when switching to perspective,
    // where updateSlopes replaces the orthographic scales and clears the box.
    updateProjection();
    updateSlopes();
    syncViewVolumeLens();
}

void TSeGraphCamera::recomputeLens() {
    // Must come first: the projection reads the near and far written here, and the final sync
    // copies the results of the three steps.
    updateEffectiveViewport();
    updateProjection();
    updateSlopes();
    syncViewVolumeLens();
}

void TSeGraphCamera::updateEffectiveViewport() {
    const TScFixed effectiveNear = m_zoom * m_near;
    m_deviceViewport.x = m_viewport.x + m_subViewport.x;
    m_deviceViewport.y = m_viewport.y + m_subViewport.y;
    m_deviceViewport.width = m_subViewport.width;
    m_deviceViewport.height = m_subViewport.height;
    // The floor is applied again after zooming: near 0.5 at zoom 0.1 would be 0.05 and becomes
    // 0.1.
    m_deviceViewport.minZ = effectiveNear < kMinNear ? kMinNear : effectiveNear;
    m_deviceViewport.maxZ = m_zoom * m_far;
}

void TSeGraphCamera::updateProjection() {
    const TScFixed zNear = getEffectiveNear();
    const TScFixed zFar = getEffectiveFar();
    const TScRectangle& s = m_subViewport;
    const int32_t width = m_viewport.width;
    const int32_t height = m_viewport.height;
    if (!isOrthographic()) {
        // The full viewport fixes the scale of the image, and the sub-rectangle edges, in pixels,
        // pick the part that is drawn.
        m_projection.setPerspective(TScFixed::fromInt(height), TScFixed::fromInt(width), m_fov, zNear, zFar,
                                    TScFixed::fromInt(s.x), TScFixed::fromInt(s.x + s.width),
                                    TScFixed::fromInt(s.y), TScFixed::fromInt(s.y + s.height));
        return;
    }
    const TScFixed half = m_fov / 2;
    // The half height is what the perspective lens would show midway between near and far. With
    // fov 1.0, near 0.5 and far 50.0 the middle is 25.25 and the half height about 13.8.
    const TScFixed hh = (TScMath::sin(half) / TScMath::cos(half)) * ((zNear + zFar) / 2);
    const TScFixed hw = hh * width / height;
    m_yScale = hh;
    m_xScale = hw;
    // For a half width of 10 and a 100 pixel viewport, a sub-rectangle at x 25 and 50 wide gives
    // left -5 and right 5.
    const TScFixed left = hw * twice(s.x, width) - hw;
    const TScFixed right = hw * twice(s.x + s.width, width) - hw;
    // Pixel rows count downwards while camera y points up, so the top and bottom edges are
    // subtracted from the half height.
    const TScFixed top = hh - hh * twice(s.y, height);
    const TScFixed bottom = hh - hh * twice(s.y + s.height, height);
    m_orthoBox[LEFT] = left;
    m_orthoBox[RIGHT] = right;
    m_orthoBox[TOP] = top;
    m_orthoBox[BOTTOM] = bottom;
    const TScFixed two = TScFixed::fromInt(2);
    m_projection.setIdentity();
    m_projection[0] = two / (right - left);
    m_projection[5] = two / (top - bottom);
    // Together with element 14 this maps depth near to 0 and far to 1, so the two must differ.
    m_projection[10] = kOne / (zFar - zNear);
    m_projection[12] = (left + right) / (left - right);
    m_projection[13] = (top + bottom) / (bottom - top);
    m_projection[14] = zNear / (zNear - zFar);
}

void TSeGraphCamera::updateSlopes() {
    if (isOrthographic()) {
        for (int i = 0; i < 4; ++i) {
            // Zero slopes make the side planes parallel to the view axis; the box offsets alone
            // then bound the volume.
            m_slopes[i] = kZero;
            m_normalisers[i] = kOne;
        }
        return;
    }
    const TScRectangle& s = m_subViewport;
    const int32_t width = m_viewport.width;
    const int32_t height = m_viewport.height;
    const TScFixed t = TScMath::tan(m_fov / 2);
    const TScFixed a = TScFixed::fromInt(width) / TScFixed::fromInt(height);
    // Equals the cotangent of half the angle, about 1.83 for fov 1.0. The sine is a divisor, so
    // the angle has to lie strictly between 0 and pi.
    m_yScale = (kOne + TScMath::cos(m_fov)) / TScMath::sin(m_fov);
    m_xScale = m_yScale * height / width;
    // The signs make opposite sides equal for a full viewport: at fov 1.0 and 100 x 100 the four
    // slopes are about -0.546. When just the left half is drawn, the right slope becomes 0 and
    // that plane runs through the view axis.
    m_slopes[LEFT] = -(t * a * (kOne - twice(s.x, width)));
    m_slopes[RIGHT] = -(t * a * (twice(s.x + s.width, width) - kOne));
    m_slopes[TOP] = -(t * (kOne - twice(s.y, height)));
    m_slopes[BOTTOM] = -(t * (twice(s.y + s.height, height) - kOne));
    for (int i = 0; i < 4; ++i) {
        // Scales a plane normal with components 1 and slope to unit length; a slope of -0.546
        // gives about 0.878.
        m_normalisers[i] = kOne / TScMath::sqrtFast(kOne + m_slopes[i] * m_slopes[i]);
        // Clears offsets left over from orthographic mode, which would otherwise shift the
        // perspective planes.
        m_orthoBox[i] = kZero;
    }
}

void TSeGraphCamera::syncViewVolumeLens() {
    // The volume is tested in unzoomed camera space, while the lens is built for the view rotation
    // that carries the zoom: distances and the orthographic box are scaled back.
    const bool zoomed = m_zoom != kOne && m_zoom != kZero;
    // Zoom 0 passes values through unchanged to avoid dividing by it.
    auto unzoomed = [&](TScFixed v) { return zoomed ? v / m_zoom : v; };
    TSeViewVolume& v = m_viewVolume;
    // The 0.1 floor carries over: near 0.5 at zoom 0.1 is held at 0.1 and comes back as about 1.0,
    // so culling starts where the projection does.
    v.zNear = unzoomed(getEffectiveNear());
    v.zFar = unzoomed(getEffectiveFar());
    // Slopes and factors are ratios that an even scale does not change, so they are copied as they
    // are.
    v.slopeLeft = m_slopes[LEFT];
    v.slopeRight = m_slopes[RIGHT];
    v.slopeTop = m_slopes[TOP];
    v.slopeBottom = m_slopes[BOTTOM];
    v.factorLeft = m_normalisers[LEFT];
    v.factorRight = m_normalisers[RIGHT];
    v.factorTop = m_normalisers[TOP];
    v.factorBottom = m_normalisers[BOTTOM];
    v.offsetLeft = unzoomed(m_orthoBox[LEFT]);
    v.offsetRight = unzoomed(m_orthoBox[RIGHT]);
    v.offsetTop = unzoomed(m_orthoBox[TOP]);
    v.offsetBottom = unzoomed(m_orthoBox[BOTTOM]);
}

// --- Screen to ray -------------------------------------------------------------------------------

void TSeGraphCamera::screenToRay(int32_t px, int32_t py, TScVector3& nearOut, TScVector3& farOut) const {
    // Both halves become divisors, so the viewport must be at least 2 pixels in each direction.
    const int32_t hw = m_viewport.width / 2;
    const int32_t hh = m_viewport.height / 2;
    if (!isOrthographic()) {
        // Gives the sideways offset per unit of depth. At fov 1.0 in a 100 x 100 viewport at the
        // origin, px 100 gives 50 / 91.5, about 0.546, which at near 0.5 is 0.273 to the side.
        const TScFixed u = TScFixed::fromInt(px - hw - m_viewport.x) / (m_xScale * hw);
        const TScFixed v = TScFixed::fromInt(hh + m_viewport.y - py) / (m_yScale * hh);
        // The placement carries no zoom, so the plain near and far are used here instead of the
        // effective ones.
        m_placement.transformPoint(TScVector3(u * m_near, v * m_near, m_near), nearOut);
        m_placement.transformPoint(TScVector3(u * m_far, v * m_far, m_far), farOut);
        return;
    }
    // The inverse of the orthographic box over the whole viewport (the sub-rectangle's box is a
    // part of the same mapping), brought back to unzoomed camera space.
    TScFixed x = m_xScale * (TScFixed::fromInt(px - m_viewport.x - hw) / TScFixed::fromInt(hw));
    TScFixed y = m_yScale * (TScFixed::fromInt(m_viewport.y + hh - py) / TScFixed::fromInt(hh));
    // The orthographic scales were built from zoomed near and far. Zoom 2.0 doubles them when the
    // near floor is not reached, and this division restores the unzoomed size.
    if (m_zoom != kOne && m_zoom != kZero) {
        x = x / m_zoom;
        y = y / m_zoom;
    }
    m_placement.transformPoint(TScVector3(x, y, m_near), nearOut);
    m_placement.transformPoint(TScVector3(x, y, m_far), farOut);
}
