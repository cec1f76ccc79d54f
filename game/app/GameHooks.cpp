#include "game/app/GameHooks.h"
#include "game/app/BootApp.h"
#include "engine/core/TScContext.h"
#include "engine/core/TScCore.h"

#include <new>

namespace {
// One 6 MB pool and four 2 MB pools.
const uint32_t kPoolSizes[] = {0x600000, 0x200000, 0x200000, 0x200000, 0x200000, 0};
}

void appPreferencesHook(TScAppPrefs* prefs)
{
    prefs->title = "Boltrun Derby";
    prefs->width = 640;
    prefs->height = 480;
    prefs->poolSizes = kPoolSizes;
    prefs->appId = 0x101f90a1;
    prefs->startupMemory = 0x8000;
}

bool appInitHook(void*)
{
    // Libraries before disk.
    TScCore::setDefaultFileSource(2);
    // Until the game application exists, a minimal one runs the whole start -> frames -> stop path.
    return new (std::nothrow) BootApp() != nullptr;
}
