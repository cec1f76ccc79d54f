/*
 * Makes an empty camera in pass 0 and, in any other pass, fills it from its chunk and links it
 * into the graph. The stored ids become graph indices through the shared id table, so the filling
 * relies on what pass 0 entered there. The projection is checked before it is set, and the link to
 * the parent comes last.
 */
#include "engine/scene/chunks/nodes/TSeCameraChunkLoader.h"

#include "engine/core/io/TScBoundedReader.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphCamera.h"

namespace {

// Angles and distances are compared as raw 16.16 words: 205887 / 65536 is about 3.14159.
constexpr int32_t kPi = 205887;
// The camera never comes nearer than 0.1.
constexpr int32_t kMinNear = 6553;

// The far plane is held against the near plane after its lift to kMinNear, not against the stored
// one. With near 0 and far 0.05 (raw 3276) the test fails, as 3276 is not above 6553.
bool projects(TScFixed fov, TScFixed zNear, TScFixed zFar) {
    const int32_t effectiveNear = zNear.raw() < kMinNear ? kMinNear : zNear.raw();
    return fov.raw() > 0 && fov.raw() < kPi && zFar.raw() > effectiveNear;
}

}  // namespace

bool TSeCameraChunkLoader::load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                int32_t& /*rootIndex*/) {
    if (pass == 0) {
        const int32_t index = tseChunkIndex(idTable, chunk, stream);
        return index >= 0 && tseChunkCreated(TSeGraphCamera::create(graph, index), idTable, chunk, stream);
    }
    TSeGraphCamera* camera = tseChunkObjectAs<TSeGraphCamera>(graph, idTable, chunk, stream);
    uint32_t parentId = 0;
    uint32_t targetId = 0;
    // The null test stands first so that nothing is read for a missing camera. Both ids are kept
    // until later, as the name follows them in the chunk.
    if (!camera || !stream.readUInt32(&parentId) || !stream.readUInt32(&targetId))
        return false;
    camera->setStatic(true);
    if (targetId != TSE_CHUNK_NONE) {
        camera->setLookAtMode(TSeGraphCamera::LOOK_AT_TARGET);
        // A target no chunk defines aims at nothing.
        camera->setTargetIndex(idTable.lookup(targetId));
    }
    TScVector3 position;
    TScQuaternion rotation;
    TScFixed fov, zNear, zFar;
    if (!idTable.getLoader()->readName(stream, camera) || !TSeGraphLoader::readVector(stream, position) ||
        !TSeGraphLoader::readQuaternion(stream, rotation) || !TSeGraphLoader::readFixed(stream, fov) ||
        !TSeGraphLoader::readFixed(stream, zNear) || !TSeGraphLoader::readFixed(stream, zFar))
        return false;
    camera->setPositionRotation(position, rotation);
    if (!projects(fov, zNear, zFar)) {
        idTable.getLoader()->reportChunkError("Invalid projection while loading %s %u in file %s!", chunk.id,
                                              chunk.type, stream);
        return false;
    }
    // Without a device the size is 0 by 0 and the load still goes on.
    TScGraphicsDevice* device = tscGetGraphicsDevice();
    const int32_t width = device ? device->getScreenWidth() : 0;
    const int32_t height = device ? device->getScreenHeight() : 0;
    camera->setProjection(fov, 0, 0, width, height, zNear, zFar);
    // The first camera of the scene is the one it is seen through.
    if (graph->getActiveCameraIndex() == -1)
        graph->setActiveCameraIndex(camera->getIndex());
    return idTable.getLoader()->connectParent(stream, idTable, chunk.id, parentId, chunk.type);
}
