// Lens-flare settings files: each input is "flares.ini" beside one small flare image, read over a
// scene with named nodes; lens flares that are made are rendered from three light positions into
// a direct frame buffer and through the 2D layer, so every count, place and fade they accepted is
// used.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/scene/extras/TSeLensFlare.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "fuzz/SceneExtrasFuzz.h"

namespace {

// Helpers "sun" and "moon" (disabled) in the extras scene, and one small flare image.
struct FlareScene : SceneExtrasFuzz {
    FlareScene() {
        sun = TSeGraphHelper::create(graph, 2);
        graph->attach(0, 2);
        sun->setName("sun");
        TSeGraphHelper* moon = TSeGraphHelper::create(graph, 3);
        graph->attach(0, 3);
        moon->setName("moon");
        moon->setEnabled(false);
        flareImage = image(5, 5, [](int32_t i) { return i % 3 ? 0xC08040u : 0u; });
    }
    void placeSun(int32_t x, int32_t y, int32_t z) {
        sun->setPosition(TScFixed::fromInt(x), TScFixed::fromInt(y), TScFixed::fromInt(z));
        sun->refresh();
    }

    TSeGraphHelper* sun = nullptr;
    std::vector<uint8_t> flareImage;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FlareScene* scene = new FlareScene();
    if (size > (1u << 14))
        return 0;
    if (!scene->files.set(
            {{"flares.ini", data, size}, {"flare.tga", scene->flareImage.data(), scene->flareImage.size()}}))
        return 0;
    for (TSeLensFlare::DrawPath path : {TSeLensFlare::PATH_FRAME_BUFFER, TSeLensFlare::PATH_2D_LAYER}) {
        TSeLensFlare* flares = TSeLensFlare::create(scene->graph, "flares.ini", path);
        if (!flares)
            return 0;
        if (flares->getFlareCount() < 1 || flares->getFlareCount() > TSeLensFlare::kMaxFlares ||
            flares->getTargetCount() > TSeLensFlare::kMaxTargets)
            std::abort();
        for (int32_t t = 0; t < flares->getTargetCount(); ++t) {
            const int32_t brightness = flares->getTargetBrightness(t).raw();
            if (brightness < 0 || brightness > 65536)
                std::abort();
        }
        const int32_t lights[3][3] = {{0, 0, 20}, {30, -20, 25}, {-3, 2, 900}};
        for (const auto& light : lights) {
            scene->placeSun(light[0], light[1], light[2]);
            flares->render(scene->context);
        }
        delete flares;
    }
    return 0;
}
