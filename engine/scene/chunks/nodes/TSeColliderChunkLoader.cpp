/*
 * Builds colliders from their chunks in two steps: pass 0 picks the class by the kind and creates
 * the object, any other pass reads the rest into it. One of three readers takes the bytes that
 * belong to the kind, after which the collider is linked to its parent and the parent is marked
 * collidable. The readers cast the collider without a check, so both passes must choose by the
 * same kind value.
 */
#include "engine/scene/chunks/nodes/TSeColliderChunkLoader.h"

#include "engine/core/io/TScBoundedReader.h"
#include "engine/physics/colliders/TSeGraphHeightFieldCollider.h"
#include "engine/physics/colliders/TSeGraphVolumeCollider.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphNode.h"

namespace {

// The shape byte of a volume: a TSeBoundingVolume kind, anything else a sphere.
int32_t volumeKindOf(uint8_t shape) {
    // Widened to a signed 32-bit value so that it compares with the enum's bounds without a sign
    // mix.
    const int32_t kind = shape;
    return kind >= TSeBoundingVolume::SPHERE && kind <= TSeBoundingVolume::ORIENTED_BOX
               ? kind
               : static_cast<int32_t>(TSeBoundingVolume::SPHERE);
}

// The object of the file with that id, or null.
TSeGraphObject* objectOf(TSeGraph* graph, const TSeGraphIdTable& idTable, uint32_t id) {
    // An id of none skips the lookup, and a negative lookup result also ends as null, so callers
    // have a single case to test.
    const int32_t index = id == TSE_CHUNK_NONE ? -1 : idTable.lookup(id);
    return index >= 0 ? graph->getObject(index) : nullptr;
}

}  // namespace

// The parent id and the kind are read in every pass, because pass 0 already needs the kind to
// choose the class. In pass 0 the parent id is read only to get past it.
bool TSeColliderChunkLoader::load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                  TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                  int32_t& /*rootIndex*/) {
    uint32_t parentId = 0;
    uint16_t kind = 0;
    if (!stream.readUInt32(&parentId) || !stream.readUInt16(&kind))
        return false;
    const bool known = kind == KIND_BOX || kind == KIND_GEOMETRY_VOLUME || kind == KIND_HEIGHT_FIELD;
    if (pass == 0) {
        const int32_t index = tseChunkIndex(idTable, chunk, stream);
        // Two cases leave here: no index fails the chunk, while an unknown kind with a valid index
        // succeeds without an object.
        if (index < 0 || !known)
            return index >= 0;
        TSeGraphCollider* made =
            kind == KIND_HEIGHT_FIELD
                ? static_cast<TSeGraphCollider*>(TSeGraphHeightFieldCollider::create(graph, index))
                : TSeGraphVolumeCollider::create(graph, index);
        return tseChunkCreated(made, idTable, chunk, stream);
    }
    // This must come before the object is fetched, since pass 0 made none for such a kind.
    if (!known)
        return true;
    TSeGraphCollider* collider = tseChunkObjectAs<TSeGraphCollider>(graph, idTable, chunk, stream);
    if (!collider || !idTable.getLoader()->readName(stream, collider))
        return false;
    // The readers start right after the name, so the name has to be consumed first.
    const bool read = kind == KIND_BOX ? readVolume(graph, collider, stream, idTable, chunk)
                      : kind == KIND_GEOMETRY_VOLUME
                          ? readGeometryVolume(graph, collider, stream, idTable, chunk)
                          : readHeightField(graph, collider, stream, idTable, chunk);
    if (!read || !idTable.getLoader()->connectParent(stream, idTable, chunk.id, parentId, chunk.type))
        return false;
    // Only reached once the link has succeeded, because the parent index is taken from the
    // collider itself. The cast relies on the parent being a node.
    static_cast<TSeGraphNode*>(graph->getObject(collider->getParentIndex()))->setCollidable(true);
    return true;
}

// Every field is read before the first setter runs, so a chunk that runs out leaves the volume as
// pass 0 made it.
bool TSeColliderChunkLoader::readVolume(TSeGraph* /*graph*/, TSeGraphCollider* collider,
                                        TScBoundedReader& stream, TSeGraphIdTable& /*idTable*/,
                                        const TSeGraphChunkHeader& /*chunk*/) {
    TSeGraphVolumeCollider* volume = static_cast<TSeGraphVolumeCollider*>(collider);
    uint8_t shape = 0;
    TScVector3 a, b;
    TSeGraphPrs prs;
    if (!stream.readUInt8(&shape) || !TSeGraphLoader::readVector(stream, a) ||
        !TSeGraphLoader::readVector(stream, b) || !TSeGraphLoader::readPrs(stream, prs))
        return false;
    volume->setVolumeKind(volumeKindOf(shape));
    volume->getLocalBounds()->setFromCorners(a, b);
    volume->setPrs(prs.scale, prs.position, prs.rotation);
    return true;
}

