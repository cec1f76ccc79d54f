/*
 * Checks how an EGL session picks a config, opens, swaps and closes. The picker is a plain
 * function over attribute lists and is tested by itself; the session tests then open over a fake
 * table and compare the recorded EGL calls with the target they passed in. Each failure test lets
 * one EGL entry fail and checks that open undid what it had already made. The last test resolves
 * the real entries and draws through Mesa, and must pin the drivers before the session closes.
 */
#include <gtest/gtest.h>

#include "engine/graphics/device/TScEglSession.h"
#include "tests/engine/graphics/TScFakeGL.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"

TEST(TScEglSession, PicksByAttributesNotOrder) {
    // Mesa lists 10-bit configs first; a 24-bit X11 window offers no 565 config.
    const TScEglConfigAttribs headless[] = {{10, 10, 10, 0, 16, 0},
                                            {8, 8, 8, 8, 16, 0},
                                            {5, 6, 5, 0, 24, 8},
                                            {5, 6, 5, 0, 16, 0},
                                            {8, 8, 8, 0, 16, 0}};
    // Index 2 is also 565 and comes earlier, but its 24-bit depth with stencil loses to 16-bit
    // depth without stencil.
    EXPECT_EQ(tscPickEglConfig(headless, 5), 3);
    const TScEglConfigAttribs window[] = {{10, 10, 10, 2, 24, 8},
                                          {8, 8, 8, 8, 16, 0},
                                          {8, 8, 8, 0, 24, 8},
                                          {8, 8, 8, 0, 16, 0},
                                          {4, 4, 4, 0, 16, 0}};
    // With no 565 config the 8-bit one wins, again without alpha and with the smaller depth; the
    // 4-bit config loses although it has the same depth and no alpha.
    EXPECT_EQ(tscPickEglConfig(window, 5), 3);
    const TScEglConfigAttribs alphaOnly[] = {{8, 8, 8, 8, 24, 0}, {5, 6, 5, 0, 8, 0}};
    // A config with alpha is still accepted when the rest cannot serve: the 565 one has only 8
    // depth bits.
    EXPECT_EQ(tscPickEglConfig(alphaOnly, 2), 0);
    const TScEglConfigAttribs none[] = {{5, 5, 5, 1, 16, 0}, {5, 6, 5, 0, 0, 0}};
    // Neither 5-5-5 colour nor a 565 config without a depth buffer will do, so there is no index
    // to return.
    EXPECT_EQ(tscPickEglConfig(none, 2), -1);
}

TEST(TScEglSession, FakeOpenChoosesHeadlessPbufferAndCloses) {
    TScFakeGL fake;
    TScEglSession s;
    TScGLTarget target;
    ASSERT_TRUE(s.open(fake.table, target));
    EXPECT_EQ(s.attribs().red, 5);
    EXPECT_EQ(s.attribs().depth, 16);
    // A headless target gets its display from the platform entry, while the windowed test below
    // sees eglGetDisplay.
    EXPECT_EQ(fake.count(TSC_GL_eglGetPlatformDisplayEXT), 1u);
    auto pb = fake.of(TSC_GL_eglCreatePbufferSurface);
    ASSERT_EQ(pb.size(), 1u);
    EXPECT_EQ(pb[0].values, (std::vector<int32_t>{EGL_WIDTH, 640, EGL_HEIGHT, 480}));
    EXPECT_EQ(pb[0].args[1], 0x101);  // the second offered config is the 565/16 one
    EXPECT_EQ(fake.count(TSC_GL_eglMakeCurrent), 2u);
    // From here on the counts belong to close alone.
    fake.clear();
    s.close(fake.table);
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(fake.count(TSC_GL_eglDestroyContext), 1u);
    EXPECT_EQ(fake.count(TSC_GL_eglDestroySurface), 1u);
    EXPECT_EQ(fake.count(TSC_GL_eglTerminate), 1u);
}

TEST(TScEglSession, EveryFailingStepFailsOpenAndReleases) {
    const char* steps[] = {"eglGetDisplay",    "eglInitialize",           "eglGetConfigs", "eglChooseConfig",
                           "eglCreateContext", "eglCreatePbufferSurface", "eglMakeCurrent"};
    // The index also tells how far open got, so `steps` has to stay in the order open runs them. A
    // context (step 4) exists only for i > 4, a surface (step 5) only for i > 5, and the display
    // needs terminating once eglInitialize (step 1) has passed. For eglMakeCurrent, i = 6, all
    // three must be undone.
    for (int i = 0; i < 7; ++i) {
        const char* step = steps[i];
        SCOPED_TRACE(step);
        // A new fake for each step keeps the destroy counts from adding up across the loop.
        TScFakeGL fake;
        fake.failAt = step;
        TScEglSession s;
        EXPECT_FALSE(s.open(fake.table, TScGLTarget{}));
        EXPECT_FALSE(s.isOpen());
        EXPECT_NE(s.failure(), nullptr);
        // Whatever was created is destroyed again.
        EXPECT_EQ(fake.count(TSC_GL_eglDestroyContext), i > 4 ? 1u : 0u);
        EXPECT_EQ(fake.count(TSC_GL_eglDestroySurface), i > 5 ? 1u : 0u);
        EXPECT_EQ(fake.count(TSC_GL_eglTerminate), i > 1 ? 1u : 0u);
    }
}

