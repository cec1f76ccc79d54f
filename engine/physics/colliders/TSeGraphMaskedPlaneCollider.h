#pragma once
// The collider of shape kind 6: a flat rectangle in the collider's local x-y plane, centred on its
// origin, whose solid parts come from the one-bit alpha of its texture's first level. It takes
// its size, texture and placement from a sprite it follows and, like a billboard sprite, may turn
// to face the active camera. It tests volume colliders and segments itself. The graph owns it;
// the texture belongs to whoever made the sprite.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMatrix4.h"
#include "engine/physics/colliders/TSeGraphCollider.h"

class TScTexture;
class TSeGraphObject;
class TSeGraphSegmentCollider;

class TSeGraphMaskedPlaneCollider : public TSeGraphCollider {
public:
    // The size mode of a plane that turns to face the active camera.
    static constexpr int32_t kFacesCamera = 2;

    // A registered plane of size 0 without texture, or null.
    static TSeGraphMaskedPlaneCollider* create(TSeGraph* graph, int32_t index);

    // Collider init, shape kind 6, volumes of the graph's default bounds kind.
    virtual bool init(TSeGraph* graph, int32_t index, int32_t typeId);
    // Not owned; null makes the whole rectangle solid.
    virtual void setTexture(TScTexture* texture) { m_texture = texture; }
    virtual void setWidth(TScFixed width) { m_width = width; }
    virtual void setHeight(TScFixed height) { m_height = height; }
    // Follows the sprite: updateShape takes its size, texture, mode and placement.
    virtual void setSourceSprite(const TSeGraphObject& sprite);
    // Where the segment crosses the plane from front (local z >= 0) to back or back to front.
    virtual int32_t collideSegment(const TSeGraphSegmentCollider& segment, TSeContact* contacts);
    // Where a volume that straddles the plane meets it.
    virtual int32_t collideVolume(const TSeGraphCollider& volume, TSeContact* contacts);
    // Plane coordinates; the left and top edges belong to the rectangle, the right and bottom do
    // not. A point inside is solid unless the texture's mask clears it.
    virtual bool isSolidAt(TScFixed x, TScFixed y) const;
    // The world rotation becomes the active camera's; without a camera the last one stays.
    virtual void faceCamera();

    void setSizeMode(int32_t mode) { m_sizeMode = mode; }
    int32_t getSizeMode() const { return m_sizeMode; }
    TScFixed getWidth() const { return m_width; }
    TScFixed getHeight() const { return m_height; }
    TScTexture* getTexture() const { return m_texture; }
    int32_t getFollowedIndex() const { return m_followedIndex; }

    // The world matrix (facing the camera in size mode 2, and then recomputed at every pass), then
    // the world-to-plane matrix.
    void updateTransform() override;
    int32_t collide(TSeGraphCollider& other, TSeContact* contacts) override;
    bool acceptsShape(int32_t kind) const override { return kind == SHAPE_VOLUME || kind == SHAPE_SEGMENT; }
    void updateShape() override;

private:
    // The plane's origin and its (+z) normal in world space.
    void worldPlane(TScVector3& origin, TScVector3& normal) const;
    // The mask bit of the texel under an inside point; true where nothing can be read.
    bool maskAllows(TScFixed x, TScFixed y, TScFixed halfWidth, TScFixed halfHeight) const;

    TScFixed m_width{};
    TScFixed m_height{};
    TScTexture* m_texture = nullptr;
    int32_t m_sizeMode = 0;
    int32_t m_followedIndex = -1;
    TScMatrix4 m_worldToPlane;
    // The camera's rotation as last taken, kept while no camera is active.
    bool m_facing = false;
    TScMatrix4 m_facingRotation;
};
