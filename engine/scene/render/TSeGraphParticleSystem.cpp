/*
 * Runs a particle system as one drawable of the scene graph. Each render advances the simulation
 * to the graph's time, sets the particle size factor from the camera zoom and passes the render
 * queue to the system. Bounds come from the emission extents, not from where the particles
 * currently are.
 */
#include "engine/scene/render/TSeGraphParticleSystem.h"

#include "engine/graphics/device/TScRenderStateTable.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "engine/scene/render/TSeRenderQueue.h"

TSeGraphParticleSystem* TSeGraphParticleSystem::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TSeGraphParticleSystem>(graph, index, TSE_OBJECT_PARTICLE_SYSTEM);
}

TSeGraphParticleSystem::~TSeGraphParticleSystem() {
    delete m_system;
}

void TSeGraphParticleSystem::setParticleSystem(TSeParticleSystem* system) {
    // Handing in the system already held must not delete it, as the pointer is stored again right
    // after.
    if (system != m_system)
        delete m_system;
    m_system = system;
}

void TSeGraphParticleSystem::restart() {
    if (m_system)
        m_system->restart();
}

void TSeGraphParticleSystem::render(TSeRenderContext* renderContext) {
    if (!m_enabled || renderContext->getSkipSprites() || !m_system)
        return;
    TScGraphicsDevice* device = renderContext->getDevice();
    TScFixed value = TScFixed::fromRaw(0);
    int32_t culling = 0;
    int32_t shade = 0;
    device->getRenderStateFixed(RS_MATERIAL_VALUE, value);
    device->getRenderState(RS_BOUNDS_CULLING, culling);
    device->getRenderState(RS_SHADE_MODE, shade);
    device->setRenderStateFixed(RS_MATERIAL_VALUE, m_value);
    device->setRenderState(RS_BOUNDS_CULLING, 1);
    device->setRenderState(RS_SHADE_MODE, 1);
    TSeGraph* graph = getGraph();
    // The shift turns whole time units into 16.16 fixed point, so a time of 3 is passed as 196608.
    // This runs before the queue is checked, so the simulation advances even when nothing can be
    // queued.
    m_system->step(tscShl32(graph->getTime(), 16));
    // The factor is the inverse of the zoom: a zoom of 2 gives 0.5.
    m_system->setSizeFactor((TScFixed::fromRaw(TSC_FIXED_ONE) / TSeGraphCamera::getActiveZoom(graph)).raw());
    if (TSeRenderQueue* queue = graph->getRenderQueue())
        m_system->render(queue);
    // The context's remembered texture is cleared together with the device's. If it stayed,
    // bindTexture would take that texture for bound and skip it.
    renderContext->setCurrentTexture(nullptr);
    device->setTexture(nullptr);
    device->setRenderStateFixed(RS_MATERIAL_VALUE, value);
    device->setRenderState(RS_BOUNDS_CULLING, culling);
    device->setRenderState(RS_SHADE_MODE, shade);
}

void TSeGraphParticleSystem::extendBounds(TSeBoundingVolume* volume) {
    TScFixed e[3] = {TScFixed::fromRaw(0), TScFixed::fromRaw(0), TScFixed::fromRaw(0)};
    if (m_system) {
        for (int i = 0; i < 3; ++i) e[i] = TScFixed::fromRaw(m_system->getDefinition().emissionExtents[i]);
    }
    // Without any extent the bounds would shrink to a point at the origin, so a box from -5 to 5
    // stands in, also when no system is set. One nonzero axis is enough to keep the extents as
    // they are.
    if (e[0].raw() == 0 && e[1].raw() == 0 && e[2].raw() == 0)
        e[0] = e[1] = e[2] = TScFixed::fromInt(5);
    volume->extend(TScVector3(-e[0], -e[1], -e[2]));
    volume->extend(TScVector3(e[0], e[1], e[2]));
}
