/*
 * Runs the device over a fake GL table that records calls, and compares them, often as text and in
 * exact order, with what each operation should send. The fixture opens a 320 x 240 device and
 * clears the record, so a trace holds just what the test caused; tests about opening, extensions
 * or failing entries build their own fake and device. The device's shadow states are checked
 * through its getters, because they can differ from what GL was given. A vertex buffer reaches the
 * device through the global link when it is released, so several tests make the device current
 * just for that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "tests/engine/graphics/TScFakeGL.h"

namespace {

TScFixed fx(int32_t raw) {
    return TScFixed::fromRaw(raw);
}

// A texture that only reports a pixel format.
class FormatTexture : public TScTexture {
public:
    // The device chooses its alpha test by texture format, so a format is all these tests need
    // from a texture.
    explicit FormatTexture(int32_t format) : m_format(format) {}
    void getInfo(int32_t* levels, int32_t* format, int32_t* w, int32_t* h) override {
        // A caller may pass null for each value it does not want.
        if (levels)
            *levels = 1;
        if (format)
            *format = m_format;
        if (w)
            *w = 8;
        if (h)
            *h = 8;
    }
    TScSurface* lockLevel(int32_t, int32_t) override { return nullptr; }
    void unlockLevel(int32_t) override {}

private:
    int32_t m_format;
};

// Allocates `count` indices that cycle through vertices 0-3, written as callers do: under a lock.
bool fourVertexIndices(TScIndexBuffer& ib, int32_t count) {
    if (!ib.allocate(count))
        return false;
    // The lock matters: the device drops draws from an index buffer that was written but not
    // unlocked.
    ib.lock(0);
    // The largest index is 3, so these indices fit a vertex buffer of four.
    for (int32_t i = 0; i < count; ++i) ib.indices[i] = static_cast<uint16_t>(i % 4);
    ib.unlock();
    return true;
}

class TScGLDeviceFake : public ::testing::Test {
protected:
    void SetUp() override {
        device = new TScGLDevice(fake.table);
        TScGLTarget target;
        target.width = 320;
        target.height = 240;
        // The target has to be set before open, which creates the surface from it. Its height of
        // 240 comes back in the viewport test.
        device->setTarget(target);
        ASSERT_TRUE(device->open(0));
        fake.clear();
    }
    void TearDown() override { delete device; }

    std::vector<std::string> trace() const { return fake.trace(); }

    TScFakeGL fake;
    TScGLDevice* device = nullptr;
};

}  // namespace

TEST_F(TScGLDeviceFake, StartStatesAreTheShadowTableNotGl) {
    struct Row {
        int32_t id;
        int32_t value;
    };
    const Row rows[] = {
        {RS_BOUNDS_CULLING, 1}, {RS_LIGHTING, 0},        {RS_SHADE_MODE, 2}, {RS_CULL_MODE, 4},
        {RS_BLEND, 0},          {RS_SRC_BLEND, 2},       {RS_DST_BLEND, 1},  {RS_PERSPECTIVE_NICEST, 1},
        {RS_MATERIAL_VALUE, 0}, {RS_DEPTH_TEST, 1},      {RS_DEPTH_FUNC, 1}, {RS_DEPTH_WRITE, 1},
        {RS_DITHER, 0},         {RS_MULTISAMPLE, 0},     {RS_POINT_SIZE, 1}, {RS_POINT_SMOOTH, 0},
        {RS_LINE_WIDTH, 1},     {RS_LINE_SMOOTH, 0},     {RS_FOG, 0},        {RS_FOG_MODE, 3},
        {RS_FOG_COLOR, 0},      {RS_FOG_DENSITY, 0},     {RS_FOG_START, 0},  {RS_FOG_END, 0},
        {RS_TEXTURE_STAGE, 0},  {RS_MAG_FILTER, 2},      {RS_MIN_FILTER, 2}, {RS_WRAP_U, 1},
        {RS_WRAP_V, 1},         {RS_TEXTURE_COMBINE, 2}, {RS_ALPHA_FUNC, 7}, {RS_ALPHA_REF, 0}};
    for (const Row& r : rows) {
        // -99 is not a start value of any state listed, so a getter that writes nothing is
        // noticed.
        int32_t v = -99;
        device->getRenderState(r.id, v);
        EXPECT_EQ(v, r.value) << "state " << r.id;
    }
    TScFixed f = fx(-1);
    device->getRenderStateFixed(RS_ALPHA_REF, f);
    // The fixed form keeps the fraction: the alpha reference is 0.5, which reads as 0 through the
    // integer getter above.
    EXPECT_EQ(f.raw(), 0x8000);
    device->getRenderStateFixed(RS_POINT_SIZE, f);
    EXPECT_EQ(f.raw(), 0x10000);
    device->getRenderStateFixed(RS_CULL_MODE, f);
    // States held as integers come back shifted into 16.16: cull mode 4 reads as 4.0.
    EXPECT_EQ(f.raw(), 4 << 16);
    // Ids without a value leave the caller's variable alone.
    for (int32_t id : {7, 9, 10, 11, 16, 17, 36, 37, 40, 1000, -1}) {
        int32_t v = -99;
        device->getRenderState(id, v);
        EXPECT_EQ(v, -99) << id;
        TScFixed g = fx(-99);
        device->getRenderStateFixed(id, g);
        EXPECT_EQ(g.raw(), -99) << id;
    }
    device->setRenderState(RS_BOUNDS_CULLING, 0);
    int32_t v = 0;
    device->getRenderState(RS_BOUNDS_CULLING, v);
    // Setting this state is ignored, so it still reads 1.
    EXPECT_EQ(v, 1);
    // The getters answer from the shadow table, and the ignored set sends nothing either.
    EXPECT_TRUE(fake.calls.empty());
}

TEST(TScGLDevice, InitSetsGlDefaultsInOrder) {
    TScFakeGL fake;
    TScGLDevice device(fake.table);
    ASSERT_TRUE(device.open(0));
    std::vector<std::string> t = fake.trace();
    // From the first GL call on: identity matrices, then the fixed defaults.
    size_t i = 0;
    while (i < t.size() && t[i].rfind("gl", 0) != 0) ++i;
    // These are the values GL gets, and they need not match the shadow's start values. The alpha
    // reference, for one, goes to GL as 0x1999, about 0.1, while the shadow table says 0x8000.
    const std::vector<std::string> expect = {"glMatrixMode(0x1700)",
                                             "glLoadIdentity()",
                                             "glMatrixMode(0x1701)",
                                             "glLoadIdentity()",
                                             "glEnable(0xb71)",
                                             "glDepthMask(1)",
                                             "glDepthFunc(0x203)",
                                             "glDisable(0xb57)",
                                             "glEnable(0xb44)",
                                             "glHint(0xc50,0x1101)",
                                             "glShadeModel(0x1d00)",
                                             "glDisable(0xbe2)",
                                             "glTexEnvx(0x2300,0x2200,0x2100)",
                                             "glAlphaFuncx(0x204,0x1999)",
                                             "glEnable(0xbc0)",
                                             "glDisable(0xbd0)",
                                             "glActiveTexture(0x84c0)",
                                             "glClientActiveTexture(0x84c0)",
                                             "glGetString(0x1f03)",
                                             "glGetString(0x1f03)"};
    // Fatal, because the iterators below would otherwise run past the end. Only this opening part
    // is compared; calls after it are free to change.
    ASSERT_GE(t.size(), i + expect.size());
    EXPECT_EQ(std::vector<std::string>(t.begin() + static_cast<long>(i),
                                       t.begin() + static_cast<long>(i + expect.size())),
              expect);
    // The comparison is for equality: without the buffer object extension, paletted textures are
    // the only flag set.
    EXPECT_EQ(device.getFlags(), TScGLDevice::FLAG_PALETTED_TEXTURES);
}

TEST(TScGLDevice, FailedEglFailsInit) {
    for (const char* step : {"eglGetDisplay", "eglInitialize", "eglChooseConfig", "eglCreateContext",
                             "eglCreatePbufferSurface", "eglMakeCurrent"}) {
        TScFakeGL fake;
        fake.failAt = step;
        TScGLDevice device(fake.table);
        EXPECT_FALSE(device.open(0)) << step;
        // Setting the GL defaults includes glEnable, so a count of zero shows that open stopped
        // before any of them.
        EXPECT_EQ(fake.count(TSC_GL_glEnable), 0u) << step;
    }
}

TEST(TScGLDevice, HasExtensionMatchesEndsOfWords) {
    TScFakeGL fake;
    fake.extensions = "GL_OES_fixed_point GL_ARB_vertex_buffer_object_x GL_OES_x GL_ARB_vertex_buffer_object";
    TScGLDevice device(fake.table);
    // A match counts when a space or the end of the string follows it. The first occurrence here
    // is followed by "_x", so the search has to go on to the second.
    EXPECT_TRUE(device.hasExtension("ARB_vertex_buffer_object"));  // inside a longer name, at the end
    EXPECT_TRUE(device.hasExtension("fixed_point"));
    // Each "GL_OES" in the list is followed by an underscore, so none of them ends a word.
    EXPECT_FALSE(device.hasExtension("GL_OES"));
    EXPECT_FALSE(device.hasExtension(""));
    fake.extensions = "GL_ARB_vertex_buffer_objects";
    // The trailing "s" makes this a different extension.
    EXPECT_FALSE(device.hasExtension("ARB_vertex_buffer_object"));
}

TEST_F(TScGLDeviceFake, EverySetWritesGlEvenWhenUnchanged) {
    // Redundant changes are the callers' to filter (they cache); the device passes each one on.
    device->setRenderState(RS_BLEND, 1);
    device->setRenderState(RS_BLEND, 1);
    device->setRenderState(RS_LIGHTING, 0);
    // Lighting was already 0 at the start, and the disable is sent all the same.
    EXPECT_EQ(trace(), (std::vector<std::string>{"glEnable(0xbe2)", "glEnable(0xbe2)", "glDisable(0xb50)"}));
    int32_t v = 0;
    device->getRenderState(RS_BLEND, v);
    EXPECT_EQ(v, 1);
}

TEST_F(TScGLDeviceFake, BlendFactorsRememberTheOtherSide) {
    // GL takes both factors in one call, so setting one side resends the other from the shadow.
    // The source starts as GL_ONE, which is the 1 in the first call.
    device->setRenderState(RS_DST_BLEND, BF_INV_SRC_ALPHA);
    device->setRenderState(RS_SRC_BLEND, BF_SRC_ALPHA);
    // A factor the device does not know, such as 11 or 0, becomes GL_ZERO and is remembered as
    // such for the next call of the other side.
    device->setRenderState(RS_DST_BLEND, 11);
    device->setRenderState(RS_SRC_BLEND, 0);
    device->setRenderState(RS_SRC_BLEND, BF_DST_COLOR);
    device->setRenderState(RS_DST_BLEND, BF_INV_DST_COLOR);
    EXPECT_EQ(trace(), (std::vector<std::string>{"glBlendFunc(1,0x303)", "glBlendFunc(0x302,0x303)",
                                                 "glBlendFunc(0x302,0)", "glBlendFunc(0,0)",
                                                 "glBlendFunc(0x306,0)", "glBlendFunc(0x306,0x307)"}));
}

TEST_F(TScGLDeviceFake, StateMappingTable) {
    struct Case {
        int32_t id, value;
        std::vector<std::string> calls;
    };
    // Unknown values are handled state by state. Shade mode 3, cull mode 5 and depth function 0
    // send nothing, while fog mode 7 falls back to GL_LINEAR and combine mode 9 to GL_REPLACE.
    // Depth test 0 sets the comparison to GL_ALWAYS instead of disabling the test, since GL writes
    // no depth while the test is disabled. Filters send nothing here because they are applied at
    // draw time.
    const Case cases[] = {
        {RS_SHADE_MODE, 1, {"glShadeModel(0x1d00)"}},
        {RS_SHADE_MODE, 8, {"glShadeModel(0x1d01)"}},
        {RS_SHADE_MODE, 3, {}},
        {RS_CULL_MODE, 4, {"glEnable(0xb44)", "glCullFace(0x405)", "glFrontFace(0x901)"}},
        {RS_CULL_MODE, 8, {"glEnable(0xb44)", "glCullFace(0x405)", "glFrontFace(0x900)"}},
        {RS_CULL_MODE, 16, {"glDisable(0xb44)"}},
        {RS_CULL_MODE, 5, {}},
        {RS_PERSPECTIVE_NICEST, 0, {"glHint(0xc50,0x1101)"}},
        {RS_PERSPECTIVE_NICEST, 3, {"glHint(0xc50,0x1102)"}},
        {RS_DEPTH_TEST, 0, {"glDepthFunc(0x207)"}},
        {RS_DEPTH_TEST, 8, {"glDepthFunc(0x207)"}},
        {RS_DEPTH_TEST, 2, {"glDepthFunc(0x201)"}},
        {RS_DEPTH_TEST, 9, {}},
        {RS_DEPTH_FUNC, 0, {}},
        {RS_DEPTH_FUNC, 6, {"glDepthFunc(0x206)"}},
        {RS_DEPTH_WRITE, 0, {"glDepthMask(0)"}},
        {RS_FOG_MODE, 1, {"glFogx(0xb65,0x800)"}},
        {RS_FOG_MODE, 2, {"glFogx(0xb65,0x801)"}},
        {RS_FOG_MODE, 7, {"glFogx(0xb65,0x2601)"}},
        {RS_FOG, 1, {"glEnable(0xb60)"}},
        {RS_MULTISAMPLE, 1, {"glEnable(0x809d)"}},
        {RS_TEXTURE_COMBINE, 3, {"glTexEnvx(0x2300,0x2200,0x2101)"}},
        {RS_TEXTURE_COMBINE, 5, {"glTexEnvx(0x2300,0x2200,0x104)"}},
        {RS_TEXTURE_COMBINE, 9, {"glTexEnvx(0x2300,0x2200,0x1e01)"}},
        {RS_MAG_FILTER, 1, {}},
        {RS_ALPHA_FUNC, 5, {"glAlphaFuncx(0x202,0x8000)"}},
        {RS_ALPHA_REF, 1, {}},
        {RS_POINT_SIZE, 3, {"glPointSizex(0x30000)"}},
        {RS_FOG_END, 2, {"glFogx(0xb64,0x20000)"}},
        {RS_TEXTURE_STAGE, 1, {"glClientActiveTexture(0x84c1)", "glActiveTexture(0x84c1)"}},
        {RS_TEXTURE_STAGE, 2, {}},
        {36, 1, {}},
    };
    // The cases share one device, so shadow values carry over from row to row and only the record
    // is cleared. A new row that selects a texture stage affects the rows after it.
    for (const Case& c : cases) {
        fake.clear();
        device->setRenderState(c.id, c.value);
        EXPECT_EQ(trace(), c.calls) << "state " << c.id << " value " << c.value;
    }
    fake.clear();
    device->setRenderState(RS_FOG_COLOR, static_cast<int32_t>(0x80FF0033u));
    auto fog = fake.of(TSC_GL_glFogxv);
    // The colour word is ARGB, but GL takes red, green, blue, alpha, so the 0x80 at the top of the
    // word ends up last.
    ASSERT_EQ(fog.size(), 1u);
    // channel / 255 in 16.16: 255 -> 1.0, 0 -> 0, 0x33 -> 0.2, 0x80 -> 0.50196
    EXPECT_EQ(fog[0].values, (std::vector<int32_t>{65536, 0, 13107, 32896}));
}

TEST_F(TScGLDeviceFake, PerStageStatesAndFixedForwarding) {
    device->setRenderState(RS_WRAP_U, 0);
    // Wrap and filter states belong to the selected stage, so from here on sets and gets refer to
    // stage 1.
    device->setRenderState(RS_TEXTURE_STAGE, 1);
    int32_t v = -1;
    device->getRenderState(RS_WRAP_U, v);
    EXPECT_EQ(v, 1);  // stage 1 still has its start value
    device->setRenderState(RS_MIN_FILTER, 1);
    device->setRenderState(RS_TEXTURE_STAGE, 0);
    device->getRenderState(RS_WRAP_U, v);
    EXPECT_EQ(v, 0);
    device->getRenderState(RS_MIN_FILTER, v);
    // The filter set while stage 1 was selected must not show on stage 0, which keeps its start
    // value.
    EXPECT_EQ(v, 2);

    // A fixed set of an integer state goes through as value >> 16, and reads back << 16.
    device->setRenderStateFixed(RS_CULL_MODE, fx(16 << 16 | 0x7FFF));
    device->getRenderState(RS_CULL_MODE, v);
    // The raw value was 0x107FFF; the shift drops the 0x7FFF fraction and leaves 16.
    EXPECT_EQ(v, 16);
    // Only the fixed form sets the alpha reference.
    fake.clear();
    device->setRenderStateFixed(RS_ALPHA_REF, fx(0x4000));
    // GL takes the alpha function and reference in one call, so a new reference resends the
    // function with it.
    EXPECT_EQ(trace(), (std::vector<std::string>{"glAlphaFuncx(0x204,0x4000)"}));
    // This state is only stored; the test reads it back and expects no particular GL call.
    device->setRenderState(RS_MATERIAL_VALUE, 3);
    TScFixed f = fx(0);
    device->getRenderStateFixed(RS_MATERIAL_VALUE, f);
    EXPECT_EQ(f.raw(), 3 << 16);
}

TEST_F(TScGLDeviceFake, AlphaTestFollowsTheTextureFormat) {
    FormatTexture opaque(8), keyed(9), argb(4), compressed(0);
    // The function chosen here must survive the binding of textures that do not use it.
    device->setRenderState(RS_ALPHA_FUNC, CMP_GREATER_EQUAL);
    fake.clear();
    device->setTexture(&opaque);
    // Format 8 has no alpha to test, so the test is switched off and a neutral comparison with
    // reference 0 is sent instead of the chosen function.
    EXPECT_EQ(trace(), (std::vector<std::string>{"glEnable(0xde1)", "glBindTexture(0xde1,0)",
                                                 "glDisable(0xbc0)", "glAlphaFuncx(0x204,0)"}));
    // Both formats carry alpha, so the test comes back on with the function and reference from the
    // shadow, GL_GEQUAL and 0x8000, although the opaque texture has just overwritten them in GL.
    for (TScTexture* t : {static_cast<TScTexture*>(&keyed), static_cast<TScTexture*>(&argb)}) {
        fake.clear();
        device->setTexture(t);
        EXPECT_EQ(trace(), (std::vector<std::string>{"glEnable(0xde1)", "glBindTexture(0xde1,0)",
                                                     "glEnable(0xbc0)", "glAlphaFuncx(0x206,0x8000)"}));
    }
    fake.clear();
    device->setTexture(&compressed);
    // A format value of 0 is treated as opaque too: the single disable is the alpha test.
    EXPECT_EQ(fake.count(TSC_GL_glDisable), 1u);
    EXPECT_EQ(device->getTexture(), &compressed);
    fake.clear();
    device->setTexture(nullptr);
    // Without a texture only texturing is turned off; the alpha test stays as it was.
    EXPECT_EQ(trace(), (std::vector<std::string>{"glDisable(0xde1)"}));
}

TEST_F(TScGLDeviceFake, ClearFlagsAndDepthWriteRestore) {
    struct Case {
        int32_t flags;
        int64_t bits;
    };
    // Flags 2 and 4 both clear the depth buffer, and flags 0 still makes the calls, with an empty
    // mask.
    const Case cases[] = {{1, GL_COLOR_BUFFER_BIT},
                          {2, GL_DEPTH_BUFFER_BIT},
                          {4, GL_DEPTH_BUFFER_BIT},
                          {7, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT},
                          {0, 0}};
    // glClear obeys the depth mask, so with writes off the device has to turn the mask on for the
    // clear and put it back afterwards.
    device->setRenderState(RS_DEPTH_WRITE, 0);
    for (const Case& c : cases) {
        fake.clear();
        device->clear(0x123456, fx(0x10000), c.flags);
        // Each channel is shifted left by 8, so 0x12 becomes 0x1200 of 0x10000, and alpha is 0.
        // The trace prints small numbers in decimal and larger ones in hex, so the expected mask
        // is built the same way: "0x4100" for both buffers, "0" for none.
        EXPECT_EQ(trace(), (std::vector<std::string>{"glClearColorx(0x1200,0x3400,0x5600,0)",
                                                     "glClearDepthx(0x10000)", "glDepthMask(1)",
                                                     "glClear(" + std::string(c.bits >= 0x100 ? "0x" : "") +
                                                         [&] {
                                                             char b[16];
                                                             std::snprintf(b, sizeof b,
                                                                           c.bits >= 0x100 ? "%llx" : "%lld",
                                                                           static_cast<long long>(c.bits));
                                                             return std::string(b);
                                                         }() +
                                                         ")",
                                                     "glDepthMask(0)"}))
            << c.flags;
    }
}

TEST_F(TScGLDeviceFake, PresentSwapsOnlyAfterInvalidate) {
    // Nothing has been invalidated since the device was opened, so this must not swap.
    device->present();
    EXPECT_EQ(fake.count(TSC_GL_eglSwapBuffers), 0u);
    device->invalidateRect(nullptr);
    device->present();
    // The first present used up the invalidation, so this one does nothing.
    device->present();
    EXPECT_EQ(fake.count(TSC_GL_eglSwapBuffers), 1u);
    EXPECT_EQ(fake.count(TSC_GL_glFlush), 1u);
    // The first rectangle has no positive extent in either direction and is ignored. The second
    // has one in a single direction, and that is enough to ask for a frame.
    const TScRectangle empty{5, 5, 0, -3}, thin{0, 0, 0, 4};
    device->invalidateRect(&empty);
    device->present();
    EXPECT_EQ(fake.count(TSC_GL_eglSwapBuffers), 1u);
    device->invalidateRect(&thin);
    device->present();
    EXPECT_EQ(fake.count(TSC_GL_eglSwapBuffers), 2u);
}

TEST(TScGLDevice, FailedSwapSkipsTheFlush) {
    // With an engine context the program then ends through TScCore::exit.
    TScFakeGL fake;
    TScGLDevice device(fake.table);
    ASSERT_TRUE(device.open(0));
    // Set after open, so only the swap below can fail.
    fake.failAt = "eglSwapBuffers";
    device.invalidateRect(nullptr);
    device.present();
    EXPECT_EQ(fake.count(TSC_GL_eglSwapBuffers), 1u);
    EXPECT_EQ(fake.count(TSC_GL_glFlush), 0u);
}

TEST_F(TScGLDeviceFake, ViewportCountsFromTheBottomForGl) {
    TScViewport vp{10, 20, 100, 50, fx(0x10000), fx(1000 << 16)};
    device->setViewport(vp);
    // The y axis is flipped against the target height: 240 - 20 - 50 = 170. The depth range is
    // stored but sends no GL call.
    EXPECT_EQ(trace(), (std::vector<std::string>{"glViewport(10,170,100,50)"}));
    TScViewport out{};
    device->getViewport(out);
    // The getter returns the viewport as it was set, not the flipped y.
    EXPECT_EQ(out.y, 20);
    EXPECT_EQ(out.maxZ.raw(), 1000 << 16);
}

TEST_F(TScGLDeviceFake, ModelViewIsWorldThenView) {
    TScMatrix4 world, view, proj;
    world.setIdentity();
    view.setIdentity();
    proj.setIdentity();
    world.m[12] = fx(3 << 16);  // translate x by 3
    view.m[0] = fx(2 << 16);    // then scale x by 2
    view.m[13] = fx(1 << 16);
    // A marker to recognise the projection matrix by when it is loaded.
    proj.m[11] = fx(-0x10000);
    device->setMatrix(MATRIX_WORLD, world);
    device->setMatrix(MATRIX_VIEW, view);
    device->setMatrix(MATRIX_PROJECTION, proj);
    // Type 4 lies outside the three known matrices and is ignored, so three loads are expected and
    // not four.
    device->setMatrix(static_cast<TScMatrixType>(4), proj);
    auto loads = fake.of(TSC_GL_glLoadMatrixx);
    ASSERT_EQ(loads.size(), 3u);
    // World comes first: the point moves by 3 and is then scaled to 6. In the opposite order the
    // translation would stay 3.
    EXPECT_EQ(loads[1].values[12], 6 << 16);  // (3 translated) scaled by 2
    EXPECT_EQ(loads[1].values[13], 1 << 16);
    EXPECT_EQ(loads[1].values[0], 2 << 16);
    EXPECT_EQ(loads[2].values[11], -0x10000);
    auto modes = fake.of(TSC_GL_glMatrixMode);
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_EQ(modes[2].args[0], GL_PROJECTION);
    TScMatrix4 got;
    device->getMatrix(MATRIX_WORLD, got);
    // The getter returns the world matrix alone, not the product that was sent to GL.
    EXPECT_EQ(got.m[12].raw(), 3 << 16);
}

TEST_F(TScGLDeviceFake, MaterialAndLightComponents) {
    // The colours are diffuse, specular and ambient in that order, while GL receives ambient,
    // diffuse, specular.
    TScMaterial m{0xFFFF8000u, 0x00000001u, 0x7F102030u, 0, fx(0)};
    device->setMaterial(m);
    auto mats = fake.of(TSC_GL_glMaterialxv);
    ASSERT_EQ(mats.size(), 3u);
    EXPECT_EQ(mats[0].args[1], GL_AMBIENT);
    // Channels are shifted left by 8, so 0x10 becomes 0x1000. Alpha is sent as 1.0 whatever the
    // word says, here 0x7F.
    EXPECT_EQ(mats[0].values, (std::vector<int32_t>{0x1000, 0x2000, 0x3000, 0x10000}));
    EXPECT_EQ(mats[1].args[1], GL_DIFFUSE);
    EXPECT_EQ(mats[1].values, (std::vector<int32_t>{0xFF00, 0x8000, 0, 0x10000}));
    EXPECT_EQ(mats[2].values, (std::vector<int32_t>{0, 0, 0x100, 0x10000}));
    TScLight l{};
    l.position[0] = fx(5);
    l.diffuse[1] = fx(7);
    fake.clear();
    device->setLight(2, l);
    // The light numbers run from 0 to 7, so light 8 is ignored and the four calls counted below
    // all belong to light 2.
    device->setLight(8, l);
    device->enableLight(2, true);
    auto lights = fake.of(TSC_GL_glLightxv);
    ASSERT_EQ(lights.size(), 4u);
    EXPECT_EQ(lights[0].args[0], GL_LIGHT2);
    EXPECT_EQ(lights[0].args[1], GL_POSITION);
    // Light components are passed on as raw fixed values, without the scaling that colour words
    // get.
    EXPECT_EQ(lights[0].values[0], 5);
    EXPECT_EQ(lights[2].args[1], GL_DIFFUSE);
    EXPECT_EQ(lights[2].values[1], 7);
    EXPECT_EQ(fake.trace().back(), "glEnable(0x4002)");
}

TEST_F(TScGLDeviceFake, VertexArraysFollowTheBuffer) {
    TScVertexBuffer vb;
    vb.clear();
    ASSERT_TRUE(vb.allocate(3, VF_POSITION | VF_TEXCOORD0 | VF_COLOUR));
    vb.colour[0] = 0x11223344;
    vb.colour[1] = 0xFF0000FF;
    vb.colour[2] = 0;
    // Never uploaded: binding makes the colour copy instead of reading through null.
    device->setVertexBuffer(&vb);
    // Fatal, because the checks below read through these pointers.
    ASSERT_NE(vb.deviceRecord, nullptr);
    ASSERT_NE(vb.deviceRecord->colourCopy, nullptr);
    // The copy swaps red and blue: 0x11223344 becomes 0x11443322. Stored low byte first, that is
    // red, green, blue, alpha, the byte order GL reads.
    EXPECT_EQ(vb.deviceRecord->colourCopy[0], 0x11443322u);
    EXPECT_EQ(vb.deviceRecord->colourCopy[1], 0xFFFF0000u);
    auto colour = fake.of(TSC_GL_glColorPointer);
    ASSERT_EQ(colour.size(), 1u);
    // GL must be given the swapped copy and not the caller's own colour array.
    EXPECT_EQ(colour[0].args[3], reinterpret_cast<intptr_t>(vb.deviceRecord->colourCopy));
    // Set 0 enabled on unit 0, unit 1 disabled, then the current stage made active again.
    const std::vector<std::string> t = trace();
    const std::vector<std::string> units = {"glActiveTexture(0x84c0)", "glClientActiveTexture(0x84c0)",
                                            "glEnableClientState(0x8078)"};
    // std::search finds an unbroken run only, so no other call may come between these three.
    auto at = std::search(t.begin(), t.end(), units.begin(), units.end());
    ASSERT_NE(at, t.end());
    const std::vector<std::string> unit1 = {"glActiveTexture(0x84c1)", "glClientActiveTexture(0x84c1)",
                                            "glDisableClientState(0x8078)", "glClientActiveTexture(0x84c0)",
                                            "glActiveTexture(0x84c0)"};
    EXPECT_NE(std::search(t.begin(), t.end(), unit1.begin(), unit1.end()), t.end());
    EXPECT_EQ(fake.count(TSC_GL_glNormalPointer), 0u);
    // The position pointer is set last, after the other arrays.
    EXPECT_EQ(t.back().substr(0, 15), "glVertexPointer");

    // Without positions or colours: vertex array off, current colour white.
    TScVertexBuffer bare;
    bare.clear();
    ASSERT_TRUE(bare.allocate(3, VF_NORMAL));
    fake.clear();
    device->setVertexBuffer(&bare);
    EXPECT_EQ(fake.count(TSC_GL_glVertexPointer), 0u);
    EXPECT_EQ(trace().back(), "glDisableClientState(0x8074)");
    // GL leaves the current colour undefined after drawing with a colour array, so it is set to
    // white whenever a buffer has no colours.
    EXPECT_EQ(trace()[1], "glColor4x(0x10000,0x10000,0x10000,0x10000)");
    EXPECT_EQ(device->getVertexBuffer(), &bare);

    // release() finds the device through the global link, and the device can then drop its binding
    // to the buffer.
    tscSetGraphicsDevice(device);
    vb.release();
    bare.release();
    tscSetGraphicsDevice(nullptr);
    EXPECT_EQ(device->getVertexBuffer(), nullptr);  // released while bound
}

TEST_F(TScGLDeviceFake, DrawAppliesStageSamplingAndGuardsRanges) {
    TScVertexBuffer vb;
    vb.clear();
    ASSERT_TRUE(vb.allocate(4, VF_POSITION | VF_TEXCOORD0 | VF_TEXCOORD1));
    device->setVertexBuffer(&vb);
    // The two stages get different settings, wrap on stage 0 and filter on stage 1, so that the
    // trace shows each going to its own unit.
    device->setRenderState(RS_WRAP_V, 0);
    device->setRenderState(RS_TEXTURE_STAGE, 1);
    device->setRenderState(RS_MAG_FILTER, 1);
    fake.clear();
    device->drawPrimitive(PRIM_TRIANGLE_FAN, 0, 4, 0, 0);
    // GL keeps filter and wrap modes with the texture, so both stages are sent again at each draw.
    // Stage 0 clamps in v (0x812f) and stage 1 magnifies with nearest (0x2600). The selected stage
    // is made active again before the draw.
    EXPECT_EQ(trace(), (std::vector<std::string>{
                           "glActiveTexture(0x84c0)", "glTexParameterx(0xde1,0x2800,0x2601)",
                           "glTexParameterx(0xde1,0x2801,0x2601)", "glTexParameterx(0xde1,0x2802,0x2901)",
                           "glTexParameterx(0xde1,0x2803,0x812f)", "glActiveTexture(0x84c1)",
                           "glTexParameterx(0xde1,0x2800,0x2600)", "glTexParameterx(0xde1,0x2801,0x2601)",
                           "glTexParameterx(0xde1,0x2802,0x2901)", "glTexParameterx(0xde1,0x2803,0x2901)",
                           "glActiveTexture(0x84c1)", "glDrawArrays(6,0,4)"}));
    TScIndexBuffer ib;
    ASSERT_TRUE(fourVertexIndices(ib, 6));
    device->setIndexBuffer(&ib);
    fake.clear();
    // Starts at index 2 and takes 4, which just fits the 6 indices; the next draw would need 3 + 4
    // = 7.
    device->drawPrimitive(PRIM_LINES, 2, 4, 0, 0);
    device->drawPrimitive(PRIM_TRIANGLES, 3, 4, 0, 0);  // past the end: dropped
    // A primitive type the device does not know is drawn as points.
    device->drawPrimitive(static_cast<TScPrimitiveType>(9), 0, 1, 0, 0);
    auto draws = fake.of(TSC_GL_glDrawElements);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].args[0], GL_LINES);
    // The start becomes an address: two 16-bit indices into the array.
    EXPECT_EQ(draws[0].args[3], reinterpret_cast<intptr_t>(ib.indices + 2));
    EXPECT_EQ(draws[1].args[0], GL_POINTS);
    // Without an index buffer the range is checked against the vertex count instead.
    device->setIndexBuffer(nullptr);
    fake.clear();
    device->drawPrimitive(PRIM_TRIANGLES, 2, 3, 0, 0);  // 5 > 4 vertices: dropped
    EXPECT_EQ(fake.count(TSC_GL_glDrawArrays), 0u);
    tscSetGraphicsDevice(device);
    vb.release();
    tscSetGraphicsDevice(nullptr);
}

TEST_F(TScGLDeviceFake, IndexedDrawsStayInsideTheVertexBuffer) {
    TScVertexBuffer vb;
    vb.clear();
    ASSERT_TRUE(vb.allocate(4, VF_POSITION));
    device->setVertexBuffer(&vb);
    struct Case {
        const char* what;
        std::vector<uint16_t> indices;
        bool unlock;
        bool drawn;
    };
    // An index must be below the vertex count of 4, so 65535 and 4 each drop the whole draw, not
    // just one triangle. The last row has valid indices and is dropped only because they were
    // never unlocked.
    const Case cases[] = {
        {"every index names a vertex", {0, 1, 2, 2, 3, 0}, true, true},
        {"index 65535", {0, 1, 2, 2, 3, 65535}, true, false},
        {"one past the last vertex", {4, 1, 2}, true, false},
        {"written but never unlocked", {0, 1, 2}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScIndexBuffer ib;
        ASSERT_TRUE(ib.allocate(static_cast<int32_t>(c.indices.size())));
        ib.lock(0);
        std::copy(c.indices.begin(), c.indices.end(), ib.indices);
        if (c.unlock)
            ib.unlock();
        device->setIndexBuffer(&ib);
        fake.clear();
        device->drawPrimitive(PRIM_TRIANGLES, 0, ib.count, 0, 0);
        EXPECT_EQ(fake.count(TSC_GL_glDrawElements), c.drawn ? 1u : 0u);
        // The index buffer dies with this loop pass, so the device must not keep it bound.
        device->setIndexBuffer(nullptr);
    }

    // Indices rewritten under a lock count from the next unlock; while locked nothing is drawn.
    TScIndexBuffer ib;
    ASSERT_TRUE(fourVertexIndices(ib, 6));
    device->setIndexBuffer(&ib);
    ib.lock(0);
    ib.indices[5] = 9;
    fake.clear();
    // Dropped because the buffer is still locked.
    device->drawPrimitive(PRIM_TRIANGLES, 0, 6, 0, 0);
    ib.unlock();
    // Dropped too: the unlock brought in index 9, which is past the four vertices.
    device->drawPrimitive(PRIM_TRIANGLES, 0, 6, 0, 0);
    ib.lock(0);
    ib.indices[5] = 3;
    ib.unlock();
    device->drawPrimitive(PRIM_TRIANGLES, 0, 6, 0, 0);
    // Counts all three draws since the clear; only the last, with index 5 back in range, reaches
    // GL.
    EXPECT_EQ(fake.count(TSC_GL_glDrawElements), 1u);
    device->setIndexBuffer(nullptr);
    tscSetGraphicsDevice(device);
    vb.release();
    tscSetGraphicsDevice(nullptr);
}

TEST(TScGLDevice, BufferObjectPathWhenTheDriverOffersIt) {
    TScFakeGL fake;
    fake.extensions = "GL_OES_fixed_point GL_ARB_vertex_buffer_object";
    TScGLDevice device(fake.table);
    ASSERT_TRUE(device.open(0));
    // The comparison is for equality, so with buffer objects in use the paletted texture flag is
    // off.
    EXPECT_EQ(device.getFlags(), TScGLDevice::FLAG_BUFFER_OBJECTS);
    TScVertexBuffer vb;
    vb.clear();
    ASSERT_TRUE(vb.allocate(5, VF_POSITION | VF_COLOUR | VF_TEXCOORD2));
    fake.clear();
    device.uploadVertexBuffer(&vb);
    auto gen = fake.of(TSC_GL_glGenBuffersARB);
    ASSERT_EQ(gen.size(), 1u);
    // Seven names are taken in one call, whatever the buffer contains; only the three arrays it
    // has are then filled.
    EXPECT_EQ(gen[0].args[0], 7);
    auto data = fake.of(TSC_GL_glBufferDataARB);
    ASSERT_EQ(data.size(), 3u);  // positions, colours, set 2
    // Sizes in bytes for 5 vertices: 5 * 12 for positions, 5 * 4 for colours and 5 * 8 for a
    // coordinate pair.
    EXPECT_EQ(data[0].args[1], 60);
    EXPECT_EQ(data[1].args[1], 20);
    EXPECT_EQ(data[2].args[1], 40);
    EXPECT_EQ(data[1].args[3], GL_STATIC_DRAW);
    fake.clear();
    device.setVertexBuffer(&vb);
    auto ptr = fake.of(TSC_GL_glVertexPointer);
    ASSERT_EQ(ptr.size(), 1u);
    EXPECT_EQ(ptr[0].args[3], 0);  // offset into the bound buffer object
    fake.clear();
    // No device is current in this test, so the GL names are given back directly before the
    // buffer's own memory is released.
    device.releaseVertexBuffer(&vb);
    auto del = fake.of(TSC_GL_glDeleteBuffersARB);
    ASSERT_EQ(del.size(), 1u);
    // The same seven names must go back, including those that were never filled.
    EXPECT_EQ(del[0].values, gen[0].values);
    vb.release();
}

TEST(TScGLDevice, ClientArraysWhenABufferObjectEntryIsMissing) {
    // The driver names the extension but one entry does not resolve: drawing from buffer objects
    // would bind nothing and hand GL offsets as pointers.
    for (int missing = TSC_GL_glBindBufferARB; missing <= TSC_GL_glBufferDataARB; ++missing) {
        // The loop runs over the table by entry number, so it covers each entry between
        // glBindBufferARB and glBufferDataARB.
        SCOPED_TRACE(tscGlEntryName(missing));
        TScFakeGL fake;
        fake.extensions = "GL_OES_fixed_point GL_ARB_vertex_buffer_object";
        // The slot is emptied before open, where the device decides whether to use buffer objects.
        fake.table.slots()[missing] = nullptr;
        TScGLDevice device(fake.table);
        ASSERT_TRUE(device.open(0));
        // Neither flag is set: the extension is named, which rules out paletted textures, yet its
        // entries are incomplete, which rules out buffer objects.
        EXPECT_EQ(device.getFlags(), 0u);
        TScVertexBuffer vb;
        vb.clear();
        ASSERT_TRUE(vb.allocate(3, VF_POSITION));
        fake.clear();
        device.uploadVertexBuffer(&vb);
        device.setVertexBuffer(&vb);
        EXPECT_EQ(fake.count(TSC_GL_glGenBuffersARB) + fake.count(TSC_GL_glBindBufferARB) +
                      fake.count(TSC_GL_glBufferDataARB),
                  0u);
        auto ptr = fake.of(TSC_GL_glVertexPointer);
        ASSERT_EQ(ptr.size(), 1u);
        // With client arrays GL gets the real address of the positions, where the buffer object
        // path passes offset 0.
        EXPECT_EQ(ptr[0].args[3], reinterpret_cast<intptr_t>(vb.position));
        // Unbound first, so the device holds no pointer to the buffer when its memory goes.
        device.setVertexBuffer(nullptr);
        device.releaseVertexBuffer(&vb);
        vb.release();
    }
}

TEST(TScGLDevice, ResetRebuildsAndReappliesBindings) {
    TScFakeGL fake;
    TScGLDevice device(fake.table);
    ASSERT_TRUE(device.open(0));
    TScVertexBuffer vb;
    vb.clear();
    ASSERT_TRUE(vb.allocate(3, VF_POSITION | VF_COLOUR));
    device.uploadVertexBuffer(&vb);
    device.setVertexBuffer(&vb);
    TScViewport vp{0, 0, 64, 32, fx(0), fx(0)};
    // Viewport, binding and blend state are set before the reset, so that the counts below show
    // which of them are sent again.
    device.setViewport(vp);
    device.setRenderState(RS_BLEND, 1);
    fake.clear();
    EXPECT_FALSE(device.onSystemEvent(TSC_EVENT_DEVICE_RESET, 0, 0));
    // The reset closes the whole EGL session and opens a new one, so all GL state starts afresh.
    EXPECT_EQ(fake.count(TSC_GL_eglTerminate), 1u);
    EXPECT_EQ(fake.count(TSC_GL_eglInitialize), 1u);
    // Once by the re-upload of the bound buffer, once by re-applying the binding.
    EXPECT_EQ(fake.count(TSC_GL_glVertexPointer), 2u);
    EXPECT_EQ(fake.count(TSC_GL_glViewport), 1u);
    // World, view and projection are each set again, and each loads a matrix.
    EXPECT_EQ(fake.count(TSC_GL_glLoadMatrixx), 3u);
    // One material takes three calls: ambient, diffuse and specular.
    EXPECT_EQ(fake.count(TSC_GL_glMaterialxv), 3u);
    int32_t blend = 0;
    device.getRenderState(RS_BLEND, blend);
    EXPECT_EQ(blend, 1);  // shadow kept, not re-applied to GL
    fake.clear();
    // An event other than the reset must not touch GL at all.
    EXPECT_FALSE(device.onSystemEvent(3, 0, 0));
    EXPECT_TRUE(fake.calls.empty());
    tscSetGraphicsDevice(&device);
    vb.release();
    // The device is a local here, so the link is cleared before it is destroyed.
    tscSetGraphicsDevice(nullptr);
}
