/*
 * Gives static access to one global context and passes window events on to its listeners. Without
 * a context the getters fall back to null, zero or a default, and the setters do nothing. The
 * engine clock has no timer of its own: each reading adds the system time passed since the last
 * one. Events go through a listener list by calling commit for the count and then get for each
 * entry; a system event stops at the first listener that consumes it, while pointer and key events
 * reach the whole list.
 */
#include "engine/core/shell/TScCore.h"

#include <cstring>
#include <new>

#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/math/TScRandom.h"
#include "engine/core/memory/TScMemoryManager.h"
#include "engine/core/shell/TScApp.h"
#include "engine/core/shell/TScFatal.h"
#include "engine/core/shell/TScListener.h"
#include "engine/core/shell/TScListenerList.h"
#include "engine/core/shell/TScWinceShell.h"

namespace {
// destroyContext neither clears this pointer nor frees the record; both are left to its caller.
TScContext* g_context = nullptr;
}

namespace {
[[noreturn]] void fatalHandler(const char* text) {
    TScCore::fatalError(text);
}

// Adapts getTick to the unsigned type the random source expects; like getTick, it also advances
// the clock.
uint32_t engineTick() {
    return static_cast<uint32_t>(TScCore::getTick());
}
}  // namespace

void TScCore::createContext(const TScAppPrefs* prefs) {
    // Fatal stops raised below the engine (heap, mutex) take the shell's stop order.
    tscSetFatalHandler(fatalHandler);
    void* memory = tscWinceAllocSystem(static_cast<int32_t>(sizeof(TScContext)));
    if (!memory)
        TScCore::fatalError("Out of memory - engine context");
    // The braces zero the whole record, so the foreign operations and the pointers are null until
    // something installs them.
    TScContext* c = new (memory) TScContext{};
    // A shallow copy: poolSizes, title and outOfMemoryText still point at the caller's data, which
    // has to stay valid as long as the context uses it.
    c->prefs = *prefs;
    // Set before init runs, so that code called by the initialisation steps already finds this
    // context through the facade.
    setContext(c);
    c->init();
    // Generators seeded "from the clock" read the engine clock, so deterministic runs repeat.
    tscSetRandomTickSource(engineTick);
}

TScContext* TScCore::getContext() {
    return g_context;
}

void TScCore::setContext(TScContext* context) {
    g_context = context;
}

void TScCore::destroyContext(TScContext* context) {
    if (!context)
        return;
    // Random seeding is detached only when the current context goes; destroying another one leaves
    // the clock source in place.
    if (context == g_context)
        tscSetRandomTickSource(nullptr);
    context->destroy();
}

TScApp* TScCore::getApp() {
    return g_context ? g_context->app : nullptr;
}

TScAudioDevice* TScCore::getAudioDevice() {
    return g_context ? g_context->audioDevice : nullptr;
}

TScGraphicsDevice* TScCore::getGraphicsDevice() {
    return g_context ? g_context->graphicsDevice : nullptr;
}

TSc2DImageManager* TScCore::getImageManager() {
    return g_context ? g_context->imageManager : nullptr;
}

TScNetScheduler* TScCore::getNetworkScheduler() {
    return g_context ? g_context->networkScheduler : nullptr;
}

TScLogger* TScCore::getLogger() {
    return g_context ? g_context->logger : nullptr;
}

TScCflSet* TScCore::getLibrarySet() {
    return g_context ? g_context->librarySet : nullptr;
}

const char* TScCore::getCommandLine() {
    return g_context ? g_context->commandLine : nullptr;
}

int32_t TScCore::getScreenWidth() {
    return tscWinceState().screenWidth;
}

int32_t TScCore::getScreenHeight() {
    return tscWinceState().screenHeight;
}

// Writes `out` only when a graphics device and both size operations exist. The result is 1 either
// way, so a caller that needs a fallback size puts it in `out` beforehand.
int32_t TScCore::getDeviceScreenSize(int32_t out[2]) {
    TScContext* c = g_context;
    if (c && c->graphicsDevice && c->foreign.graphicsScreenWidth && c->foreign.graphicsScreenHeight) {
        out[0] = c->foreign.graphicsScreenWidth(c->graphicsDevice);
        out[1] = c->foreign.graphicsScreenHeight(c->graphicsDevice);
    }
    return 1;
}

