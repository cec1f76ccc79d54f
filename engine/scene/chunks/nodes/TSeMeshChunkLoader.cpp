/*
 * Creates a mesh in pass 0 and fills its sub-meshes from the chunk's records in any other pass.
 * Each record's ids are resolved to resources already held by the resource manager, so those must
 * be loaded first. Ranges are checked against the vertex buffer and the face list before indices
 * are copied into the sub-mesh's own buffer. The first failing record ends the load, and the mesh
 * is linked to its parent only when all have passed.
 */
#include "engine/scene/chunks/nodes/TSeMeshChunkLoader.h"

#include <new>

#include "engine/core/io/TScBoundedReader.h"
#include "engine/core/math/TScVector.h"
#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/render/TSeGraphMesh.h"
#include "engine/scene/resources/TSeFaceList.h"
#include "engine/scene/resources/TSeResourceHolder.h"

namespace {

// The record's fields: the ids, first and count, the primitive; variants add one id each.
uint32_t recordBytes(uint16_t variant) {
    // Six 4-byte fields and one byte make 25: vertex buffer, face list, material, texture, first,
    // count, then the primitive. Variant 2 gives 29 and variant 3 gives 33.
    return 25 + (variant >= 2 ? 4 : 0) + (variant >= 3 ? 4 : 0);
}

// The holder of a resource id of the file, or null.
const TSeResourceHolder* resourceOf(TSeGraphIdTable& idTable, uint16_t fileNumber, uint32_t id) {
    // A resource id is unique only together with its file's number, so the key is built from both.
    return idTable.getResourceManager()->findResource(tseChunkResourceKey(fileNumber, id));
}

}  // namespace

bool TSeMeshChunkLoader::load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                              TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                              int32_t& /*rootIndex*/) {
    if (pass == 0) {
        const int32_t index = tseChunkIndex(idTable, chunk, stream);
        return index >= 0 && tseChunkCreated(TSeGraphMesh::create(graph, index), idTable, chunk, stream);
    }
    TSeGraphMesh* mesh = tseChunkObjectAs<TSeGraphMesh>(graph, idTable, chunk, stream);
    TSeGraphLoader* loader = idTable.getLoader();
    const int32_t fileNumber = tseChunkFileNumber(idTable, TSeGraphLoader::fileNameOf(stream), chunk, stream);
    uint32_t parentId = 0;
    uint16_t count = 0;
    if (!mesh || fileNumber < 0 || !stream.readUInt32(&parentId) || !loader->readName(stream, mesh) ||
        !stream.readUInt16(&count))
        return false;
    // Tested before the allocation, so that a large count in a short chunk costs no memory. A
    // count of 10 in variant 3 needs 330 bytes.
    if (!stream.canHold(count, recordBytes(chunk.variant)))
        return tseChunkTooShort(stream);
    if (!mesh->allocateSubMeshes(count)) {
        loader->reportOutOfMemory(chunk.id, chunk.type, stream);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!readSubMesh(mesh, i, static_cast<uint16_t>(fileNumber), stream, idTable, chunk))
            return false;
    }
    return loader->connectParent(stream, idTable, chunk.id, parentId, chunk.type);
}

