/*
 * Gives chunk loaders the steps they have in common: turning a chunk's id into an object or index,
 * a path into a resource key, and a file into a shared texture or sample. Most failures are
 * reported to the loader on the spot, and the caller sees only null, -1 or false and can just give
 * up. The shared loads run in a fixed order: make the key, look it up, load the file if nothing is
 * found, then enter the result in the resource manager.
 */
#include "engine/scene/chunks/TSeChunkSupport.h"

#include <new>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/core/io/TScBoundedReader.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphObject.h"
#include "engine/scene/resources/TSeResourceHolder.h"

TSeGraphObject* tseChunkObject(TSeGraph* graph, TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                               TScBoundedReader& stream) {
    const int32_t index = idTable.getOrAllocate(chunk.id, chunk.type);
    TSeGraphObject* object = index >= 0 ? graph->getObject(index) : nullptr;
    // The type must match because tseChunkObjectAs casts the result without a check of its own.
    if (object && object->getTypeId() == chunk.type)
        return object;
    idTable.getLoader()->reportOutOfMemory(chunk.id, chunk.type, stream);
    return nullptr;
}

int32_t tseChunkIndex(TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk, TScBoundedReader& stream) {
    const int32_t index = idTable.getOrAllocate(chunk.id, chunk.type);
    if (index < 0)
        idTable.getLoader()->reportOutOfMemory(chunk.id, chunk.type, stream);
    return index;
}

bool tseChunkCreated(const void* object, TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                     TScBoundedReader& stream) {
    if (!object)
        idTable.getLoader()->reportOutOfMemory(chunk.id, chunk.type, stream);
    return object != nullptr;
}

int32_t tseChunkFileNumber(TSeGraphIdTable& idTable, const char* path, const TSeGraphChunkHeader& chunk,
                           TScBoundedReader& stream) {
    const int32_t number = idTable.getResourceManager()->getFileNumber(path);
    if (number < 0)
        idTable.getLoader()->reportChunkError(
            "Too many files or out of memory while loading %s %u in file %s!", chunk.id, chunk.type, stream);
    return number;
}

bool tseChunkResourceKey(TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk, TScBoundedReader& stream,
                         TSeResourceKey* key) {
    const int32_t number = tseChunkFileNumber(idTable, TSeGraphLoader::fileNameOf(stream), chunk, stream);
    // Tested before the cast below, since -1 as uint16_t would become 65535 and pass for a file
    // number. On failure the key is left as it was.
    if (number < 0)
        return false;
    *key = tseChunkResourceKey(static_cast<uint16_t>(number), chunk.id);
    return true;
}

// A null holder counts as out of memory, so callers can pass a factory's result straight in. After
// true the payload belongs with the entry; after false the caller still has to delete it.
bool tseChunkPutResource(TSeGraphIdTable& idTable, TSeResourceKey key, TSeResourceHolder* holder,
                         const TSeGraphChunkHeader& chunk, TScBoundedReader& stream) {
    TSeGraphResourceManager* resources = idTable.getResourceManager();
    if (holder) {
        // The result is checked by looking the key up again: only finding this very holder proves
        // that the entry was made.
        resources->putResource(key, holder);
        // The map keeps the previous state when it cannot make the entry.
        if (resources->findResource(key) == holder)
            return true;
        delete holder;
    }
    idTable.getLoader()->reportOutOfMemory(chunk.id, chunk.type, stream);
    return false;
}

bool tseChunkFileKey(TSeGraphIdTable& idTable, const char* path, const TSeGraphChunkHeader& chunk,
                     TScBoundedReader& stream, TSeResourceKey* key) {
    const int32_t number = tseChunkFileNumber(idTable, path, chunk, stream);
    if (number < 0)
        return false;
    *key = tseFileResourceKey(static_cast<uint16_t>(number));
    return true;
}

TScTexture* tseSharedImageTexture(TSeGraphIdTable& idTable, const char* path, uint32_t textureFlags,
                                  const char* failText, const TSeGraphChunkHeader& chunk,
                                  TScBoundedReader& stream) {
    TSeResourceKey key = 0;
    if (!tseChunkFileKey(idTable, path, chunk, stream, &key))
        return nullptr;
    TSeGraphResourceManager* resources = idTable.getResourceManager();
    // A texture found here keeps the flags it was first created with; textureFlags matter only
    // when the image is loaded now.
    if (TSeResourceHolder* holder = resources->findResource(key); holder && holder->getImageTexture())
        return holder->getImageTexture();
    TScTexture* texture = nullptr;
    if (TScSurface* surface = tscLoadImage(path, 0)) {
        if (TScGraphicsDevice* device = tscGetGraphicsDevice())
            texture = device->createTexture(surface, textureFlags);
        // The surface is only needed to create the texture, so it goes whether or not that worked.
        // A missing device leaves the texture null and ends in failText as well.
        delete surface;
    }
    if (!texture) {
        idTable.getLoader()->reportError(failText, path);
        return nullptr;
    }
    if (!tseChunkPutResource(idTable, key, TSeResourceHolder::forImageTexture(texture), chunk, stream)) {
        // The failed entry deleted only its holder, so the texture is freed here.
        delete texture;
        return nullptr;
    }
    return texture;
}

// Follows the same path as tseSharedImageTexture, under the same kind of file key; a holder found
// without a sample does not count, and the file is loaded.
TScAudioBuffer* tseSharedSample(TSeGraphIdTable& idTable, const char* path, const TSeGraphChunkHeader& chunk,
                                TScBoundedReader& stream) {
    TSeResourceKey key = 0;
    if (!tseChunkFileKey(idTable, path, chunk, stream, &key))
        return nullptr;
    if (TSeResourceHolder* holder = idTable.getResourceManager()->findResource(key);
        holder && holder->getSample())
        return holder->getSample();
    TScAudioBuffer* sample = TScAudio::loadWav(path);
    if (!sample) {
        idTable.getLoader()->reportError("Unable to load sample %s!", path);
        return nullptr;
    }
    if (!tseChunkPutResource(idTable, key, TSeResourceHolder::forSample(sample), chunk, stream)) {
        delete sample;
        return nullptr;
    }
    return sample;
}

bool tseChunkTooShort(TScBoundedReader& stream) {
    // A read past the end leaves the reader failed.
    stream.skip(stream.remaining() + 1);
    return false;
}

uint8_t* tseChunkReadBlock(TScBoundedReader& stream, uint64_t size, TSeGraphIdTable& idTable,
                           const TSeGraphChunkHeader& chunk) {
    // Checked before allocating, so a size read from a damaged file cannot ask for more memory
    // than the chunk has bytes.
    if (!stream.canHold(size, 1)) {
        tseChunkTooShort(stream);
        return nullptr;
    }
    // A size of 0 still gets one byte, so null always means failure.
    uint8_t* block = new (std::nothrow) uint8_t[size > 0 ? size : 1];
    if (!block) {
        idTable.getLoader()->reportOutOfMemory(chunk.id, chunk.type, stream);
        return nullptr;
    }
    if (!stream.read(block, static_cast<int64_t>(size))) {
        delete[] block;
        return nullptr;
    }
    return block;
}
