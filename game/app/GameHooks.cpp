#include "game/app/GameHooks.h"

#include <new>

#include "engine/audio/TScAudio.h"
#include "engine/core/io/StringXOR.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/io/TScFilter.h"
#include "engine/core/io/TScResourceDatabase.h"
#include "engine/core/io/TScZlibCompressor.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/graphics/images/TScPcxLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/graphics/layer2d/TScGraphicsResourceBuilder.h"
#include "game/app/BootApp.h"
#include "game/app/ContentKey.h"

namespace {
// One 6 MB pool and four 2 MB pools.
const uint32_t kPoolSizes[] = {0x600000, 0x200000, 0x200000, 0x200000, 0x200000, 0};
}  // namespace

void appPreferencesHook(TScAppPrefs* prefs) {
    prefs->title = "Boltrun Derby";
    prefs->width = 640;
    prefs->height = 480;
    prefs->poolSizes = kPoolSizes;
    prefs->appId = 0x101f90a1;
    prefs->startupMemory = 0x8000;
}

bool appInitHook(TScNullCompressor*) {
    // Sound: six channels at the nearest-frame quality. Without a sound device the output
    // stays closed and the game runs silent.
    if (TScAudio::createDevice())
        TScAudio::setOutputFormat(nullptr, 6, 0);
    TScFilterRegistry* filters = TScCore::getFilters();
    if (filters)
        TScZlibCompressor::create(filters);
    // Loaders are asked newest first, so TGA is tried before PCX.
    TScPcxLoader::create();
    TScTgaLoader::create();
    if (filters && StringXOR::create(filters))
        filters->setKey(0x3000000, kContentKey);
    // Resource keys of settings files make their images and printers through the graphics layer.
    TScResourceDatabase::setDefaultBuilder(TScGraphicsResourceBuilder::get());
    // Saves and logs go to the per-user folder.
    if (TScFileSystem* fs = TScFileSystem::getCurrent()) {
        char* folder = TScFileSystem::defaultUserDataFolder("boltrun-derby");
        fs->setUserDataFolder(folder);
        delete[] folder;
    }
    // Libraries before disk.
    TScCore::setDefaultFileSource(2);
    // Until the game application exists, a minimal one runs the whole start -> frames -> stop path.
    return new (std::nothrow) BootApp() != nullptr;
}
