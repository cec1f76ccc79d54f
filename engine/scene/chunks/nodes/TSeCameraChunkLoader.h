#pragma once
// Camera chunks (type 5): parent id, look-at target id (-1 none), name, position, rotation, field
// of view, near and far. The lens covers the whole screen; the first camera read becomes the
// active one. A field of view outside (0, pi) or a far plane not beyond the near one has no
// projection and fails the chunk.

#include "engine/scene/loader/TSeGraphChunkLoader.h"

class TSeCameraChunkLoader : public TSeGraphChunkLoader {
public:
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override;
};
