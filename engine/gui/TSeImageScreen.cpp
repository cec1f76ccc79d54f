/*
 * Shows one image between two timed fades and asks the state manager for the next state when time
 * runs out or the user skips. load prepares the image, enter starts the fade-in clock, and update
 * and paint then compare the engine clock with the stored times each frame. The fade-out is
 * counted back from the end time, so without an end time there is none. leave frees the image,
 * after which paint draws nothing until load runs again.
 */
#include "engine/gui/TSeImageScreen.h"

#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScResample.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/managers/TSeGraphStateManager.h"

namespace {

// Pivot at the top-left corner, so the image's own placement covers the screen; blend mode and
// opacity for the fades.
constexpr TSc2DImageFlags kImageFlags = TSC_2D_PIVOT | TSC_2D_BLEND_MODE | TSC_2D_OPACITY;

uint32_t now() {
    return static_cast<uint32_t>(TScCore::getTick());
}

// Milliseconds from `from` to `to` on the wrapping engine clock.
int32_t since(uint32_t from, uint32_t to) {
    return static_cast<int32_t>(to - from);
}

// 0-255 for the part of `length` that has passed.
int32_t fadeLevel(int32_t elapsed, int32_t length) {
    float t = static_cast<float>(elapsed) / static_cast<float>(length);
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return static_cast<int32_t>(t * 255.0) & 0xFF;
}

}  // namespace

TSeImageScreen::TSeImageScreen(TScGraphicsDevice* device, TSeGraph* graph)
    : m_device(device), m_graph(graph) {}

TSeImageScreen::~TSeImageScreen() {
    delete m_image;
}

TSeImageScreen* TSeImageScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    if (!device)
        return nullptr;
    return new (std::nothrow) TSeImageScreen(device, graph);
}

void TSeImageScreen::load(const char* fileName) {
    delete m_image;
    m_image = nullptr;
    TScSurface* surface = tscLoadImage(fileName, 0);
    if (!surface) {
        char text[512];
        tscSnprintf(text, sizeof text, "TSeImageScreen: Unable to load image %s", fileName ? fileName : "");
        TScCore::fatalError(text);
    }
    const int32_t width = m_device->getScreenWidth();
    const int32_t height = m_device->getScreenHeight();
    if (surface->getWidth() != width || surface->getHeight() != height) {
        // The original is deleted only once the resized copy exists, so a failed resize still
        // leaves a surface to show.
        if (TScSurface* resized = tscResizeSurface(surface, width, height)) {
            delete surface;
            surface = resized;
        }
    }
    TSc2DImageManager* manager = tscGetImageManager();
    m_image = manager ? manager->createImage(surface, kImageFlags) : nullptr;
    // The surface is freed here only when no image was made from it.
    if (!m_image) {
        delete surface;
        return;
    }
    m_image->setPivot(TScVector2(TScFixed::fromRaw(0), TScFixed::fromRaw(0)));
}

void TSeImageScreen::enter() {
    m_startTime = now();
}

void TSeImageScreen::leave() {
    delete m_image;
    m_image = nullptr;
}

void TSeImageScreen::update() {
    // Reaching the end time exactly counts as the end. The -1 test comes first because -1 would
    // otherwise be read as a clock value.
    if (m_endTime == -1 || since(static_cast<uint32_t>(m_endTime), now()) < 0)
        return;
    requestNextState();
}

void TSeImageScreen::paintFade(uint32_t colour, int32_t opacity) {
    m_device->clear(colour, TScFixed::fromInt(1), CLEAR_COLOUR | CLEAR_DEPTH | CLEAR_AUX);
    // At opacity 0 the cleared colour is the whole picture.
    if (opacity < 1)
        return;
    m_image->setBlendMode(BLEND_ALPHA);
    m_image->setOpacity(opacity);
    m_image->draw();
}

void TSeImageScreen::paint() {
    if (!m_image)
        return;
    const uint32_t t = now();
    // Tested before the fade-out, so the fade-in wins where the two overlap.
    if (m_fadeInTime > 0 && since(m_startTime, t) < m_fadeInTime) {
        paintFade(m_fadeInColour, fadeLevel(since(m_startTime, t), m_fadeInTime));
        return;
    }
    // With an end at 10000 and a fade of 2000 it starts at 8000; at 9000 the level is 127 and the
    // opacity 128. Past the end the level stays at 255, leaving only the colour.
    const uint32_t fadeOutStart = static_cast<uint32_t>(m_endTime) - static_cast<uint32_t>(m_fadeOutTime);
    if (m_fadeOutTime < 1 || m_endTime == -1 || since(fadeOutStart, t) <= 0) {
        // paintFade leaves the image in alpha mode, so the mode is set again for the plain
        // picture.
        m_image->setBlendMode(BLEND_COPY);
        m_image->draw();
        return;
    }
    paintFade(m_fadeOutColour, 255 - fadeLevel(since(fadeOutStart, t), m_fadeOutTime));
}

bool TSeImageScreen::onPointerUp(int32_t /*x*/, int32_t /*y*/) {
    skip();
    return true;
}

bool TSeImageScreen::onControlKeyUp(int32_t /*code*/) {
    skip();
    return true;
}

void TSeImageScreen::updateAndPaint() {
    update();
    paint();
}

// The lock holds back only the user's skip; update still requests the next state at the end time.
void TSeImageScreen::skip() {
    if (!m_skipLocked)
        requestNextState();
}

void TSeImageScreen::requestNextState() {
    TSeGraphStateManager* state = m_graph ? m_graph->getStateManager() : nullptr;
    if (state)
        state->requestState(m_nextState, 0);
}
