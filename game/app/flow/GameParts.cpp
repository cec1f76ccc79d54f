#include "game/app/flow/GameParts.h"

#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScPlatform.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/net/scheduler/TScNetScheduler.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/managers/TSeGraphAudioManager.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/managers/TSeVisibilityManager.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "engine/scene/sound/TSeSoundScape.h"
#include "game/app/flow/MultiplayerSession.h"
#include "game/menus/MenuScreens.h"
#include "game/race/rules/SingleRace.h"
#include "game/race/rules/TournamentRace.h"

namespace {

// The GL device on the window the platform gives: the engine window's native window, or none
// (headless), in which case it draws into an offscreen surface.
TScGraphicsDevice* createWindowDevice() {
    const TScWindowTarget window = tscPlatform()->getWindowTarget(tscWinceState().window);
    TScGLTarget target;
    target.headless = window.nativeWindow == 0;
    target.nativeDisplay = window.nativeDisplay;
    target.nativeWindow = window.nativeWindow;
    target.swapInterval = window.swapInterval;
    target.width = TScCore::getScreenWidth();
    target.height = TScCore::getScreenHeight();
    return TScGLDevice::create(0, target);
}

// After a device reset the GL device re-uploads the 2D layer's images.
void connectReupload(TScGraphicsDevice* device) {
    static_cast<TScGLDevice*>(device)->setImageReupload(tscReuploadImages);
}

TSeVisibilityManager* createPlainVisibility() {
    return new (std::nothrow) TSeVisibilityManager();
}

RaceRules* createSingleRace(RaceType type, int32_t racers, int32_t laps, TSeGraph* graph) {
    return SingleRace::create(type, racers, laps, graph);
}

}  // namespace

void installGameParts(GameParts* parts) {
    parts->createGraphicsDevice = createWindowDevice;
    parts->connectImageManager = connectReupload;
    parts->createGraph = TSeGraph::create;
    parts->createRenderContext = TSeRenderContext::create;
    parts->createSoundScape = TSeSoundScape::create;
    // Until the race simulation and segment visibility exist, the graph has the engine's plain
    // ticker and visibility manager.
    parts->createTicker = TSeGraphTicker::create;
    parts->createVisibilityManager = createPlainVisibility;
    parts->createAudioManager = TSeGraphAudioManager::create;
    parts->raceModes.createSingle = createSingleRace;
    parts->raceModes.createTournament = TournamentRace::create;
    parts->startNetwork = tscNetStart;
    parts->stopNetwork = tscNetStop;
    parts->createSession = MultiplayerSession::create;
    installMenuScreens(&parts->screens);
}
