/*
 * Draws a mesh part by part, sending opaque parts straight to the device and handing blended ones
 * to the graph's render queue. One camera-space depth, taken from the parent geometry, serves the
 * whole mesh as queue depth and as the measure for detail reduction. Each opaque part binds its
 * texture, applies its material and then overrides single states for the context's switches and
 * the detail distances. The same records also supply the geometry views that bounds and colliders
 * read.
 */
#include "engine/scene/render/TSeGraphMesh.h"

#include <new>

#include "engine/graphics/device/TSc3DHelpers.h"
#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScRenderStateTable.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/graphics/pixels/TScPixelFormat.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphBoundedNode.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/render/TSeGraphMaterial.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "engine/scene/render/TSeRenderQueue.h"

namespace {

enum { SHADE_FLAT = 1, SHADE_GOURAUD = 2, SHADE_SMOOTH = 4 };
// Render state 10: a marker for a device with a direct frame buffer.
constexpr int32_t kMarkerState = 10;

// Parts with one-bit alpha draw after the opaque ones, like translucent parts.
bool hasOneBitAlpha(TScTexture* texture) {
    // Starts as PF_NONE so that a texture whose format is not filled in counts as opaque.
    int32_t format = PF_NONE;
    texture->getInfo(nullptr, &format, nullptr, nullptr);
    return format == PF_ARGB1555 || format == PF_RGBA5551_16;
}

}  // namespace

TSeGraphMesh* TSeGraphMesh::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TSeGraphMesh>(graph, index, TSE_OBJECT_MESH);
}

TSeGraphMesh::~TSeGraphMesh() {
    freeSubMeshes();
}

void TSeGraphMesh::freeSubMeshes() {
    // Only the index buffers belong to the records, so the other pointers are dropped without a
    // release. The count ends at 0 with null arrays, which makes a second call harmless.
    for (int32_t i = 0; i < m_subMeshCount; ++i) {
        if (TScIndexBuffer* indices = m_subMeshes[i].indexBuffer) {
            indices->release();
            delete indices;
        }
    }
    delete[] m_subMeshes;
    delete[] m_views;
    m_subMeshes = nullptr;
    m_views = nullptr;
    m_subMeshCount = 0;
}

bool TSeGraphMesh::allocateSubMeshes(int32_t n) {
    if (n < 0)
        return false;
    // Both arrays are made before the old ones are freed, so a failed allocation leaves the mesh
    // as it was. The empty parentheses zero the SubMesh records, which gives null pointers and
    // zero counts.
    SubMesh* subMeshes = new (std::nothrow) SubMesh[n]();
    TSeSubMesh* views = new (std::nothrow) TSeSubMesh[n]();
    if (!subMeshes || !views) {
        delete[] subMeshes;
        delete[] views;
        return false;
    }
    freeSubMeshes();
    m_subMeshes = subMeshes;
    m_views = views;
    m_subMeshCount = n;
    return true;
}

void TSeGraphMesh::setDetailDistances(TScFixed d1, TScFixed d2, TScFixed d3, TScFixed d4) {
    m_detailDistance[0] = d1;
    m_detailDistance[1] = d2;
    m_detailDistance[2] = d3;
    m_detailDistance[3] = d4;
    m_detail = true;
}

bool TSeGraphMesh::getMeshView(TSeMeshView& out) const {
    // The views are rebuilt on each call because getSubMesh hands out writable records that may
    // have changed since. The result points into m_views, so a later call overwrites what an
    // earlier caller still holds.
    for (int32_t i = 0; i < m_subMeshCount; ++i) {
        const SubMesh& s = m_subMeshes[i];
        m_views[i] = TSeSubMesh{s.vertexBuffer, s.indexBuffer, s.first, s.count,
                                static_cast<TScPrimitiveType>(s.primitiveType)};
    }
    out = TSeMeshView{m_views, m_subMeshCount};
    return true;
}

void TSeGraphMesh::extendBounds(TSeBoundingVolume* volume) {
    TSeMeshView view;
    getMeshView(view);
    volume->mergeMesh(view);
}

TScFixed TSeGraphMesh::viewDepth() const {
    const TSeGraphObject* parent = getParent();
    const TSeGraphCamera* camera = getGraph()->getActiveCamera();
    // The type check has to come before the cast to a bounded node below. With the fallback depth
    // of 0 the mesh counts as near for every positive detail distance.
    if (!parent || parent->getTypeId() != TSE_OBJECT_GEOMETRY || !camera)
        return TScFixed::fromRaw(0);
    const TSeBoundingVolume& bounds = *static_cast<const TSeGraphBoundedNode*>(parent)->getWorldBounds();
    TScVector3 centre;
    if (bounds.getKind() == TSeBoundingVolume::ORIENTED_BOX) {
        TSeSphere sphere;
        bounds.getSphere(sphere);
        centre = sphere.center;
    } else {
        // The box midpoint for a box, the sphere centre for either sphere kind.
        centre = bounds.getCenter();
    }
    // Only the depth along the view axis counts, not the straight-line distance: a centre at (30,
    // 0, 40) in camera space gives 40, not 50.
    return camera->getViewMatrix().transformPoint(centre).z;
}

