#pragma once
// Read-only view of a mesh drawable's geometry for bounds computation. The mesh keeps one
// TSeSubMesh per sub-mesh and hands out a view over them; the view owns nothing.

#include <cstdint>

#include "engine/graphics/device/TScGraphicsDevice.h"

class TScVertexBuffer;
class TScIndexBuffer;

struct TSeSubMesh {
    TScVertexBuffer* vertexBuffer;
    // Null: the vertices firstVertex .. firstVertex + vertexCount - 1 in order. Otherwise the
    // buffer's first vertexCount indices, each relative to firstVertex.
    TScIndexBuffer* indexBuffer;
    int32_t firstVertex;
    int32_t vertexCount;
    TScPrimitiveType primitiveType;  // does not matter for bounds: every listed vertex is drawn
};

struct TSeMeshView {
    const TSeSubMesh* subMeshes;
    int32_t subMeshCount;
};
