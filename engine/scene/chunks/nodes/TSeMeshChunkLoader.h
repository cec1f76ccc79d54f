#pragma once
// Mesh chunks (type 4): parent id (a geometry), name, and the sub-mesh records, each naming by
// resource id a vertex buffer, a face list or none, a triangle info buffer (variant 2 on), a
// material, a texture or none, a reflection map (variant 3 on), then first, count and primitive
// (1-3). A sub-mesh with a face list draws count indices from index first of an index buffer of
// its own, which takes the list's first + count indices; every index it draws, and without a face
// list every vertex, must lie inside the vertex buffer.

#include <cstdint>

#include "engine/scene/loader/TSeGraphChunkLoader.h"

class TSeGraphMesh;
class TSeResourceHolder;
class TScFixed;
class TScVector3;

class TSeMeshChunkLoader : public TSeGraphChunkLoader {
public:
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override;

    // The index of the first of the count vectors (three words each) equal to v; otherwise v is
    // written at position count and count is returned.
    static int32_t findOrAppendVector(TScFixed* vectors, int32_t count, const TScVector3& v);

private:
    // One record into sub-mesh i; false with the text set.
    bool readSubMesh(TSeGraphMesh* mesh, int32_t i, uint16_t fileNumber, TScBoundedReader& stream,
                     TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk);
};
