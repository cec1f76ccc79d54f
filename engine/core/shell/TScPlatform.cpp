/*
 * Implements the platform layer for a PC with no visible window. Window calls track one handle,
 * one window procedure and an invalid flag, and paint and destroy messages are sent by direct
 * calls because the message queue is always empty. The registry lives in memory and starts empty.
 * Time, sleep, memory and library loading use the operating system, while sockets and audio sinks
 * are reported as absent with null. tscPlatform creates a shared instance on demand unless
 * tscSetPlatform has supplied one.
 */
#include "engine/core/shell/TScPlatform.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

struct TScPlatform::Registry {
    std::map<std::string, std::map<std::string, std::vector<uint8_t>>> keys;
    // Entries are never removed, so a handle stays valid for the life of the platform object, even
    // after regCloseKey.
    std::vector<std::string> open;  // handle - 1 = index
};

TScPlatform::TScPlatform() : m_registry(new Registry) {}

TScPlatform::~TScPlatform() {
    delete m_registry;
}

int32_t TScPlatform::getVersionMajor() {
    return 5;
}

bool TScPlatform::getPlatformType(char* buffer, int32_t size) {
    if (size <= 0)
        return false;
    // Cuts the text to fit and always terminates it: a size of 4 yields "Lin".
    std::snprintf(buffer, static_cast<size_t>(size), "%s", "Linux PC");
    return true;
}

bool TScPlatform::getOemInfo(char* buffer, int32_t size) {
    if (size <= 0)
        return false;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", "PC");
    return true;
}

uint32_t TScPlatform::getLastError() {
    return 0;
}

void* TScPlatform::findWindow(const char*) {
    return nullptr;
}

void TScPlatform::setForegroundWindow(void*) {}

