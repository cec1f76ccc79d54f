/*
 * Reads a list of 16-bit indices in one block, decodes them into a new face list and stores that
 * as a shared resource.
 */
#include "engine/scene/chunks/resources/TSeFaceListChunkLoader.h"

#include "engine/core/io/TScBoundedReader.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/resources/TSeFaceList.h"
#include "engine/scene/resources/TSeResourceHolder.h"

bool TSeFaceListChunkLoader::readResource(TScBoundedReader& stream, TSeGraphIdTable& idTable,
                                          const TSeGraphChunkHeader& chunk, TSeResourceKey key) {
    uint16_t count = 0;
    if (!stream.readUInt16(&count))
        return false;
    // Variant 1 counts triangles, every other variant indices.
    const int32_t indices = chunk.variant == 1 ? 3 * count : count;
    // Two bytes an index: a count of 100 in variant 1 means 300 indices and 600 bytes. The largest
    // count gives 196605 indices, well within 32 bits.
    uint8_t* block = tseChunkReadBlock(stream, static_cast<uint64_t>(indices) * 2, idTable, chunk);
    if (!block)
        return false;
    TSeFaceList* list = TSeFaceList::create(indices);
    if (list) {
        for (int32_t i = 0; i < indices; ++i) list->indices[i] = tseLe16(block + 2 * i);
    }
    delete[] block;
    if (!list) {
        idTable.getLoader()->reportOutOfMemory(chunk.id, chunk.type, stream);
        return false;
    }
    // The list belongs to this method until it is stored, so a failed store destroys it.
    if (!tseChunkPutResource(idTable, key, TSeResourceHolder::forFaceList(list), chunk, stream)) {
        TSeFaceList::destroy(list);
        return false;
    }
    return true;
}
