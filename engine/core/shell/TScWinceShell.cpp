/*
 * Runs an application in one screen-sized window: prepares the device and the context, turns
 * window messages into engine events, ticks frames and puts the device back on the way out.
 * tscWinceLaunch goes through tscWinceStart, the init hook and onInit in that order; tscWinceMain
 * then repeats tscWinceRunFrame until quitRequested is set. In display mode 0 a frame reaches
 * tscWinceTick through a forced paint message, in other modes directly. The steps share g_state,
 * while the context is held by TScCore and may be null. An orderly exit ends the process inside
 * TScCore::exit instead of returning to the loop.
 */
#include "engine/core/shell/TScWinceShell.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "engine/core/io/TScFilter.h"
#include "engine/core/shell/TScApp.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScDeviceServices.h"
#include "engine/core/shell/TScFatal.h"
#include "engine/core/shell/TScListener.h"
#include "engine/core/shell/TScListenerList.h"

// Decorated C++ export names, matched as exact text. tscWinceGetProcAddress cuts names at 63
// characters, so a longer one would no longer match.
const char* const TSC_GX_OPEN_INPUT = "?GXOpenInput@@YAHXZ";
const char* const TSC_GX_GET_DEFAULT_KEYS = "?GXGetDefaultKeys@@YA?AUGXKeyList@@H@Z";
const char* const TSC_GX_CLOSE_INPUT = "?GXCloseInput@@YAHXZ";
const char* const TSC_GX_SUSPEND = "?GXSuspend@@YAHXZ";
const char* const TSC_GX_RESUME = "?GXResume@@YAHXZ";
const char* const TSC_GX_CLOSE_DISPLAY = "?GXCloseDisplay@@YAHXZ";

namespace {
const char* const kPlatformName = "Tessera/WinCE";
// Indexed by module slot: the order must agree with the TSC_MODULE_* constants and with
// kModuleSkipFlag below.
const char* const kModuleNames[TSC_MODULE_COUNT] = {"aygshell.dll",   "gx.dll",         "HoldKit.dll",
                                                    "libGLES_CM.dll", "libGLES_CL.dll", "coredll.dll"};
// Prefs flag that skips each module slot (coredll is always loaded).
const int32_t kModuleSkipFlag[TSC_MODULE_COUNT] = {TSC_PREFS_NO_AYGSHELL, TSC_PREFS_NO_GX,
                                                   TSC_PREFS_NO_HOLDKIT,  TSC_PREFS_NO_GLES_CM,
                                                   TSC_PREFS_NO_GLES_CL,  0};

TScWinceState g_state;
// Set by the first tscWinceStop, so that a nested stop from onDeinit doesn't tear down twice.
bool g_exiting = false;
std::atomic<bool> g_fatal{false};  // fatal stops may come from any thread

// dst must have room for maxChars + 1 bytes: a char[64] goes with 63. Longer text is cut, and the
// result is terminated either way.
void copyCut(char* dst, const char* src, size_t maxChars) {
    size_t n = std::strlen(src);
    if (n > maxChars)
        n = maxChars;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// A missing entry point gives 0, the same as a call that returned 0, so callers need not know
// whether the library was loaded.
int32_t callGx(const char* name) {
    auto fn = reinterpret_cast<TScGXVoidFn>(tscWinceGetProcAddress(name, TSC_MODULE_GX));
    return fn ? fn() : 0;
}

// Key clicks, back light and display rotation: every way out of the program puts them back.
void restoreDeviceSettings() {
    tscWinceSetKeyClicks(true);
    tscWinceSetBacklight(true);
    // The flag is cleared before rotating back, so a second way out that also comes through here
    // leaves the display alone.
    if (g_state.rotated) {
        g_state.rotated = false;
        tscWinceRotateDisplay(0);
    }
}

// Does nothing without a context, so it can follow an earlier release. The context is unset before
// its destructor runs, and the destructor is called by hand because the memory goes back through
// tscWinceFreeSystem, not delete.
void releaseContext() {
    TScContext* c = TScCore::getContext();
    if (!c)
        return;
    TScCore::destroyContext(c);
    TScCore::setContext(nullptr);
    c->~TScContext();
    tscWinceFreeSystem(c);
}

[[noreturn]] void endProcess(int32_t code) {
    tscPlatform()->exitProcess(code);
    // Also keeps the [[noreturn]] promise, on which callers such as fatalError rely to go no
    // further.
    std::abort();  // exitProcess never returns
}

// Coordinates come out unsigned: 0x00140064 gives x 100 and y 20, and a packed -1 reads as 65535,
// which the upper-bound test for mouse moves then rejects.
int32_t pointX(intptr_t lParam) {
    return static_cast<int32_t>(static_cast<uintptr_t>(lParam) & 0xFFFFu);
}

int32_t pointY(intptr_t lParam) {
    return static_cast<int32_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFFu);
}
}  // namespace

