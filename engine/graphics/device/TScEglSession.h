#pragma once
// The EGL side of the GL device: display, configuration, context and the surface it draws into.
// Every EGL result is checked, so a device that cannot open fails instead of drawing into nothing.

#include <cstdint>

#include "engine/graphics/device/TScGLEntries.h"

// Where the device draws: the native X11 display and window of the engine's window, or (headless)
// a pbuffer of the given size on Mesa's surfaceless platform.
struct TScGLTarget {
    bool headless = true;
    void* nativeDisplay = nullptr;  // X11 Display*, windowed only
    uintptr_t nativeWindow = 0;     // X11 Window, windowed only
    int width = 640;
    int height = 480;
    int swapInterval = 0;  // windowed: display refreshes per swap; 0 keeps the driver's choice
    // Called between the two make-current calls to show and update the window (may be null).
    void (*showWindow)(void* user) = nullptr;
    void* showWindowUser = nullptr;
};

// Attributes of a candidate configuration, as read back from EGL.
struct TScEglConfigAttribs {
    int red, green, blue, alpha, depth, stencil;
};

// Index of the configuration to use among `count` candidates: exactly 5/6/5 without alpha and depth
// 16 when offered; otherwise the smallest one with at least 5/6/5 colour bits and depth 16,
// preferring no alpha. -1 when none qualifies.
int tscPickEglConfig(const TScEglConfigAttribs* configs, int count);

class TScEglSession {
public:
    // Opens display, configuration, context and surface and makes them current; on any failure
    // everything made so far is released and false is returned.
    bool open(TScGLEntries& gl, const TScGLTarget& target);
    // Releases everything (harmless when nothing is open).
    void close(TScGLEntries& gl);
    bool swap(TScGLEntries& gl);
    bool isOpen() const { return m_surface != EGL_NO_SURFACE; }

    EGLDisplay display() const { return m_display; }
    EGLConfig config() const { return m_config; }
    EGLContext context() const { return m_context; }
    EGLSurface surface() const { return m_surface; }
    // Attributes of the chosen configuration.
    const TScEglConfigAttribs& attribs() const { return m_attribs; }
    // Short text of the step that failed in the last open, or null.
    const char* failure() const { return m_failure; }

private:
    bool fail(TScGLEntries& gl, const char* step);

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLConfig m_config = nullptr;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
    bool m_initialized = false;
    TScEglConfigAttribs m_attribs{};
    const char* m_failure = nullptr;
};
