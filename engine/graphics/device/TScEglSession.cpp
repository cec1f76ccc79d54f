/*
 * Opens an EGL display, context and surface step by step and takes them down again. Each step of
 * open() relies on handles stored by the steps before it, and a failed one goes through fail(),
 * which calls close() to undo what exists so far. The configuration is chosen by scoring
 * attributes read back from EGL. The surface handle doubles as the open flag that swap() tests.
 */
#include "engine/graphics/device/TScEglSession.h"

#include <new>

// With 5/6/5, no alpha and depth 16 the score is 16,000; 8/8/8 with depth 24 and stencil 8 scores
// 24,088, and eight alpha bits alone add 8,000,000.
int tscPickEglConfig(const TScEglConfigAttribs* configs, int count) {
    int best = -1;
    long bestScore = 0;
    for (int i = 0; i < count; ++i) {
        const TScEglConfigAttribs& c = configs[i];
        if (c.red < 5 || c.green < 6 || c.blue < 5 || c.depth < 16)
            continue;
        // Fewest bits wins; alpha weighs most so that an alpha-free config is always preferred.
        long score = static_cast<long>(c.alpha) * 1000000 + (c.red + c.green + c.blue) * 1000L +
                     (c.depth - 16) * 10L + c.stencil;
        // The strict comparison keeps the earlier of two equal scores.
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

bool TScEglSession::fail(TScGLEntries& gl, const char* step) {
    // The step is recorded after close(), which leaves m_failure alone. Only the pointer is kept,
    // so pass a string literal.
    close(gl);
    m_failure = step;
    return false;
}

bool TScEglSession::open(TScGLEntries& gl, const TScGLTarget& target) {
    close(gl);
    m_failure = nullptr;
    if (target.headless) {
        m_display = gl.eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    } else {
        m_display = gl.eglGetDisplay(static_cast<EGLNativeDisplayType>(target.nativeDisplay));
    }
    if (m_display == EGL_NO_DISPLAY)
        return fail(gl, "eglGetDisplay");
    EGLint major = 0, minor = 0;
    if (gl.eglInitialize(m_display, &major, &minor) != EGL_TRUE)
        return fail(gl, "eglInitialize");
    // Set only after success, because close() makes its EGL calls, eglTerminate included, only
    // when this is true.
    m_initialized = true;
    // Counted after initialisation: EGL refuses the query on an uninitialised display.
    EGLint total = 0;
    if (gl.eglGetConfigs(m_display, nullptr, 0, &total) != EGL_TRUE || total <= 0) {
        return fail(gl, "eglGetConfigs");
    }

    const EGLint attribs[] = {EGL_RED_SIZE,
                              5,
                              EGL_GREEN_SIZE,
                              6,
                              EGL_BLUE_SIZE,
                              5,
                              EGL_ALPHA_SIZE,
                              EGL_DONT_CARE,
                              EGL_DEPTH_SIZE,
                              16,
                              EGL_STENCIL_SIZE,
                              EGL_DONT_CARE,
                              EGL_SURFACE_TYPE,
                              target.headless ? EGL_PBUFFER_BIT : EGL_WINDOW_BIT,
                              EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_ES_BIT,
                              EGL_NONE};
    EGLConfig* configs = new (std::nothrow) EGLConfig[total];
    TScEglConfigAttribs* found = new (std::nothrow) TScEglConfigAttribs[total];
    EGLint count = 0;
    bool chosen = configs != nullptr && found != nullptr &&
                  gl.eglChooseConfig(m_display, attribs, configs, total, &count) == EGL_TRUE && count > 0;
    int pick = -1;
    if (chosen) {
        if (count > total)
            count = total;
        for (int i = 0; i < count; ++i) {
            TScEglConfigAttribs& a = found[i];
            EGLint v[6] = {0, 0, 0, 0, 0, 0};
            const EGLint names[6] = {EGL_RED_SIZE,   EGL_GREEN_SIZE, EGL_BLUE_SIZE,
                                     EGL_ALPHA_SIZE, EGL_DEPTH_SIZE, EGL_STENCIL_SIZE};
            bool ok = true;
            for (int k = 0; k < 6; ++k)
                ok = ok && gl.eglGetConfigAttrib(m_display, configs[i], names[k], &v[k]) == EGL_TRUE;
            // A candidate whose attributes cannot be read counts as all zeros and so falls below
            // the minimum, while its place still matches the index in configs.
            a = ok ? TScEglConfigAttribs{v[0], v[1], v[2], v[3], v[4], v[5]}
                   : TScEglConfigAttribs{0, 0, 0, 0, 0, 0};
        }
        // eglChooseConfig sorts deeper colour first, so its first entry would often be larger than
        // needed.
        pick = tscPickEglConfig(found, count);
        if (pick >= 0) {
            m_config = configs[pick];
            m_attribs = found[pick];
        }
    }
    // The chosen values are already copied into members, so both arrays can go before the failure
    // test.
    delete[] configs;
    delete[] found;
    if (pick < 0)
        return fail(gl, "eglChooseConfig");

    m_context = gl.eglCreateContext(m_display, m_config, EGL_NO_CONTEXT, nullptr);
    if (m_context == EGL_NO_CONTEXT)
        return fail(gl, "eglCreateContext");
    if (target.headless) {
        const EGLint size[] = {EGL_WIDTH, target.width, EGL_HEIGHT, target.height, EGL_NONE};
        m_surface = gl.eglCreatePbufferSurface(m_display, m_config, size);
    } else {
        m_surface = gl.eglCreateWindowSurface(m_display, m_config,
                                              static_cast<EGLNativeWindowType>(target.nativeWindow), nullptr);
    }
    if (m_surface == EGL_NO_SURFACE)
        return fail(gl, "eglCreateSurface");
    if (gl.eglMakeCurrent(m_display, m_surface, m_surface, m_context) != EGL_TRUE)
        return fail(gl, "eglMakeCurrent");
    // Context and surface exist and are current by now, so no window is shown for a session that
    // failed earlier.
    if (target.showWindow != nullptr)
        target.showWindow(target.showWindowUser);
    if (gl.eglMakeCurrent(m_display, m_surface, m_surface, m_context) != EGL_TRUE)
        return fail(gl, "eglMakeCurrent");
    // Where the display offers it; a refusal leaves the driver's interval, which still draws.
    if (!target.headless && target.swapInterval > 0)
        gl.eglSwapInterval(m_display, target.swapInterval);
    return true;
}

void TScEglSession::close(TScGLEntries& gl) {
    if (m_display != EGL_NO_DISPLAY && m_initialized) {
        // EGL puts off destroying a context or surface that is still current, so both are unbound
        // first.
        gl.eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context != EGL_NO_CONTEXT)
            gl.eglDestroyContext(m_display, m_context);
        if (m_surface != EGL_NO_SURFACE)
            gl.eglDestroySurface(m_display, m_surface);
        gl.eglTerminate(m_display);
    }
    // The handles are reset even when the display was never initialised, so a second close() makes
    // no EGL calls.
    m_display = EGL_NO_DISPLAY;
    m_config = nullptr;
    m_context = EGL_NO_CONTEXT;
    m_surface = EGL_NO_SURFACE;
    m_initialized = false;
    m_attribs = TScEglConfigAttribs{};
}

// A closed session reports false just as a failed swap does; the caller cannot tell them apart.
bool TScEglSession::swap(TScGLEntries& gl) {
    return isOpen() && gl.eglSwapBuffers(m_display, m_surface) == EGL_TRUE;
}
