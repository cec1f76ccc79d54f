#pragma once
// What the application builds the game from, one maker per part: the graphics device, the scene
// graph with its managers, the screens, the race modes, networking and the multiplayer session.
// installGameParts fills the table with the parts built so far; each part that joins the game
// installs its maker there (race simulation, visibility, level loading, collision pairs and contact
// rules replace or fill manager slots; screens fill the screen factory). Tests fill it with
// recording fakes.
//
// A maker left null is a part that does not exist yet: GameApp then leaves that slot empty (no
// level loader, collision or physics manager, record reader or session) instead of failing. A
// maker that exists and returns null is a failure, fatal as the start-up says.

#include <cstdint>

#include "game/app/flow/RaceRules.h"
#include "game/app/screens/ScreenFactory.h"

class LevelLoader;
class LevelRecordReader;
class MultiplayerSession;
class ResourceStack;
class TScGraphicsDevice;
class TSeCollisionManager;
class TSeGraph;
class TSeGraphAudioManager;
class TSeGraphTicker;
class TSePhysicsManager;
class TSeRenderContext;
class TSeSoundScape;
class TSeVisibilityManager;

struct GameParts {
    // The graphics device, stored in the engine context (which owns it); null when it cannot be
    // opened. Then, once the 2D image manager exists, the device is connected to it.
    TScGraphicsDevice* (*createGraphicsDevice)() = nullptr;
    void (*connectImageManager)(TScGraphicsDevice* device) = nullptr;

    // The scene graph (deleted at the end, which destroys it), what renders it and its positional
    // sound.
    TSeGraph* (*createGraph)() = nullptr;
    TSeRenderContext* (*createRenderContext)(TSeGraph* graph, TScGraphicsDevice* device) = nullptr;
    TSeSoundScape* (*createSoundScape)(TSeGraph* graph) = nullptr;

    // The graph managers, owned by the application.
    TSeGraphTicker* (*createTicker)() = nullptr;
    TSeVisibilityManager* (*createVisibilityManager)() = nullptr;
    TSeGraphAudioManager* (*createAudioManager)() = nullptr;
    LevelLoader* (*createLevelLoader)() = nullptr;
    TSeCollisionManager* (*createCollisionManager)() = nullptr;
    LevelRecordReader* (*createRecordReader)(TSeGraph* graph, LevelLoader* loader) = nullptr;
    TSePhysicsManager* (*createPhysicsManager)(ResourceStack* settings) = nullptr;

    // Networking: the engine's network scheduler and the session over it.
    bool (*startNetwork)() = nullptr;
    void (*stopNetwork)() = nullptr;
    MultiplayerSession* (*createSession)(int32_t kind) = nullptr;

    ScreenFactory screens;
    RaceModeFactory raceModes;
};

// The parts of the game as built so far.
void installGameParts(GameParts* parts);