void TSeGraphMesh::renderAuxiliary(TScGraphicsDevice* device) {
    // Only the first sub-mesh is drawn on this path, whatever the count. The two stored integers
    // are passed second one first, and the auxiliary buffer is detached at the end so that later
    // draws do not pick it up.
    TScVertexBuffer* vertices = m_subMeshes[0].vertexBuffer;
    device->setVertexBuffer(vertices);
    device->setAuxBuffer(m_subMeshes[0].triangleInfo);
    device->reserved1(m_auxiliary[1], m_auxiliary[0], 0, vertices ? vertices->count : 0);
    device->setAuxBuffer(nullptr);
}

void TSeGraphMesh::queue(const SubMesh& s, TScTexture* texture, TScTexture* reflectionMap,
                         TScFixed viewZ) const {
    if (TSeRenderQueue* queue = getGraph()->getRenderQueue())
        queue->addMesh(s.vertexBuffer, s.material, texture, reflectionMap, s.primitiveType, s.indexBuffer,
                       s.first, s.count, s.lowestVertex, s.highestVertex, viewZ);
}

void TSeGraphMesh::render(TSeRenderContext* renderContext) {
    TScGraphicsDevice* device = renderContext->getDevice();
    if (m_subMeshCount == 0)
        return;
    if (m_subMeshes[0].triangleInfo) {
        renderAuxiliary(device);
        return;
    }
    const TScFixed distance = viewDepth();
    const bool far1 = m_detail && distance > m_detailDistance[0];
    // Set when a detail step departs from what the material asks for. applyMaterial skips a
    // material it holds as current, so without the reset after the loop a near mesh sharing this
    // material would keep the reduced states.
    bool degraded = false;
    for (int32_t i = 0; i < m_subMeshCount; ++i) {
        const SubMesh& s = m_subMeshes[i];
        TScTexture* texture = s.texture;
        TScTexture* reflectionMap = s.reflectionMap;
        if (renderContext->getNoTextures()) {
            texture = reflectionMap = nullptr;
        } else if (far1) {
            texture = reflectionMap = nullptr;
            degraded = true;
        }
        // Tested after textures may have been dropped: a far part whose texture has one-bit alpha
        // is then drawn at once, while a blending material still sends it to the queue.
        if ((s.material && s.material->blend) || (texture && hasOneBitAlpha(texture))) {
            queue(s, texture, reflectionMap, distance);
            continue;
        }
        // Null too: a part without a texture must not draw with the one the last part left bound.
        renderContext->bindTexture(texture);
        if (reflectionMap) {
            renderContext->bindTexture(reflectionMap);
            tscProjectTexCoords(s.vertexBuffer, 0);
        }
        // Must precede the overrides below, since it would write the material's own shade and
        // perspective states over them. Passing false leaves depth writes as the frame set them.
        renderContext->applyMaterial(s.material, false);
        const int32_t materialShade = s.material ? s.material->shadeMode : 0;
        const bool textured = texture || reflectionMap;
        if (renderContext->getNoSmoothShading() && materialShade == SHADE_SMOOTH)
            device->setRenderState(RS_SHADE_MODE, SHADE_GOURAUD);
        // Reads the shade mode back from the device so that a change made just above counts too:
        // with both switches on, a textured smooth part goes from 4 to 2 and then to 1.
        if (renderContext->getFlatTextured() && textured) {
            int32_t shade = 0;
            device->getRenderState(RS_SHADE_MODE, shade);
            if (shade == SHADE_GOURAUD)
                device->setRenderState(RS_SHADE_MODE, SHADE_FLAT);
        }
        if (renderContext->getMarksDraws())
            device->setRenderState(kMarkerState, 1);
        if (renderContext->getFastestPerspective())
            device->setRenderState(RS_PERSPECTIVE_NICEST, 0);
        // Each distance is compared on its own, and a depth equal to it does not count as beyond.
        // With distances 10, 20, 30 and 40, a depth of 25 drops the textures and turns smooth
        // shading into Gouraud, but leaves the perspective state alone.
        if (m_detail) {
            if (distance > m_detailDistance[1] && materialShade == SHADE_SMOOTH) {
                device->setRenderState(RS_SHADE_MODE, SHADE_GOURAUD);
                degraded = true;
            }
            if (distance > m_detailDistance[2] && textured) {
                device->setRenderState(RS_SHADE_MODE, SHADE_FLAT);
                degraded = true;
            }
            if (distance > m_detailDistance[3]) {
                device->setRenderState(RS_PERSPECTIVE_NICEST, 0);
                degraded = true;
            }
        }
        renderContext->addTriangles(TSeRenderContext::trianglesOf(s.primitiveType, s.count));
        device->setVertexBuffer(s.vertexBuffer);
        // Set even when null, so that a part without indices is not drawn with those of the part
        // before.
        device->setIndexBuffer(s.indexBuffer);
        device->drawPrimitive(static_cast<TScPrimitiveType>(s.primitiveType), s.first, s.count,
                              s.lowestVertex, s.highestVertex);
    }
    // The next material is given again with its own states.
    if (degraded)
        renderContext->setCurrentMaterial(nullptr);
}
