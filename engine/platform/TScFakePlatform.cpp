/*
 * Simulates the operating system in memory, so that a program can run and be checked without a
 * device. Results come from settable fields such as screenWidth or platformType, and many calls
 * are noted as text. Library functions are reached through loadLibrary and then getProcAddress,
 * and the plain functions behind them find the instance through g_active. Time moves through
 * sleep, and input through a message queue that onFrameEnd also feeds. The audio sink shares its
 * state with the platform object under m_audioSection, so blocks can be finished or awaited while
 * another thread writes.
 */
#include "engine/platform/TScFakePlatform.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/shell/TScAudioSink.h"
#include "engine/core/threads/TScSemaphore.h"

namespace {
// The fx functions are plain function pointers with no object argument, so they reach the fake
// through this. It may be null, and each of them allows for that.
TScFakePlatform* g_active = nullptr;

// Order matters: EntryPoint::library and g_moduleHandles use the same positions, so moving a name
// here detaches its functions.
const char* const kLibraries[] = {"aygshell.dll",   "gx.dll",         "HoldKit.dll",
                                  "libGLES_CM.dll", "libGLES_CL.dll", "coredll.dll"};
char g_moduleHandles[6];

int libraryIndex(const char* name) {
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(kLibraries[i], name) == 0)
            return i;
    return -1;
}

std::string hex(uint64_t v) {
    char b[32];
    std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
    return b;
}

void note(const std::string& s) {
    if (g_active)
        g_active->note(s);
}

int32_t fxSHFullScreen(void*, uint32_t state) {
    note("SHFullScreen(" + hex(state) + ")");
    return 1;
}
int32_t fxGXOpenInput() {
    note("GXOpenInput");
    return g_active ? g_active->gxOpenResult : 0;
}
int32_t fxGXGetDefaultKeys(int32_t options, TScGapiKeyList* out) {
    note("GXGetDefaultKeys(" + std::to_string(options) + ")");
    if (g_active)
        *out = g_active->gapiKeys;
    return 1;
}
int32_t fxGXCloseInput() {
    note("GXCloseInput");
    return 1;
}
int32_t fxGXSuspend() {
    note("GXSuspend");
    return 1;
}
int32_t fxGXResume() {
    note("GXResume");
    return 1;
}
int32_t fxGXCloseDisplay() {
    note("GXCloseDisplay");
    return 1;
}
int32_t fxUnlockFrameBuffer() {
    note("HKITUnlockFrameBuffer");
    return 1;
}
int32_t fxChangeDisplaySettingsEx(const char* device, TScDisplayMode* mode, void*, uint32_t flags, void*) {
    return g_active ? g_active->changeDisplaySettings(device, mode, flags) : -1;
}
// The reply is an empty string from new[], so whoever receives it has to release it with delete[].
int32_t fxDMProcessConfigXML(const char* document, uint32_t flags, char** reply) {
    // Takes the number after the first value=" in the document, seven characters past the match;
    // without a match the note says -1.
    const char* v = std::strstr(document, "value=\"");
    int mode = v ? std::atoi(v + 7) : -1;
    note("DMProcessConfigXML(mode=" + std::to_string(mode) + "," + std::to_string(flags) + ")");
    *reply = new char[1]{0};
    return 0;
}
int32_t fxVibrate(uint32_t count, const TScVibrateNote* notes, int32_t repeat, uint32_t timeout) {
    note("Vibrate(" + std::to_string(count) + "," + std::to_string(repeat) + "," + hex(timeout) + ")");
    if (g_active)
        g_active->vibrations.emplace_back(notes, notes + count);
    return 1;
}
int32_t fxVibrateStop() {
    note("VibrateStop");
    return 1;
}

