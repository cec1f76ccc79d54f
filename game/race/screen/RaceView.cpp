/*
 * Steps and draws the race for its screen. advance() ticks the graph's clock and render() draws
 * the state it left, back to front: sky, flares, then the graph. The setters replace what an
 * earlier call made.
 */
#include "game/race/screen/RaceView.h"

#include <new>

#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "game/app/GameData.h"
#include "game/app/data/PersistentData.h"
#include "game/race/nodes/SkyNode.h"
#include "game/race/rules/RaceAccess.h"

RaceView* RaceView::create(TSeGraph* graph, TSeRenderContext* renderContext, TSeSoundScape* soundScape,
                           TScGraphicsDevice* device) {
    return new (std::nothrow) RaceView(graph, renderContext, soundScape, device);
}

bool RaceView::setBackdrop(const char* settingsName) {
    // The old back-drop goes first, so a null name or a failed creation leaves none.
    delete m_backdrop;
    m_backdrop = settingsName ? TSeSkyBoxBackDrop::create(settingsName) : nullptr;
    return m_backdrop != nullptr;
}

bool RaceView::setFlares(const char* settingsName) {
    delete m_flares;
    m_flares = settingsName ? TSeLensFlare::create(m_graph, settingsName) : nullptr;
    return m_flares != nullptr;
}

void RaceView::release() {
    delete m_backdrop;
    m_backdrop = nullptr;
    delete m_flares;
    m_flares = nullptr;
}

void RaceView::advance() {
    if (TSeGraphTicker* ticker = m_graph->getTicker())
        ticker->tick();
}

// Without save data this is false and the positional sound is skipped.
bool RaceView::effectsOn() const {
    const GameData* data = gameDataOf(m_graph);
    const PersistentData* save = data ? data->getSaveData() : nullptr;
    return save && save->isSoundEnabled();
}

void RaceView::render() {
    // Visibility comes before the render pass and drawing.
    m_graph->updateVisibility();
    m_graph->updateRenderPass(m_renderContext);
    if (m_sky) {
        // The sky is drawn outside the graph's own render, so the active camera has to be applied
        // for it here.
        if (TSeGraphCamera* camera = m_graph->getActiveCamera())
            camera->apply(m_renderContext);
        m_sky->render(m_renderContext, 0);
    } else if (m_backdrop) {
        m_backdrop->render(m_renderContext);
    }
    if (m_flares)
        m_flares->render(m_renderContext);
    m_graph->render(m_renderContext);
    if (effectsOn()) {
        m_graph->updateAudioNodes();
        m_graph->updateAudioPass();
        m_graph->updateAudio(m_soundScape);
    }
}
