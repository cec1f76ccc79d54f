/*
 * Draws one picture while a level loads and turns the loader's outcome into the next step.
 * Entering looks up the picture's name in the settings, loads it and draws it at once; paint
 * repeats the drawing for each frame. The loaded callback asks the application for the next state,
 * the failed one stops with an error text.
 */
#include "game/race/screen/LoadingScreenImpl.h"

#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/ResourceStack.h"

namespace {

// Position, blend mode and pivot.
constexpr TSc2DImageFlags kPictureFlags = 4104;
// Holds the loop to at most 50 updates a second while the picture stands.
constexpr int32_t kWaitMs = 20;

}  // namespace

LoadingScreenImpl* LoadingScreenImpl::create(TScGraphicsDevice* device, TSeGraph* graph) {
    LoadingScreenImpl* screen = new (std::nothrow) LoadingScreenImpl(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

LoadingScreenImpl::~LoadingScreenImpl() {
    delete m_picture;
}

const char* LoadingScreenImpl::findPictureName() const {
    GameData* data = getGameData();
    ResourceStack* settings = data ? data->getResourceStack() : nullptr;
    if (!settings)
        return nullptr;
    // Zeroed, so that without a registry the code stays empty and the lookup falls through to the
    // common key.
    char code[4] = {};
    if (ContentRegistry* registry = data->getContentRegistry())
        registry->getLanguageCode(code);
    char key[16];
    tscSnprintf(key, sizeof key, "loading.%s", code);
    // With the code "en" the key is "loading.en"; an empty code skips this lookup.
    const char* name = code[0] ? settings->getString(key) : nullptr;
    return name ? name : settings->getString("loading");
}

void LoadingScreenImpl::enter() {
    delete m_picture;
    m_picture = nullptr;
    const char* name = findPictureName();
    TScSurface* surface = name ? tscLoadImage(name, 0) : nullptr;
    TSc2DImageManager* images = tscGetImageManager();
    // Once the image exists, the surface is no longer deleted here; only a failed creation leaves
    // it to this method.
    m_picture = surface && images ? images->createImage(surface, kPictureFlags) : nullptr;
    if (!m_picture) {
        delete surface;
        char text[512];
        tscSnprintf(text, sizeof text, "LoadingScreen: Unable to load file %s", name ? name : "");
        TScCore::fatalError(text);
        return;
    }
    m_picture->setPivot(TScVector2(TScFixed::fromRaw(0), TScFixed::fromRaw(0)));
    drawPicture();
}

void LoadingScreenImpl::leave() {
    delete m_picture;
    m_picture = nullptr;
}

void LoadingScreenImpl::update() {
    TScCore::sleep(kWaitMs);
}

void LoadingScreenImpl::paint() {
    // A window's back buffer does not keep the picture from one frame to the next.
    drawPicture();
}

void LoadingScreenImpl::drawPicture() {
    TSc2DImageManager* images = tscGetImageManager();
    if (!images || !m_picture)
        return;
    images->begin2D();
    m_picture->drawAt(TScFixed::fromRaw(0), TScFixed::fromRaw(0));
    images->end2D();
}

void LoadingScreenImpl::onLevelLoaded() {
    // Naming the base class calls its own requestState, whatever GameData overrides.
    if (GameData* data = getGameData())
        data->TScAppState::requestState(getNextState(), 0);
}

void LoadingScreenImpl::onLevelLoadFailed() {
    // The game's resource manager is its level loader.
    const LevelLoader* loader =
        getGraph() ? static_cast<LevelLoader*>(getGraph()->getResourceManager()) : nullptr;
    // The loader's own text is preferred; the fixed one serves when there is no graph, no loader
    // or no text.
    const char* error = loader ? loader->getLastError() : nullptr;
    TScCore::fatalError(error ? error : "Unable to load the level.");
}
