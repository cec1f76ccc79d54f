#pragma once
// The mesh drawable: sub-meshes, each a vertex buffer drawn through a material, an optional texture
// and reflection map and an optional index buffer. Opaque parts draw at once; translucent parts and
// parts with one-bit-alpha textures go to the render queue. Far meshes can drop textures, smooth
// shading and perspective correction (detail distances). The mesh owns its sub-mesh records and
// index buffers; vertex buffers, triangle-info buffers, materials and textures are shared
// resources of the resource manager.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/physics/collision/TSeMeshView.h"
#include "engine/scene/nodes/TSeGraphDrawable.h"

class TScIndexBuffer;
class TScTexture;
class TScTriangleInfoBuffer;
class TScVertexBuffer;
struct TSeGraphMaterial;

class TSeGraphMesh : public TSeGraphDrawable {
public:
    struct SubMesh {
        TScVertexBuffer* vertexBuffer;
        TScTriangleInfoBuffer* triangleInfo;
        // The lowest and highest vertex the draw uses.
        int32_t lowestVertex;
        int32_t highestVertex;
        const TSeGraphMaterial* material;
        TScTexture* texture;
        TScTexture* reflectionMap;
        TScIndexBuffer* indexBuffer;  // owned
        // Vertices, or indices with an index buffer.
        int32_t first;
        int32_t count;
        int32_t primitiveType;  // TScPrimitiveType 1-3
    };

    // A registered mesh of type 4 without sub-meshes, or null.
    static TSeGraphMesh* create(TSeGraph* graph, int32_t index);
    // Releases and deletes the index buffers.
    ~TSeGraphMesh() override;

    // Replaces the sub-meshes by n empty records; false (nothing changed) when out of memory.
    bool allocateSubMeshes(int32_t n);
    int32_t getSubMeshCount() const { return m_subMeshCount; }
    SubMesh& getSubMesh(int32_t i) { return m_subMeshes[i]; }
    const SubMesh& getSubMesh(int32_t i) const { return m_subMeshes[i]; }
    // The two integers of the auxiliary draw.
    void setAuxiliary(int32_t a, int32_t b) {
        m_auxiliary[0] = a;
        m_auxiliary[1] = b;
    }
    // Stores the distances and switches detail reduction on.
    void setDetailDistances(TScFixed d1, TScFixed d2, TScFixed d3, TScFixed d4);
    // Distance i (0-3) of setDetailDistances.
    TScFixed getDetailDistance(int32_t i) const { return m_detailDistance[i]; }
    void setDetailEnabled(bool on) { m_detail = on; }
    bool isDetailEnabled() const { return m_detail; }

    // Draws the opaque parts and queues the rest (see the class comment); a mesh whose first
    // sub-mesh has a triangle-info buffer takes the device's auxiliary path instead.
    void render(TSeRenderContext* renderContext) override;
    // Grows the volume over every vertex the sub-meshes draw.
    void extendBounds(TSeBoundingVolume* volume) override;
    // The geometry as bounds and colliders read it (always given); valid until the sub-meshes
    // change.
    bool getMeshView(TSeMeshView& out) const override;

private:
    void freeSubMeshes();
    // Camera-space depth of the parent geometry's world bounds centre; 0 without either.
    TScFixed viewDepth() const;
    void renderAuxiliary(TScGraphicsDevice* device);
    void queue(const SubMesh& s, TScTexture* texture, TScTexture* reflectionMap, TScFixed viewZ) const;

    int32_t m_subMeshCount = 0;
    SubMesh* m_subMeshes = nullptr;
    mutable TSeSubMesh* m_views = nullptr;
    int32_t m_auxiliary[2] = {0, 0};
    bool m_detail = false;
    TScFixed m_detailDistance[4] = {};
};
