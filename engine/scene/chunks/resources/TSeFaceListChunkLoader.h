#pragma once
// Face list chunks (type 1002): a u16 count, then 3 x count indices (variant 1, triangles) or
// count indices. Shared under the chunk's key.

#include "engine/scene/chunks/TSeResourceChunkLoader.h"

class TSeFaceListChunkLoader : public TSeResourceChunkLoader {
protected:
    bool readResource(TScBoundedReader& stream, TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                      TSeResourceKey key) override;
};
