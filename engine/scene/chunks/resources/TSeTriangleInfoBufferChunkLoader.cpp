/*
 * Turns a packed block of per-triangle records into a triangle info buffer and registers it under
 * the chunk's key. The group bits fix both the record size in the file and the layout of the
 * buffer, so one stride serves for reading and writing. The block is only a temporary copy and is
 * freed once the records are converted.
 */
#include "engine/scene/chunks/resources/TSeTriangleInfoBufferChunkLoader.h"

#include <cstring>

#include "engine/core/io/TScBoundedReader.h"
#include "engine/graphics/device/TScTriangleInfoBuffer.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/resources/TSeResourceHolder.h"

namespace {

enum : uint32_t { GROUP_WORDS = 0x1, GROUP_VALUES = 0x2, GROUP_CORNERS = 0x4, GROUPS = 0x7 };

// Copies bytewise, so the target address needs no alignment.
void store(uint8_t* at, uint32_t word) {
    std::memcpy(at, &word, sizeof word);
}

void releaseBuffer(TScTriangleInfoBuffer* buffer) {
    buffer->releaseData();
    delete buffer;
}

}  // namespace

bool TSeTriangleInfoBufferChunkLoader::readResource(TScBoundedReader& stream, TSeGraphIdTable& idTable,
                                                    const TSeGraphChunkHeader& chunk, TSeResourceKey key) {
    uint16_t count = 0;
    uint32_t flags = 0;
    if (!stream.readUInt16(&count) || !stream.readUInt32(&flags))
        return false;
    // Bits above the three groups are ignored; a chunk with none of the three is refused, as its
    // stride would be 0.
    const uint32_t groups = flags & GROUPS;
    if (groups == 0) {
        idTable.getLoader()->reportError("Triangle info buffer %u in file %s is invalid!", chunk.id,
                                         TSeGraphLoader::fileNameOf(stream));
        return false;
    }
    // For example, groups 0x5 give 12 + 24 = 36 bytes per triangle, so 10 triangles need a block
    // of 360 bytes.
    const int32_t stride = ((groups & GROUP_WORDS) ? 12 : 0) + ((groups & GROUP_VALUES) ? 12 : 0) +
                           ((groups & GROUP_CORNERS) ? 24 : 0);
    uint8_t* block = tseChunkReadBlock(stream, static_cast<uint64_t>(count) * stride, idTable, chunk);
    if (!block)
        return false;
    TScTriangleInfoBuffer* buffer = TScTriangleInfoBuffer::create(groups, stride, count);
    if (!buffer) {
        delete[] block;
        idTable.getLoader()->reportOutOfMemory(chunk.id, chunk.type, stream);
        return false;
    }
    // p runs through the block without gaps, so the groups must be taken in file order: words,
    // values, corners.
    const uint8_t* p = block;
    for (int32_t t = 0; t < count; ++t) {
        uint8_t* entry = buffer->data + t * stride;
        if (groups & GROUP_WORDS) {
            for (int32_t i = 0; i < 3; ++i, p += 4) store(entry + buffer->offsetGroup1 + 4 * i, tseLe32(p));
        }
        if (groups & GROUP_VALUES) {
            for (int32_t i = 0; i < 3; ++i, p += 4)
                store(entry + buffer->offsetGroup2 + 4 * i, static_cast<uint32_t>(tseLeFixed(p)));
        }
        if (groups & GROUP_CORNERS) {
            // The file pairs (u, v) per corner; the entry keeps u1 u2 u3, then v1 v2 v3.
            for (int32_t corner = 0; corner < 3; ++corner, p += 8) {
                // Corner 1, for instance, puts its u at byte 4 of the group and its v at byte 16.
                store(entry + buffer->offsetGroup4 + 4 * corner, static_cast<uint32_t>(tseLeFixed(p)));
                store(entry + buffer->offsetGroup4 + 4 * (3 + corner),
                      static_cast<uint32_t>(tseLeFixed(p + 4)));
            }
        }
    }
    delete[] block;
    buffer->lock();
    // When registering fails, the buffer still has to be freed here.
    if (!tseChunkPutResource(idTable, key, TSeResourceHolder::forTriangleInfoBuffer(buffer), chunk, stream)) {
        releaseBuffer(buffer);
        return false;
    }
    return true;
}
