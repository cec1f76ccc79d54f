#pragma once
// Helper chunks (type 7): parent id, name, position.

#include "engine/scene/loader/TSeGraphChunkLoader.h"

class TSeHelperChunkLoader : public TSeGraphChunkLoader {
public:
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override;
};
