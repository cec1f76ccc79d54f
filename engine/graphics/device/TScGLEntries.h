#pragma once
// The table of OpenGL ES 1.x and EGL entry points the GL device calls, resolved by name at run
// time (nothing links the GL libraries at build time), plus a recording fake for unit tests.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>

#include <cstddef>

// X(return type, name, parameter list). The order is the device's entry-table order: EGL, GL, the
// buffer-object entries looked up only when the driver offers them, then the port's additions
// (platform display selection for the headless surfaceless display, error query, the swap
// interval of windowed runs, and the look-up entry itself, used as fallback).
#define TSC_GL_ENTRIES(X)                                                                                   \
    X(EGLDisplay, eglGetDisplay, (EGLNativeDisplayType))                                                    \
    X(EGLBoolean, eglInitialize, (EGLDisplay, EGLint*, EGLint*))                                            \
    X(EGLBoolean, eglTerminate, (EGLDisplay))                                                               \
    X(const char*, eglQueryString, (EGLDisplay, EGLint))                                                    \
    X(EGLBoolean, eglGetConfigs, (EGLDisplay, EGLConfig*, EGLint, EGLint*))                                 \
    X(EGLBoolean, eglChooseConfig, (EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*))                \
    X(EGLBoolean, eglGetConfigAttrib, (EGLDisplay, EGLConfig, EGLint, EGLint*))                             \
    X(EGLSurface, eglCreateWindowSurface, (EGLDisplay, EGLConfig, EGLNativeWindowType, const EGLint*))      \
    X(EGLSurface, eglCreatePixmapSurface, (EGLDisplay, EGLConfig, EGLNativePixmapType, const EGLint*))      \
    X(EGLSurface, eglCreatePbufferSurface, (EGLDisplay, EGLConfig, const EGLint*))                          \
    X(EGLBoolean, eglDestroySurface, (EGLDisplay, EGLSurface))                                              \
    X(EGLBoolean, eglQuerySurface, (EGLDisplay, EGLSurface, EGLint, EGLint*))                               \
    X(EGLContext, eglCreateContext, (EGLDisplay, EGLConfig, EGLContext, const EGLint*))                     \
    X(EGLBoolean, eglDestroyContext, (EGLDisplay, EGLContext))                                              \
    X(EGLBoolean, eglMakeCurrent, (EGLDisplay, EGLSurface, EGLSurface, EGLContext))                         \
    X(EGLContext, eglGetCurrentContext, ())                                                                 \
    X(EGLSurface, eglGetCurrentSurface, (EGLint))                                                           \
    X(EGLDisplay, eglGetCurrentDisplay, ())                                                                 \
    X(EGLBoolean, eglQueryContext, (EGLDisplay, EGLContext, EGLint, EGLint*))                               \
    X(EGLBoolean, eglWaitGL, ())                                                                            \
    X(EGLBoolean, eglWaitNative, (EGLint))                                                                  \
    X(EGLBoolean, eglSwapBuffers, (EGLDisplay, EGLSurface))                                                 \
    X(EGLBoolean, eglCopyBuffers, (EGLDisplay, EGLSurface, EGLNativePixmapType))                            \
    X(void, glActiveTexture, (GLenum))                                                                      \
    X(void, glAlphaFuncx, (GLenum, GLclampx))                                                               \
    X(void, glBindTexture, (GLenum, GLuint))                                                                \
    X(void, glBlendFunc, (GLenum, GLenum))                                                                  \
    X(void, glClear, (GLbitfield))                                                                          \
    X(void, glClearColorx, (GLclampx, GLclampx, GLclampx, GLclampx))                                        \
    X(void, glClearDepthx, (GLclampx))                                                                      \
    X(void, glClearStencil, (GLint))                                                                        \
    X(void, glClientActiveTexture, (GLenum))                                                                \
    X(void, glColor4x, (GLfixed, GLfixed, GLfixed, GLfixed))                                                \
    X(void, glColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))                                      \
    X(void, glColorPointer, (GLint, GLenum, GLsizei, const void*))                                          \
    X(void, glCompressedTexImage2D, (GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*)) \
    X(void, glCompressedTexSubImage2D,                                                                      \
      (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei, const void*))                        \
    X(void, glCopyTexImage2D, (GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLsizei, GLint))               \
    X(void, glCopyTexSubImage2D, (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))             \
    X(void, glCullFace, (GLenum))                                                                           \
    X(void, glDeleteTextures, (GLsizei, const GLuint*))                                                     \
    X(void, glDepthFunc, (GLenum))                                                                          \
    X(void, glDepthMask, (GLboolean))                                                                       \
    X(void, glDepthRangex, (GLclampx, GLclampx))                                                            \
    X(void, glDisable, (GLenum))                                                                            \
    X(void, glDisableClientState, (GLenum))                                                                 \
    X(void, glDrawArrays, (GLenum, GLint, GLsizei))                                                         \
    X(void, glDrawElements, (GLenum, GLsizei, GLenum, const void*))                                         \
    X(void, glEnable, (GLenum))                                                                             \
    X(void, glEnableClientState, (GLenum))                                                                  \
    X(void, glFinish, ())                                                                                   \
    X(void, glFlush, ())                                                                                    \
    X(void, glFogx, (GLenum, GLfixed))                                                                      \
    X(void, glFogxv, (GLenum, const GLfixed*))                                                              \
    X(void, glFrontFace, (GLenum))                                                                          \
    X(void, glFrustumx, (GLfixed, GLfixed, GLfixed, GLfixed, GLfixed, GLfixed))                             \
    X(void, glGenTextures, (GLsizei, GLuint*))                                                              \
    X(GLenum, glGetError, ())                                                                               \
    X(void, glGetIntegerv, (GLenum, GLint*))                                                                \
    X(const GLubyte*, glGetString, (GLenum))                                                                \
    X(void, glHint, (GLenum, GLenum))                                                                       \
    X(void, glLightModelx, (GLenum, GLfixed))                                                               \
    X(void, glLightModelxv, (GLenum, const GLfixed*))                                                       \
    X(void, glLightx, (GLenum, GLenum, GLfixed))                                                            \
    X(void, glLightxv, (GLenum, GLenum, const GLfixed*))                                                    \
    X(void, glLineWidthx, (GLfixed))                                                                        \
    X(void, glLoadIdentity, ())                                                                             \
    X(void, glLoadMatrixx, (const GLfixed*))                                                                \
    X(void, glLogicOp, (GLenum))                                                                            \
    X(void, glMaterialx, (GLenum, GLenum, GLfixed))                                                         \
    X(void, glMaterialxv, (GLenum, GLenum, const GLfixed*))                                                 \
    X(void, glMatrixMode, (GLenum))                                                                         \
    X(void, glMultMatrixx, (const GLfixed*))                                                                \
    X(void, glMultiTexCoord4x, (GLenum, GLfixed, GLfixed, GLfixed, GLfixed))                                \
    X(void, glNormal3x, (GLfixed, GLfixed, GLfixed))                                                        \
    X(void, glNormalPointer, (GLenum, GLsizei, const void*))                                                \
    X(void, glOrthox, (GLfixed, GLfixed, GLfixed, GLfixed, GLfixed, GLfixed))                               \
    X(void, glPixelStorei, (GLenum, GLint))                                                                 \
    X(void, glPointSizex, (GLfixed))                                                                        \
    X(void, glPolygonOffsetx, (GLfixed, GLfixed))                                                           \
    X(void, glPopMatrix, ())                                                                                \
    X(void, glPushMatrix, ())                                                                               \
    X(void, glReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                          \
    X(void, glRotatex, (GLfixed, GLfixed, GLfixed, GLfixed))                                                \
    X(void, glSampleCoveragex, (GLclampx, GLboolean))                                                       \
    X(void, glScalex, (GLfixed, GLfixed, GLfixed))                                                          \
    X(void, glScissor, (GLint, GLint, GLsizei, GLsizei))                                                    \
    X(void, glShadeModel, (GLenum))                                                                         \
    X(void, glStencilFunc, (GLenum, GLint, GLuint))                                                         \
    X(void, glStencilMask, (GLuint))                                                                        \
    X(void, glStencilOp, (GLenum, GLenum, GLenum))                                                          \
    X(void, glTexCoordPointer, (GLint, GLenum, GLsizei, const void*))                                       \
    X(void, glTexEnvx, (GLenum, GLenum, GLfixed))                                                           \
    X(void, glTexEnvxv, (GLenum, GLenum, const GLfixed*))                                                   \
    X(void, glTexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))     \
    X(void, glTexParameterx, (GLenum, GLenum, GLfixed))                                                     \
    X(void, glTexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))  \
    X(void, glTranslatex, (GLfixed, GLfixed, GLfixed))                                                      \
    X(void, glVertexPointer, (GLint, GLenum, GLsizei, const void*))                                         \
    X(void, glViewport, (GLint, GLint, GLsizei, GLsizei))                                                   \
    X(void, glBindBufferARB, (GLenum, GLuint))                                                              \
    X(void, glDeleteBuffersARB, (GLsizei, const GLuint*))                                                   \
    X(void, glGenBuffersARB, (GLsizei, GLuint*))                                                            \
    X(void, glBufferDataARB, (GLenum, GLsizeiptr, const void*, GLenum))                                     \
    X(EGLDisplay, eglGetPlatformDisplayEXT, (EGLenum, void*, const EGLint*))                                \
    X(EGLint, eglGetError, ())                                                                              \
    X(EGLBoolean, eglSwapInterval, (EGLDisplay, EGLint))                                                    \
    X(__eglMustCastToProperFunctionPointerType, eglGetProcAddress, (const char*))

