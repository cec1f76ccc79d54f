#pragma once
#include <cstdint>

// The engine's process-wide state, reached through TScCore. Created by the shell at start-up
// (heap first) and destroyed by the stop orders (heap last).

class TScApp;
class TScListenerList;
class TScMemoryManager;
class TScLogger;
class TScFilterRegistry;
class TScFileSystem;
class TScCflSet;
class TScAudioDevice;
class TScGraphicsDevice;
class TSc2DImageManager;
class TScImageLoader;
class TScNetScheduler;
class TScMathTables;

// Nine words the game's preferences hook fills; the engine zeroes it before the hook runs.
struct TScAppPrefs {
    const uint32_t* poolSizes;  // bytes per pool, ended by 0
    int32_t reserveBytes;
    int32_t width;
    int32_t height;
    const char* title;  // null keeps "Tessera/WinCE"
    int32_t appId;
    int32_t startupMemory;
    const char* outOfMemoryText;
    int32_t flags;
};

// Prefs flags: each set bit skips something at start-up.
enum : int32_t {
    TSC_PREFS_NO_GX = 0x1,
    TSC_PREFS_NO_GAPI_INPUT = 0x2,
    TSC_PREFS_NO_AYGSHELL = 0x4,
    TSC_PREFS_NO_HOLDKIT = 0x8,
    TSC_PREFS_NO_GLES_CM = 0x10,
    TSC_PREFS_NO_GLES_CL = 0x20,
};

typedef int32_t (*TScHookFn)(int32_t);

// Objects of subsystems built in other libraries (audio, graphics, networking) are reached
// through the operations their owner installs with them, so this library never needs their
// classes. A null operation means "nothing to do".
struct TScForeignOps {
    void (*destroyAudioDevice)(TScAudioDevice*);
    void (*destroyGraphicsDevice)(TScGraphicsDevice*);
    void (*presentGraphicsDevice)(TScGraphicsDevice*);
    int32_t (*graphicsScreenWidth)(TScGraphicsDevice*);
    int32_t (*graphicsScreenHeight)(TScGraphicsDevice*);
    void (*destroyImageManager)(TSc2DImageManager*);
    // Deletes one image loader and returns the next one of the chain.
    TScImageLoader* (*destroyImageLoader)(TScImageLoader*);
    void (*tickNetScheduler)(TScNetScheduler*);
    // Installed with the scheduler, so a run that ends without stopping networking frees it.
    void (*destroyNetScheduler)(TScNetScheduler*);
};

struct TScContext {
    bool heapLocking;
    TScAppPrefs prefs;
    TScApp* app;
    TScListenerList* frameControllers;
    TScListenerList* inputListeners;
    TScListenerList* systemListeners;
    TScAudioDevice* audioDevice;
    TScMemoryManager* heap;
    int32_t reserveNesting;
    // Views into mathTables, which owns the arrays and is what TScMath reads.
    const int32_t* cordicTables[2];
    const int32_t* sineTable;
    const int32_t* lnTable;
    const int32_t* expTable;
    const int32_t* expNegTable;
    TScMathTables* mathTables;
    TScGraphicsDevice* graphicsDevice;
    TSc2DImageManager* imageManager;
    TScHookFn* hookTables[16];
    TScLogger* logger;
    TScFilterRegistry* filters;  // owns every registered filter
    TScCflSet* librarySet;
    int32_t defaultFileSource;
    TScImageLoader* imageLoaders;
    TScNetScheduler* networkScheduler;
    uint32_t lastTickCount;
    int32_t clock;
    int64_t clock64;
    bool outOfMemoryFatal;
    bool powerSaving;
    char* commandLine;
    char* workingDirectory;
    // Where file lookups read the default source, working directory, data root and libraries.
    TScFileSystem* fileSystem;

    TScForeignOps foreign;

    // Runs the initialisation steps in order; see TScCore::createContext.
    void init();
    void destroy();
};
