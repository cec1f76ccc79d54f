/*
 * Holds a growing array of graph indices and looks each one up in the graph when it is needed, so
 * no pointers to drawables are kept. Appending makes the geometry the drawable's parent; refresh
 * and the local bounds then visit the whole array, while rendering resolves just the active
 * position. Rendering runs between the begin and end of a culling scope and relies on a world
 * matrix that is already up to date.
 */
#include "engine/scene/nodes/TSeGraphGeometry.h"

#include <new>

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphDrawable.h"
#include "engine/scene/render/TSeBoundsCulling.h"
#include "engine/scene/render/TSeRenderContext.h"

namespace {

// The array grows by this many slots beyond the count when full.
constexpr int32_t kGrowth = 3;

}  // namespace

TSeGraphGeometry* TSeGraphGeometry::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TSeGraphGeometry>(graph, index, TSE_OBJECT_GEOMETRY);
}

TSeGraphGeometry::~TSeGraphGeometry() {
    delete[] m_drawables;
}

bool TSeGraphGeometry::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphBoundedNode::init(graph, index, typeId))
        return false;
    m_drawables = new (std::nothrow) int32_t[1];
    if (!m_drawables)
        return false;
    m_capacity = 1;
    m_count = 0;
    m_active = 0;
    return true;
}

void TSeGraphGeometry::refresh() {
    TSeGraphBoundedNode::refresh();
    for (int32_t i = 0; i < m_count; ++i) {
        if (TSeGraphObject* drawable = getGraph()->getObject(m_drawables[i]))
            drawable->refresh();
    }
    setRenderable(true);
}

void TSeGraphGeometry::computeLocalBounds(TSeBoundingVolume* volume) {
    volume->clear();
    for (int32_t i = 0; i < m_count; ++i) {
        // The volume is cleared once and then grown. Calling computeBounds here would clear it on
        // each round and keep the last drawable's bounds alone.
        if (TSeGraphDrawable* drawable = getDrawable(i))
            drawable->extendBounds(volume);
    }
}

int32_t TSeGraphGeometry::addDrawable(int32_t objectIndex) {
    TSeGraphObject* drawable = getGraph()->getObject(objectIndex);
    if (!drawable)
        return -1;
    // The one slot from init takes the first drawable. The second append finds count 1 and
    // allocates 1 + 3 = 4 slots, the fifth finds count 4 and allocates 7.
    if (m_count + 1 > m_capacity) {
        const int32_t capacity = m_count + kGrowth;
        int32_t* grown = new (std::nothrow) int32_t[capacity];
        if (!grown)
            return -1;
        for (int32_t i = 0; i < m_count; ++i) grown[i] = m_drawables[i];
        delete[] m_drawables;
        m_drawables = grown;
        m_capacity = capacity;
    }
    drawable->setParentIndex(getIndex());
    m_drawables[m_count] = objectIndex;
    return m_count++;
}

TSeGraphDrawable* TSeGraphGeometry::getDrawable(int32_t position) const {
    TSeGraphObject* object = getGraph()->getObject(getDrawableIndex(position));
    // The type is checked before the cast because addDrawable accepts whatever object the graph
    // holds at the index.
    return object && tseIsDrawableType(object->getTypeId()) ? static_cast<TSeGraphDrawable*>(object)
                                                            : nullptr;
}

int32_t TSeGraphGeometry::getDrawableIndex(int32_t position) const {
    return position >= 0 && position < m_count ? m_drawables[position] : -1;
}

void TSeGraphGeometry::render(TSeRenderContext* renderContext, int32_t /*unused*/) {
    TSeBoundsCulling culling;
    if (!culling.begin(renderContext, *this))
        return;
    if (TSeGraphDrawable* drawable = getActiveDrawable()) {
        // Camera-relative: the camera's world position leaves the translation, keeping the 16.16
        // numbers near the camera small.
        TScMatrix4 world = getWorldMatrix();
        // The subtraction works on a copy, so the node's own world matrix stays absolute. With the
        // node at x = 1000 and the eye at x = 998 the device gets 2; without an active camera it
        // gets 1000.
        if (const TSeGraphCamera* camera = getGraph()->getActiveCamera()) {
            const TScVector3& eye = camera->getWorldPosition();
            world[12] -= eye.x;
            world[13] -= eye.y;
            world[14] -= eye.z;
        }
        renderContext->getDevice()->setMatrix(MATRIX_WORLD, world);
        drawable->render(renderContext);
    }
    culling.end();
}
