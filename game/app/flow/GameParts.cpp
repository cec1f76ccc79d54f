/*
 * Fills the application's table of makers with the real parts of the game. installGameParts stores
 * function addresses and lets the race and menu installers fill the screen factory, itself
 * creating none of the parts behind the makers. The small functions before it fit concrete
 * factories to the table's signatures, and two do more: one builds the GL device from the
 * platform's window, the other hooks the image re-upload into that device.
 */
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
#include "game/app/level/LevelLoader.h"
#include "game/app/level/LevelRecordReader.h"
#include "game/menus/MenuScreens.h"
#include "game/race/rules/SingleRace.h"
#include "game/race/rules/TournamentRace.h"
#include "game/race/screen/RaceScreens.h"
#include "game/race/sim/CollisionPairs.h"
#include "game/race/sim/ContactRules.h"
#include "game/race/sim/RaceSimulation.h"
#include "game/race/sim/SegmentVisibility.h"

namespace {

// The GL device on the window the platform gives: the engine window's native window, or none
// (headless), in which case it draws into an offscreen surface.
TScGraphicsDevice* createWindowDevice() {
    const TScWindowTarget window = tscPlatform()->getWindowTarget(tscWinceState().window);
    TScGLTarget target;
    // A zero native window handle is what selects the offscreen surface; the size comes from
    // TScCore in both cases.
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
    // The cast is unchecked: the device must be a TScGLDevice, as createWindowDevice makes.
    // Pairing this function with another kind of device in the table would be undefined behaviour.
    static_cast<TScGLDevice*>(device)->setImageReupload(tscReuploadImages);
}

// Function pointers do not convert between return types, so a factory returning RaceSimulation*
// could not be stored as a maker of TSeGraphTicker*; here the return statement does the upcast.
TSeGraphTicker* createRaceSimulation() {
    return RaceSimulation::create();
}

TSeVisibilityManager* createSegmentVisibility() {
    return SegmentVisibility::create();
}

TSeCollisionManager* createCollisionPairs() {
    return CollisionPairs::create();
}

TSePhysicsManager* createContactRules(ResourceStack* settings) {
    return ContactRules::create(settings);
}

LevelRecordReader* createRecordReader(TSeGraph* graph, LevelLoader* loader) {
    return LevelRecordReader::create(graph, loader);
}

RaceRules* createSingleRace(RaceType type, int32_t racers, int32_t laps, TSeGraph* graph) {
    return SingleRace::create(type, racers, laps, graph);
}

}  // namespace

// The table must not be null. Its slots are overwritten, so a caller that replaces single makers
// has to do so afterwards.
void installGameParts(GameParts* parts) {
    parts->createGraphicsDevice = createWindowDevice;
    parts->connectImageManager = connectReupload;
    parts->createGraph = TSeGraph::create;
    parts->createRenderContext = TSeRenderContext::create;
    parts->createSoundScape = TSeSoundScape::create;
    parts->createTicker = createRaceSimulation;
    parts->createVisibilityManager = createSegmentVisibility;
    parts->createAudioManager = TSeGraphAudioManager::create;
    parts->createLevelLoader = LevelLoader::create;
    parts->createRecordReader = createRecordReader;
    parts->createCollisionManager = createCollisionPairs;
    parts->createPhysicsManager = createContactRules;
    installRaceScreens(&parts->screens);
    parts->raceModes.createSingle = createSingleRace;
    parts->raceModes.createTournament = TournamentRace::create;
    parts->startNetwork = tscNetStart;
    parts->stopNetwork = tscNetStop;
    parts->createSession = MultiplayerSession::create;
    installMenuScreens(&parts->screens);
}
