/*
 * Remembers the last texture and material given to the device so that repeated ones cost no state
 * changes. This works only while the remembered values match the device, so code that changes the
 * texture or material states directly has to reset them here, as the mesh and particle drawables
 * do.
 */
#include "engine/scene/render/TSeRenderContext.h"

#include <new>

#include "engine/graphics/device/TScRenderStateTable.h"
#include "engine/scene/render/TSeGraphMaterial.h"

TSeRenderContext* TSeRenderContext::create(TSeGraph* graph, TScGraphicsDevice* device) {
    if (!device)
        return nullptr;
    TSeRenderContext* context = new (std::nothrow) TSeRenderContext(graph, device);
    if (context)
        context->init();
    return context;
}

TSeRenderContext::TSeRenderContext(TSeGraph* graph, TScGraphicsDevice* device)
    : m_graph(graph), m_device(device) {}

void TSeRenderContext::init() {
    // Memory and device start out agreeing on no texture, and a null material makes the first real
    // one go out in full.
    m_currentMaterial = nullptr;
    m_currentTexture = nullptr;
    m_device->setTexture(nullptr);
    m_device->setRenderState(RS_BOUNDS_CULLING, 1);
}

void TSeRenderContext::bindTexture(TScTexture* texture) {
    if (texture == m_currentTexture)
        return;
    m_currentTexture = texture;
    m_device->setTexture(texture);
}

bool TSeRenderContext::applyMaterial(const TSeGraphMaterial* material, bool depthWrite) {
    // Compared by address, so changes made inside the current material do not reach the device
    // until another material, or null, has been current.
    if (material == m_currentMaterial)
        return false;
    m_currentMaterial = material;
    // Null is remembered but sends nothing, so the states of the previous material stay in force.
    if (!material)
        return false;
    m_device->setMaterial(material->material);
    m_device->setRenderState(RS_SHADE_MODE, material->shadeMode);
    m_device->setRenderState(RS_BLEND, material->blend);
    if (depthWrite)
        m_device->setRenderState(RS_DEPTH_WRITE, material->blend == 0 ? 1 : 0);
    m_device->setRenderState(RS_SRC_BLEND, material->srcBlend);
    m_device->setRenderState(RS_DST_BLEND, material->dstBlend);
    m_device->setRenderState(RS_PERSPECTIVE_NICEST, material->perspective);
    m_device->setRenderState(RS_CULL_MODE, material->twoSided ? int32_t(CULL_NONE) : m_defaultCullMode);
    m_device->setRenderStateFixed(RS_MATERIAL_VALUE, material->value);
    return true;
}

int32_t TSeRenderContext::trianglesOf(int32_t primitiveType, int32_t count) {
    if (primitiveType == PRIM_TRIANGLES)
        return count / 3;
    // The first three vertices make one triangle and each further one adds another, so 5 vertices
    // give 3.
    if (primitiveType == PRIM_TRIANGLE_STRIP || primitiveType == PRIM_TRIANGLE_FAN)
        return count - 2;
    return 0;
}
