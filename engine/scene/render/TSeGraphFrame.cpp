/*
 * Draws one frame as two device scenes, first the node tree and then the given render queue. The
 * tree goes first so that blended entries fall on finished opaque surfaces. Both passes share one
 * view, which is captured after the camera is applied and written back before the queue is
 * flushed.
 */
#include "engine/scene/render/TSeGraphFrame.h"

#include "engine/graphics/device/TScRenderStateTable.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "engine/scene/render/TSeRenderQueue.h"

namespace {

// Depth writes and, on a device drawing by software, its depth and cull modes for the tree (on) or
// the queue (off).
void setDepthWrites(TScGraphicsDevice* device, bool on) {
    device->setRenderState(RS_DEPTH_WRITE, on ? 1 : 0);
    if (device->hasDirectFrameBuffer()) {
        device->setRenderState(RS_DIRECT_DEPTH_MODE, on ? 2 : 0);
        device->setRenderState(RS_DIRECT_CULL_MODE, on ? 16 : 8);
    }
}

}  // namespace

void tseRenderFrame(TSeRenderContext* renderContext, TSeGraphCamera* camera, TSeGraphGroup* root,
                    TSeRenderQueue* queue) {
    TScGraphicsDevice* device = renderContext->getDevice();
    int32_t culling = 0;
    device->getRenderState(RS_BOUNDS_CULLING, culling);
    device->setRenderState(RS_BOUNDS_CULLING, 1);

    camera->apply(renderContext);
    TScMatrix4 projection, view;
    TScViewport viewport;
    // Copied from the device straight after the camera is applied, because rendering the tree may
    // change the matrices and the viewport.
    device->getMatrix(MATRIX_PROJECTION, projection);
    device->getMatrix(MATRIX_VIEW, view);
    device->getViewport(viewport);

    setDepthWrites(device, true);
    device->beginScene();
    // Reset once per frame, ahead of the tree, because meshes add their triangles to it as they
    // draw.
    renderContext->setTriangleCount(0);
    if (root)
        root->render(renderContext, 0);
    device->endScene();

    camera->apply(renderContext);
    device->setMatrix(MATRIX_PROJECTION, projection);
    device->setMatrix(MATRIX_VIEW, view);
    device->setViewport(viewport);

    setDepthWrites(device, false);
    device->beginScene();
    if (queue)
        queue->flush(renderContext);
    device->endScene();

    setDepthWrites(device, true);
    device->setRenderState(RS_BOUNDS_CULLING, culling);
}
