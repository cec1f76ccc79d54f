#pragma once
// What the engine's chunk loaders share: the loader and resource manager of a load, the object of
// a chunk in pass 1, file numbers with their failure reported, and the textures and samples that
// every chunk naming the same file shares.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/scene/loader/TSeGraphChunkLoader.h"
#include "engine/scene/loader/TSeGraphIdTable.h"
#include "engine/scene/loader/TSeGraphLoader.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"
#include "engine/scene/resources/TSeResourceKey.h"

class TScAudioBuffer;
class TScBoundedReader;
class TScTexture;
class TSeGraph;
class TSeGraphObject;

// The reference value that names nothing (and a group's file root).
constexpr uint32_t TSE_CHUNK_NONE = 0xFFFFFFFFu;

// Pass 1: the object pass 0 made for the chunk, when it is of the chunk's type; otherwise null
// with the out-of-memory text set (the object could not be had).
TSeGraphObject* tseChunkObject(TSeGraph* graph, TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                               TScBoundedReader& stream);

template <class T>
T* tseChunkObjectAs(TSeGraph* graph, TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                    TScBoundedReader& stream) {
    return static_cast<T*>(tseChunkObject(graph, idTable, chunk, stream));
}

// Pass 0: the index for a new object of the chunk, or -1 with the out-of-memory text set.
int32_t tseChunkIndex(TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk, TScBoundedReader& stream);

// A factory's result checked: false with the out-of-memory text when it made nothing.
bool tseChunkCreated(const void* object, TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                     TScBoundedReader& stream);

// The file number of a path, or -1 with the text set (too many files, or out of memory).
int32_t tseChunkFileNumber(TSeGraphIdTable& idTable, const char* path, const TSeGraphChunkHeader& chunk,
                           TScBoundedReader& stream);

// The chunk's own resource key in the graph file the stream reads; false with the text set.
bool tseChunkResourceKey(TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk, TScBoundedReader& stream,
                         TSeResourceKey* key);

// Enters a new holder under the key; false (the holder deleted, its payload left to the caller)
// with the out-of-memory text when the holder or its entry could not be made.
bool tseChunkPutResource(TSeGraphIdTable& idTable, TSeResourceKey key, TSeResourceHolder* holder,
                         const TSeGraphChunkHeader& chunk, TScBoundedReader& stream);

// The key of what is loaded from a named file (an image, a sample); false with the text set.
bool tseChunkFileKey(TSeGraphIdTable& idTable, const char* path, const TSeGraphChunkHeader& chunk,
                     TScBoundedReader& stream, TSeResourceKey* key);

// The texture of an image path, shared under the path's file key: the one loaded before, or the
// image loaded now and made a device texture with the flags. Null with the text set: failText
// (taking the path) when the image yields no texture.
TScTexture* tseSharedImageTexture(TSeGraphIdTable& idTable, const char* path, uint32_t textureFlags,
                                  const char* failText, const TSeGraphChunkHeader& chunk,
                                  TScBoundedReader& stream);

// The sample of a WAV path, shared under the path's file key: the one loaded before, or the file
// loaded now. Null with the text "Unable to load sample %s!" when it does not load.
TScAudioBuffer* tseSharedSample(TSeGraphIdTable& idTable, const char* path, const TSeGraphChunkHeader& chunk,
                                TScBoundedReader& stream);

// The one blend rule of materials and sprites: BF_ONE over BF_ONE is stored as BF_SRC_ALPHA over
// BF_ONE, any other pair as given.
inline void tseApplyBlendRule(int32_t& srcBlend, int32_t dstBlend) {
    if (srcBlend == BF_ONE && dstBlend == BF_ONE)
        srcBlend = BF_SRC_ALPHA;
}

// Marks the chunk as too short for what its data announce (a count beyond the bytes left), which
// the loader reports as the chunk's unexpected end; returns false.
bool tseChunkTooShort(TScBoundedReader& stream);

// The next size bytes of the chunk in a new buffer (delete[]) for decoding in one go; null when
// they are not there (the chunk fails as too short) or memory runs out (reported).
uint8_t* tseChunkReadBlock(TScBoundedReader& stream, uint64_t size, TSeGraphIdTable& idTable,
                           const TSeGraphChunkHeader& chunk);

// Little-endian values of a block.
inline uint32_t tseLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t tseLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// An IEEE single of a block as 16.16, truncated.
inline int32_t tseLeFixed(const uint8_t* p) {
    return tscFixedFromFloatBits(tseLe32(p));
}