namespace {
// A list is null when init could not allocate it; adding or removing then reports false.
bool listAdd(TScListenerList* list, void* item, int32_t priority) {
    return list && list->add(item, priority);
}
bool listRemove(TScListenerList* list, void* item) {
    return list && list->remove(item);
}
void listClear(TScListenerList* list) {
    if (list)
        list->clear();
}
}  // namespace

bool TScCore::addFrameController(TScFrameController* controller, int32_t priority) {
    return g_context && listAdd(g_context->frameControllers, controller, priority);
}

bool TScCore::removeFrameController(TScFrameController* controller) {
    return g_context && listRemove(g_context->frameControllers, controller);
}

void TScCore::clearFrameControllers() {
    if (g_context)
        listClear(g_context->frameControllers);
}

bool TScCore::addInputListener(TScInputListener* listener, int32_t priority) {
    return g_context && listAdd(g_context->inputListeners, listener, priority);
}

bool TScCore::removeInputListener(TScInputListener* listener) {
    return g_context && listRemove(g_context->inputListeners, listener);
}

void TScCore::clearInputListeners() {
    if (g_context)
        listClear(g_context->inputListeners);
}

bool TScCore::addSystemListener(TScSystemListener* listener, int32_t priority) {
    return g_context && listAdd(g_context->systemListeners, listener, priority);
}

bool TScCore::removeSystemListener(TScSystemListener* listener) {
    return g_context && listRemove(g_context->systemListeners, listener);
}

void TScCore::clearSystemListeners() {
    if (g_context)
        listClear(g_context->systemListeners);
}

void tscAdvanceClock(TScContext* c) {
    const uint32_t now = tscWinceGetTickCount();
    // The 32-bit difference bridges a wrap of the system count; a jump backwards or beyond
    // five minutes (a suspended device) counts as one millisecond.
    int32_t delta = static_cast<int32_t>(now - c->lastTickCount);
    if (delta < 0 || delta > 300000)
        delta = 1;
    c->lastTickCount = now;
    // Added as unsigned because signed overflow is undefined: the 32-bit clock wraps to negative
    // after about 24.8 days, while clock64 keeps counting.
    c->clock = static_cast<int32_t>(static_cast<uint32_t>(c->clock) + static_cast<uint32_t>(delta));
    c->clock64 += delta;
}

int32_t TScCore::getTick() {
    if (!g_context)
        return 0;
    // Frame tick and readers share lastTickCount, so no stretch of time is counted twice, but two
    // readings in a row may differ.
    tscAdvanceClock(g_context);
    return g_context->clock;
}

int64_t TScCore::getTick64() {
    if (!g_context)
        return 0;
    tscAdvanceClock(g_context);
    return g_context->clock64;
}

void TScCore::useMemoryReserve(bool enter) {
    if (!g_context)
        return;
    // The heap keeps the count under its own lock; the context mirrors it.
    if (g_context->heap) {
        g_context->heap->useReserve(enter);
        g_context->reserveNesting = g_context->heap->getReserveNesting();
    } else {
        // Without a heap only the context's count moves, up on enter and down on leave, so calls
        // have to come in pairs.
        g_context->reserveNesting += enter ? 1 : -1;
    }
}

void TScCore::compactMemory() {
    if (g_context && g_context->heap)
        g_context->heap->compact();
}

int32_t TScCore::getFreeMemory() {
    return g_context && g_context->heap ? g_context->heap->getFreeMemory() : 0;
}

int32_t TScCore::getBlockSize(const void* block) {
    return g_context && g_context->heap ? g_context->heap->getBlockSize(block) : 0;
}

void TScCore::setOutOfMemoryFatal(bool fatal) {
    if (!g_context)
        return;
    g_context->outOfMemoryFatal = fatal;
    // The flag is kept in the context and also passed to the heap, which needs its own copy told
    // of each change.
    if (g_context->heap)
        g_context->heap->setOutOfMemoryFatal(fatal);
}

void TScCore::setPowerMode(uint32_t flags) {
    if (!g_context)
        return;
    g_context->powerSaving = (flags & 0x1000u) != 0;
    // The argument means "restore": with bit 0x1000 set the saved timeouts are written back, and
    // without it both timeouts are set to 0.
    tscWinceSetBacklight(g_context->powerSaving);
}

void TScCore::setDefaultFileSource(int32_t source) {
    // The file layer refuses anything but sources 1-4 (0 means "the default"): refusing the same
    // here keeps the context's value the one that files actually use.
    if (!g_context || source < 1 || source > 4)
        return;
    g_context->defaultFileSource = source;
    if (g_context->fileSystem)
        g_context->fileSystem->setDefaultFileSource(source);
}