namespace {
// Starts as the thread that runs static initialization; tscWinceLaunch sets it again to the thread
// that will run the loop.
std::thread::id g_mainThread = std::this_thread::get_id();
}

void tscSetMainThread() {
    g_mainThread = std::this_thread::get_id();
}

bool tscIsMainThread() {
    return std::this_thread::get_id() == g_mainThread;
}

TScWinceState& tscWinceState() {
    return g_state;
}

// Brings the shell back to its state before a launch. The context, the data root and the main
// thread are not touched, and module and window handles are forgotten, not closed.
void tscWinceResetState() {
    // Must come before the memset, which would lose the pointer.
    delete[] g_state.backBuffer;
    std::memset(&g_state, 0, sizeof g_state);
    // Focus is assumed until a message says otherwise; with false, ticks before the first
    // TSC_WM_SETFOCUS would skip rendering.
    g_state.hasFocus = true;
    copyCut(g_state.title, kPlatformName, 63);
    g_exiting = false;
    g_fatal.store(false);
    tscClearQuitRequest();
}

namespace {
// Gives g_state its title and focus during static initialization, before a launch. g_state is
// zeroed by then, so the delete[] inside the reset gets null.
struct StateInit {
    StateInit() { tscWinceResetState(); }
} g_stateInit;
}  // namespace

namespace {
std::string g_dataRoot;
}

void tscWinceSetDataRoot(const char* folder) {
    g_dataRoot = folder ? folder : "";
}

// Null stands for both a null and an empty folder. The pointer is into g_dataRoot and lasts only
// until the next tscWinceSetDataRoot.
const char* tscWinceGetDataRoot() {
    return g_dataRoot.empty() ? nullptr : g_dataRoot.c_str();
}

uint32_t tscWinceGetTickCount() {
    return tscPlatform()->getTickCount();
}

bool tscWinceIsWindowMode() {
    return g_state.displayMode == 0;
}

bool tscWinceIsGapiMode() {
    return g_state.displayMode == 1;
}

bool tscWinceIsFrameBufferMode() {
    return g_state.displayMode == 2;
}

void tscWinceDebugPrint(const char* text) {
    char buffer[256];
    // Null prints as empty text, and anything past 255 characters is dropped.
    copyCut(buffer, text ? text : "", 255);
    tscPlatform()->outputDebugString(buffer);
}

void tscWinceShowMessage(const char* text) {
    char buffer[256];
    copyCut(buffer, text ? text : "", 255);
    tscPlatform()->messageBox(buffer, kPlatformName, 0);
}

// Nothing in the engine asks for the window-mode back buffer; shut-down still releases it.
void tscWinceCreateBackBuffer() {
    if (g_state.displayMode != 0 || g_state.backBuffer || g_state.screenWidth <= 0 ||
        g_state.screenHeight <= 0)
        return;
    // One zeroed 16-bit word per pixel, so 240 x 320 takes 153600 bytes. The sides are widened
    // before multiplying, and a failed allocation leaves null.
    g_state.backBuffer =
        new (std::nothrow) uint16_t[size_t(g_state.screenWidth) * size_t(g_state.screenHeight)]();
}

void tscWinceFreeBackBuffer() {
    delete[] g_state.backBuffer;
    g_state.backBuffer = nullptr;
}

