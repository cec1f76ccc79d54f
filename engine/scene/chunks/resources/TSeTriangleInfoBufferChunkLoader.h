#pragma once
// Triangle info buffer chunks (type 1008): a u16 triangle count, the groups present (bit 0 three
// u32, bit 1 three f32, bit 2 three (u, v) pairs of f32), then each triangle's groups. Shared under
// the chunk's key; the pairs are stored as the three u values, then the three v values.

#include "engine/scene/chunks/TSeResourceChunkLoader.h"

class TSeTriangleInfoBufferChunkLoader : public TSeResourceChunkLoader {
protected:
    bool readResource(TScBoundedReader& stream, TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                      TSeResourceKey key) override;
};