// Takes only a shape and a geometry id from the chunk; the extent comes from the geometry, which
// must therefore exist in the graph by now.
bool TSeColliderChunkLoader::readGeometryVolume(TSeGraph* graph, TSeGraphCollider* collider,
                                                TScBoundedReader& stream, TSeGraphIdTable& idTable,
                                                const TSeGraphChunkHeader& chunk) {
    TSeGraphVolumeCollider* volume = static_cast<TSeGraphVolumeCollider*>(collider);
    uint8_t shape = 0;
    uint32_t geometryId = 0;
    if (!stream.readUInt8(&shape) || !stream.readUInt32(&geometryId))
        return false;
    volume->setVolumeKind(volumeKindOf(shape));
    const TSeGraphObject* geometry = objectOf(graph, idTable, geometryId);
    // The type is checked before the downcast below. A missing object and one of the wrong type
    // give the same report.
    if (!geometry || geometry->getTypeId() != TSE_OBJECT_GEOMETRY) {
        idTable.getLoader()->reportParentNotFound(chunk.id, chunk.type, stream);
        return false;
    }
    volume->setGeometry(*static_cast<const TSeGraphNode*>(geometry));
    return true;
}

// Reads the whole record, then checks the grid, sizes it, places the box, fills the heights and
// names the source. The size must be set before the fill. A height byte of 128 gives 128 * 16383 /
// 255 = 8223 for every point.
bool TSeColliderChunkLoader::readHeightField(TSeGraph* graph, TSeGraphCollider* collider,
                                             TScBoundedReader& stream, TSeGraphIdTable& idTable,
                                             const TSeGraphChunkHeader& chunk) {
    TSeGraphHeightFieldCollider* field = static_cast<TSeGraphHeightFieldCollider*>(collider);
    TScVector3 minimum, maximum;
    TSeGraphPrs prs;
    uint32_t sourceId = 0;
    uint16_t columns = 0, rows = 0;
    uint8_t initialHeight = 0, flags = 0;
    if (!TSeGraphLoader::readVector(stream, minimum) || !TSeGraphLoader::readVector(stream, maximum) ||
        !TSeGraphLoader::readPrs(stream, prs) || !stream.readUInt32(&sourceId) ||
        !stream.readUInt16(&columns) || !stream.readUInt16(&rows) || !stream.readUInt8(&initialHeight) ||
        !stream.readUInt8(&flags))
        return false;
    TSeGraphLoader* loader = idTable.getLoader();
    // Fewer than two points along a side enclose no cell. The product is taken unsigned: 65535 *
    // 65535 = 4294836225 still fits 32 bits, but would overflow a signed int. 1024 x 1024 passes,
    // 1025 x 1024 does not.
    if (columns < 2 || rows < 2 || uint32_t{columns} * rows > kMaxGridPoints) {
        loader->reportChunkError("Invalid height field grid while loading %s %u in file %s!", chunk.id,
                                 chunk.type, stream);
        return false;
    }
    if (!field->setGridSize(columns, rows)) {
        loader->reportOutOfMemory(chunk.id, chunk.type, stream);
        return false;
    }
    // The box frame: scale first, then the rotation, then the position.
    TScMatrix4 box;
    box.setFromQuaternion(prs.rotation);
    const TScFixed scale[3] = {prs.scale.x, prs.scale.y, prs.scale.z};
    // Each of the first three rows is an axis of the box, so a whole row takes one factor:
    // elements 4, 5 and 6 are multiplied by scale.y. Scaling columns instead would apply the scale
    // after the rotation.
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t column = 0; column < 3; ++column)
            box[4 * row + column] = box[4 * row + column] * scale[row];
    }
    // The fourth row holds the translation, which the scaling loop leaves alone.
    box[12] = prs.position.x;
    box[13] = prs.position.y;
    box[14] = prs.position.z;
    field->setBox(minimum, maximum, box);
    // 255 fills just under the box's top (16384).
    field->fillHeights(static_cast<uint16_t>(initialHeight * 16383 / 255));
    // A source is required: an id of none fails here just as an unknown one does.
    const TSeGraphObject* source = objectOf(graph, idTable, sourceId);
    if (!source) {
        loader->reportParentNotFound(chunk.id, chunk.type, stream);
        return false;
    }
    if (source->getTypeId() == TSE_OBJECT_GEOMETRY)
        field->setSourceGeometry(*static_cast<const TSeGraphNode*>(source));
    else if (tseIsGroupType(source->getTypeId()))
        field->setSourceGroup(*static_cast<const TSeGraphNode*>(source));
    // MODE_FOLLOW is set whatever the flag byte holds.
    field->setFollowFlags(flags | TSeGraphCollider::MODE_FOLLOW);
    return true;
}
