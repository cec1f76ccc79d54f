#pragma once
// What is drawn after the opaque geometry of a frame: translucent mesh parts, sprites and
// particles. Each entry captures the device's world matrix when it is queued, so the traversal can
// move on; the graph's render flushes the queue once per frame, meshes from back to front, then
// sprites, then particles, each of the latter as a textured quad, with the states it touches saved
// and restored. The graph owns its queue; entries point at objects they do not own.

#include <cstdint>

#include "engine/core/containers/TScDynamicArray.h"
#include "engine/core/math/TScMatrix4.h"
#include "engine/graphics/device/TScGraphicsDevice.h"

class TScTexture;
class TScVertexBuffer;
class TScIndexBuffer;
class TSeGraphSprite;
class TSeParticleSystem;
class TSeRenderContext;
struct TSeGraphMaterial;

class TSeRenderQueue {
public:
    struct MeshEntry {
        TScVertexBuffer* vertexBuffer;
        const TSeGraphMaterial* material;
        TScTexture* texture;
        TScTexture* reflectionMap;
        int32_t primitiveType;
        TScIndexBuffer* indexBuffer;
        int32_t first;
        int32_t count;
        int32_t lowestVertex;
        int32_t highestVertex;
        TScMatrix4 world;
        TScFixed viewZ;
    };
    // A textured quad: a sprite's or a particle's.
    struct QuadEntry {
        const void* owner;  // the sprite or the particle system
        TScTexture* texture;
        TScFixed x, y, z, width, height;
        TScFixed umin, vmin, umax, vmax;
        uint32_t colour;
        uint8_t hasExtraMatrix;
        TScMatrix4 extraMatrix;
        TScMatrix4 world;
    };

    // A queue with room for 10 entries of each kind, or null.
    static TSeRenderQueue* create();
    ~TSeRenderQueue();
    TSeRenderQueue(const TSeRenderQueue&) = delete;
    TSeRenderQueue& operator=(const TSeRenderQueue&) = delete;

    // Each add captures the device's current world matrix; an entry that cannot be appended is
    // dropped.
    void addMesh(TScVertexBuffer* vertexBuffer, const TSeGraphMaterial* material, TScTexture* texture,
                 TScTexture* reflectionMap, int32_t primitiveType, TScIndexBuffer* indexBuffer, int32_t first,
                 int32_t count, int32_t lowestVertex, int32_t highestVertex, TScFixed viewZ);
    // The extra matrix, when given, turns the quad before it is moved to (x, y, z).
    void addSprite(const TSeGraphSprite* sprite, TScFixed x, TScFixed y, TScFixed z, TScFixed width,
                   TScFixed height, TScFixed umin, TScFixed vmin, TScFixed umax, TScFixed vmax,
                   const TScMatrix4* extraMatrix, uint32_t colour);
    // The extra matrix is the given one (if any) followed by the camera-facing rotation.
    void addBillboardSprite(const TSeGraphSprite* sprite, TScFixed x, TScFixed y, TScFixed z, TScFixed width,
                            TScFixed height, TScFixed umin, TScFixed vmin, TScFixed umax, TScFixed vmax,
                            const TScMatrix4* extraMatrix, uint32_t colour);
    void addParticle(const TSeParticleSystem* system, TScTexture* texture, TScFixed x, TScFixed y, TScFixed z,
                     TScFixed width, TScFixed height, TScFixed umin, TScFixed vmin, TScFixed umax,
                     TScFixed vmax, const TScMatrix4* extraMatrix, uint32_t colour);
    void addBillboardParticle(const TSeParticleSystem* system, TScTexture* texture, TScFixed x, TScFixed y,
                              TScFixed z, TScFixed width, TScFixed height, TScFixed umin, TScFixed vmin,
                              TScFixed umax, TScFixed vmax, const TScMatrix4* extraMatrix, uint32_t colour);

    // Draws and empties the queue.
    void flush(TSeRenderContext* renderContext);
    // On (the default): the quads of a flush share one vertex buffer, made at the start of the
    // flush and released at its end, which spares the device a buffer per quad; off: each quad has
    // its own. The picture and the bindings are the same either way.
    void setQuadBufferReuse(bool on) { m_reuseQuadBuffer = on; }
    bool getQuadBufferReuse() const { return m_reuseQuadBuffer; }

    int32_t getMeshCount() const { return m_meshes.size(); }
    int32_t getSpriteCount() const { return m_sprites.size(); }
    int32_t getParticleCount() const { return m_particles.size(); }
    const MeshEntry& getMesh(int32_t i) const { return *static_cast<const MeshEntry*>(m_meshes.get(i)); }
    const QuadEntry& getSprite(int32_t i) const { return *static_cast<const QuadEntry*>(m_sprites.get(i)); }
    const QuadEntry& getParticle(int32_t i) const {
        return *static_cast<const QuadEntry*>(m_particles.get(i));
    }

    // Fills order with 0..n-1 sorted so that the largest view z (the farthest) comes first and
    // equal z keeps the queued order. The neighbour-swapping passes and a stable sort give the
    // same order; the flush uses the stable sort.
    static void sortMeshes(const MeshEntry* entries, int32_t n, int32_t* order);
    static void sortMeshesPairwise(const MeshEntry* entries, int32_t n, int32_t* order);

private:
    TSeRenderQueue();
    bool init();
    void addQuad(TScDynamicArray& array, const void* owner, TScTexture* texture, TScFixed x, TScFixed y,
                 TScFixed z, TScFixed width, TScFixed height, TScFixed umin, TScFixed vmin, TScFixed umax,
                 TScFixed vmax, const TScMatrix4* extraMatrix, uint32_t colour, bool billboard);
    void flushMeshes(TSeRenderContext* renderContext);
    void flushSprites(TSeRenderContext* renderContext, TScVertexBuffer* reused);
    void flushParticles(TSeRenderContext* renderContext, TScVertexBuffer* reused);
    // Builds the entry's quad (in `reused` when given) and draws it as a fan on the engine's
    // device (the render context's) with the bound buffers put back afterwards; a quad that cannot
    // be allocated is skipped.
    static void drawQuad(const QuadEntry& entry, TScVertexBuffer* reused);

    TScDynamicArray m_sprites;
    TScDynamicArray m_particles;
    TScDynamicArray m_meshes;
    TScDynamicArray m_order;
    bool m_reuseQuadBuffer = true;
};
