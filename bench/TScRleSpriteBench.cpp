// Run-length sprites drawn onto a 256 x 256 16-bit surface against pixman OVER of the same art.
// Keyed art (magenta holes, a quarter of the pixels in short runs) against an a1r5g5b5 source;
// art with alpha (three quarters opaque, the rest translucent) against an r5g6b5 source through
// an a8 mask. The sprite skips its holes and copies its opaque runs without reading the
// destination; pixman widens r5g6b5 to 32 bits, blends and packs back.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/graphics/pixels/TScMemorySurface.h"
#include "engine/graphics/pixels/TScRleSprite.h"

namespace {

constexpr int kSide = 256;

struct Art {
    std::unique_ptr<TScMemorySurface> surface;  // what the sprite is made from
    std::vector<uint16_t> colour;               // r5g6b5 (or a1r5g5b5 for keyed art) for pixman
    std::vector<uint8_t> alpha;                 // a8 mask for art with alpha
};

Art makeArt(bool translucent) {
    Art art;
    std::mt19937 rng(9);
    art.colour.resize(kSide * kSide);
    art.alpha.resize(kSide * kSide);
    if (!translucent) {
        art.surface.reset(TScMemorySurface::create(kSide, kSide, PF_RGB555_16));
        uint16_t* p = reinterpret_cast<uint16_t*>(art.surface->getPixels());
        for (int i = 0; i < kSide * kSide; ++i) {
            p[i] = (i % 16) < 4 ? uint16_t(0xF81F) : uint16_t(rng() & 0xFFDF);
            art.colour[size_t(i)] =
                p[i] == 0xF81F ? 0 : uint16_t(0x8000 | (p[i] >> 1 & 0x7FE0) | (p[i] & 0x1F));
        }
        return art;
    }
    art.surface.reset(TScMemorySurface::create(kSide, kSide, PF_ARGB8888));
    uint32_t* p = reinterpret_cast<uint32_t*>(art.surface->getPixels());
    for (int i = 0; i < kSide * kSide; ++i) {
        const uint32_t a = rng() % 4 ? 255 : rng() & 255, rgb = rng() & 0xFFFFFF;
        p[i] = a << 24 | rgb;
        art.colour[size_t(i)] = uint16_t((rgb >> 8 & 0xF800) | (rgb >> 5 & 0x07E0) | (rgb >> 3 & 0x1F));
        art.alpha[size_t(i)] = uint8_t(a);
    }
    return art;
}

std::unique_ptr<TScMemorySurface> background() {
    std::unique_ptr<TScMemorySurface> s(TScMemorySurface::create(kSide, kSide, PF_RGB555_16));
    std::mt19937 rng(2);
    uint16_t* p = reinterpret_cast<uint16_t*>(s->getPixels());
    for (int i = 0; i < kSide * kSide; ++i) p[i] = uint16_t(rng() & 0xFFDF);
    return s;
}

void BM_RleSpriteDraw(benchmark::State& state) {
    const bool translucent = state.range(0) != 0;
    Art art = makeArt(translucent);
    // Keyed art: the key colour marks the holes; art with alpha: pixels of alpha level 0 are holes.
    std::unique_ptr<TScRleSprite> sprite(
        translucent ? TScRleSprite::create(art.surface.get(), 0xFF000000u, 0)
                    : TScRleSprite::create(art.surface.get(), 0x00FFFFFF, 0x00FF00FF));
    auto dst = background();
    const TScRectangle clip{0, 0, kSide, kSide};
    if (!sprite) {
        state.SkipWithError("sprite not made");
        return;
    }
    for (auto _ : state) {
        sprite->draw(dst.get(), clip, 0, 0, BLEND_COPY, 255);
        benchmark::DoNotOptimize(dst->getPixels());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_RleSpriteDraw)->ArgName("translucent")->Arg(0)->Arg(1);

void BM_PixmanSpriteOver(benchmark::State& state) {
    const bool translucent = state.range(0) != 0;
    Art art = makeArt(translucent);
    auto dst = background();
    pixman_image_t* s = pixman_image_create_bits(translucent ? PIXMAN_r5g6b5 : PIXMAN_a1r5g5b5, kSide, kSide,
                                                 reinterpret_cast<uint32_t*>(art.colour.data()), kSide * 2);
    pixman_image_t* m = translucent
                            ? pixman_image_create_bits(PIXMAN_a8, kSide, kSide,
                                                       reinterpret_cast<uint32_t*>(art.alpha.data()), kSide)
                            : nullptr;
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_r5g6b5, kSide, kSide,
                                                 reinterpret_cast<uint32_t*>(dst->getPixels()), kSide * 2);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(dst->getPixels());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    pixman_image_unref(s);
    if (m)
        pixman_image_unref(m);
    pixman_image_unref(d);
}
BENCHMARK(BM_PixmanSpriteOver)->ArgName("translucent")->Arg(0)->Arg(1);

}  // namespace
