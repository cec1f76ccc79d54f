#pragma once
// A textured quad drawable under a geometry: world-sized, or a billboard that keeps its screen size
// as the camera zooms. Sprites always draw through the render queue. The texture is shared (the
// resource manager owns it); the graph owns the sprite.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/scene/nodes/TSeGraphDrawable.h"

class TScTexture;

class TSeGraphSprite : public TSeGraphDrawable {
public:
    enum SizeMode : int32_t { SIZE_WORLD = 1, SIZE_BILLBOARD = 2 };

    // A registered sprite of type 9: size 0, no texture, billboard mode, factors (BF_ONE, BF_ZERO),
    // white, value 0. Null when it cannot be made or registered.
    static TSeGraphSprite* create(TSeGraph* graph, int32_t index);

    // Queues the sprite unless the context skips sprites; other size modes draw nothing.
    void render(TSeRenderContext* renderContext) override;
    // A ball of the quad's half diagonal around the origin, as six points on the axes.
    void extendBounds(TSeBoundingVolume* volume) override;
    // Size, texture and size mode, for colliders that take the sprite's shape (always given).
    bool getSpriteShape(TSeSpriteShape& out) const override;

    void setSize(TScFixed width, TScFixed height) {
        m_width = width;
        m_height = height;
    }
    TScFixed getWidth() const { return m_width; }
    TScFixed getHeight() const { return m_height; }
    void setTexture(TScTexture* texture) { m_texture = texture; }
    TScTexture* getTexture() const { return m_texture; }
    void setSizeMode(int32_t mode) { m_sizeMode = mode; }
    int32_t getSizeMode() const { return m_sizeMode; }
    void setBlend(int32_t src, int32_t dst) {
        m_srcBlend = src;
        m_dstBlend = dst;
    }
    int32_t getSrcBlend() const { return m_srcBlend; }
    int32_t getDstBlend() const { return m_dstBlend; }
    void setColour(uint32_t colour) { m_colour = colour; }
    uint32_t getColour() const { return m_colour; }
    // The RS_MATERIAL_VALUE the queue draws the sprite with.
    void setValue(TScFixed value) { m_value = value; }
    TScFixed getValue() const { return m_value; }

private:
    TScFixed m_width = TScFixed::fromRaw(0);
    TScFixed m_height = TScFixed::fromRaw(0);
    TScTexture* m_texture = nullptr;
    int32_t m_sizeMode = SIZE_BILLBOARD;
    int32_t m_srcBlend = 2;  // BF_ONE
    int32_t m_dstBlend = 1;  // BF_ZERO
    uint32_t m_colour = 0xFFFFFFFFu;
    TScFixed m_value = TScFixed::fromRaw(0);
};
