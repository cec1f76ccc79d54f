#pragma once
#include <cstdint>

#include "engine/core/shell/TScPlatform.h"

// The platform shell: engine main, start-up, message loop, frame tick and the stop orders.

struct TScGapiKey {
    uint16_t vkCode;
    int32_t x;
    int32_t y;
};
// Eight entries in the order the system reports them; only the key codes are used.
struct TScGapiKeyList {
    TScGapiKey up, down, left, right, a, b, c, start;
};
static_assert(sizeof(TScGapiKeyList) == 96, "GAPI key list is 96 bytes");

typedef int32_t (*TScGXOpenInputFn)();
typedef int32_t (*TScGXGetDefaultKeysFn)(int32_t options, TScGapiKeyList* out);
typedef int32_t (*TScGXVoidFn)();
typedef int32_t (*TScSHFullScreenFn)(void* window, uint32_t state);

// Exported names of the optional entry points.
extern const char* const TSC_GX_OPEN_INPUT;
extern const char* const TSC_GX_GET_DEFAULT_KEYS;
extern const char* const TSC_GX_CLOSE_INPUT;
extern const char* const TSC_GX_SUSPEND;
extern const char* const TSC_GX_RESUME;
extern const char* const TSC_GX_CLOSE_DISPLAY;

enum : int32_t {
    TSC_MODULE_AYGSHELL = 0,
    TSC_MODULE_GX = 1,
    TSC_MODULE_HOLDKIT = 2,
    TSC_MODULE_GLES_CM = 3,
    TSC_MODULE_GLES_CL = 4,
    TSC_MODULE_COREDLL = 5,
    TSC_MODULE_COUNT = 6,
};

// Exit codes of this port: 0 only for an orderly stop or a refused second instance.
enum : int32_t {
    TSC_EXIT_OK = 0,
    TSC_EXIT_FATAL = 1,
    TSC_EXIT_START_FAILED = 2,
    TSC_EXIT_INIT_FAILED = 3,
};

struct TScAppPrefs;
class TScNullCompressor;
typedef void (*TScPreferencesHook)(TScAppPrefs* prefs);
// Given the engine's null compressor filter, already registered (null when out of memory).
typedef bool (*TScInitHook)(TScNullCompressor* nullCompressor);

struct TScWinceState {
    void* instance;
    void* window;
    int32_t screenWidth;
    int32_t screenHeight;
    uint32_t platformFlags;
    int32_t displayMode;  // 0 window, 1 GAPI, 2 frame buffer; nothing changes it
    bool hasFocus;
    bool quitRequested;
    int32_t gapiInputOpen;
    TScGapiKeyList gapiKeys;
    bool rotated;
    void* modules[TSC_MODULE_COUNT];
    char title[64];  // cut at 63 characters
    // Port: why start-up returned false (0 = a second instance was refused).
    int32_t startFailureCode;
    // Port: true once start-up changed device settings that every exit path must restore.
    bool deviceSettingsChanged;
    // Window mode only: a screen-sized 5-6-5 top-down pixel buffer, made on request.
    uint16_t* backBuffer;
};

TScWinceState& tscWinceState();
// Back to the state of a fresh process (tests run the shell many times in one process).
void tscWinceResetState();

int32_t tscWinceMain(void* instance, int32_t showCommand, TScInitHook initHook, TScPreferencesHook prefsHook,
                     const char* commandLine);
// The engine main in parts, for a host that runs the frames itself (the in-process tests):
// start-up through the application's onInit (false with the exit code when it fails), one pass of
// the message loop (the queued messages, then a frame; `result` takes the last message's
// result), and the orderly stop of TScCore::exit without ending the process.
bool tscWinceLaunch(void* instance, int32_t showCommand, TScInitHook initHook, TScPreferencesHook prefsHook,
                    const char* commandLine, int32_t* exitCode);
void tscWinceRunFrame(int32_t* result);
void tscWinceStop();
bool tscWinceStart(void* instance, int32_t showCommand, TScPreferencesHook prefsHook);
void tscWinceTick();
int32_t tscWinceWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void tscWinceShutdown();
void* tscWinceGetProcAddress(const char* name, int32_t slot);
bool tscWinceIsWindowMode();
bool tscWinceIsGapiMode();
bool tscWinceIsFrameBufferMode();
void tscWinceDebugPrint(const char* text);
void tscWinceShowMessage(const char* text);
void tscWinceCreateBackBuffer();
void tscWinceFreeBackBuffer();
uint32_t tscWinceGetTickCount();
// Port: the data root the context's file system starts with (--data); null = the program's folder.
void tscWinceSetDataRoot(const char* folder);
const char* tscWinceGetDataRoot();
// The thread that runs the engine main (the shell, the window and the context live there).
void tscSetMainThread();
bool tscIsMainThread();
