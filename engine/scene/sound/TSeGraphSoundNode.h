#pragma once
// What the two sound nodes share: a point with an optional direction, placed in the parent's frame.
// The microphone (the listener) and the sound source (an emitter) derive from it; only a
// directional node turns its direction with the parent.

#include <cstdint>

#include "engine/core/math/TScQuaternion.h"
#include "engine/scene/nodes/TSeGraphNode.h"

class TSeGraphSoundNode : public TSeGraphNode {
public:
    // Node init at the origin, facing (0, -1.0, 0), not directional.
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // --- Placement in the parent's frame (each marks the node dirty; the world follows at the
    // next pass) ----------------------------------------------------------------------------------
    void setPositionDirection(TScFixed px, TScFixed py, TScFixed pz, TScFixed dx, TScFixed dy, TScFixed dz);
    void setPositionDirection(const TScVector3& position, const TScVector3& direction);
    // The direction is the rotation applied to (0, 0, 1.0).
    void setPositionRotation(const TScVector3& position, const TScQuaternion& rotation);
    void setPosition(TScFixed x, TScFixed y, TScFixed z) { setPosition(TScVector3(x, y, z)); }
    void setPosition(const TScVector3& position);
    void setDirection(TScFixed x, TScFixed y, TScFixed z) { setDirection(TScVector3(x, y, z)); }
    void setDirection(const TScVector3& direction);

    const TScVector3& getPosition() const { return m_point.local; }
    const TScVector3& getDirection() const { return m_localDirection; }
    const TScVector3& getWorldPosition() const { return m_point.world; }
    const TScVector3& getWorldDirection() const { return m_worldDirection; }
    bool isDirectional() const { return m_directional; }
    void setDirectional(bool on) { m_directional = on; }

    // The volume becomes the local position.
    void computeLocalBounds(TSeBoundingVolume* volume) override;
    // With a parent, the world placement under the parent's world matrix; without one it stays.
    void updateTransform() override;
    const TSeNodePoint* getPoint() const override { return &m_point; }

protected:
    // The world placement from the parent's world matrix; false (nothing changed) without a parent.
    bool placeInWorld();

private:
    TSeNodePoint m_point{};
    TScVector3 m_localDirection{};
    TScVector3 m_worldDirection{};
    bool m_directional = false;
};
