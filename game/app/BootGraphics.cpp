/*
 * Opens the GL device and the 2D image manager, keeps one badge image between frames, and draws an
 * animation that depends only on the frame number and the screen size. Creation must run first, in
 * the order device, image manager, badge. Drawing fetches the device and the manager anew each
 * frame and leaves out whatever is absent.
 */
#include "game/app/BootGraphics.h"

#include "engine/core/math/TScMath.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScPlatform.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/graphics/pixels/TScSurface.h"

namespace {

// A 64x64 chequered badge in the native 16-bit format, drawn through the 2D layer.
TSc2DImage* g_badge = nullptr;

// Paints the pattern into a surface and turns that into an image. Null means that either step
// failed; the surface is deleted here only when no image was made from it.
TSc2DImage* createBadge(TSc2DImageManager* manager) {
    TScSurface* surface = TScSurface::create(64, 64, PF_RGB555_16);
    if (surface == nullptr)
        return nullptr;
    surface->clear(0xFFF0C020);
    for (int32_t y = 0; y < 64; y += 16) {
        // Odd rows start one square further right: row y=0 fills x=0 and 32, row y=16 fills x=16
        // and 48. That gives eight dark squares over the yellow ground.
        for (int32_t x = (y / 16 % 2) * 16; x < 64; x += 32) surface->fillRect(x, y, 16, 16, 0xFF202020);
    }
    TSc2DImage* image = manager->createImage(surface, TSC_2D_POSITION | TSC_2D_PIVOT);
    if (image == nullptr) {
        delete surface;
        return nullptr;
    }
    image->setPivot(TScVector2(TScFixed::fromRaw(0), TScFixed::fromRaw(0)));
    return image;
}

}  // namespace

bool bootCreateGraphics() {
    // The platform says where to draw: the engine window's native window, or (headless) nowhere,
    // so the device draws into an offscreen surface.
    const TScWindowTarget window = tscPlatform()->getWindowTarget(tscWinceState().window);
    TScGLTarget target;
    // A zero window handle selects offscreen drawing; the size still comes from the core in both
    // cases.
    target.headless = window.nativeWindow == 0;
    target.nativeDisplay = window.nativeDisplay;
    target.nativeWindow = window.nativeWindow;
    target.swapInterval = window.swapInterval;
    target.width = TScCore::getScreenWidth();
    target.height = TScCore::getScreenHeight();
    TScGLDevice* device = TScGLDevice::create(0, target);
    if (device == nullptr)
        return false;
    TScDevice2DImageManager* manager = TScDevice2DImageManager::create();
    if (manager == nullptr)
        return false;
    device->setImageReupload(tscReuploadImages);
    g_badge = createBadge(manager);
    return g_badge != nullptr;
}

void bootReleaseGraphics() {
    delete g_badge;
    g_badge = nullptr;
}

void bootDrawFrame(int frame) {
    TScGraphicsDevice* device = TScCore::getGraphicsDevice();
    if (device == nullptr)
        return;
    // The device starts with an empty viewport; the 2D layer puts back whatever it found.
    const TScViewport full = {0,
                              0,
                              TScCore::getScreenWidth(),
                              TScCore::getScreenHeight(),
                              TScFixed::fromRaw(0),
                              TScFixed::fromRaw(TSC_FIXED_ONE)};
    device->setViewport(full);
    // Grows by 8 a frame and wraps after 32: frame 31 gives 248, frame 32 gives 0. It is OR-ed
    // into the green byte, whose base bit 0x20 therefore stays set.
    const uint32_t shade = static_cast<uint32_t>(frame * 8) & 0xFF;
    device->clear(0x102040u | shade << 8, TScFixed::fromRaw(TSC_FIXED_ONE), 7);
    // A triangle that turns with the frame count, drawn with per-vertex colours.
    TScVertexBuffer vb;
    vb.clear();
    if (vb.allocate(3, VF_POSITION | VF_COLOUR)) {
        const TScFixed step = TScFixed::fromRaw(TSC_FIXED_TWO_PI / 3);
        // The angle depends on the frame number alone, so a given frame looks the same in every
        // run.
        const TScFixed turn = TScFixed::fromRaw(frame * 2000);
        const uint32_t colours[3] = {0xFFFF4040u, 0xFF40FF40u, 0xFF4040FFu};
        for (int i = 0; i < 3; ++i) {
            const TScFixed a = turn + step * i;
            // The corners lie a third of a turn apart on a circle of radius one half around the
            // origin. Each takes three entries, so corner 2 fills entries 6, 7 and 8.
            vb.position[3 * i] = TScMath::cos(a) * TScFixed::fromRaw(TSC_FIXED_HALF);
            vb.position[3 * i + 1] = TScMath::sin(a) * TScFixed::fromRaw(TSC_FIXED_HALF);
            vb.position[3 * i + 2] = TScFixed::fromRaw(0);
            vb.colour[i] = colours[i];
        }
        // Without culling the triangle shows whichever way its corners wind.
        device->setRenderState(RS_CULL_MODE, CULL_NONE);
        device->setRenderState(RS_SHADE_MODE, 4);
        vb.upload();
        device->setVertexBuffer(&vb);
        device->drawPrimitive(PRIM_TRIANGLES, 0, 3, 0, 0);
        // The buffer is a local object, so the device must let go of it before it is released and
        // goes out of scope.
        device->setVertexBuffer(nullptr);
    }
    vb.release();

    TSc2DImageManager* manager = tscGetImageManager();
    if (manager != nullptr && g_badge != nullptr) {
        const int32_t width = TScCore::getScreenWidth();
        const int32_t height = TScCore::getScreenHeight();
        manager->begin2D();
        manager->fillRect(0, height - 24, width, 24, 0xC0000000u);
        // The badge moves 4 pixels a frame and jumps back to x=16. On a screen 640 wide the
        // remainder runs from 0 to 540, so frame 136 (544 % 544 = 0) starts over.
        g_badge->drawAt(TScFixed::fromInt(16 + frame * 4 % (width - 96)), TScFixed::fromInt(16));
        manager->drawLineAntialiased(TScFixed::fromInt(8), TScFixed::fromInt(height - 12),
                                     TScFixed::fromInt(width - 8), TScFixed::fromInt(height - 12),
                                     0xFFFFFFFFu);
        manager->end2D();
    }
    device->invalidateRect(nullptr);
}