struct EntryPoint {
    const char* name;
    int library;
    void* fn;
};
const EntryPoint kEntryPoints[] = {
    {"SHFullScreen", 0, reinterpret_cast<void*>(&fxSHFullScreen)},
    {"DMProcessConfigXML", 0, reinterpret_cast<void*>(&fxDMProcessConfigXML)},
    {"Vibrate", 0, reinterpret_cast<void*>(&fxVibrate)},
    {"VibrateStop", 0, reinterpret_cast<void*>(&fxVibrateStop)},
    {TSC_GX_OPEN_INPUT, 1, reinterpret_cast<void*>(&fxGXOpenInput)},
    {TSC_GX_GET_DEFAULT_KEYS, 1, reinterpret_cast<void*>(&fxGXGetDefaultKeys)},
    {TSC_GX_CLOSE_INPUT, 1, reinterpret_cast<void*>(&fxGXCloseInput)},
    {TSC_GX_SUSPEND, 1, reinterpret_cast<void*>(&fxGXSuspend)},
    {TSC_GX_RESUME, 1, reinterpret_cast<void*>(&fxGXResume)},
    {TSC_GX_CLOSE_DISPLAY, 1, reinterpret_cast<void*>(&fxGXCloseDisplay)},
    {"HKITUnlockFrameBuffer", 2, reinterpret_cast<void*>(&fxUnlockFrameBuffer)},
    {"ChangeDisplaySettingsEx", 5, reinterpret_cast<void*>(&fxChangeDisplaySettingsEx)},
};
}  // namespace

TScFakePlatform::TScFakePlatform() {
    g_active = this;
}

TScFakePlatform::~TScFakePlatform() {
    // An older fake destroyed after a newer one was made must not detach the newer one.
    if (g_active == this)
        g_active = nullptr;
}

TScFakePlatform* TScFakePlatform::active() {
    return g_active;
}

void TScFakePlatform::provideAllHandheldServices() {
    // loadLibrary and getProcAddress succeed only for names in these sets; erasing one afterwards
    // simulates a device that lacks it.
    for (const char* l : kLibraries) libraries.insert(l);
    for (const EntryPoint& e : kEntryPoints) entryPoints.insert(e.name);
}

void TScFakePlatform::post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    m_queue.push_back(TScMessage{m_window, message, wParam, lParam});
}

void TScFakePlatform::postAtFrame(int32_t frame, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Left without a window here; onFrameEnd fills in the current one at delivery, so a message
    // can be scheduled before the window exists.
    m_timed.emplace(frame, TScMessage{nullptr, message, wParam, lParam});
}

std::vector<std::string> TScFakePlatform::filtered(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        for (const std::string& p : prefixes)
            if (c.compare(0, p.size(), p) == 0) {
                out.push_back(c);
                // One match is enough: with the prefixes GX and GXOpen, GXOpenInput is still
                // listed once.
                break;
            }
    return out;
}

int32_t TScFakePlatform::getVersionMajor() {
    note("GetVersionEx");
    return versionMajor;
}

bool TScFakePlatform::getPlatformType(char* buffer, int32_t size) {
    note("SystemParametersInfo(platform)");
    if (platformTypeFails)
        return false;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", platformType.c_str());
    return true;
}

bool TScFakePlatform::getOemInfo(char* buffer, int32_t size) {
    std::snprintf(buffer, static_cast<size_t>(size), "%s", oemInfo.c_str());
    return true;
}

uint32_t TScFakePlatform::getLastError() {
    return lastError;
}

void* TScFakePlatform::findWindow(const char* title) {
    note(std::string("FindWindow(") + title + ")");
    return otherInstance;
}

void TScFakePlatform::setForegroundWindow(void* window) {
    note("SetForegroundWindow(" + hex(reinterpret_cast<uintptr_t>(window)) + ")");
}

void* TScFakePlatform::loadLibrary(const char* name) {
    note(std::string("LoadLibrary(") + name + ")");
    // A name needs a place in kLibraries, which gives its handle, and must also be enabled in
    // libraries.
    int i = libraryIndex(name);
    if (i < 0 || !libraries.count(name))
        return nullptr;
    return &g_moduleHandles[i];
}

void* TScFakePlatform::getProcAddress(void* module, const char* name) {
    for (const EntryPoint& e : kEntryPoints) {
        // The function must belong to the library whose handle is passed, so a gx.dll name asked
        // of coredll.dll gives null. Unlike loadLibrary, this leaves no note.
        if (std::strcmp(e.name, name) == 0 && module == &g_moduleHandles[e.library] &&
            entryPoints.count(name))
            return e.fn;
    }
    return nullptr;
}

