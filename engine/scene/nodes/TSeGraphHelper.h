#pragma once
// The lightest node: a named point that follows its parent. Cameras aim at helpers, and the game
// finds its named points among them after a level has loaded.

#include <cstdint>

#include "engine/scene/nodes/TSeGraphNode.h"

class TSeGraphHelper : public TSeGraphNode {
public:
    // A registered helper of type 7 at the origin, renderable and collidable (not audible), or null.
    static TSeGraphHelper* create(TSeGraph* graph, int32_t index);
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // The position in the parent's frame; the world position follows at the next pass.
    void setPosition(TScFixed x, TScFixed y, TScFixed z) { setPosition(TScVector3(x, y, z)); }
    void setPosition(const TScVector3& position);
    const TScVector3& getPosition() const { return m_point.local; }
    const TScVector3& getWorldPosition() const { return m_point.world; }

    // The volume becomes the local position.
    void computeLocalBounds(TSeBoundingVolume* volume) override;
    // With a parent the world position is the local one under the parent's world matrix; without
    // one it stays as it was.
    void updateTransform() override;
    const TSeNodePoint* getPoint() const override { return &m_point; }

private:
    TSeNodePoint m_point{};
};
