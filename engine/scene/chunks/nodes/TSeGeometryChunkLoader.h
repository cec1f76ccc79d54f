#pragma once
// Geometry chunks (type 3): the group layout; the parent must be a group of the file.

#include "engine/scene/loader/TSeGraphChunkLoader.h"

class TSeGeometryChunkLoader : public TSeGraphChunkLoader {
public:
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override;
};
