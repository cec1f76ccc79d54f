#include "game/app/BootGraphics.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "engine/core/TScCore.h"
#include "engine/core/TScMath.h"
#include "engine/core/TScPlatform.h"
#include "engine/graphics/TScGLDevice.h"
#include "engine/graphics/TScVertexBuffer.h"
#include "engine/platform/TScSdlPlatform.h"

namespace {

// The X11 display and window behind the SDL window; false without one (headless, Wayland).
bool nativeWindow(TScGLTarget& target) {
    auto* sdl = dynamic_cast<TScSdlPlatform*>(tscPlatform());
    if (sdl == nullptr || sdl->sdlWindow() == nullptr)
        return false;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl->sdlWindow(), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    target.headless = false;
    target.nativeDisplay = info.info.x11.display;
    target.nativeWindow = static_cast<uintptr_t>(info.info.x11.window);
    return true;
#else
    return false;
#endif
}

}  // namespace

bool bootCreateGraphics() {
    TScGLTarget target;
    target.width = TScCore::getScreenWidth();
    target.height = TScCore::getScreenHeight();
    nativeWindow(target);
    return TScGLDevice::create(0, target) != nullptr;
}

void bootDrawFrame(int frame) {
    TScGraphicsDevice* device = TScCore::getGraphicsDevice();
    if (device == nullptr)
        return;
    const uint32_t shade = static_cast<uint32_t>(frame * 8) & 0xFF;
    device->clear(0x102040u | shade << 8, TScFixed::fromRaw(TSC_FIXED_ONE), 7);
    // A triangle that turns with the frame count, drawn with per-vertex colours.
    TScVertexBuffer vb;
    vb.clear();
    if (vb.allocate(3, VF_POSITION | VF_COLOUR)) {
        const TScFixed step = TScFixed::fromRaw(TSC_FIXED_TWO_PI / 3);
        const TScFixed turn = TScFixed::fromRaw(frame * 2000);
        const uint32_t colours[3] = {0xFFFF4040u, 0xFF40FF40u, 0xFF4040FFu};
        for (int i = 0; i < 3; ++i) {
            const TScFixed a = turn + step * i;
            vb.position[3 * i] = TScMath::cos(a) * TScFixed::fromRaw(TSC_FIXED_HALF);
            vb.position[3 * i + 1] = TScMath::sin(a) * TScFixed::fromRaw(TSC_FIXED_HALF);
            vb.position[3 * i + 2] = TScFixed::fromRaw(0);
            vb.colour[i] = colours[i];
        }
        device->setRenderState(RS_CULL_MODE, CULL_NONE);
        device->setRenderState(RS_SHADE_MODE, 4);
        vb.upload();
        device->setVertexBuffer(&vb);
        device->drawPrimitive(PRIM_TRIANGLES, 0, 3, 0, 0);
        device->setVertexBuffer(nullptr);
    }
    vb.release();
    device->invalidateRect(nullptr);
}
