/*
 * Fills a GL/EGL entry table with plain functions that log calls and give canned answers, so code
 * using the table runs without a driver. The constructor first points the entries at a generic
 * stub that records the arguments and returns a zero value, then replaces those whose callers need
 * handles, names or copied data. These functions carry no object and reach the fake through the
 * static current pointer, so a fake must be alive whenever the table is called. Tests then query
 * the log by entry id, by position or as text.
 */
#include "tests/engine/graphics/TScFakeGL.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

TScFakeGL* TScFakeGL::current = nullptr;

namespace {

// Widens one argument to the log's common type. Pointers need reinterpret_cast and numbers
// static_cast, and if constexpr compiles just the fitting branch, so native display and window
// types work whether the platform makes them pointers or integers.
template <typename T>
int64_t toI64(T v) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(v));
    } else {
        return static_cast<int64_t>(v);
    }
}

template <int I, typename F>
struct Rec;
// Takes a function pointer type apart, so that call has exactly the signature of its table entry
// and can be stored there without a cast. The id is a template argument because a plain function
// has nowhere else to keep it.
template <int I, typename R, typename... A>
struct Rec<I, R (*)(A...)> {
    static R call(A... a) {
        TScFakeGL::current->record(I, {toI64(a)...});
        // Value-initialised result: 0 for numbers, null for pointers, and still valid when R is
        // void.
        return R();
    }
};

// The entry being built; call it after record, since back() on an empty list is undefined. The
// reference lasts until the next record, which may move the list.
TScGLCall& last() {
    return TScFakeGL::current->calls.back();
}
bool failing(const char* name) {
    return TScFakeGL::current->failAt == name;
}

// Copies the contents because the caller may reuse its array after the call. The pointer must have
// n readable values; null leaves the list empty.
void keepValues(const GLfixed* p, int n) {
    if (p != nullptr)
        last().values.assign(p, p + n);
}

// Arbitrary distinct non-null handles: they pass checks against the EGL_NO_ values and can be told
// apart in a trace. They are never dereferenced, and window and pbuffer surfaces share one.
EGLDisplay const kDisplay = reinterpret_cast<EGLDisplay>(0xD15);
EGLContext const kContext = reinterpret_cast<EGLContext>(0xC07);
EGLSurface const kSurface = reinterpret_cast<EGLSurface>(0x5AF);

EGLConfig configHandle(size_t i) {
    return reinterpret_cast<EGLConfig>(static_cast<uintptr_t>(0x100 + i));
}

}  // namespace

