#pragma once
// The node with a full placement: a local 16.16 matrix relative to its parent, the world matrix
// derived from it, and local and world bounding volumes. Geometries, groups and colliders derive
// from it. The matrices and volumes are read (and the local matrix written) directly by the
// group's bounds code, the renderers, the physics and the game; the node owns both volumes.

#include <cstdint>

#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScQuaternion.h"
#include "engine/scene/nodes/TSeGraphNode.h"

class TSeBoundingVolume;

class TSeGraphBoundedNode : public TSeGraphNode {
public:
    TSeGraphBoundedNode() = default;
    // Deletes both volumes.
    ~TSeGraphBoundedNode() override;

    // Node init, own transform and world bounds on, identity local matrix, both volumes of the
    // graph's default kind, and not counted in the parent's bounds. False when a volume cannot be
    // made.
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // World transform, local bounds and world bounds at once, whatever the passes have done.
    void refresh() override;
    // A dirty node that carries the mask recomputes its world matrix and, when kept, world bounds.
    void traverse(TSeRenderContext* renderContext, uint32_t mask) override;
    // No parent: world = local. Own transform: world = local x parent world. Else the node rides
    // on its parent: world = parent world.
    void updateTransform() override;

    // Draws the node's content; a plain bounded node draws nothing.
    virtual void render(TSeRenderContext* /*renderContext*/, int32_t /*unused*/) {}
    virtual bool hasWorldBounds() const { return hasFlags(TSE_NODE_WORLD_BOUNDS); }
    virtual void setWorldBounds(bool on);
    virtual bool hasOwnTransform() const { return hasFlags(TSE_NODE_OWN_TRANSFORM); }
    // Off also makes the node static. The world matrix is recomputed at once either way.
    virtual void setOwnTransform(bool on);

    // The local matrix setters mark the node dirty; the world matrix follows at the next pass.
    virtual void setLocalMatrix(const TScMatrix4& m);
    virtual void setTranslationRotation(const TScVector3& t, const TScQuaternion& q);
    // Scale first, then rotation, then translation.
    virtual void setPrs(const TScVector3& s, const TScVector3& t, const TScQuaternion& q);
    // Placed at position facing along direction; a scale other than exactly 1.0 scales uniformly.
    virtual void setLookAt(TScFixed scale, const TScVector3& position, const TScVector3& direction,
                           const TScVector3& up);
    // Rotates about X by a1, then Y by a2, then Z by a3 (radians), scales by k, translates.
    virtual void setScaleTranslationAngles(TScFixed k, TScFixed x, TScFixed y, TScFixed z, TScFixed a1,
                                           TScFixed a2, TScFixed a3);
    // Recomputes the local bounds; a static node also makes its parent recompute its cache.
    virtual void updateLocalBounds();

    TScMatrix4& getLocalMatrix() { return m_localMatrix; }
    const TScMatrix4& getLocalMatrix() const { return m_localMatrix; }
    TScMatrix4& getWorldMatrix() { return m_worldMatrix; }
    const TScMatrix4& getWorldMatrix() const { return m_worldMatrix; }
    TSeBoundingVolume* getLocalBounds() const { return m_localBounds; }
    TSeBoundingVolume* getWorldBounds() const { return m_worldBounds; }

protected:
    // World bounds := local bounds under the world matrix.
    void refreshWorldBounds();

private:
    TSeBoundingVolume* m_localBounds = nullptr;
    TSeBoundingVolume* m_worldBounds = nullptr;
    TScMatrix4 m_localMatrix;
    TScMatrix4 m_worldMatrix;
};
