#pragma once
#include <cstdint>

#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScDeviceServices.h"

class TScFrameController;
class TScInputListener;
class TScSystemListener;

// The static facade over the engine context.
class TScCore {
public:
    // Context access.
    static void createContext(const TScAppPrefs* prefs);
    static TScContext* getContext();
    static void setContext(TScContext* context);
    // Runs the destruction steps; the caller releases the record (tscWinceFreeSystem).
    static void destroyContext(TScContext* context);
    static TScApp* getApp();
    static TScGraphicsDevice* getGraphicsDevice();
    // The one audio device (null before TScAudio::createDevice).
    static TScAudioDevice* getAudioDevice();
    static TSc2DImageManager* getImageManager();
    static TScNetScheduler* getNetworkScheduler();
    static TScLogger* getLogger();
    static TScCflSet* getLibrarySet();
    static TScFilterRegistry* getFilters();
    static const char* getCommandLine();
    static int32_t getScreenWidth();
    static int32_t getScreenHeight();
    static int32_t getDeviceScreenSize(int32_t out[2]);

    // Listener registration; add is false when memory runs out (or no list exists).
    static bool addFrameController(TScFrameController* controller, int32_t priority);
    static bool removeFrameController(TScFrameController* controller);
    static void clearFrameControllers();
    static bool addInputListener(TScInputListener* listener, int32_t priority);
    static bool removeInputListener(TScInputListener* listener);
    static void clearInputListeners();
    static bool addSystemListener(TScSystemListener* listener, int32_t priority);
    static bool removeSystemListener(TScSystemListener* listener);
    static void clearSystemListeners();

    // Clock: each call advances the engine clock from the system millisecond count.
    static int32_t getTick();
    static int64_t getTick64();

    // Memory.
    static void useMemoryReserve(bool enter);
    static void compactMemory();
    static int32_t getFreeMemory();
    static int32_t getBlockSize(const void* block);
    static void setOutOfMemoryFatal(bool fatal);

    // Other services.
    static void setPowerMode(uint32_t flags);
    // Sources other than 1-4 are ignored.
    static void setDefaultFileSource(int32_t source);
    static int32_t getDefaultFileSource();
    static bool mountLibrary(const char* path);
    static void unmountLibraries();
    static void setWorkingDirectory(const char* path);
    static const char* getWorkingDirectory();
    static void sleep(int32_t ms);

    // Orderly stop. Does not return, except when called again while the stop runs (from onDeinit,
    // say): that call returns and the first one finishes the work.
    static void exit();
    // Fatal stop; never returns.
    [[noreturn]] static void fatalError(const char* text);
    static const char* getPlatformName();

    // Device services.
    static int32_t getDeviceId();
    // 16.16 fraction.
    static int32_t getBatteryLevel();
    // A new record the caller deletes; null when out of memory.
    static TScDateTime* getDateTime();
    static void vibrate(int32_t steps, int32_t level);
};

// Event dispatch from the window procedure.
void tscDispatchSystemEvent(TScContext* context, int32_t type, int32_t param1, int32_t param2);
void tscDispatchPointerEvent(TScContext* context, int32_t x, int32_t y, int32_t kind);
void tscDispatchKeyEvent(TScContext* context, int32_t virtualKey, bool down);
int32_t tscDispatchPointerExtra(TScContext* context, int32_t x, int32_t y);

// Advances the engine clock once (the frame tick and getTick use it).
void tscAdvanceClock(TScContext* context);
