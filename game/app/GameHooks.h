#pragma once
struct TScAppPrefs;

// The game's start-up hooks, called by the engine main.
void appPreferencesHook(TScAppPrefs* prefs);
bool appInitHook(void* nullCompressor);
