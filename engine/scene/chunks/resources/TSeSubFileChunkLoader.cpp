/*
 * Reads a chunk that names another graph file, loads that file through the same loader and joins
 * the resulting group to the scene. All fields are read before the nested load starts, so a
 * truncated chunk fails without adding any nodes. The parent id is resolved afterwards, and the
 * mode byte then decides between linking the group and dissolving it.
 */
#include "engine/scene/chunks/resources/TSeSubFileChunkLoader.h"

#include "engine/core/io/TScBoundedReader.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

namespace {

enum : uint8_t { MODE_LINK = 0, MODE_MERGE = 1 };

// Holds the chunk's fields in file order. The destructor frees both strings, so each early return
// in load releases whatever was read so far.
struct SubFile {
    uint32_t parentId = 0;
    char* name = nullptr;
    TSeGraphPrs prs;
    char* path = nullptr;
    uint8_t mode = 0;

    ~SubFile() {
        delete[] name;
        delete[] path;
    }
};

}  // namespace

bool TSeSubFileChunkLoader::load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                 TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                 int32_t& rootIndex) {
    // Pass 0 succeeds without touching the stream; the work is left to the other pass.
    if (pass == 0)
        return true;
    TSeGraphLoader* loader = idTable.getLoader();
    SubFile sub;
    uint8_t nameLength = 0;
    if (!stream.readUInt32(&sub.parentId) || !stream.readUInt8(&nameLength))
        return false;
    sub.name = TSeGraphLoader::readString(stream, nameLength);
    if (!sub.name || !TSeGraphLoader::readPrs(stream, sub.prs))
        return false;
    // The text names no chunk id: the nested file is what is missing.
    sub.path = loader->readFileName(stream, TSE_CHUNK_NONE, chunk.type);
    if (!sub.path || !stream.readUInt8(&sub.mode))
        return false;

    const int32_t nestedIndex = loader->load(sub.path);
    if (nestedIndex == -1)
        return false;
    TSeGraphGroup* nested = graph->getGroup(nestedIndex);
    if (!nested) {
        loader->reportChunkError("Unable to connect %s %u to parent in file %s!", chunk.id, chunk.type,
                                 stream);
        return false;
    }
    // A chunk without a parent id and an id whose lookup is negative both end as a null parent.
    // Link mode then makes the nested group the root, while merge mode refuses the chunk.
    const int32_t parentIndex = sub.parentId == TSE_CHUNK_NONE ? -1 : idTable.lookup(sub.parentId);
    TSeGraphObject* parent = parentIndex >= 0 ? graph->getObject(parentIndex) : nullptr;

    if (sub.mode == MODE_LINK) {
        nested->setName(sub.name);
        nested->setPrs(sub.prs.scale, sub.prs.position, sub.prs.rotation);
        if (!graph->attach(parent ? parentIndex : -1, nestedIndex)) {
            loader->reportChunkError("Unable to connect %s %u to parent in file %s!", chunk.id, chunk.type,
                                     stream);
            return false;
        }
        if (!parent)
            rootIndex = nestedIndex;
        return true;
    }
    if (sub.mode == MODE_MERGE) {
        // Children can only move under a group.
        TSeGraphGroup* target = parent ? graph->getGroup(parentIndex) : nullptr;
        if (!target) {
            loader->reportError("Parent not found for %s %u in file %s!",
                                loader->typeName(nested->getTypeId()), static_cast<uint32_t>(nestedIndex),
                                TSeGraphLoader::fileNameOf(stream));
            return false;
        }
        // The order matters: the transform must be set before it is baked, and baked while the
        // children are still attached.
        nested->setPrs(sub.prs.scale, sub.prs.position, sub.prs.rotation);
        nested->bakeTransformIntoChildren();
        nested->moveChildrenTo(target);
    }
    // Any other mode leaves the nested scene registered but unlinked.
    return true;
}