TScFakeGL::TScFakeGL() {
    // Remembers the fake that was recording so the destructor can bring it back. The link is a raw
    // pointer, so nested fakes have to end newest first.
    previous = current;
    current = this;
    void** slots = table.slots();
    (void)slots;
#define TSC_FAKE_SET(ret, name, params) table.name = &Rec<TSC_GL_##name, decltype(table.name)>::call;
    // Must run before the assignments below, which would otherwise be overwritten by the generic
    // stub.
    TSC_GL_ENTRIES(TSC_FAKE_SET)
#undef TSC_FAKE_SET

    table.eglGetDisplay = [](EGLNativeDisplayType d) -> EGLDisplay {
        current->record(TSC_GL_eglGetDisplay, {toI64(d)});
        return failing("eglGetDisplay") ? EGL_NO_DISPLAY : kDisplay;
    };
    table.eglGetPlatformDisplayEXT = [](EGLenum p, void* d, const EGLint* a) -> EGLDisplay {
        current->record(TSC_GL_eglGetPlatformDisplayEXT, {toI64(p), toI64(d), toI64(a)});
        // Shares the failure name of eglGetDisplay, so one setting makes both ways of getting a
        // display fail.
        return failing("eglGetDisplay") ? EGL_NO_DISPLAY : kDisplay;
    };
    table.eglInitialize = [](EGLDisplay d, EGLint* ma, EGLint* mi) -> EGLBoolean {
        current->record(TSC_GL_eglInitialize, {toI64(d)});
        if (ma)
            *ma = 1;
        if (mi)
            *mi = 4;
        return failing("eglInitialize") ? EGL_FALSE : EGL_TRUE;
    };
    table.eglGetConfigs = [](EGLDisplay d, EGLConfig* c, EGLint size, EGLint* n) -> EGLBoolean {
        current->record(TSC_GL_eglGetConfigs, {toI64(d), toI64(c), size});
        int total = failing("eglGetConfigs") ? 0 : static_cast<int>(current->configs.size());
        // Reports the full number of configs even when the array is null or smaller, so a caller
        // can ask for the count first and allocate afterwards.
        if (n)
            *n = total;
        for (int i = 0; c != nullptr && i < total && i < size; ++i) c[i] = configHandle(i);
        return EGL_TRUE;
    };
    table.eglChooseConfig = [](EGLDisplay d, const EGLint* a, EGLConfig* c, EGLint size,
                               EGLint* n) -> EGLBoolean {
        current->record(TSC_GL_eglChooseConfig, {toI64(d), toI64(a), toI64(c), size});
        int total = failing("eglChooseConfig") ? 0 : static_cast<int>(current->configs.size());
        int k = 0;
        // The attribute list filters nothing: configs come back in their stored order, and k ends
        // as the number written. With three configs and size 2, handles 0x100 and 0x101 are
        // written and n becomes 2.
        for (; c != nullptr && k < total && k < size; ++k) c[k] = configHandle(k);
        if (n)
            *n = k;
        return EGL_TRUE;
    };
    table.eglGetConfigAttrib = [](EGLDisplay, EGLConfig c, EGLint attr, EGLint* v) -> EGLBoolean {
        // Undoes configHandle: 0x102 gives index 2. The type is unsigned, so a handle below 0x100
        // wraps to a huge index and the single range check rejects it too. This query is not
        // logged.
        size_t i = reinterpret_cast<uintptr_t>(c) - 0x100;
        if (i >= current->configs.size())
            return EGL_FALSE;
        const TScEglConfigAttribs& a = current->configs[i];
        switch (attr) {
            case EGL_RED_SIZE:
                *v = a.red;
                break;
            case EGL_GREEN_SIZE:
                *v = a.green;
                break;
            case EGL_BLUE_SIZE:
                *v = a.blue;
                break;
            case EGL_ALPHA_SIZE:
                *v = a.alpha;
                break;
            case EGL_DEPTH_SIZE:
                *v = a.depth;
                break;
            case EGL_STENCIL_SIZE:
                *v = a.stencil;
                break;
            default:
                return EGL_FALSE;
        }
        return EGL_TRUE;
    };
    table.eglCreateContext = [](EGLDisplay d, EGLConfig c, EGLContext s, const EGLint* a) -> EGLContext {
        current->record(TSC_GL_eglCreateContext, {toI64(d), toI64(c), toI64(s), toI64(a)});
        return failing("eglCreateContext") ? EGL_NO_CONTEXT : kContext;
    };
    table.eglCreateWindowSurface = [](EGLDisplay d, EGLConfig c, EGLNativeWindowType w,
                                      const EGLint* a) -> EGLSurface {
        current->record(TSC_GL_eglCreateWindowSurface, {toI64(d), toI64(c), toI64(w), toI64(a)});
        return failing("eglCreateWindowSurface") ? EGL_NO_SURFACE : kSurface;
    };
    table.eglCreatePbufferSurface = [](EGLDisplay d, EGLConfig c, const EGLint* a) -> EGLSurface {
        current->record(TSC_GL_eglCreatePbufferSurface, {toI64(d), toI64(c)});
        // Keeps the attribute list itself, without its EGL_NONE terminator, so tests can read the
        // requested size.
        for (int i = 0; a != nullptr && a[i] != EGL_NONE; ++i) last().values.push_back(a[i]);
        return failing("eglCreatePbufferSurface") ? EGL_NO_SURFACE : kSurface;
    };
    table.eglMakeCurrent = [](EGLDisplay d, EGLSurface r, EGLSurface w, EGLContext c) -> EGLBoolean {
        current->record(TSC_GL_eglMakeCurrent, {toI64(d), toI64(r), toI64(w), toI64(c)});
        // The failure applies just to binding a context; releasing with EGL_NO_CONTEXT still
        // succeeds, so teardown can go on after a failed bind.
        return failing("eglMakeCurrent") && c != EGL_NO_CONTEXT ? EGL_FALSE : EGL_TRUE;
    };
    table.eglSwapBuffers = [](EGLDisplay d, EGLSurface s) -> EGLBoolean {
        current->record(TSC_GL_eglSwapBuffers, {toI64(d), toI64(s)});
        return failing("eglSwapBuffers") ? EGL_FALSE : EGL_TRUE;
    };
    table.eglTerminate = [](EGLDisplay d) -> EGLBoolean {
        current->record(TSC_GL_eglTerminate, {toI64(d)});
        return EGL_TRUE;
    };
    table.eglDestroyContext = [](EGLDisplay d, EGLContext c) -> EGLBoolean {
        current->record(TSC_GL_eglDestroyContext, {toI64(d), toI64(c)});
        return EGL_TRUE;
    };
    table.eglDestroySurface = [](EGLDisplay d, EGLSurface s) -> EGLBoolean {
        current->record(TSC_GL_eglDestroySurface, {toI64(d), toI64(s)});
        return EGL_TRUE;
    };
    table.glGetString = [](GLenum name) -> const GLubyte* {
        current->record(TSC_GL_glGetString, {name});
        // The pointer refers to the fake's own string and becomes stale when extensions is changed
        // or the fake is destroyed.
        return name == GL_EXTENSIONS ? reinterpret_cast<const GLubyte*>(current->extensions.c_str())
                                     : nullptr;
    };
    table.glGenTextures = [](GLsizei n, GLuint* names) {
        current->record(TSC_GL_glGenTextures, {n});
        for (GLsizei i = 0; i < n; ++i) {
            // Textures and buffers draw from one counter starting at 1, so a name in the log
            // identifies one object of either kind, and 0 keeps its GL meaning of no object. After
            // two textures the first buffer is 3.
            names[i] = current->nextName++;
            last().values.push_back(static_cast<int32_t>(names[i]));
        }
    };
    table.glGenBuffersARB = [](GLsizei n, GLuint* names) {
        current->record(TSC_GL_glGenBuffersARB, {n});
        for (GLsizei i = 0; i < n; ++i) {
            names[i] = current->nextName++;
            last().values.push_back(static_cast<int32_t>(names[i]));
        }
    };
    table.glDeleteTextures = [](GLsizei n, const GLuint* names) {
        current->record(TSC_GL_glDeleteTextures, {n});
        for (GLsizei i = 0; i < n; ++i) last().values.push_back(static_cast<int32_t>(names[i]));
    };
    table.glDeleteBuffersARB = [](GLsizei n, const GLuint* names) {
        current->record(TSC_GL_glDeleteBuffersARB, {n});
        for (GLsizei i = 0; i < n; ++i) last().values.push_back(static_cast<int32_t>(names[i]));
    };
    table.glLoadMatrixx = [](const GLfixed* m) {
        current->record(TSC_GL_glLoadMatrixx, {});
        keepValues(m, 16);
    };
    table.glLightxv = [](GLenum l, GLenum p, const GLfixed* v) {
        current->record(TSC_GL_glLightxv, {l, p});
        // Four values are read whatever the parameter is, so the caller's array must hold at least
        // four.
        keepValues(v, 4);
    };
    table.glMaterialxv = [](GLenum f, GLenum p, const GLfixed* v) {
        current->record(TSC_GL_glMaterialxv, {f, p});
        keepValues(v, 4);
    };
    table.glFogxv = [](GLenum p, const GLfixed* v) {
        current->record(TSC_GL_glFogxv, {p});
        keepValues(v, 4);
    };
    table.glPixelStorei = [](GLenum p, GLint v) {
        current->record(TSC_GL_glPixelStorei, {p, v});
        // Kept because glTexImage2D needs it to find the row starts.
        if (p == GL_UNPACK_ALIGNMENT)
            current->unpackAlignment = v;
    };
    table.glTexImage2D = [](GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum pf, GLenum ty,
                            const void* p) {
        current->record(TSC_GL_glTexImage2D, {t, l, f, w, h, b, pf, ty});
        // A null pointer just reserves storage in GL, so the call is logged with no bytes.
        if (p == nullptr || w <= 0 || h <= 0)
            return;
        // Rows are read as a driver reads them: each starts at the unpack alignment.
        const size_t row = static_cast<size_t>(w) * (ty == GL_UNSIGNED_BYTE ? 4 : 2);
        const size_t align = static_cast<size_t>(current->unpackAlignment);
        // Rounds the row up to the alignment. A 3-pixel, 16-bit row has 6 bytes; at alignment 4
        // its stride is 8, and the copy below keeps the 6 and drops the 2 padding bytes. At
        // alignment 1 the stride is 6.
        const size_t stride = (row + align - 1) / align * align;
        const uint8_t* b8 = static_cast<const uint8_t*>(p);
        for (GLsizei y = 0; y < h; ++y)
            last().bytes.insert(last().bytes.end(), b8 + y * stride, b8 + y * stride + row);
    };
    table.glCompressedTexImage2D = [](GLenum t, GLint l, GLenum f, GLsizei w, GLsizei h, GLint b,
                                      GLsizei size, const void* p) {
        current->record(TSC_GL_glCompressedTexImage2D, {t, l, f, w, h, b, size});
        if (p != nullptr && size > 0) {
            const uint8_t* b8 = static_cast<const uint8_t*>(p);
            last().bytes.assign(b8, b8 + size);
        }
    };
    table.glReadPixels = [](GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* p) {
        current->record(TSC_GL_glReadPixels, {x, y, w, h, f, t});
        // A recognisable frame: byte k of row r holds r for the row-flip check.
        uint8_t* b8 = static_cast<uint8_t*>(p);
        // Writes four bytes per pixel whatever format and type say, so the buffer must hold w * h
        // * 4. Row 1 of a 2-pixel frame is 1, 1, 1, 255, 1, 1, 1, 255; row numbers wrap after 255.
        for (GLsizei r = 0; r < h; ++r)
            for (GLsizei i = 0; i < w * 4; ++i)
                b8[static_cast<size_t>(r) * w * 4 + i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : r);
    };
}