// Looks in the preferred slot first, then in every loaded module in slot order, so an entry point
// is still found when another library exports it. An out-of-range slot counts as 0; null means no
// loaded module has the name.
void* tscWinceGetProcAddress(const char* name, int32_t slot) {
    char cut[64];
    copyCut(cut, name, 63);
    if (slot < 0 || slot >= TSC_MODULE_COUNT)
        slot = 0;
    TScPlatform* p = tscPlatform();
    if (g_state.modules[slot]) {
        if (void* fn = p->getProcAddress(g_state.modules[slot], cut))
            return fn;
    }
    for (void* module : g_state.modules) {
        if (!module)
            continue;
        if (void* fn = p->getProcAddress(module, cut))
            return fn;
    }
    return nullptr;
}

// Takes the process from nothing to a shown window. On false, startFailureCode tells why:
// TSC_EXIT_OK when another instance was brought forward, TSC_EXIT_START_FAILED when no window
// could be made.
bool tscWinceStart(void* instance, int32_t showCommand, TScPreferencesHook prefsHook) {
    TScPlatform* p = tscPlatform();
    g_state.instance = instance;
    TScAppPrefs prefs;
    // Without a hook the preferences stay zero: the default title, no module skipped and no
    // rotation.
    std::memset(&prefs, 0, sizeof prefs);
    if (prefsHook)
        prefsHook(&prefs);

    // The title must be settled before findWindow, because it is also the name by which a running
    // instance is found.
    if (prefs.title)
        copyCut(g_state.title, prefs.title, 63);

    if (void* other = p->findWindow(g_state.title)) {
        // The low bit set in the handle is the Windows CE convention for also bringing forward
        // windows owned by the found one.
        p->setForegroundWindow(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(other) | 1u));
        g_state.startFailureCode = TSC_EXIT_OK;
        return false;
    }

    for (int32_t slot = 0; slot < TSC_MODULE_COUNT; ++slot) {
        // The last slot's flag is 0, so this test never skips coredll.
        if (prefs.flags & kModuleSkipFlag[slot])
            continue;
        g_state.modules[slot] = p->loadLibrary(kModuleNames[slot]);
    }

    g_state.screenWidth = p->getScreenWidth();
    g_state.screenHeight = p->getScreenHeight();
    // A landscape application on a portrait screen: preferences of 320 x 240 on a 240 x 320
    // display ask for rotation. Equal sides on either part do not.
    if (prefs.height < prefs.width && g_state.screenWidth < g_state.screenHeight) {
        if (tscWinceRotateDisplay(1))
            g_state.rotated = true;
    }
    // Read again because a rotation may have swapped the sides; the window size and the pointer
    // bounds use these values.
    g_state.screenWidth = p->getScreenWidth();
    g_state.screenHeight = p->getScreenHeight();

    // Must exist before the window, whose procedure can be called during creation and looks the
    // context up.
    TScCore::createContext(&prefs);

    p->registerClass(g_state.title, tscWinceWndProc);
    void* window = p->createWindow(g_state.title, g_state.title, TSC_WS_VISIBLE, 0, 0, g_state.screenWidth,
                                   g_state.screenHeight);
    if (!window) {
        // No window to destroy yet, but the display may already be rotated and the context exists,
        // so both are undone here.
        restoreDeviceSettings();
        releaseContext();
        g_state.startFailureCode = TSC_EXIT_START_FAILED;
        return false;
    }
    g_state.window = window;
    p->showWindow(window, showCommand);

    auto fullScreen =
        reinterpret_cast<TScSHFullScreenFn>(tscWinceGetProcAddress("SHFullScreen", TSC_MODULE_AYGSHELL));
    if (fullScreen) {
        fullScreen(window, 0x2A);
        p->moveWindow(window, 0, 0, g_state.screenWidth, g_state.screenHeight, true);
    }
    // Forces the first paint, which in window mode runs a whole tick before the init hook has made
    // an application.
    p->updateWindow(window);

    tscWinceReadBacklight();
    tscWinceSetKeyClicks(false);

    if ((g_state.platformFlags & (TSC_PLATFORM_POCKETPC | TSC_PLATFORM_SMARTPHONE)) &&
        !(prefs.flags & TSC_PREFS_NO_GAPI_INPUT)) {
        auto open =
            reinterpret_cast<TScGXOpenInputFn>(tscWinceGetProcAddress(TSC_GX_OPEN_INPUT, TSC_MODULE_GX));
        // Stays 0 when the entry point is missing, and tscWinceShutdown closes the input only when
        // this is non-zero.
        g_state.gapiInputOpen = open ? open() : 0;
        if (g_state.gapiInputOpen) {
            auto keys = reinterpret_cast<TScGXGetDefaultKeysFn>(
                tscWinceGetProcAddress(TSC_GX_GET_DEFAULT_KEYS, TSC_MODULE_GX));
            if (keys)
                keys(2, &g_state.gapiKeys);
            else
                g_state.gapiInputOpen = 0;
        }
    }
    return true;
}