void* TScPlatform::loadLibrary(const char* name) {
    // Fixed system sonames only; the handheld-only libraries do not exist on a PC.
    const char* soname = nullptr;
    if (std::strcmp(name, "libGLES_CM.dll") == 0)
        soname = "libGLESv1_CM.so.1";
    else if (std::strcmp(name, "libGLES_CL.dll") == 0)
        soname = "libEGL.so.1";
    if (!soname)
        return nullptr;
    // RTLD_NOW makes a library with unresolved functions fail here with null, not at a later call.
    // RTLD_LOCAL keeps its symbols out of the global scope, so callers reach them through
    // getProcAddress.
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void* TScPlatform::getProcAddress(void* module, const char* name) {
    if (!module)
        return nullptr;
    void* p = dlsym(module, name);
    if (!p) {
        // EGL extensions and some GL entry points are only reachable through eglGetProcAddress.
        using GetProc = void* (*)(const char*);
        // A non-null result from eglGetProcAddress does not prove that the function is supported,
        // so callers still need to check the version or extension string.
        auto egl = reinterpret_cast<GetProc>(dlsym(module, "eglGetProcAddress"));
        if (egl)
            p = egl(name);
    }
    return p;
}

TScSocketApi* TScPlatform::sockets() {
    return nullptr;
}

int32_t TScPlatform::getScreenWidth() {
    return 640;
}

int32_t TScPlatform::getScreenHeight() {
    return 480;
}

bool TScPlatform::enumDisplayDevices(int32_t index, char* name, int32_t nameSize, uint32_t* stateFlags) {
    // Only index 0 exists, so a caller counting upwards stops at 1.
    if (index != 0 || nameSize <= 0)
        return false;
    std::snprintf(name, static_cast<size_t>(nameSize), "%s", "DISPLAY0");
    *stateFlags = TSC_DISPLAY_DEVICE_PRIMARY;
    return true;
}

bool TScPlatform::registerClass(const char*, TScWndProc proc) {
    // The class name is ignored: one procedure serves the window, and a later registration
    // replaces it.
    m_wndProc = proc;
    return true;
}

void* TScPlatform::createWindow(const char*, const char*, uint32_t, int32_t, int32_t, int32_t, int32_t) {
    // A window without a surface: the handle only has to be unique and non-null.
    m_window = this;
    // A new window starts invalid, so the first updateWindow paints it. No message is sent from
    // here.
    m_invalid = true;
    return m_window;
}

void TScPlatform::showWindow(void*, int32_t) {}

void TScPlatform::moveWindow(void*, int32_t, int32_t, int32_t, int32_t, bool repaint) {
    if (repaint)
        m_invalid = true;
}

void TScPlatform::updateWindow(void* window) {
    // Calls the procedure before returning. The flag is cleared by beginPaint or validateRect, not
    // here, so a paint handler that calls neither is run again by the next updateWindow.
    if (m_invalid && m_wndProc && window)
        m_wndProc(window, TSC_WM_PAINT, 0, 0);
}

void TScPlatform::invalidateRect(void*) {
    m_invalid = true;
}

void TScPlatform::validateRect(void*) {
    m_invalid = false;
}

void TScPlatform::beginPaint(void*) {
    m_invalid = false;
}

void TScPlatform::endPaint(void*) {}

int32_t TScPlatform::defWindowProc(void*, uint32_t, uintptr_t, intptr_t) {
    return 0;
}

void TScPlatform::destroyWindow(void* window) {
    if (window && window == m_window) {
        // Cleared before the callback, so a handler that destroys the same window again does not
        // cause a second destroy message.
        m_window = nullptr;
        if (m_wndProc)
            m_wndProc(window, TSC_WM_DESTROY, 0, 0);
    }
}

TScWindowTarget TScPlatform::getWindowTarget(void*) {
    return TScWindowTarget{};
}

void TScPlatform::postQuitMessage(int32_t) {}

bool TScPlatform::peekMessage(TScMessage*) {
    return false;
}

void TScPlatform::translateMessage(const TScMessage*) {}

int32_t TScPlatform::dispatchMessage(const TScMessage* message) {
    if (!m_wndProc)
        return 0;
    return m_wndProc(message->window, message->message, message->wParam, message->lParam);
}

int32_t TScPlatform::messageBox(const char* text, const char* caption, uint32_t) {
    // Null strings print as empty, because passing null to %s is undefined. The call returns at
    // once without waiting for a user.
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    return 1;
}

void TScPlatform::outputDebugString(const char* text) {
    std::fprintf(stderr, "%s", text ? text : "");
}

uint32_t TScPlatform::getTickCount() {
    timespec ts;
    // The monotonic clock does not jump when the system time is changed.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days. Unsigned subtraction
    // of two readings still gives the right interval across one wrap.
    return static_cast<uint32_t>(ms);
}

void TScPlatform::sleep(int32_t ms) {
    if (ms < 0)
        ms = 0;
    // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part must stay below one second or
    // nanosleep rejects it.
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the time left in ts, so the loop waits
    // only for the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void TScPlatform::resetIdleTimer() {}

bool TScPlatform::getLocalTime(TScSystemTime* out) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t;
    if (!localtime_r(&ts.tv_sec, &t))
        return false;
    // The C library counts years from 1900 and months from 0, so 124 and 0 mean January 2024. Week
    // days start at 0 for Sunday.
    out->year = static_cast<uint16_t>(t.tm_year + 1900);
    out->month = static_cast<uint16_t>(t.tm_mon + 1);
    out->dayOfWeek = static_cast<uint16_t>(t.tm_wday);
    out->day = static_cast<uint16_t>(t.tm_mday);
    out->hour = static_cast<uint16_t>(t.tm_hour);
    out->minute = static_cast<uint16_t>(t.tm_min);
    out->second = static_cast<uint16_t>(t.tm_sec);
    out->millisecond = static_cast<uint16_t>(ts.tv_nsec / 1000000);
    return true;
}

bool TScPlatform::getPowerStatus(int32_t*) {
    return false;
}

bool TScPlatform::regOpenKey(const char* path, intptr_t* key) {
    // Opening never creates a key; an unknown path has to be added through regSeed first.
    if (!m_registry->keys.count(path))
        return false;
    // The handle is the list size after the push, so the first is 1 and 0 is never valid. Opening
    // a path twice gives two handles to the same values.
    m_registry->open.push_back(path);
    *key = static_cast<intptr_t>(m_registry->open.size());
    return true;
}

bool TScPlatform::regQueryValue(intptr_t key, const char* name, void* data, uint32_t* size) {
    if (key <= 0 || static_cast<size_t>(key) > m_registry->open.size())
        return false;
    auto& values = m_registry->keys[m_registry->open[static_cast<size_t>(key) - 1]];
    auto it = values.find(name);
    // On entry size holds the buffer's capacity, on success the bytes written. A 4-byte value with
    // a capacity of 2 fails and leaves both buffer and size untouched.
    if (it == values.end() || it->second.size() > *size)
        return false;
    std::memcpy(data, it->second.data(), it->second.size());
    *size = static_cast<uint32_t>(it->second.size());
    return true;
}

bool TScPlatform::regSetValue(intptr_t key, const char* name, const void* data, uint32_t size) {
    if (key <= 0 || static_cast<size_t>(key) > m_registry->open.size())
        return false;
    auto& values = m_registry->keys[m_registry->open[static_cast<size_t>(key) - 1]];
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Creates the value or replaces it whole, including its length.
    values[name].assign(bytes, bytes + size);
    return true;
}

void TScPlatform::regCloseKey(intptr_t) {}

void TScPlatform::regSeed(const char* path, const char* name, const void* data, uint32_t size) {
    auto& values = m_registry->keys[path];
    // A null name adds just the key, which is enough for regOpenKey to succeed.
    if (name) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        values[name].assign(bytes, bytes + size);
    }
}

bool TScPlatform::regPeek(const char* path, const char* name, void* data, uint32_t* size) const {
    // Uses find because the indexing operator would create a missing key and cannot be used in a
    // const method.
    auto k = m_registry->keys.find(path);
    if (k == m_registry->keys.end())
        return false;
    auto v = k->second.find(name);
    if (v == k->second.end() || v->second.size() > *size)
        return false;
    std::memcpy(data, v->second.data(), v->second.size());
    *size = static_cast<uint32_t>(v->second.size());
    return true;
}

void* TScPlatform::virtualAlloc(size_t bytes) {
    if (bytes == 0)
        return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, 4096, bytes) != 0)
        return nullptr;
    // posix_memalign leaves the block uninitialised, so it is zeroed here. It starts on a
    // 4096-byte boundary and is released with virtualFree.
    std::memset(p, 0, bytes);
    return p;
}

void TScPlatform::virtualFree(void* memory) {
    std::free(memory);
}

TScAudioSink* TScPlatform::createAudioSink() {
    return nullptr;
}

void TScPlatform::exitProcess(int32_t code) {
    // _exit skips static destructors, exit handlers and the stdio flush, so buffered output must
    // be written out first.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

namespace {
TScPlatform* g_platform = nullptr;
}

TScPlatform* tscPlatform() {
    if (!g_platform) {
        // Never freed: the process may end at any point through exitProcess.
        static TScPlatform* plain = new TScPlatform();
        g_platform = plain;
    }
    return g_platform;
}

void tscSetPlatform(TScPlatform* platform) {
    // The pointer is kept but not owned, so the object must outlive its use. Null makes the next
    // tscPlatform call return to the built-in instance.
    g_platform = platform;
}