enum TScGLEntryId {
#define TSC_GL_ENTRY_ID(ret, name, params) TSC_GL_##name,
    TSC_GL_ENTRIES(TSC_GL_ENTRY_ID)
#undef TSC_GL_ENTRY_ID
        TSC_GL_ENTRY_COUNT
};

// Index of the first entry that the constructor does not resolve (the buffer-object entries are
// looked up by the device's init when the driver offers them).
constexpr int TSC_GL_FIRST_BUFFER_ENTRY = TSC_GL_glBindBufferARB;

struct TScGLEntries {
#define TSC_GL_ENTRY_FIELD(ret, name, params) ret(*name) params;
    TSC_GL_ENTRIES(TSC_GL_ENTRY_FIELD)
#undef TSC_GL_ENTRY_FIELD

    // Entry i as an untyped slot (same layout as the named fields).
    void** slots() {
        return reinterpret_cast<void**>(this);
    }
};

static_assert(sizeof(TScGLEntries) == TSC_GL_ENTRY_COUNT * sizeof(void*), "entry table is packed");

// Exact name of entry `id`, or null for an id outside the table.
const char* tscGlEntryName(int id);

// Looks a GL or EGL entry point up by its exact name: the GL ES module first, then every other
// module the platform loaded, then eglGetProcAddress. Null when nobody has it.
void* tscGetGlesProcAddress(const char* name);

// Replaces the look-up (tests, or a shell that owns the module slots); null restores the built-in
// look-up over the system sonames.
using TScGlesLookup = void* (*)(const char* name);
void tscSetGlesLookup(TScGlesLookup lookup);

// Fills every entry before the buffer-object entries by name; a missing one gets a stub of the same
// signature that does nothing and returns 0. The buffer-object entries are set to their stubs.
void tscResolveGlEntries(TScGLEntries& table);

// Sets entry `id` to the do-nothing stub of its signature.
void tscSetMissingGlEntry(TScGLEntries& table, int id);

// Fills every entry before the buffer-object entries with a stub of the same name that, on its
// first call, looks the entry up by name, writes the address into the table and calls it; a name
// that is not found leaves the stub in place and the call returns 0. The buffer-object entries get
// do-nothing stubs. The table is registered until tscForgetLazyGlEntries.
void tscInstallLazyGlEntries(TScGLEntries& table);
void tscForgetLazyGlEntries(TScGLEntries& table);
