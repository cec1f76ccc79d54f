#pragma once
// Sub-file chunks (type 1006): load another graph file into the scene at a parent with a
// transform. Mode 0 links the nested root (named and placed by the chunk); mode 1 dissolves it,
// baking its transform into its children, which move under the parent.

#include "engine/scene/loader/TSeGraphChunkLoader.h"

class TSeSubFileChunkLoader : public TSeGraphChunkLoader {
public:
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override;
};
