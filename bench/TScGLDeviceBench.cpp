// Draw calls per second through the GL device, headless on Mesa's llvmpipe (informational: no
// other implementation of the same device exists to compare with). Each call draws a tube mesh of
// about 900 triangles with a texture, blend and matrix change in between, as a scene batch does.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/graphics/device/TSc3DHelpers.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/graphics/pixels/TScMemorySurface.h"

namespace {

constexpr int32_t ONE = 0x10000;
TScFixed fx(int32_t raw) {
    return TScFixed::fromRaw(raw);
}

void BM_GLDeviceDrawCalls(benchmark::State& state) {
    TScGLDevice device;
    TScGLTarget target;
    if (!device.open(0)) {
        state.SkipWithError("no headless EGL/GLES device");
        return;
    }
    tscSetGraphicsDevice(&device);
    TScVertexBuffer* vb = nullptr;
    TScIndexBuffer* ib = nullptr;
    int32_t count = 0;
    tscCreateTubeMesh(&vb, &ib, &count, 24, 20, fx(ONE / 4), fx(ONE / 3), fx(2 * ONE), fx(0), fx(ONE / 5),
                      fx(ONE), fx(ONE), fx(2 * ONE), fx(3 * ONE));
    vb->upload();
    TScSurface* images[2] = {TScSurface::create(64, 64, PF_ARGB8888),
                             TScSurface::create(64, 64, PF_RGB555_16)};
    images[0]->clear(0xFF8040C0);
    images[1]->clear(0xFF20A060);
    TScTexture* textures[2] = {device.createTexture(images[0], 0), device.createTexture(images[1], 0)};
    TScViewport vp{0, 0, target.width, target.height, fx(0), fx(ONE)};
    device.setViewport(vp);
    TScMatrix4 proj;
    proj.setIdentity();
    device.setMatrix(MATRIX_PROJECTION, proj);
    device.setIndexBuffer(ib);
    device.setVertexBuffer(vb);
    const int32_t columns = 20, strip = 2 * (24 + 1);
    constexpr int kDrawsPerFrame = 100;
    int64_t draws = 0;
    for (auto _ : state) {
        device.clear(0x203040, fx(ONE), 7);
        for (int i = 0; i < kDrawsPerFrame; ++i) {
            device.setTexture(textures[i & 1]);
            device.setRenderState(RS_BLEND, i & 2);
            TScMatrix4 world;
            world.setIdentity();
            world.m[12] = fx((i % 10 - 5) * ONE / 6);
            world.m[13] = fx((i / 10 - 5) * ONE / 6);
            device.setMatrix(MATRIX_WORLD, world);
            device.drawPrimitive(PRIM_TRIANGLE_STRIP, (i % columns) * strip, strip, 0, 0);
        }
        device.invalidateRect(nullptr);
        device.present();
        device.entries().glFinish();
        draws += kDrawsPerFrame;
    }
    state.SetItemsProcessed(draws);
    device.setVertexBuffer(nullptr);
    device.setIndexBuffer(nullptr);
    for (TScTexture* t : textures) delete t;
    for (TScSurface* s : images) delete s;
    vb->release();
    delete vb;
    delete ib;
    tscSetGraphicsDevice(nullptr);
}
BENCHMARK(BM_GLDeviceDrawCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
