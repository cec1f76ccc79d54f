#pragma once
// What a geometry node renders: a mesh, a sprite or a particle system. A drawable is a graph object
// whose parent is always a geometry; the geometry keeps it in an array (its sibling indices stay
// -1), loads the world matrix relative to the camera and calls its render. The graph owns it.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/nodes/TSeGraphObject.h"

class TScTexture;
class TSeRenderContext;
struct TSeMeshView;

// What a sprite tells a collider that takes its shape from it.
struct TSeSpriteShape {
    TScFixed width;
    TScFixed height;
    TScTexture* texture;  // not owned
    int32_t sizeMode;     // 2: turns to face the camera
};

class TSeGraphDrawable : public TSeGraphObject {
public:
    // Draws at once or hands itself to the graph's render queue.
    virtual void render(TSeRenderContext* renderContext) = 0;
    // The volume becomes exactly the drawable's bounds.
    virtual void computeBounds(TSeBoundingVolume* volume) {
        volume->clear();
        extendBounds(volume);
    }
    // Grows the volume to enclose the drawable.
    virtual void extendBounds(TSeBoundingVolume* volume) = 0;
    // A mesh answers with its sub-meshes (height fields rasterize them), any other drawable false.
    virtual bool getMeshView(TSeMeshView& /*out*/) const { return false; }
    // A sprite answers with its shape (masked planes take it over), any other drawable false.
    virtual bool getSpriteShape(TSeSpriteShape& /*out*/) const { return false; }
};
