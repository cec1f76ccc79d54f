/*
 * Resets the mounted libraries to the main one, or stops the game.
 */
#include "game/app/GameDataMount.h"

#include "engine/core/shell/TScCore.h"

void mountGameData() {
    TScCore::unmountLibraries();
    if (!TScCore::mountLibrary(kGameDataLibrary))
        TScCore::fatalError("Unable to open game data! Please reinstall the game.");
}
