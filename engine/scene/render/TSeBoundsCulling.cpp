/*
 * Decides whether a node is drawn by testing its world bounds against the active camera's view
 * volume. begin and end bracket the drawing of one node: begin remembers the switch value it
 * found, and end relies on that value.
 */
#include "engine/scene/render/TSeBoundsCulling.h"

#include "engine/graphics/device/TScRenderStateTable.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphBoundedNode.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/render/TSeRenderContext.h"

bool TSeBoundsCulling::begin(TSeRenderContext* renderContext, const TSeGraphBoundedNode& node) {
    m_renderContext = renderContext;
    TScGraphicsDevice* device = renderContext->getDevice();
    // An unreadable switch counts as off.
    m_switch = 0;
    device->getRenderState(RS_BOUNDS_CULLING, m_switch);
    if (!node.isEnabled())
        return false;
    const TSeGraphCamera* camera = node.getGraph()->getActiveCamera();
    if (!node.hasWorldBounds() || m_switch == 0 || !camera)
        return true;
    const int side =
        TSeBoundingVolume::classifyAgainstCamera(*node.getWorldBounds(), *camera->getViewVolume());
    if (side == 0)
        return false;
    // Below this node begin reads 0 and skips the test. Those nested calls remember 0, so their
    // end leaves the switch off until the node that cleared it is done.
    if (side == -1)
        device->setRenderState(RS_BOUNDS_CULLING, 0);
    return true;
}

void TSeBoundsCulling::end() {
    if (m_switch == 1)
        m_renderContext->getDevice()->setRenderState(RS_BOUNDS_CULLING, 1);
}
