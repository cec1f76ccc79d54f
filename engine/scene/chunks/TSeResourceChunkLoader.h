#pragma once
// The base of the chunk loaders of shared resources (vertex buffers, face lists, materials,
// textures, triangle info buffers): they read in pass 0 and only when no resource is under their
// key yet, so that every reading of the same graph file shares the first one's resources.

#include "engine/scene/loader/TSeGraphChunkLoader.h"
#include "engine/scene/resources/TSeResourceKey.h"

class TSeResourceChunkLoader : public TSeGraphChunkLoader {
public:
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) final;

protected:
    // Reads the resource and enters it under the key; false with the text set.
    virtual bool readResource(TScBoundedReader& stream, TSeGraphIdTable& idTable,
                              const TSeGraphChunkHeader& chunk, TSeResourceKey key) = 0;
};
