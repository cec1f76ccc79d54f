#pragma once
#include <cstdint>

struct TScAppPrefs;
class TScFilterRegistry;
class TScNullCompressor;

// The game's start-up hooks, called by the engine main.
void appPreferencesHook(TScAppPrefs* prefs);
bool appInitHook(TScNullCompressor* nullCompressor);

// The data set's own content key, "content.key" in the data root: its first line. Without the
// file the game's built-in key stands. A file that cannot be read or holds fewer than four
// characters is fatal, naming the file. The key itself is never written anywhere.
constexpr const char kContentKeyFile[] = "content.key";
// Hands the content cipher (filter 0x3000000) the key it is to use.
void applyContentKey(TScFilterRegistry* filters);