int32_t TScCore::getDefaultFileSource() {
    return g_context ? g_context->defaultFileSource : 1;
}

bool TScCore::mountLibrary(const char* path) {
    return g_context && g_context->librarySet && path && g_context->librarySet->mount(path);
}

void TScCore::unmountLibraries() {
    if (!g_context)
        return;
    // The file system lets go of the old set before it is deleted, then receives the new one,
    // which has no mounts from here. If that allocation fails, both hold null and mountLibrary
    // returns false.
    if (g_context->fileSystem)
        g_context->fileSystem->setLibrarySet(nullptr);
    delete g_context->librarySet;
    g_context->librarySet = new (std::nothrow) TScCflSet(g_context->filters);
    if (g_context->fileSystem)
        g_context->fileSystem->setLibrarySet(g_context->librarySet);
}

TScFilterRegistry* TScCore::getFilters() {
    return g_context ? g_context->filters : nullptr;
}

void TScCore::setWorkingDirectory(const char* path) {
    if (!g_context)
        return;
    // The old copy is freed before `path` is read, so `path` must not be the pointer that
    // getWorkingDirectory returned. Null clears the directory.
    delete[] g_context->workingDirectory;
    g_context->workingDirectory = nullptr;
    if (path) {
        size_t n = std::strlen(path);
        char* copy = new (std::nothrow) char[n + 1];
        if (copy) {
            std::memcpy(copy, path, n + 1);
            g_context->workingDirectory = copy;
        }
    }
    // Told in every case: after a null path or a failed copy the file system receives null.
    if (g_context->fileSystem)
        g_context->fileSystem->setWorkingDirectory(g_context->workingDirectory);
}

const char* TScCore::getWorkingDirectory() {
    return g_context ? g_context->workingDirectory : nullptr;
}

void TScCore::sleep(int32_t ms) {
    tscPlatform()->sleep(ms);
}

// Asks the listeners in list order until one returns true. An event nobody consumed stops the
// engine when param1 is 2, whatever its type; with no list at all, that default still applies.
void tscDispatchSystemEvent(TScContext* c, int32_t type, int32_t param1, int32_t param2) {
    TScListenerList* list = c->systemListeners;
    bool consumed = false;
    if (list) {
        int32_t n = list->commit();
        for (int32_t i = 0; i < n && !consumed; ++i)
            consumed = static_cast<TScSystemListener*>(list->get(i))->onSystemEvent(type, param1, param2);
    }
    if (!consumed && param1 == 2)
        TScCore::exit();
}

// Kind 1 is a press and -1 a release; any other value counts as a move. Listeners cannot consume
// the event, so the loop runs to the end.
void tscDispatchPointerEvent(TScContext* c, int32_t x, int32_t y, int32_t kind) {
    TScListenerList* list = c->inputListeners;
    if (!list)
        return;
    int32_t n = list->commit();
    for (int32_t i = 0; i < n; ++i) {
        // A fresh record per listener, so no listener sees another's changes.
        TScPointerEvent e{x, y, x, y};
        auto* l = static_cast<TScInputListener*>(list->get(i));
        if (kind == 1)
            l->onPointerDown(&e);
        else if (kind == -1)
            l->onPointerUp(&e);
        else
            l->onPointerMove(&e);
    }
}

void tscDispatchKeyEvent(TScContext* c, int32_t virtualKey, bool down) {
    TScListenerList* list = c->inputListeners;
    if (!list)
        return;
    int32_t n = list->commit();
    for (int32_t i = 0; i < n; ++i) {
        TScKeyEvent e{virtualKey, virtualKey};
        auto* l = static_cast<TScInputListener*>(list->get(i));
        if (down)
            l->onKeyDown(&e);
        else
            l->onKeyUp(&e);
    }
}

// Calls the whole list but returns only the last listener's answer: results of 5 and then 0 give
// 0. An empty or missing list also gives 0.
int32_t tscDispatchPointerExtra(TScContext* c, int32_t x, int32_t y) {
    TScListenerList* list = c->inputListeners;
    if (!list)
        return 0;
    int32_t n = list->commit();
    int32_t result = 0;
    for (int32_t i = 0; i < n; ++i) {
        TScPointerEvent e{x, y, x, y};
        result = static_cast<TScInputListener*>(list->get(i))->onPointerExtra(&e);
    }
    return result;
}
