/*
 * Reads interleaved vertices from a chunk and spreads them over the separate position, normal,
 * colour and texture coordinate arrays of a new vertex buffer. The flags decide which parts each
 * vertex has, and with that the stride, the buffer format and the decoding steps. The filled
 * buffer is then registered under the chunk's key.
 */
#include "engine/scene/chunks/resources/TSeVertexBufferChunkLoader.h"

#include <new>

#include "engine/core/io/TScBoundedReader.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/resources/TSeResourceHolder.h"

namespace {

enum : uint32_t { HAS_NORMALS = 0x1, HAS_COLOURS = 0x2, HAS_TEXCOORDS = 0x4 };

void releaseBuffer(TScVertexBuffer* buffer) {
    buffer->release();
    delete buffer;
}

// Takes p by reference and leaves it 4 * n bytes further on, at the vertex's next part.
void decodeFixed(const uint8_t*& p, TScFixed* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i, p += 4) out[i] = TScFixed::fromRaw(tseLeFixed(p));
}

}  // namespace

bool TSeVertexBufferChunkLoader::readResource(TScBoundedReader& stream, TSeGraphIdTable& idTable,
                                              const TSeGraphChunkHeader& chunk, TSeResourceKey key) {
    uint32_t flags = 0;
    uint16_t ignored = 0;
    uint32_t count = 0;
    if (!stream.readUInt32(&flags) || !stream.readUInt16(&ignored) || !stream.readUInt32(&count))
        return false;
    const bool normals = flags & HAS_NORMALS;
    const bool colours = flags & HAS_COLOURS;
    const bool texCoords = flags & HAS_TEXCOORDS;
    // A position alone takes 12 bytes; with normals and texture coordinates it is 12 + 12 + 8 =
    // 32, and with everything 36.
    const uint32_t stride = 12 + (normals ? 12 : 0) + (colours ? 4 : 0) + (texCoords ? 8 : 0);
    // The count is a full 32-bit value from the file, so it is checked against the stream before
    // any memory is requested for it.
    if (!stream.canHold(count, stride))
        return tseChunkTooShort(stream);
    uint8_t* block = tseChunkReadBlock(stream, static_cast<uint64_t>(count) * stride, idTable, chunk);
    if (!block)
        return false;
    const uint32_t format = VF_POSITION | (normals ? VF_NORMAL : 0u) | (colours ? VF_COLOUR : 0u) |
                            (texCoords ? VF_TEXCOORD0 : 0u);
    TScVertexBuffer* buffer = new (std::nothrow) TScVertexBuffer();
    if (buffer)
        buffer->clear();
    if (!buffer || !buffer->allocate(static_cast<int32_t>(count), format)) {
        if (buffer)
            releaseBuffer(buffer);
        delete[] block;
        idTable.getLoader()->reportOutOfMemory(chunk.id, chunk.type, stream);
        return false;
    }
    buffer->lock(0);
    const uint8_t* p = block;
    // The parts must be decoded in this order, because p only moves forward: position, normal,
    // colour, texture coordinates.
    for (uint32_t v = 0; v < count; ++v) {
        decodeFixed(p, buffer->position + 3 * v, 3);
        if (normals)
            decodeFixed(p, buffer->normal + 3 * v, 3);
        if (colours) {
            buffer->colour[v] = tseLe32(p);
            p += 4;
        }
        if (texCoords)
            decodeFixed(p, buffer->texCoord[0] + 2 * v, 2);
    }
    buffer->unlock();
    delete[] block;
    // When registering fails, the buffer is released here, as no holder keeps it.
    if (!tseChunkPutResource(idTable, key, TSeResourceHolder::forVertexBuffer(buffer), chunk, stream)) {
        releaseBuffer(buffer);
        return false;
    }
    return true;
}