int32_t tscWinceMain(void* instance, int32_t showCommand, TScInitHook initHook, TScPreferencesHook prefsHook,
                     const char* commandLine) {
    // Holds the failure code of a launch, or afterwards the wParam of the last message dispatched.
    int32_t result = 0;
    if (!tscWinceLaunch(instance, showCommand, initHook, prefsHook, commandLine, &result))
        return result;
    while (!g_state.quitRequested) tscWinceRunFrame(&result);
    // The window went away without the orderly exit: still put the device back.
    restoreDeviceSettings();
    return result;
}

bool tscWinceLaunch(void* instance, int32_t showCommand, TScInitHook initHook, TScPreferencesHook prefsHook,
                    const char* commandLine, int32_t* exitCode) {
    TScPlatform* p = tscPlatform();
    // Done first, because fatalError compares against this thread to decide whether it may show a
    // message and tear down.
    tscSetMainThread();
    tscWinceDetectDevice();
    if (!tscWinceStart(instance, showCommand, prefsHook)) {
        *exitCode = g_state.startFailureCode;
        return false;
    }

    TScContext* c = TScCore::getContext();
    if (commandLine) {
        size_t n = std::strlen(commandLine);
        char* copy = new (std::nothrow) char[n + 1];
        if (copy)
            std::memcpy(copy, commandLine, n + 1);
        // The context gets its own copy, terminator included, or null if memory ran out; the
        // caller's text need not outlive this call.
        c->commandLine = copy;
    }

    TScNullCompressor* none = c->filters ? TScNullCompressor::create(c->filters) : nullptr;
    // A missing hook counts as a failed one.
    if (!initHook || !initHook(none)) {
        p->messageBox("Application failed to initialize.", "Init error", TSC_MB_ICONSTOP);
        // An application the hook made before failing never ran; it goes with the context.
        if (TScContext* failed = TScCore::getContext(); failed && failed->app) {
            TScApp* app = failed->app;
            // Detached before deletion, so code reached from the destructor finds no application
            // in the context.
            failed->app = nullptr;
            delete app;
        }
        tscWinceShutdown();
        releaseContext();
        *exitCode = TSC_EXIT_INIT_FAILED;
        return false;
    }

    // Fetched again, since the hook has run in between and may have left no application.
    c = TScCore::getContext();
    if (c && c->app)
        c->app->onInit();
    p->onAppRunning();
    return true;
}

// Empties the message queue, then runs one frame. quitRequested isn't looked at here, so a message
// that sets it is still followed by this frame's tick.
void tscWinceRunFrame(int32_t* result) {
    TScPlatform* p = tscPlatform();
    TScMessage msg;
    while (p->peekMessage(&msg)) {
        p->translateMessage(&msg);
        p->dispatchMessage(&msg);
        if (result)
            *result = static_cast<int32_t>(msg.wParam);
    }
    if (g_state.displayMode == 0) {
        // updateWindow sends a paint only for an invalid window, so the window is invalidated each
        // frame; the paint handler then calls tscWinceTick between beginPaint and endPaint.
        p->invalidateRect(g_state.window);
        p->updateWindow(g_state.window);
    } else {
        tscWinceTick();
    }
}

