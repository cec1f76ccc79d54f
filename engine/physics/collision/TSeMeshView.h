#pragma once
// Read-only view of a mesh drawable's geometry for bounds computation and height-field
// rasterization. The mesh keeps one TSeSubMesh per sub-mesh and hands out a view over them; the
// view owns nothing. tseForEachSubMesh is the one walk over it: meshes come from files and are not
// trusted, so a vertex that lies outside its buffer is reported as missing, never read.

#include <cstdint>

#include "engine/core/math/TScVector.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScVertexBuffer.h"

struct TSeSubMesh {
    TScVertexBuffer* vertexBuffer;
    // Null: the vertices firstVertex .. firstVertex + vertexCount - 1 in order. Otherwise the
    // buffer's first vertexCount indices, each relative to firstVertex.
    TScIndexBuffer* indexBuffer;
    int32_t firstVertex;
    int32_t vertexCount;
    // How the listed vertices form triangles (list, strip, fan); bounds take every vertex alike.
    TScPrimitiveType primitiveType;
};

struct TSeMeshView {
    const TSeSubMesh* subMeshes;
    int32_t subMeshCount;
};

// The vertex positions one sub-mesh draws, in drawing order, while tseForEachSubMesh holds its
// buffers locked.
class TSeSubMeshVertices {
public:
    explicit TSeSubMeshVertices(const TSeSubMesh& sub);

    int32_t count() const { return m_count; }
    // False when the k-th vertex (0 <= k < count) lies outside its vertex buffer.
    bool get(int32_t k, TScVector3& out) const;

private:
    const TScFixed* m_positions;
    int64_t m_available;
    const uint16_t* m_indices;
    int64_t m_first;
    int32_t m_count;
};

// Calls visit(sub, vertices) for every sub-mesh that lists vertices, with its vertex buffer (and
// index buffer) locked.
template <class Visit>
void tseForEachSubMesh(const TSeMeshView& mesh, Visit&& visit) {
    for (int32_t i = 0; i < mesh.subMeshCount; ++i) {
        const TSeSubMesh& sub = mesh.subMeshes[i];
        TScVertexBuffer* vertices = sub.vertexBuffer;
        if (vertices == nullptr || sub.vertexCount <= 0 || sub.firstVertex < 0)
            continue;
        vertices->lock(0);
        if (sub.indexBuffer != nullptr)
            sub.indexBuffer->lock(0);
        visit(sub, TSeSubMeshVertices(sub));
        if (sub.indexBuffer != nullptr)
            sub.indexBuffer->unlock();
        vertices->unlock();
    }
}

// --- Inline implementation -----------------------------------------------------------------------

inline TSeSubMeshVertices::TSeSubMeshVertices(const TSeSubMesh& sub)
    : m_positions(sub.vertexBuffer->position),
      m_available(sub.vertexBuffer->position != nullptr ? sub.vertexBuffer->count : 0),
      m_indices(nullptr),
      m_first(sub.firstVertex),
      m_count(sub.vertexCount) {
    if (const TScIndexBuffer* indices = sub.indexBuffer) {
        m_indices = indices->indices;
        // An index buffer shorter than the sub-mesh lists only what it holds.
        m_count =
            m_indices == nullptr ? 0 : (indices->count < sub.vertexCount ? indices->count : sub.vertexCount);
    }
}

inline bool TSeSubMeshVertices::get(int32_t k, TScVector3& out) const {
    const int64_t v = m_first + (m_indices != nullptr ? m_indices[k] : k);
    if (v >= m_available)
        return false;
    const TScFixed* p = m_positions + 3 * v;
    out.set(p[0], p[1], p[2]);
    return true;
}
