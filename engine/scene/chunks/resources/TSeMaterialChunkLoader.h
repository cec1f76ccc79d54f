#pragma once
// Material chunks (type 1003): colours, power, switches, shade mode and blend factors; variant 2
// adds the material value. Shared under the chunk's key.

#include "engine/scene/chunks/TSeResourceChunkLoader.h"

class TSeMaterialChunkLoader : public TSeResourceChunkLoader {
protected:
    bool readResource(TScBoundedReader& stream, TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                      TSeResourceKey key) override;
};