int32_t TScFakePlatform::getScreenWidth() {
    note("GetSystemMetrics(width)");
    return screenWidth;
}

int32_t TScFakePlatform::getScreenHeight() {
    note("GetSystemMetrics(height)");
    return screenHeight;
}

bool TScFakePlatform::enumDisplayDevices(int32_t index, char* name, int32_t nameSize, uint32_t* stateFlags) {
    // Index 0 is DISPLAY0 without the primary flag, index 1 is DISPLAY1 with it, and 2 ends the
    // enumeration; a caller that stops at the first device misses the primary.
    if (!displayDeviceExists || index > 1)
        return false;
    // A secondary device first, then the primary one.
    std::snprintf(name, static_cast<size_t>(nameSize), "DISPLAY%d", index);
    *stateFlags = index == 1 ? uint32_t(TSC_DISPLAY_DEVICE_PRIMARY) : 0u;
    return true;
}

int32_t TScFakePlatform::changeDisplaySettings(const char* device, const TScDisplayMode* mode,
                                               uint32_t flags) {
    note(std::string("ChangeDisplaySettingsEx(") + (device ? device : "null") + "," +
         std::to_string(mode->orientation) + "," + hex(mode->fields) + "," + hex(flags) + ")");
    // Counts down, so 2 makes the next two calls fail and the third rotate. Failing calls are
    // noted too.
    if (rotationFailures > 0) {
        --rotationFailures;
        return -1;
    }
    const bool landscape = screenWidth > screenHeight;
    // Orientation 1 asks for landscape, any other value for portrait. The swap happens only on a
    // mismatch: 240 x 320 becomes 320 x 240, and a second request for 1 leaves it so.
    if ((mode->orientation == 1) != landscape)
        std::swap(screenWidth, screenHeight);
    return 0;
}

bool TScFakePlatform::registerClass(const char* className, TScWndProc proc) {
    note(std::string("RegisterClass(") + className + ")");
    return TScPlatform::registerClass(className, proc);
}

void* TScFakePlatform::createWindow(const char* className, const char* name, uint32_t style, int32_t x,
                                    int32_t y, int32_t width, int32_t height) {
    note(std::string("CreateWindow(") + className + "," + name + "," + hex(style) + "," + std::to_string(x) +
         "," + std::to_string(y) + "," + std::to_string(width) + "," + std::to_string(height) + ")");
    if (createWindowFails)
        return nullptr;
    // One object stands for the window, so each successful creation returns the same handle. The
    // base class is not called.
    m_window = &m_windowObject;
    m_invalid = true;
    return m_window;
}

void TScFakePlatform::showWindow(void*, int32_t showCommand) {
    note("ShowWindow(" + std::to_string(showCommand) + ")");
}

void TScFakePlatform::moveWindow(void* window, int32_t x, int32_t y, int32_t width, int32_t height,
                                 bool repaint) {
    note("MoveWindow(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
         std::to_string(height) + ")");
    TScPlatform::moveWindow(window, x, y, width, height, repaint);
}

void TScFakePlatform::updateWindow(void* window) {
    note("UpdateWindow");
    TScPlatform::updateWindow(window);
}

void TScFakePlatform::invalidateRect(void* window) {
    note("InvalidateRect");
    TScPlatform::invalidateRect(window);
}

void TScFakePlatform::validateRect(void* window) {
    note("ValidateRect");
    TScPlatform::validateRect(window);
}

void TScFakePlatform::beginPaint(void* window) {
    note("BeginPaint");
    TScPlatform::beginPaint(window);
}

void TScFakePlatform::endPaint(void* window) {
    note("EndPaint");
    TScPlatform::endPaint(window);
}

void TScFakePlatform::destroyWindow(void* window) {
    note("DestroyWindow");
    TScPlatform::destroyWindow(window);
}

bool TScFakePlatform::peekMessage(TScMessage* message) {
    if (m_queue.empty())
        return false;
    *message = m_queue.front();
    m_queue.pop_front();
    return true;
}

