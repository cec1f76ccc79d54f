/*
 * Draws its group as a backdrop that stays centred on the active camera. Rendering reads the
 * device's two depth states, sets its own, moves the node onto the camera, draws the subtree and
 * then writes the states back. These states belong to the device, so anything drawn before they
 * are written back is drawn with the sky's settings.
 */
#include "game/race/nodes/SkyNode.h"

#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScRenderStateTable.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "game/race/nodes/GameNodeType.h"

namespace {

// Texture wrap modes of RS_WRAP_U and RS_WRAP_V.
constexpr int32_t kWrapRepeat = 1;
constexpr int32_t kWrapClamp = 2;

}  // namespace

SkyNode* SkyNode::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<SkyNode>(graph, index, GAME_NODE_SKY);
}

void SkyNode::render(TSeRenderContext* renderContext, int32_t unused) {
    TScGraphicsDevice* device = renderContext->getDevice();
    int32_t depthWrite = 0;
    int32_t depthTest = 0;
    device->getRenderState(RS_DEPTH_WRITE, depthWrite);
    device->getRenderState(RS_DEPTH_TEST, depthTest);
    device->setRenderState(RS_DEPTH_WRITE, 0);
    device->setRenderState(RS_DEPTH_TEST, 1);
    device->setRenderState(RS_WRAP_U, kWrapClamp);
    device->setRenderState(RS_WRAP_V, kWrapClamp);
    // The dome keeps its orientation and travels with the camera, so it is never reached.
    if (const TSeGraphCamera* camera = getGraph()->getActiveCamera()) {
        // Rotation and scale come from the world matrix and only the translation is replaced. The
        // result is stored as the local matrix, so it gives the wanted place as long as the parent
        // adds no transform of its own.
        TScMatrix4 m = getWorldMatrix();
        m.setTranslation(camera->getWorldPosition());
        setLocalMatrix(m);
    }
    traverse(renderContext, TSE_PASS_RENDER);
    TSeGraphGroup::render(renderContext, unused);
    device->setRenderState(RS_DEPTH_WRITE, depthWrite);
    device->setRenderState(RS_DEPTH_TEST, depthTest);
    // The wrap modes were not read beforehand, so they end on repeat whatever they were; code that
    // needs clamping after the sky has to set it again.
    device->setRenderState(RS_WRAP_U, kWrapRepeat);
    device->setRenderState(RS_WRAP_V, kWrapRepeat);
}
