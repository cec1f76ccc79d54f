#pragma once
// The node that looks at the scene: a placement relative to its parent group (or an aim at a target
// node), a lens (vertical field of view, viewport and sub-rectangle, near and far, zoom) with a
// perspective or orthographic projection, and the view volume that culling reads. The graph's
// active camera is applied to the device at the start of every frame. Rendering is camera-relative:
// the device gets the view rotation without translation, and every renderer subtracts the camera's
// world position from the world matrices it loads. The graph owns its cameras.

#include <cstdint>

#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScQuaternion.h"
#include "engine/core/math/TScRectangle.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/physics/collision/TSeViewVolume.h"
#include "engine/scene/nodes/TSeGraphNode.h"

class TSeGraphCamera : public TSeGraphNode {
public:
    enum LookAtMode : int32_t { LOOK_ALONG_DIRECTION = 0, LOOK_AT_TARGET = 1 };

    // A registered camera of type 5 at the origin looking along +z: fov 1.0, viewport 100 x 100,
    // near 0.5, far 50.0, zoom 1.0, perspective. Null when it cannot be made or registered.
    static TSeGraphCamera* create(TSeGraph* graph, int32_t index);
    TSeGraphCamera();
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // updateTransform, then renderable so that the camera rides the render pass.
    void refresh() override;
    // The volume becomes the local position.
    void computeLocalBounds(TSeBoundingVolume* volume) override;
    // World position and up from the parent; in direction mode also the view. Without a parent only
    // the dirty bit clears: a camera always hangs under a group.
    void updateTransform() override;
    const TSeNodePoint* getPoint() const override { return &m_point; }

    // --- Placement (each marks the transform dirty) ----------------------------------------------
    void setPlacement(TScFixed px, TScFixed py, TScFixed pz, TScFixed dx, TScFixed dy, TScFixed dz,
                      TScFixed ux, TScFixed uy, TScFixed uz);
    void setPlacement(const TScVector3& position, const TScVector3& direction, const TScVector3& up);
    // Direction and up are the rotation applied to +z and +y.
    void setPositionRotation(const TScVector3& position, const TScQuaternion& rotation);
    void setPosition(TScFixed x, TScFixed y, TScFixed z) { setPosition(TScVector3(x, y, z)); }
    void setPosition(const TScVector3& position);
    void setDirection(TScFixed x, TScFixed y, TScFixed z) { setDirection(TScVector3(x, y, z)); }
    void setDirection(const TScVector3& direction);
    void setUp(TScFixed x, TScFixed y, TScFixed z) { setUp(TScVector3(x, y, z)); }
    void setUp(const TScVector3& up);
    const TScVector3& getPosition() const { return m_point.local; }
    const TScVector3& getDirection() const { return m_direction; }
    const TScVector3& getUp() const { return m_up; }
    const TScVector3& getWorldPosition() const { return m_point.world; }
    const TScVector3& getWorldUp() const { return m_worldUp; }

    // The zoom of the graph's active camera; 1.0 without one.
    static TScFixed getActiveZoom(const TSeGraph* graph);

    // --- Aim ---------------------------------------------------------------------------------------
    void setLookAtMode(int32_t mode) { m_lookAtMode = mode; }
    int32_t getLookAtMode() const { return m_lookAtMode; }
    void setTargetIndex(int32_t index) { m_targetIndex = index; }
    int32_t getTargetIndex() const { return m_targetIndex; }
    // The object at the target index when it is a node; null otherwise.
    TSeGraphNode* getTarget() const;
    // The world point a node of the graph stands at, by its type: point nodes (camera, helper,
    // microphone, sound source) their world position, bounded nodes the translation of their world
    // matrix. False for any other object, which has no position.
    static bool getNodeWorldPosition(const TSeGraphObject* object, TScVector3& out);

    // --- Lens (recomputed in the order effective viewport, projection, slopes) -------------------
    // A near below 0.1 becomes 0.1; the sub-rectangle becomes the whole viewport.
    void setProjection(TScFixed fov, int32_t x, int32_t y, int32_t width, int32_t height, TScFixed zNear,
                       TScFixed zFar);
    // Keeps fov, near and far; the sub-rectangle becomes the whole viewport.
    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    // The part of the viewport that is drawn, relative to it.
    void setSubViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    void setFov(TScFixed fov);
    // The view rotation takes the new zoom at the next transform update or aim.
    void setZoom(TScFixed zoom);
    void setOrthographic(bool on);
    bool isOrthographic() const { return m_orthographic != 0; }

    TScFixed getFov() const { return m_fov; }
    TScFixed getZoom() const { return m_zoom; }
    TScFixed getNear() const { return m_near; }
    TScFixed getFar() const { return m_far; }
    // zoom x near (at least 0.1) and zoom x far.
    TScFixed getEffectiveNear() const { return m_deviceViewport.minZ; }
    TScFixed getEffectiveFar() const { return m_deviceViewport.maxZ; }
    const TScRectangle& getViewport() const { return m_viewport; }
    const TScRectangle& getSubViewport() const { return m_subViewport; }
    const TScViewport& getDeviceViewport() const { return m_deviceViewport; }
    TScFixed getXScale() const { return m_xScale; }
    TScFixed getYScale() const { return m_yScale; }
    // Left, right, top, bottom.
    const TScFixed* getSlopes() const { return m_slopes; }
    const TScFixed* getNormalisers() const { return m_normalisers; }
    const TScFixed* getOrthoBox() const { return m_orthoBox; }

    const TScMatrix4& getViewMatrix() const { return m_view; }
    const TScMatrix4& getProjectionMatrix() const { return m_projection; }
    const TScMatrix4& getPlacementMatrix() const { return m_placement; }
    const TScMatrix4& getViewRotation() const { return m_viewRotation; }
    // What culling tests against; kept current with every change of placement or lens.
    const TSeViewVolume* getViewVolume() const override { return &m_viewVolume; }

    // Aims at the target in target mode, then loads view rotation, projection and viewport into
    // the render context's device.
    void apply(TSeRenderContext* renderContext);
    // The points of the screen pixel (px, py) at the near and far distance, in world space.
    void screenToRay(int32_t px, int32_t py, TScVector3& nearOut, TScVector3& farOut) const;

private:
    void setPlacementDirty();
    // placement := look-at (world position, target, world up); view and view rotation follow.
    void aimAt(const TScVector3& target);
    void updateEffectiveViewport();
    void updateProjection();
    void updateSlopes();
    void recomputeLens();
    void syncViewVolumeLens();

    TSeNodePoint m_point{};
    TScVector3 m_direction{};
    TScVector3 m_up{};
    TScVector3 m_worldUp{};
    TScFixed m_fov;
    TScFixed m_slopes[4];
    TScFixed m_normalisers[4];
    TScFixed m_orthoBox[4];
    TScRectangle m_viewport;
    TScFixed m_near;
    TScFixed m_far;
    TScMatrix4 m_view;
    TScMatrix4 m_projection;
    TScMatrix4 m_placement;
    TScMatrix4 m_viewRotation;
    TScViewport m_deviceViewport;
    TScRectangle m_subViewport;
    TScFixed m_xScale;
    TScFixed m_yScale;
    TScFixed m_zoom;
    TScMatrix4 m_zoomMatrix;
    int32_t m_lookAtMode = LOOK_ALONG_DIRECTION;
    int32_t m_targetIndex = -1;
    int32_t m_orthographic = 0;
    TSeViewVolume m_viewVolume;
};
