#pragma once
// The collider of shape kind 5: a line segment, such as a probe or a thin bar, between two points
// of its local frame. It never computes a pair itself: volume colliders and masked planes test
// segments, and a segment against a segment or a height field has no contact. The graph owns it.

#include <cstdint>

#include "engine/core/math/TScVector.h"
#include "engine/physics/colliders/TSeGraphCollider.h"

class TSeGraphSegmentCollider : public TSeGraphCollider {
public:
    // A registered segment collider from the origin to the origin, or null.
    static TSeGraphSegmentCollider* create(TSeGraph* graph, int32_t index);

    // Collider init, shape kind 5, volumes of the graph's default group bounds kind.
    virtual bool init(TSeGraph* graph, int32_t index, int32_t typeId);
    // The local volume encloses both points; the world points follow at the next pass.
    virtual void setEndPoints(const TScVector3& start, const TScVector3& end);
    virtual void getWorldEndPoints(TScVector3& start, TScVector3& end) const;

    // The world matrix, then the world end points under it.
    void updateTransform() override;
    int32_t collide(TSeGraphCollider& other, TSeContact* contacts) override;
    bool acceptsShape(int32_t /*kind*/) const override { return false; }
    void updateShape() override {}

private:
    TScVector3 m_localStart{};
    TScVector3 m_localEnd{};
    TScVector3 m_worldStart{};
    TScVector3 m_worldEnd{};
};
