/*
 * Brings the engine context up and takes it down in a fixed order. init places the heap in system
 * memory and publishes it before it creates the listener lists, math tables, filters, library set,
 * logger, hook tables and file system. Objects made with non-throwing `new` stay null when memory
 * runs out, so code that uses them has to test for that. destroy lets go of the heap last, and
 * releases audio, graphics, image and network objects through the operations in `foreign`.
 */
#include "engine/core/shell/TScContext.h"

#include <cstdio>
#include <new>

#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/io/TScFilter.h"
#include "engine/core/math/TScMath.h"
#include "engine/core/math/TScMathTables.h"
#include "engine/core/memory/TScAlloc.h"
#include "engine/core/memory/TScMemoryManager.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScListenerList.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/core/threads/TScLogger.h"

namespace {
int32_t hookIdentityLow(int32_t v) {
    return v;
}
int32_t hookIdentityHigh(int32_t v) {
    return v;
}

// Fills entries 0-7 and 8-15 of each table with functions that return their argument, so a call
// through an entry nobody has replaced changes nothing. Tables whose allocation failed are
// skipped.
void resetHookTables(TScContext* c) {
    for (TScHookFn* table : c->hookTables) {
        if (!table)
            continue;
        for (int i = 0; i < 8; ++i) table[i] = hookIdentityLow;
        for (int i = 8; i < 16; ++i) table[i] = hookIdentityHigh;
    }
}
}  // namespace

void TScContext::init() {
    heapLocking = false;
    // The heap's own record cannot come from the heap, so it is built in system memory; destroy
    // therefore calls the destructor by hand and frees the record with tscWinceFreeSystem.
    void* record = tscWinceAllocSystem(static_cast<int32_t>(sizeof(TScMemoryManager)));
    if (!record)
        TScCore::fatalError(prefs.outOfMemoryText ? prefs.outOfMemoryText : "Out of memory - engine heap");
    heap = new (record) TScMemoryManager();
    heap->init(prefs.poolSizes, prefs.outOfMemoryText);
    heap->setReserveBytes(prefs.reserveBytes);
    tscSetHeap(heap);
    heapLocking = true;
    heap->setLocking(true);

    if (prefs.startupMemory > 0) {
        // Only a test that the system can supply this much at start-up: the block is given back at
        // once. With startupMemory 2097152 and no custom text, a failure reports 2048 KB.
        void* probe = tscWinceAllocSystem(prefs.startupMemory);
        if (!probe) {
            if (prefs.outOfMemoryText) {
                TScCore::fatalError(prefs.outOfMemoryText);
            } else {
                char text[96];
                std::snprintf(text, sizeof text, "Out of memory. %d KB more required.",
                              prefs.startupMemory / 1024);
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

    // CORDIC, sine, ln, then the exp tables; a failed allocation leaves them all null.
    cordicTables[0] = cordicTables[1] = nullptr;
    sineTable = lnTable = expTable = expNegTable = nullptr;
    mathTables = new (std::nothrow) TScMathTables();
    // Tables are used only when complete: after a failed build the object goes, the views keep
    // their nulls and TScMath is not given these tables.
    if (mathTables && !mathTables->build()) {
        delete mathTables;
        mathTables = nullptr;
    }
    if (mathTables) {
        cordicTables[0] = mathTables->cordicAtan();
        cordicTables[1] = mathTables->cordicHyperbolic();
        sineTable = mathTables->sine();
        lnTable = mathTables->ln();
        expTable = mathTables->exp();
        expNegTable = mathTables->expNeg();
        TScMath::setTables(mathTables);
    }

    outOfMemoryFatal = false;
    powerSaving = false;
    app = nullptr;
    filters = new (std::nothrow) TScFilterRegistry();

    // The set is handed the registry, so the registry has to be created first.
    librarySet = new (std::nothrow) TScCflSet(filters);
    graphicsDevice = nullptr;
    imageManager = nullptr;
    commandLine = nullptr;

    defaultFileSource = 1;
    imageLoaders = nullptr;
    networkScheduler = nullptr;

    // Starting point for tscAdvanceClock: the engine clock begins at 0 and first advances by the
    // time passed since this reading.
    lastTickCount = tscWinceGetTickCount();
    clock = 0;
    clock64 = 0;

    logger = TScLogger::create();
    TScLogger::setCurrent(logger);

    for (TScHookFn*& table : hookTables) table = new (std::nothrow) TScHookFn[16];
    resetHookTables(this);
    resetHookTables(this);

    workingDirectory = nullptr;

    fileSystem = new (std::nothrow) TScFileSystem();
    if (fileSystem) {
        fileSystem->setLibrarySet(librarySet);
        if (const char* root = tscWinceGetDataRoot())
            fileSystem->setDataRoot(root);
        TScFileSystem::setCurrent(fileSystem);
    }
}

void TScContext::destroy() {
    delete filters;
    filters = nullptr;
    // The file system outlives the library set, so it must drop its pointer before the set is
    // deleted.
    if (fileSystem)
        fileSystem->setLibrarySet(nullptr);
    delete librarySet;
    librarySet = nullptr;

    if (foreign.destroyImageLoader) {
        // The operation returns the next loader, so the loop itself never reads a loader that is
        // already deleted.
        TScImageLoader* l = imageLoaders;
        while (l) l = foreign.destroyImageLoader(l);
    }
    imageLoaders = nullptr;

    // Cleared only while these are still this context's tables, so that tables installed by
    // someone else stay in use.
    if (mathTables && TScMath::tables() == mathTables)
        TScMath::setTables(nullptr);
    delete mathTables;
    mathTables = nullptr;
    cordicTables[0] = cordicTables[1] = nullptr;
    sineTable = lnTable = expTable = expNegTable = nullptr;

    if (audioDevice && foreign.destroyAudioDevice)
        foreign.destroyAudioDevice(audioDevice);
    audioDevice = nullptr;

    if (networkScheduler && foreign.destroyNetScheduler)
        foreign.destroyNetScheduler(networkScheduler);
    networkScheduler = nullptr;

    if (logger) {
        if (TScLogger::getCurrent() == logger)
            TScLogger::setCurrent(nullptr);
        TScLogger::destroy(logger);
    }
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

    // The working directory's memory goes with the heap in the game; elsewhere (tests, tools
    // and sanitizer builds use the system allocator) it is freed here first.
    delete[] workingDirectory;
    workingDirectory = nullptr;
    if (fileSystem && TScFileSystem::getCurrent() == fileSystem)
        TScFileSystem::setCurrent(nullptr);
    delete fileSystem;
    fileSystem = nullptr;

    heapLocking = false;
    if (heap) {
        heap->setLocking(false);
        // Unpublished before it is destroyed, so that tscGetHeap no longer hands out a dying heap.
        if (tscGetHeap() == heap)
            tscSetHeap(nullptr);
        heap->destroy();
        heap->~TScMemoryManager();
        tscWinceFreeSystem(heap);
        heap = nullptr;
    }
}