// One frame: commit the listener lists, advance the clock, tick the network and the controllers,
// then render and present. Past the context check, each way out calls onFrameEnd once.
void tscWinceTick() {
    TScContext* c = TScCore::getContext();
    TScPlatform* p = tscPlatform();
    if (!c)
        return;
    if (c->inputListeners)
        c->inputListeners->commit();
    // Both controller loops below use this one count, so ticking and rendering cover the same
    // number of entries.
    int32_t count = c->frameControllers ? c->frameControllers->commit() : 0;
    if (c->systemListeners)
        c->systemListeners->commit();

    tscAdvanceClock(c);
    if (c->networkScheduler && c->foreign.tickNetScheduler)
        c->foreign.tickNetScheduler(c->networkScheduler);
    // Done each frame to keep the device from idling into sleep, unless the application chose
    // power saving.
    if (!c->powerSaving)
        p->resetIdleTimer();

    TScListenerList* fc = c->frameControllers;
    for (int32_t i = 0; i < count; ++i) static_cast<TScFrameController*>(fc->get(i))->onTick();

    // In the background the controllers have still been ticked, but nothing is rendered or
    // presented, and the 10 ms sleep keeps the loop from spinning.
    if (!g_state.hasFocus) {
        p->sleep(10);
        p->onFrameEnd();
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // A controller that returns true ends the frame: later controllers don't render, and
        // presenting and validateRect are skipped.
        if (static_cast<TScFrameController*>(fc->get(i))->onRender(nullptr)) {
            p->onFrameEnd();
            return;
        }
    }
    if (c->graphicsDevice && c->foreign.presentGraphicsDevice)
        c->foreign.presentGraphicsDevice(c->graphicsDevice);
    p->validateRect(g_state.window);
    p->onFrameEnd();
}

// The context is checked in each case that uses it, since messages can arrive before an
// application exists or while the shell is being taken down.
int32_t tscWinceWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    TScContext* c = TScCore::getContext();
    TScPlatform* p = tscPlatform();
    switch (message) {
        case TSC_WM_DESTROY:
            // Two flags: this one ends the loop in tscWinceMain, and tscRequestQuit raises the
            // process-wide one that other threads watch.
            g_state.quitRequested = true;
            tscRequestQuit();
            return 0;
        case TSC_WM_SETFOCUS:
            g_state.hasFocus = true;
            if (g_state.displayMode == 1)
                callGx(TSC_GX_RESUME);
            if (c && c->app)
                tscDispatchSystemEvent(c, TSC_EVENT_FOCUS_GAINED, 0, 0);
            // Key clicks are silenced only while this window has the focus; TSC_WM_KILLFOCUS turns
            // them on again.
            tscWinceSetKeyClicks(false);
            return 0;
        case TSC_WM_KILLFOCUS:
            g_state.hasFocus = false;
            if (g_state.displayMode == 1)
                callGx(TSC_GX_SUSPEND);
            if (c && c->app)
                tscDispatchSystemEvent(c, TSC_EVENT_FOCUS_LOST, 1, 0);
            tscWinceSetKeyClicks(true);
            return 0;
        case TSC_WM_PAINT:
            p->beginPaint(window);
            if (g_state.displayMode == 0)
                tscWinceTick();
            p->endPaint(window);
            return 0;
        case TSC_WM_CLOSE:
            // With an application, closing is only announced as an event and no quit flag is set
            // here. Without one, the shell exits by itself.
            if (c && c->app) {
                tscDispatchSystemEvent(c, TSC_EVENT_CLOSE, 2, 0);
            } else {
                g_state.quitRequested = true;
                tscRequestQuit();
                TScCore::exit();
            }
            return 0;
        case TSC_WM_KEYDOWN:
        case TSC_WM_KEYUP:
            if (c)
                tscDispatchKeyEvent(c, static_cast<int32_t>(wParam), message == TSC_WM_KEYDOWN);
            return 0;
        case TSC_WM_CHAR:
            // The current snapshot, without a commit first.
            if (c && c->inputListeners) {
                TScListenerList* list = c->inputListeners;
                // The count is read on every pass, so a list that shrinks during onChar isn't read
                // past its end. Only the low byte of the character is passed on.
                for (int32_t i = 0; i < list->getCount(); ++i)
                    static_cast<TScInputListener*>(list->get(i))->onChar(static_cast<int32_t>(wParam & 0xFF));
            }
            return 0;
        case TSC_WM_MOUSEMOVE: {
            int32_t x = pointX(lParam);
            int32_t y = pointY(lParam);
            // Moves count only as drags, with the left button down and inside the screen. The last
            // argument tells the kinds apart: 0 move, 1 press, -1 release.
            if (c && (wParam & TSC_MK_LBUTTON) && x < g_state.screenWidth && y < g_state.screenHeight)
                tscDispatchPointerEvent(c, x, y, 0);
            return 0;
        }
        case TSC_WM_LBUTTONDOWN:
            if (c)
                tscDispatchPointerEvent(c, pointX(lParam), pointY(lParam), 1);
            return 0;
        case TSC_WM_LBUTTONUP:
            if (c)
                tscDispatchPointerEvent(c, pointX(lParam), pointY(lParam), -1);
            return 0;
        default:
            return p->defWindowProc(window, message, wParam, lParam);
    }
}

