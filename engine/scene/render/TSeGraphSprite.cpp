/*
 * Turns a sprite into one render queue entry and supplies its shape and bounds. Nothing is drawn
 * here: the queue receives a pointer to the sprite along with position, size and colour, so the
 * sprite has to outlive the flush. Without a queue it stays invisible.
 */
#include "engine/scene/render/TSeGraphSprite.h"

#include <initializer_list>

#include "engine/core/math/TScMath.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "engine/scene/render/TSeRenderQueue.h"

namespace {

const TScFixed kZero = TScFixed::fromRaw(0);
const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);

}  // namespace

TSeGraphSprite* TSeGraphSprite::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TSeGraphSprite>(graph, index, TSE_OBJECT_SPRITE);
}

void TSeGraphSprite::render(TSeRenderContext* renderContext) {
    if (renderContext->getSkipSprites())
        return;
    TSeGraph* graph = getGraph();
    TSeRenderQueue* queue = graph->getRenderQueue();
    if (!queue)
        return;
    if (m_sizeMode == SIZE_WORLD) {
        queue->addSprite(this, kZero, kZero, kZero, m_width, m_height, kZero, kZero, kOne, kOne, nullptr,
                         m_colour);
    } else if (m_sizeMode == SIZE_BILLBOARD) {
        // The size is divided by the zoom to cancel the camera's magnification: at a zoom of 2, a
        // width of 8 is queued as 4.
        const TScFixed shrink = kOne / TSeGraphCamera::getActiveZoom(graph);
        queue->addBillboardSprite(this, kZero, kZero, kZero, m_width * shrink, m_height * shrink, kZero,
                                  kZero, kOne, kOne, nullptr, m_colour);
    }
}

bool TSeGraphSprite::getSpriteShape(TSeSpriteShape& out) const {
    // Gives the stored size, without the zoom correction that a billboard gets when it is queued.
    out = TSeSpriteShape{m_width, m_height, m_texture, m_sizeMode};
    return true;
}

void TSeGraphSprite::extendBounds(TSeBoundingVolume* volume) {
    // Half the diagonal covers the quad however it is turned about its centre. A sprite of 6 by 8
    // has a diagonal of 10, so the points lie 5 from the origin on each axis.
    const TScFixed d = TScMath::sqrt(m_width * m_width + m_height * m_height) / 2;
    for (const TScFixed r : {d, -d}) {
        volume->extend(TScVector3(r, kZero, kZero));
        volume->extend(TScVector3(kZero, r, kZero));
        volume->extend(TScVector3(kZero, kZero, r));
    }
}
