// The GL device's own cost: a fixed scene of 100 draws a frame (texture, blend and world matrix
// change before each tube mesh of about 900 triangles, as a scene batch does), headless on Mesa's
// llvmpipe, drawn through the device against the same GL calls made directly from the device's
// entry table. Both sides clear and present through the device and wait for the frame with
// glFinish, so the difference is the device's bookkeeping (state table copies, matrix products,
// texture look-ups); the rest of each frame is Mesa's rasterising, the same on both sides.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/graphics/device/TSc3DHelpers.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/device/TScGLTexture.h"
#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScRenderStateTable.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/graphics/pixels/TScMemorySurface.h"

namespace {

constexpr int32_t ONE = 0x10000;
constexpr int kDrawsPerFrame = 100;
constexpr int32_t kColumns = 20, kStrip = 2 * (24 + 1);

TScFixed fx(int32_t raw) {
    return TScFixed::fromRaw(raw);
}

TScMatrix4 worldOf(int i) {
    TScMatrix4 world;
    world.setIdentity();
    world.m[12] = fx((i % 10 - 5) * ONE / 6);
    world.m[13] = fx((i / 10 - 5) * ONE / 6);
    return world;
}

// The device opened on a headless surface with the scene's mesh and two opaque textures bound.
struct Scene {
    TScGLDevice device;
    TScGLTarget target;
    TScVertexBuffer* vb = nullptr;
    TScIndexBuffer* ib = nullptr;
    TScSurface* images[2] = {};
    TScTexture* textures[2] = {};
    bool open = false;

    Scene() {
        if (!device.open(0))
            return;
        open = true;
        tscSetGraphicsDevice(&device);
        int32_t count = 0;
        tscCreateTubeMesh(&vb, &ib, &count, 24, 20, fx(ONE / 4), fx(ONE / 3), fx(2 * ONE), fx(0), fx(ONE / 5),
                          fx(ONE), fx(ONE), fx(2 * ONE), fx(3 * ONE));
        vb->upload();
        images[0] = TScSurface::create(64, 64, PF_XRGB8888);
        images[1] = TScSurface::create(64, 64, PF_RGB555_16);
        images[0]->clear(0xFF8040C0);
        images[1]->clear(0xFF20A060);
        textures[0] = device.createTexture(images[0], 0);
        textures[1] = device.createTexture(images[1], 0);
        TScViewport vp{0, 0, target.width, target.height, fx(0), fx(ONE)};
        device.setViewport(vp);
        TScMatrix4 proj;
        proj.setIdentity();
        device.setMatrix(MATRIX_PROJECTION, proj);
        device.setIndexBuffer(ib);
        device.setVertexBuffer(vb);
    }
    ~Scene() {
        if (!open)
            return;
        device.setVertexBuffer(nullptr);
        device.setIndexBuffer(nullptr);
        for (TScTexture* t : textures) delete t;
        for (TScSurface* s : images) delete s;
        vb->release();
        delete vb;
        delete ib;
        tscSetGraphicsDevice(nullptr);
    }
    void beginFrame() { device.clear(0x203040, fx(ONE), 7); }
    void endFrame() {
        device.invalidateRect(nullptr);
        device.present();
        device.entries().glFinish();
    }
};

void drawThroughDevice(Scene& scene) {
    TScGLDevice& device = scene.device;
    for (int i = 0; i < kDrawsPerFrame; ++i) {
        device.setTexture(scene.textures[i & 1]);
        device.setRenderState(RS_BLEND, i & 2);
        device.setMatrix(MATRIX_WORLD, worldOf(i));
        device.drawPrimitive(PRIM_TRIANGLE_STRIP, (i % kColumns) * kStrip, kStrip, 0, 0);
    }
}

// The calls the device makes for each draw of this scene (opaque textures, texture unit 0 only),
// with the model-view matrix formed the way the device forms it.
struct DirectCalls {
    explicit DirectCalls(Scene& scene) : gl(scene.device.entries()), indices(scene.ib->indices) {
        scene.device.getRenderState(RS_MAG_FILTER, mag);
        scene.device.getRenderState(RS_MIN_FILTER, min);
        scene.device.getRenderState(RS_WRAP_U, wrapU);
        scene.device.getRenderState(RS_WRAP_V, wrapV);
        scene.device.getMatrix(MATRIX_VIEW, view);
        for (int k = 0; k < 2; ++k) names[k] = static_cast<TScGLTexture*>(scene.textures[k])->glName();
    }
    void draw() {
        for (int i = 0; i < kDrawsPerFrame; ++i) {
            gl.glEnable(GL_TEXTURE_2D);
            gl.glBindTexture(GL_TEXTURE_2D, names[i & 1]);
            gl.glDisable(GL_ALPHA_TEST);
            gl.glAlphaFuncx(GL_GREATER, 0);
            if (i & 2)
                gl.glEnable(GL_BLEND);
            else
                gl.glDisable(GL_BLEND);
            const TScMatrix4 modelView = worldOf(i) * view;
            gl.glMatrixMode(GL_MODELVIEW);
            gl.glLoadMatrixx(reinterpret_cast<const GLfixed*>(modelView.m));
            gl.glActiveTexture(GL_TEXTURE0);
            gl.glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag == 2 ? GL_LINEAR : GL_NEAREST);
            gl.glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min == 2 ? GL_LINEAR : GL_NEAREST);
            gl.glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapU == 1 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
            gl.glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapV == 1 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
            gl.glActiveTexture(GL_TEXTURE0);
            gl.glDrawElements(GL_TRIANGLE_STRIP, kStrip, GL_UNSIGNED_SHORT,
                              indices + (i % kColumns) * kStrip);
        }
    }

    TScGLEntries& gl;
    const uint16_t* indices;
    int32_t mag = 0, min = 0, wrapU = 0, wrapV = 0;
    TScMatrix4 view;
    GLuint names[2] = {};
};

// One frame drawn either way, read back before presenting.
std::vector<uint8_t> frame(Scene& scene, bool direct) {
    scene.beginFrame();
    if (direct)
        DirectCalls(scene).draw();
    else
        drawThroughDevice(scene);
    std::vector<uint8_t> pixels(size_t(scene.target.width) * scene.target.height * 4);
    scene.device.entries().glReadPixels(0, 0, scene.target.width, scene.target.height, GL_RGBA,
                                        GL_UNSIGNED_BYTE, pixels.data());
    scene.endFrame();
    return pixels;
}

void runScene(benchmark::State& state, bool direct) {
    Scene scene;
    if (!scene.open) {
        state.SkipWithError("no headless EGL/GLES device");
        return;
    }
    if (frame(scene, true) != frame(scene, false)) {
        state.SkipWithError("the direct calls draw another picture than the device");
        return;
    }
    DirectCalls calls(scene);
    for (auto _ : state) {
        scene.beginFrame();
        if (direct)
            calls.draw();
        else
            drawThroughDevice(scene);
        scene.endFrame();
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}

void BM_GLDeviceScene_Device(benchmark::State& state) {
    runScene(state, false);
}
BENCHMARK(BM_GLDeviceScene_Device)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GLDeviceScene_DirectGL(benchmark::State& state) {
    runScene(state, true);
}
BENCHMARK(BM_GLDeviceScene_DirectGL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
