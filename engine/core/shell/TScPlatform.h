#pragma once
#include <cstddef>
#include <cstdint>

class TScAudioSink;

// The narrow platform layer under the shell and the device services. The shell's logic talks
// to the system only through these operations, so a fake can stand in for the whole platform.
// The base class is the plain Linux process with no window (clock, sleep, system memory, an
// in-memory registry, stderr); backends override what they provide.

class TScSocketApi;

typedef int32_t (*TScWndProc)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Window messages (Windows numbering).
enum : uint32_t {
    TSC_WM_DESTROY = 0x0002,
    TSC_WM_SETFOCUS = 0x0007,
    TSC_WM_KILLFOCUS = 0x0008,
    TSC_WM_PAINT = 0x000F,
    TSC_WM_CLOSE = 0x0010,
    TSC_WM_QUIT = 0x0012,
    TSC_WM_KEYDOWN = 0x0100,
    TSC_WM_KEYUP = 0x0101,
    TSC_WM_CHAR = 0x0102,
    TSC_WM_MOUSEMOVE = 0x0200,
    TSC_WM_LBUTTONDOWN = 0x0201,
    TSC_WM_LBUTTONUP = 0x0202,
};

enum : uint32_t {
    TSC_WS_VISIBLE = 0x10000000,
    TSC_MB_ICONSTOP = 0x10,
    TSC_MK_LBUTTON = 0x1,
    TSC_DISPLAY_DEVICE_PRIMARY = 0x4,
    TSC_ERROR_ACCESS_DENIED = 5,
};

struct TScMessage {
    void* window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// Pointer position packed as the window system does: x in the low 16 bits, y in the high 16.
inline intptr_t tscMakePointParam(int32_t x, int32_t y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(y) & 0xFFFFu) << 16 |
                                 (static_cast<uint32_t>(x) & 0xFFFFu));
}

struct TScSystemTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, millisecond;
};

// Where the graphics device draws: a native window of the window system, or none (then the device
// draws into an offscreen surface of the screen size).
struct TScWindowTarget {
    void* nativeDisplay = nullptr;  // X11 Display*
    uintptr_t nativeWindow = 0;     // X11 Window; 0 = no window
    int32_t swapInterval = 0;       // display refreshes per presented frame; 0 = the driver's choice
};

class TScPlatform {
public:
    TScPlatform();
    virtual ~TScPlatform();
    TScPlatform(const TScPlatform&) = delete;
    TScPlatform& operator=(const TScPlatform&) = delete;

    // Identification.
    virtual int32_t getVersionMajor();
    // Platform type text; false on failure, with getLastError telling why.
    virtual bool getPlatformType(char* buffer, int32_t size);
    virtual bool getOemInfo(char* buffer, int32_t size);
    virtual uint32_t getLastError();

    // Single instance. findWindow returns the running instance's handle, or null (then this
    // process is the instance).
    virtual void* findWindow(const char* title);
    virtual void setForegroundWindow(void* window);

    // Optional libraries and their entry points, by name.
    virtual void* loadLibrary(const char* name);
    virtual void* getProcAddress(void* module, const char* name);

    // Screen and window.
    virtual int32_t getScreenWidth();
    virtual int32_t getScreenHeight();
    virtual bool enumDisplayDevices(int32_t index, char* name, int32_t nameSize, uint32_t* stateFlags);
    virtual bool registerClass(const char* className, TScWndProc proc);
    virtual void* createWindow(const char* className, const char* name, uint32_t style, int32_t x, int32_t y,
                               int32_t width, int32_t height);
    virtual void showWindow(void* window, int32_t showCommand);
    virtual void moveWindow(void* window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
    // Sends the paint message at once when the window is invalid.
    virtual void updateWindow(void* window);
    virtual void invalidateRect(void* window);
    virtual void validateRect(void* window);
    virtual void beginPaint(void* window);
    virtual void endPaint(void* window);
    virtual int32_t defWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    virtual void destroyWindow(void* window);
    // The native display and window behind `window` that the graphics device opens on; none here.
    virtual TScWindowTarget getWindowTarget(void* window);
    virtual void postQuitMessage(int32_t code);
    // Takes the next waiting message off the queue; false when the queue is empty.
    virtual bool peekMessage(TScMessage* message);
    virtual void translateMessage(const TScMessage* message);
    virtual int32_t dispatchMessage(const TScMessage* message);
    virtual int32_t messageBox(const char* text, const char* caption, uint32_t style);
    virtual void outputDebugString(const char* text);

    // Time and power.
    virtual uint32_t getTickCount();
    virtual void sleep(int32_t ms);
    virtual void resetIdleTimer();
    virtual bool getLocalTime(TScSystemTime* out);
    virtual bool getPowerStatus(int32_t* batteryPercent);

    // Registry: an in-memory store per process, seeded by the backend; no host setting changes.
    virtual bool regOpenKey(const char* path, intptr_t* key);
    virtual bool regQueryValue(intptr_t key, const char* name, void* data, uint32_t* size);
    virtual bool regSetValue(intptr_t key, const char* name, const void* data, uint32_t size);
    virtual void regCloseKey(intptr_t key);
    // Seeds or reads the store directly (backends and tests).
    void regSeed(const char* path, const char* name, const void* data, uint32_t size);
    bool regPeek(const char* path, const char* name, void* data, uint32_t* size) const;

    // System memory outside the engine heap.
    virtual void* virtualAlloc(size_t bytes);
    virtual void virtualFree(void* memory);

    // A new, closed sink for the audio output (the caller deletes it); null when the platform has
    // no sound output, which the audio layer treats as a device that refuses to open.
    virtual TScAudioSink* createAudioSink();
    // The sockets layer of this platform; the plain process has none (null).
    virtual TScSocketApi* sockets();

    // Ends the process. Must not return (a test fake unwinds instead).
    virtual void exitProcess(int32_t code);

    // Called once by the shell when the application runs (after its onInit), before the message
    // loop's first frame: ticks before it (the window's first paint) are not the application's.
    virtual void onAppRunning() {}
    // Called once per frame tick by the shell, after presenting; backends count frames here.
    virtual void onFrameEnd() {}

    // Frame capture: the graphics device hands every presented frame over while this is true.
    virtual bool wantsFrameCapture() { return false; }
    // Pixels are 0xAARRGGBB words, rows top to bottom.
    virtual void captureFrame(const uint32_t* /*pixels*/, int32_t /*width*/, int32_t /*height*/) {}

protected:
    TScWndProc m_wndProc = nullptr;
    void* m_window = nullptr;
    bool m_invalid = false;

private:
    struct Registry;
    Registry* m_registry;
};

// The layer the shell uses; the plain base instance until a backend is installed.
TScPlatform* tscPlatform();
// Installs a backend (not owned); null reinstalls the plain base instance.
void tscSetPlatform(TScPlatform* platform);
