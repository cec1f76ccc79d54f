#pragma once
struct TScAppPrefs;
class TScNullCompressor;

// The game's start-up hooks, called by the engine main.
void appPreferencesHook(TScAppPrefs* prefs);
bool appInitHook(TScNullCompressor* nullCompressor);