// The reads follow the record's order, and variant-dependent ids are read only where the variant
// has them; a skipped or extra read would shift every later field. An optional id of none leaves
// its pointer as it was.
bool TSeMeshChunkLoader::readSubMesh(TSeGraphMesh* mesh, int32_t i, uint16_t fileNumber,
                                     TScBoundedReader& stream, TSeGraphIdTable& idTable,
                                     const TSeGraphChunkHeader& chunk) {
    TSeGraphLoader* loader = idTable.getLoader();
    // Reports and returns false, so that a failing check can report and leave in one statement.
    auto missing = [&](const char* what) {
        loader->reportChunkError(what, chunk.id, chunk.type, stream);
        return false;
    };
    TSeGraphMesh::SubMesh& s = mesh->getSubMesh(i);
    uint32_t id = 0;
    if (!stream.readUInt32(&id))
        return false;
    const TSeResourceHolder* holder = resourceOf(idTable, fileNumber, id);
    s.vertexBuffer = holder ? holder->getVertexBuffer() : nullptr;
    if (!s.vertexBuffer)
        return missing("Unable to find vertex buffer while loading %s %u in file %s!");
    // Only kept for now: the list can be checked against the range only after first and count are
    // read, further on in the record.
    uint32_t faceListId = 0;
    if (!stream.readUInt32(&faceListId))
        return false;
    if (chunk.variant >= 2) {
        if (!stream.readUInt32(&id))
            return false;
        // None is allowed here, but an id that is given must lead to a resource of the right sort.
        if (id != TSE_CHUNK_NONE) {
            holder = resourceOf(idTable, fileNumber, id);
            s.triangleInfo = holder ? holder->getTriangleInfoBuffer() : nullptr;
            if (!s.triangleInfo)
                return missing("Unable to find triangle info buffer while loading %s %u in file %s!");
        }
    }
    if (!stream.readUInt32(&id))
        return false;
    holder = resourceOf(idTable, fileNumber, id);
    s.material = holder ? holder->getMaterial() : nullptr;
    if (!s.material)
        return missing("Unable to find material while loading %s %u in file %s!");
    if (!stream.readUInt32(&id))
        return false;
    if (id != TSE_CHUNK_NONE) {
        holder = resourceOf(idTable, fileNumber, id);
        s.texture = holder ? holder->getTexture() : nullptr;
        if (!s.texture)
            return missing("Unable to find texture while loading %s %u in file %s!");
    }
    if (chunk.variant >= 3) {
        if (!stream.readUInt32(&id))
            return false;
        if (id != TSE_CHUNK_NONE) {
            holder = resourceOf(idTable, fileNumber, id);
            s.reflectionMap = holder ? holder->getTexture() : nullptr;
            if (!s.reflectionMap)
                return missing("Unable to find reflection map while loading %s %u in file %s!");
        }
    }
    uint32_t first = 0, count = 0;
    uint8_t primitive = 0;
    if (!stream.readUInt32(&first) || !stream.readUInt32(&count) || !stream.readUInt8(&primitive))
        return false;
    if (primitive < PRIM_TRIANGLES || primitive > PRIM_TRIANGLE_FAN)
        return missing("Invalid primitive while loading %s %u in file %s!");
    // The range is worked out in 64 bits. In 32 bits, first 4294967295 with count 2 would wrap to
    // an end of 1 and pass the tests below.
    const int64_t vertices = s.vertexBuffer->count;
    const int64_t end = int64_t{first} + count;
    constexpr const char* kOutside = "Sub-mesh outside its buffers while loading %s %u in file %s!";
    // Keeps the narrowing casts below exact: with the end within INT32_MAX, first and count are
    // too.
    if (end > INT32_MAX)
        return missing(kOutside);
    s.first = static_cast<int32_t>(first);
    s.count = static_cast<int32_t>(count);
    s.primitiveType = primitive;
    // Without a list the range counts vertices directly. With 100 vertices, first 90 and count 10
    // end at 100 and pass; count 11 fails.
    if (faceListId == TSE_CHUNK_NONE) {
        if (end > vertices)
            return missing(kOutside);
        s.lowestVertex = s.first;
        s.highestVertex = static_cast<int32_t>(end);
        return true;
    }
    holder = resourceOf(idTable, fileNumber, faceListId);
    const TSeFaceList* faces = holder ? holder->getFaceList() : nullptr;
    if (!faces)
        return missing("Unable to find face list while loading %s %u in file %s!");
    // The draw reads indices first .. first + count - 1: the list must hold them, and each must
    // name a vertex of the buffer.
    if (end > faces->count)
        return missing(kOutside);
    // Indices before first are copied later but not checked here, since the draw starts at first.
    for (int64_t k = first; k < end; ++k) {
        if (faces->indices[k] >= vertices)
            return missing(kOutside);
    }
    // The buffer is stored in the sub-mesh before its memory is requested, so it already belongs
    // there if that request fails. The size is the end, not count: first 6 and count 3 take 9
    // indices, which keeps first valid as an offset into the copy.
    s.indexBuffer = new (std::nothrow) TScIndexBuffer();
    if (!s.indexBuffer || !s.indexBuffer->allocate(static_cast<int32_t>(end))) {
        loader->reportOutOfMemory(chunk.id, chunk.type, stream);
        return false;
    }
    // The indices are written between lock and unlock.
    s.indexBuffer->lock(0);
    for (int64_t k = 0; k < end; ++k) s.indexBuffer->indices[k] = faces->indices[k];
    s.indexBuffer->unlock();
    // The range over the buffer's first count indices, moved by first.
    int32_t lowest = 0xFFFF;
    int32_t highest = -1;
    for (int64_t k = 0; k < count; ++k) {
        const int32_t index = s.indexBuffer->indices[k];
        lowest = index < lowest ? index : lowest;
        highest = index > highest ? index : highest;
    }
    s.lowestVertex = lowest + s.first;
    s.highestVertex = highest + s.first;
    return true;
}

// Searches from the start and compares all three words exactly, with no tolerance, so the first
// match wins. The array needs room for count + 1 vectors, as a new one is written behind the last.
int32_t TSeMeshChunkLoader::findOrAppendVector(TScFixed* vectors, int32_t count, const TScVector3& v) {
    for (int32_t i = 0; i < count; ++i) {
        const TScFixed* w = vectors + 3 * i;
        if (w[0] == v.x && w[1] == v.y && w[2] == v.z)
            return i;
    }
    // With count 2 the new vector takes words 6 to 8 and 2 is returned. The caller's count is not
    // changed, so a result equal to count tells it to add one.
    vectors[3 * count] = v.x;
    vectors[3 * count + 1] = v.y;
    vectors[3 * count + 2] = v.z;
    return count;
}