// Puts away input, display, window and device settings, but not the context: callers release that
// afterwards, because destroying the window can still send messages that look it up.
void tscWinceShutdown() {
    TScPlatform* p = tscPlatform();
    if (g_state.displayMode == 0)
        tscWinceFreeBackBuffer();
    if (g_state.gapiInputOpen) {
        callGx(TSC_GX_CLOSE_INPUT);
        g_state.gapiInputOpen = 0;
    }
    if (g_state.displayMode == 1) {
        callGx(TSC_GX_CLOSE_DISPLAY);
    } else if (g_state.displayMode == 2) {
        auto unlock = reinterpret_cast<TScGXVoidFn>(
            tscWinceGetProcAddress("HKITUnlockFrameBuffer", TSC_MODULE_HOLDKIT));
        if (unlock)
            unlock();
    }
    tscWinceSetKeyClicks(true);
    if (g_state.window) {
        void* window = g_state.window;
        // Cleared before the call, so code reached during destruction, or a later shutdown,
        // doesn't destroy the window again.
        g_state.window = nullptr;
        p->destroyWindow(window);
    }
    tscWinceSetBacklight(true);
    if (g_state.rotated) {
        g_state.rotated = false;
        tscWinceRotateDisplay(0);
    }
}

void TScCore::exit() {
    // Read before tscWinceStop, which sets the flag. A nested call sees true and returns to its
    // caller, leaving the outer call to end the process.
    const bool first = !g_exiting;
    tscWinceStop();
    // Called again from onDeinit (or anything it calls): the first call finishes the work, so the
    // window, the device settings and the context are still put away in order.
    if (first)
        endProcess(TSC_EXIT_OK);
}

void tscWinceStop() {
    // The process-wide flag is what other threads (audio output) watch.
    g_state.quitRequested = true;
    tscRequestQuit();
    if (g_exiting)
        return;
    // Set before onDeinit, the call that may come back here.
    g_exiting = true;
    TScContext* c = TScCore::getContext();
    if (c && c->app) {
        c->app->onDeinit();
        // Checked again because onDeinit may itself have removed the application.
        if (c->app) {
            TScApp* app = c->app;
            delete app;
            c->app = nullptr;
        }
    }
    tscWinceShutdown();
    releaseContext();
}

void TScCore::fatalError(const char* text) {
    // Worker threads (audio output) watch the quit flag: raised before anything is torn down.
    tscRequestQuit();
    // exchange lets exactly one caller through; a second fault, on this or another thread, ends
    // the process at once.
    if (g_fatal.exchange(true))
        endProcess(TSC_EXIT_FATAL);  // a fault while stopping: no second message
    if (!tscIsMainThread()) {
        // Another thread (audio, loader): the window, the device settings and the context
        // belong to the main thread, which may be using them right now.
        std::fprintf(stderr, "%s: %s\n", kPlatformName, text ? text : "");
        endProcess(TSC_EXIT_FATAL);
    }
    char buffer[512];
    copyCut(buffer, text ? text : "", 511);
    tscPlatform()->messageBox(buffer, kPlatformName, TSC_MB_ICONSTOP);
    // Only the device settings and the context are put back here; onDeinit isn't called, so a
    // failing application doesn't run further shutdown code of its own.
    restoreDeviceSettings();
    releaseContext();
    endProcess(TSC_EXIT_FATAL);
}

const char* TScCore::getPlatformName() {
    return kPlatformName;
}
