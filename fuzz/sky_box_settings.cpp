// Sky-box back-drop settings: each input is "sky.ini" beside one small panorama image; a back-drop
// that is made is drawn through the 2D layer into a direct frame buffer for three view directions,
// so every offset, loop count and colour it accepted is used.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/scene/extras/TSeSkyBoxBackDrop.h"
#include "fuzz/SceneExtrasFuzz.h"

namespace {

// A 12 x 6 panorama in the extras scene; the camera turns to look.
struct SkyScene : SceneExtrasFuzz {
    SkyScene() {
        panorama = image(12, 6, [](int32_t i) { return uint32_t(i * 0x030507); });
    }
    void look(int32_t dx, int32_t dy, int32_t dz) {
        camera->setDirection(TScFixed::fromInt(dx), TScFixed::fromInt(dy), TScFixed::fromInt(dz));
        camera->refresh();
    }

    std::vector<uint8_t> panorama;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SkyScene* scene = new SkyScene();
    if (size > (1u << 14))
        return 0;
    if (!scene->files.set(
            {{"sky.ini", data, size}, {"sky.tga", scene->panorama.data(), scene->panorama.size()}}))
        return 0;
    TSeSkyBoxBackDrop* backDrop = TSeSkyBoxBackDrop::create("sky.ini");
    if (!backDrop)
        return 0;
    if ((backDrop->getSkyColour() >> 24) != 0xFF || (backDrop->getGroundColour() >> 24) != 0xFF ||
        backDrop->getImageWidth() != 12)
        std::abort();
    const int32_t directions[3][3] = {{0, 0, 1}, {1, 3, -1}, {-2, -5, 1}};
    for (const auto& d : directions) {
        scene->look(d[0], d[1], d[2]);
        backDrop->render(scene->context);
    }
    delete backDrop;
    return 0;
}
