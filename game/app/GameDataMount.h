#pragma once
// The game's main data library: what the application mounts at start-up and what every
// operation that unmounts all libraries (the pack scan, unloading all packs) mounts again.

constexpr const char kGameDataLibrary[] = "BRD-mira.cfl";

// Unmounts every library and mounts the main one; fatal "Unable to open game data! Please
// reinstall the game." when it cannot.
void mountGameData();
