#pragma once
// Node attribute chunks (type 1009): the target object's id, a size and that many opaque bytes,
// appended to the target's attributes in pass 1.

#include "engine/scene/loader/TSeGraphChunkLoader.h"

class TSeNodeAttributeChunkLoader : public TSeGraphChunkLoader {
public:
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override;
};
