#pragma once
// Vertex buffer chunks (type 1001): flags (bit 0 normals, bit 1 colours, bit 2 texture
// coordinates), an ignored u16, the vertex count and the vertices. Shared under the chunk's key.

#include "engine/scene/chunks/TSeResourceChunkLoader.h"

class TSeVertexBufferChunkLoader : public TSeResourceChunkLoader {
protected:
    bool readResource(TScBoundedReader& stream, TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                      TSeResourceKey key) override;
};