int32_t TScFakePlatform::messageBox(const char* text, const char* caption, uint32_t style) {
    note(std::string("MessageBox(") + text + "|" + caption + "|" + std::to_string(style) + ")");
    return 1;
}

void TScFakePlatform::outputDebugString(const char* text) {
    note(std::string("OutputDebugString(") + text + ")");
}

uint32_t TScFakePlatform::getTickCount() {
    return tickCount;
}

void TScFakePlatform::sleep(int32_t ms) {
    note("Sleep(" + std::to_string(ms) + ")");
    // No real waiting: sleep(15) at tick 100 returns at once with the clock at 115. getTickCount
    // does not advance the clock, so a loop waiting for time to pass has to call sleep.
    tickCount += static_cast<uint32_t>(ms);
}

void TScFakePlatform::resetIdleTimer() {
    note("SystemIdleTimerReset");
}

bool TScFakePlatform::getLocalTime(TScSystemTime* out) {
    *out = localTime;
    return true;
}

bool TScFakePlatform::getPowerStatus(int32_t* percent) {
    if (batteryPercent < 0)
        return false;
    *percent = batteryPercent;
    return true;
}

bool TScFakePlatform::regOpenKey(const char* path, intptr_t* key) {
    // The base class goes first here because the note carries the outcome.
    bool ok = TScPlatform::regOpenKey(path, key);
    note(std::string("RegOpenKey(") + path + (ok ? ")" : ")=fail"));
    return ok;
}

bool TScFakePlatform::regQueryValue(intptr_t key, const char* name, void* data, uint32_t* size) {
    bool ok = TScPlatform::regQueryValue(key, name, data, size);
    note(std::string("RegQueryValue(") + name + (ok ? ")" : ")=fail"));
    return ok;
}

bool TScFakePlatform::regSetValue(intptr_t key, const char* name, const void* data, uint32_t size) {
    // Only 4-byte values appear in the note; another size is noted as 0 but still passed on whole.
    uint32_t v = 0;
    if (size == 4)
        std::memcpy(&v, data, 4);
    note(std::string("RegSetValue(") + name + "," + std::to_string(v) + ")");
    return TScPlatform::regSetValue(key, name, data, size);
}

void TScFakePlatform::regCloseKey(intptr_t key) {
    note("RegCloseKey");
    TScPlatform::regCloseKey(key);
}

void* TScFakePlatform::virtualAlloc(size_t bytes) {
    // While allocFails is unset each request goes to the base class; once set it decides by size,
    // so one particular allocation can be made to fail.
    if (allocFails && allocFails(bytes))
        return nullptr;
    return TScPlatform::virtualAlloc(bytes);
}

void TScFakePlatform::exitProcess(int32_t code) {
    note("ExitProcess(" + std::to_string(code) + ")");
    if (realExit) {
        // _exit skips destructors and stdio flushing, so the notes are printed and flushed first.
        for (const std::string& c : calls) std::fprintf(stderr, "%s\n", c.c_str());
        std::fflush(stderr);
        _exit(code);
    }
    // Unwinds to whoever runs the program under test, who must catch it; uncaught, it ends the
    // process.
    throw TScFakeExit{code};
}

void TScFakePlatform::onFrameEnd() {
    ++m_frames;
    // The count is raised first, and only messages keyed to exactly that count are delivered, so
    // one scheduled for a count already passed stays in m_timed.
    auto range = m_timed.equal_range(m_frames);
    for (auto it = range.first; it != range.second; ++it) {
        TScMessage m = it->second;
        m.window = m_window;
        m_queue.push_back(m);
    }
    m_timed.erase(range.first, range.second);
    // Stops a main loop that does not quit by itself: with a limit of 100, the count of 101
    // throws, whatever realExit says.
    if (m_frames > frameLimit) {
        note("FrameLimit");
        throw TScFakeExit{-1};
    }
}

// --- Sound output ---------------------------------------------------------------------------------

