#include "engine/core/TScContext.h"
#include "engine/core/TScCore.h"
#include "engine/core/TScListenerList.h"
#include "engine/core/TScWinceShell.h"

#include <cstdio>
#include <new>

namespace {
int32_t hookIdentityLow(int32_t v)
{
    return v;
}
int32_t hookIdentityHigh(int32_t v)
{
    return v;
}

void resetHookTables(TScContext* c)
{
    for (TScHookFn* table : c->hookTables) {
        if (!table)
            continue;
        for (int i = 0; i < 8; ++i)
            table[i] = hookIdentityLow;
        for (int i = 8; i < 16; ++i)
            table[i] = hookIdentityHigh;
    }
}
}  // namespace

void TScContext::init()
{
    heapLocking = false;
    heap = nullptr;  // the pooled heap is created here once it is part of the build
    heapLocking = true;

    if (prefs.startupMemory > 0) {
        void* probe = tscWinceAllocSystem(prefs.startupMemory);
        if (!probe) {
            if (prefs.outOfMemoryText) {
                TScCore::fatalError(prefs.outOfMemoryText);
            } else {
                char text[96];
                std::snprintf(text, sizeof text, "Out of memory. %d KB more required.", prefs.startupMemory / 1024);
                TScCore::fatalError(text);
            }
        }
        tscWinceFreeSystem(probe);
    }

    reserveNesting = 0;
    frameControllers = new (std::nothrow) TScListenerList();
    inputListeners = new (std::nothrow) TScListenerList();
    systemListeners = new (std::nothrow) TScListenerList();
    audioDevice = nullptr;

    // Fixed-point tables: built here once the maths tables are part of the build.
    cordicTables[0] = cordicTables[1] = nullptr;
    sineTable = lnTable = expTable = expNegTable = nullptr;

    outOfMemoryFatal = false;
    powerSaving = false;
    app = nullptr;
    filters = nullptr;

    librarySet = nullptr;  // the empty library set is created here once libraries are built
    graphicsDevice = nullptr;
    imageManager = nullptr;
    commandLine = nullptr;

    defaultFileSource = 1;
    imageLoaders = nullptr;
    networkScheduler = nullptr;

    lastTickCount = tscWinceGetTickCount();
    clock = 0;
    clock64 = 0;

    logger = nullptr;  // created here once the logger is part of the build

    for (TScHookFn*& table : hookTables)
        table = new (std::nothrow) TScHookFn[16];
    resetHookTables(this);
    resetHookTables(this);

    workingDirectory = nullptr;
}

void TScContext::destroy()
{
    // Registered filters: deleted here once filters are part of the build.
    filters = nullptr;
    librarySet = nullptr;

    if (foreign.destroyImageLoader) {
        TScImageLoader* l = imageLoaders;
        while (l)
            l = foreign.destroyImageLoader(l);
    }
    imageLoaders = nullptr;

    delete[] cordicTables[0];
    delete[] cordicTables[1];
    delete[] sineTable;
    delete[] lnTable;
    delete[] expTable;
    delete[] expNegTable;
    cordicTables[0] = cordicTables[1] = nullptr;
    sineTable = lnTable = expTable = expNegTable = nullptr;

    if (audioDevice && foreign.destroyAudioDevice)
        foreign.destroyAudioDevice(audioDevice);
    audioDevice = nullptr;

    logger = nullptr;

    if (imageManager && foreign.destroyImageManager)
        foreign.destroyImageManager(imageManager);
    imageManager = nullptr;

    delete[] commandLine;
    commandLine = nullptr;

    if (graphicsDevice && foreign.destroyGraphicsDevice)
        foreign.destroyGraphicsDevice(graphicsDevice);
    graphicsDevice = nullptr;

    for (TScHookFn*& table : hookTables) {
        delete[] table;
        table = nullptr;
    }

    delete systemListeners;
    delete inputListeners;
    delete frameControllers;
    systemListeners = inputListeners = frameControllers = nullptr;

    heapLocking = false;
    // The working directory's memory goes with the heap; without the pooled heap free it here.
    delete[] workingDirectory;
    workingDirectory = nullptr;
    heap = nullptr;
}
