#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/core/shell/TScDeviceServices.h"
#include "engine/core/shell/TScPlatform.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/platform/TScPosixSockets.h"

// Ends a run of the shell under the fake: exitProcess unwinds with this instead of ending the
// test process.
struct TScFakeExit {
    int32_t code;
};

// The platform for unit tests: configurable answers and an ordered record of every platform
// call (and of the optional entry points it hands out), so tests can compare the shell's start-up,
// frame, exit and fatal-error orders call by call. Install with tscSetPlatform; only one fake is
// active at a time.
class TScFakePlatform : public TScPlatform {
public:
    TScFakePlatform();
    ~TScFakePlatform() override;

    static TScFakePlatform* active();

    // Configuration.
    int32_t versionMajor = 4;
    std::string platformType = "PocketPC";
    bool platformTypeFails = false;
    uint32_t lastError = 0;
    std::string oemInfo = "Fake OEM";
    void* otherInstance = nullptr;      // findWindow answer
    std::set<std::string> libraries;    // loadable library names
    std::set<std::string> entryPoints;  // names handed out by getProcAddress
    int32_t screenWidth = 640;
    int32_t screenHeight = 480;
    bool displayDeviceExists = true;
    int32_t rotationFailures = 0;  // ChangeDisplaySettingsEx calls that fail first
    bool createWindowFails = false;
    int32_t gxOpenResult = 1;
    TScGapiKeyList gapiKeys{};
    uint32_t tickCount = 1000;
    int32_t batteryPercent = -1;  // -1 = power status query fails
    TScSystemTime localTime{2026, 12, 4, 17, 20, 15, 30, 250};
    std::function<bool(size_t)> allocFails;
    int32_t frameLimit = 10000;
    // End the process for real (printing the record to stderr) instead of unwinding: for death
    // tests of stops raised where unwinding is not possible (inside the heap's lock).
    bool realExit = false;  // runs longer than this end with TScFakeExit{-1}

    // Sound output: the first `audioOpenFailures` opens are refused. Opens, resets and closes are
    // recorded in `calls` ("AudioOpen(rate,channels,bits)", "=fail" when refused, "AudioReset",
    // "AudioClose"); written blocks are only counted, since the output thread writes them.
    int32_t audioOpenFailures = 0;
    // Finishes the oldest block queued on the open sink; false when there is none. Any thread.
    bool finishAudioBlock();
    int32_t audioBlocksWritten();
    int32_t audioBlocksQueued();
    // Waits until `count` blocks have been written in all; false after `timeoutMs`.
    bool waitForAudioWrites(int32_t count, int32_t timeoutMs);
    // The data of the most recently written block (empty before any).
    std::vector<uint8_t> lastAudioBlock();

    // Makes every optional library and entry point of a handheld available.
    void provideAllHandheldServices();

    // Message queue: messages delivered now, or once the given number of frames has run.
    void post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    void postAtFrame(int32_t frame, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    int32_t frames() const { return m_frames; }

    // The record.
    std::vector<std::string> calls;
    void note(const std::string& text) { calls.push_back(text); }
    // The calls whose text starts with one of the prefixes, in order.
    std::vector<std::string> filtered(const std::vector<std::string>& prefixes) const;
    void* window() const { return m_window; }

    // TScPlatform.
    int32_t getVersionMajor() override;
    bool getPlatformType(char* buffer, int32_t size) override;
    bool getOemInfo(char* buffer, int32_t size) override;
    uint32_t getLastError() override;
    void* findWindow(const char* title) override;
    void setForegroundWindow(void* window) override;
    void* loadLibrary(const char* name) override;
    void* getProcAddress(void* module, const char* name) override;
    int32_t getScreenWidth() override;
    int32_t getScreenHeight() override;
    bool enumDisplayDevices(int32_t index, char* name, int32_t nameSize, uint32_t* stateFlags) override;
    bool registerClass(const char* className, TScWndProc proc) override;
    void* createWindow(const char* className, const char* name, uint32_t style, int32_t x, int32_t y,
                       int32_t width, int32_t height) override;
    void showWindow(void* window, int32_t showCommand) override;
    void moveWindow(void* window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) override;
    void updateWindow(void* window) override;
    void invalidateRect(void* window) override;
    void validateRect(void* window) override;
    void beginPaint(void* window) override;
    void endPaint(void* window) override;
    void destroyWindow(void* window) override;
    bool peekMessage(TScMessage* message) override;
    int32_t messageBox(const char* text, const char* caption, uint32_t style) override;
    void outputDebugString(const char* text) override;
    uint32_t getTickCount() override;
    void sleep(int32_t ms) override;
    void resetIdleTimer() override;
    bool getLocalTime(TScSystemTime* out) override;
    bool getPowerStatus(int32_t* batteryPercent) override;
    bool regOpenKey(const char* path, intptr_t* key) override;
    bool regQueryValue(intptr_t key, const char* name, void* data, uint32_t* size) override;
    bool regSetValue(intptr_t key, const char* name, const void* data, uint32_t size) override;
    void regCloseKey(intptr_t key) override;
    void* virtualAlloc(size_t bytes) override;
    void exitProcess(int32_t code) override;
    void onFrameEnd() override;
    TScAudioSink* createAudioSink() override;
    // Real loopback sockets; tests that need a double install one with tscSetSocketApiDouble.
    TScSocketApi* sockets() override { return tscPosixSockets(); }

    // What the vibration entry point was given, one list of notes per call.
    std::vector<std::vector<TScVibrateNote>> vibrations;

    // Records of the entry points handed out (called through static thunks).
    int32_t changeDisplaySettings(const char* device, const TScDisplayMode* mode, uint32_t flags);

private:
    friend class TScFakeAudioSink;

    std::deque<TScMessage> m_queue;
    // The sink's state, shared with the thread that writes blocks and those that finish them.
    std::mutex m_audioSection;
    std::condition_variable m_audioWritten;
    class TScFakeAudioSink* m_audioSink = nullptr;
    int32_t m_audioOpenAttempts = 0;
    int32_t m_audioWrites = 0;
    std::vector<uint8_t> m_lastAudioBlock;
    std::multimap<int32_t, TScMessage> m_timed;
    int32_t m_frames = 0;
    char m_windowObject = 0;
};