TEST(TScEglSession, FakeWindowedUsesNativeWindowAndShowsIt) {
    TScFakeGL fake;
    fake.configs = {{10, 10, 10, 2, 24, 8}, {8, 8, 8, 0, 24, 8}, {8, 8, 8, 0, 16, 0}};
    TScGLTarget target;
    target.headless = false;
    target.nativeDisplay = reinterpret_cast<void*>(0x1234);
    target.nativeWindow = 77;
    // The lambda captures nothing, so its counter must be static. A static keeps its value when
    // the test is repeated in one process, hence the reset on the next line.
    static int shown = 0;
    shown = 0;
    target.showWindow = [](void*) { ++shown; };
    TScEglSession s;
    ASSERT_TRUE(s.open(fake.table, target));
    EXPECT_EQ(shown, 1);
    auto disp = fake.of(TSC_GL_eglGetDisplay);
    ASSERT_EQ(disp.size(), 1u);
    EXPECT_EQ(disp[0].args[0], 0x1234);
    auto ws = fake.of(TSC_GL_eglCreateWindowSurface);
    ASSERT_EQ(ws.size(), 1u);
    EXPECT_EQ(ws[0].args[2], 77);
    // In these tests a config handle is 0x100 plus its place in the offered list, so 0x102 is the
    // third: 8-bit colour with 16-bit depth, ahead of the 24-bit depth entry before it.
    EXPECT_EQ(ws[0].args[1], 0x102);
    EXPECT_EQ(s.attribs().red, 8);
    s.close(fake.table);
}

// A window presents once per display refresh where the driver allows it; a pbuffer has no display
// to wait for, and a target that asks for nothing keeps the driver's interval.
TEST(TScEglSession, WindowedTargetAsksForItsSwapInterval) {
    // `calls` is the expected number of eglSwapInterval calls: one only for a window that asks for
    // a non-zero interval.
    struct Case {
        bool headless;
        int swapInterval;
        size_t calls;
    };
    for (const Case& c : {Case{false, 1, 1}, Case{false, 0, 0}, Case{true, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.headless << " " << c.swapInterval);
        TScFakeGL fake;
        fake.configs = {{8, 8, 8, 0, 16, 0}};
        TScGLTarget target;
        target.headless = c.headless;
        target.swapInterval = c.swapInterval;
        TScEglSession s;
        ASSERT_TRUE(s.open(fake.table, target));
        auto swap = fake.of(TSC_GL_eglSwapInterval);
        // Fatal on a mismatch, because the check below indexes the first call.
        ASSERT_EQ(swap.size(), c.calls);
        if (c.calls) {
            EXPECT_EQ(swap[0].args, (std::vector<int64_t>{int64_t(0xD15), 1}));
            // EGL applies the interval to the current context's draw surface, so the call must
            // come after eglMakeCurrent.
            EXPECT_EQ(fake.calls.back().id, TSC_GL_eglSwapInterval) << "set while the surface is current";
        }
        s.close(fake.table);
    }
}

// The real driver: Mesa's surfaceless platform with a 640x480 pbuffer, cleared, drawn into and read.
TEST(TScEglSession, MesaHeadlessPbufferDrawsAndReadsBack) {
    TScGLEntries gl{};
    tscResolveGlEntries(gl);
    TScEglSession s;
    ASSERT_TRUE(s.open(gl, TScGLTarget{})) << s.failure();
    // The driver is loaded once open has succeeded, and close will unload it, so the pinning
    // belongs between the two.
    tscPinLoadedGlDrivers();
    EXPECT_EQ(s.attribs().red, 5);
    EXPECT_EQ(s.attribs().green, 6);
    EXPECT_EQ(s.attribs().blue, 5);
    EXPECT_EQ(s.attribs().depth, 16);
    // The default target names no size here, so this checks the size the driver really gave the
    // pbuffer.
    EGLint w = 0, h = 0;
    gl.eglQuerySurface(s.display(), s.surface(), EGL_WIDTH, &w);
    gl.eglQuerySurface(s.display(), s.surface(), EGL_HEIGHT, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    const char* version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
    // A std::string cannot be built from null, so this check must be fatal.
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::string(version).find("OpenGL ES-CM 1.1"), std::string::npos);

    gl.glViewport(0, 0, 640, 480);
    gl.glClearColorx(0, 0, 0x10000, 0x10000);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A red triangle over the lower-left half in normalised coordinates.
    const GLfixed tri[] = {-0x10000, -0x10000, 0, 0x10000, -0x10000, 0, -0x10000, 0x10000, 0};
    gl.glMatrixMode(GL_PROJECTION);
    gl.glLoadIdentity();
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadIdentity();
    gl.glColor4x(0x10000, 0, 0, 0x10000);
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    gl.glVertexPointer(3, GL_FIXED, 0, tri);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    gl.glFinish();
    // GL counts pixels from the bottom left: (10, 10) lies inside the triangle, while (630, 470)
    // is beyond its diagonal and keeps the blue clear colour.
    uint8_t px[4] = {};
    gl.glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // A full 5-bit channel is 31, which reads back as 248 or 255 depending on how it is widened;
    // the bounds admit both.
    EXPECT_GE(px[0], 248);
    EXPECT_LE(px[2], 7);
    gl.glReadPixels(630, 470, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_LE(px[0], 7);
    EXPECT_GE(px[2], 248);
    EXPECT_EQ(gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(s.swap(gl));
    s.close(gl);
}