class TScFakeAudioSink : public TScAudioSink {
public:
    explicit TScFakeAudioSink(TScFakePlatform* fake) : m_fake(fake) {}
    ~TScFakeAudioSink() override {
        // close takes the same mutex, which is not recursive, so it must return before the lock
        // below. The check after it covers a sink opened with a null semaphore, for which close
        // returns early.
        close();
        std::lock_guard<std::mutex> hold(m_fake->m_audioSection);
        if (m_fake->m_audioSink == this)
            m_fake->m_audioSink = nullptr;
    }

    bool open(const TScWaveFormat& format, TScSemaphore* finished) override {
        std::string text = "AudioOpen(" + std::to_string(format.samplesPerSecond) + "," +
                           std::to_string(format.channels) + "," + std::to_string(format.bitsPerSample) + ")";
        std::lock_guard<std::mutex> hold(m_fake->m_audioSection);
        // Attempts are counted on the platform, so they add up across sinks: with
        // audioOpenFailures at 2, the first two opens fail and the third succeeds.
        if (++m_fake->m_audioOpenAttempts <= m_fake->audioOpenFailures) {
            m_fake->note(text + "=fail");
            return false;
        }
        m_fake->note(text);
        // Doubles as the open flag: write, close and finishOldest do nothing while it is null. The
        // semaphore is borrowed and must outlive its use here.
        m_finished = finished;
        m_queue.clear();
        m_fake->m_audioSink = this;
        return true;
    }
    void write(const uint8_t* data, uint32_t bytes) override {
        std::lock_guard<std::mutex> hold(m_fake->m_audioSection);
        if (!m_finished)
            return;
        // The queue keeps the caller's pointer as a place marker and never reads through it; the
        // bytes for lastAudioBlock are copied below.
        m_queue.push_back(data);
        ++m_fake->m_audioWrites;
        m_fake->m_lastAudioBlock.assign(data, data + bytes);
        m_fake->m_audioWritten.notify_all();
    }
    void reset() override {
        std::lock_guard<std::mutex> hold(m_fake->m_audioSection);
        m_fake->note("AudioReset");
        m_queue.clear();
    }
    void close() override {
        std::lock_guard<std::mutex> hold(m_fake->m_audioSection);
        if (!m_finished)
            return;
        m_fake->note("AudioClose");
        m_finished = nullptr;
        m_queue.clear();
        if (m_fake->m_audioSink == this)
            m_fake->m_audioSink = nullptr;
    }
    // With the fake's audio lock held.
    bool finishOldest() {
        if (m_queue.empty() || !m_finished)
            return false;
        m_queue.pop_front();
        m_finished->post();
        return true;
    }
    int32_t queued() const { return int32_t(m_queue.size()); }

private:
    TScFakePlatform* m_fake;
    TScSemaphore* m_finished = nullptr;
    std::deque<const uint8_t*> m_queue;
};

TScAudioSink* TScFakePlatform::createAudioSink() {
    // The caller owns the sink and must destroy it before this platform, which it points back to.
    return new TScFakeAudioSink(this);
}

bool TScFakePlatform::finishAudioBlock() {
    std::lock_guard<std::mutex> hold(m_audioSection);
    // Plays the part of the audio device finishing a block. finishOldest takes no lock itself,
    // since locking this mutex twice in one thread is not allowed.
    return m_audioSink && m_audioSink->finishOldest();
}

int32_t TScFakePlatform::audioBlocksWritten() {
    std::lock_guard<std::mutex> hold(m_audioSection);
    // A running total that finishing, reset and close do not lower: after three writes and one
    // finish this gives 3 and audioBlocksQueued 2.
    return m_audioWrites;
}

int32_t TScFakePlatform::audioBlocksQueued() {
    std::lock_guard<std::mutex> hold(m_audioSection);
    return m_audioSink ? m_audioSink->queued() : 0;
}

bool TScFakePlatform::waitForAudioWrites(int32_t count, int32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(m_audioSection);
    // The condition is tested before waiting, so earlier writes count, and the lock is released
    // during the wait so that write can get in. On timeout the result is whether the count has
    // been reached by then.
    return m_audioWritten.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                   [&] { return m_audioWrites >= count; });
}

std::vector<uint8_t> TScFakePlatform::lastAudioBlock() {
    std::lock_guard<std::mutex> hold(m_audioSection);
    return m_lastAudioBlock;
}