TScFakeGL::~TScFakeGL() {
    if (current == this)
        current = previous;
}

void TScFakeGL::record(int id, std::vector<int64_t> args) {
    calls.push_back(TScGLCall{id, std::move(args), {}, {}});
}

size_t TScFakeGL::count(int id) const {
    size_t n = 0;
    for (const TScGLCall& c : calls) n += c.id == id;
    return n;
}

// Returns copies, so the result stays valid after clear or further calls.
std::vector<TScGLCall> TScFakeGL::of(int id) const {
    std::vector<TScGLCall> out;
    for (const TScGLCall& c : calls)
        if (c.id == id)
            out.push_back(c);
    return out;
}

// Passing a found index plus one gives the next occurrence, which lets tests check order.
int TScFakeGL::find(int id, size_t from) const {
    for (size_t i = from; i < calls.size(); ++i)
        if (calls[i].id == id)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::string> TScFakeGL::trace() const {
    std::vector<std::string> out;
    for (const TScGLCall& c : calls) {
        std::string s = tscGlEntryName(c.id);
        s += '(';
        for (size_t i = 0; i < c.args.size(); ++i) {
            char buf[32];
            // The choice goes by value, not by type: 255 prints as 255 and 256 as 0x100, so large
            // sizes also appear in hexadecimal. Negative values stay decimal.
            std::snprintf(buf, sizeof buf, c.args[i] >= 0x100 ? "0x%llx" : "%lld",
                          static_cast<long long>(c.args[i]));
            if (i)
                s += ',';
            s += buf;
        }
        s += ')';
        out.push_back(s);
    }
    return out;
}
