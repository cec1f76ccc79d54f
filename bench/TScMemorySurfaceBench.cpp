// Native 16-bit blits (plain, keyed, scaled and mirrored), the generic blit, fills and a
// translucent fill, against pixman on the same buffers and against memset and memmove, the
// bandwidth limits of a fill and a copy. pixman has no native 5-6-5 arithmetic: where it blends
// (keyed OVER, alpha, the translucent fill) it widens r5g6b5 to 32 bits and packs the result back,
// while the engine blends its native 5-bit channels directly.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <memory>
#include <random>

#include "engine/graphics/pixels/TScMemorySurface.h"

namespace {

constexpr int kSide = 256;

std::unique_ptr<TScMemorySurface> randomSurface(uint32_t seed, bool withHoles) {
    std::unique_ptr<TScMemorySurface> s(TScMemorySurface::create(kSide, kSide, PF_RGB555_16));
    std::mt19937 rng(seed);
    uint16_t* p = reinterpret_cast<uint16_t*>(s->getPixels());
    for (int i = 0; i < kSide * kSide; ++i) p[i] = uint16_t(rng() & 0xFFDF);
    if (withHoles)  // a quarter of the pixels in short key runs, like sprite art
        for (int i = 0; i < kSide * kSide; i += 16) std::fill_n(p + i, 4, uint16_t(0xF81F));
    return s;
}

// A pixman image over a surface's own pixels.
pixman_image_t* wrap(TScMemorySurface* s, pixman_format_code_t format) {
    const int bytes = PIXMAN_FORMAT_BPP(format) / 8;
    return pixman_image_create_bits(format, s->getWidth(), s->getHeight(),
                                    reinterpret_cast<uint32_t*>(s->getPixels()), s->getWidth() * bytes);
}

// Times one pixman composite of width x height onto d, then drops the images.
void runComposite(benchmark::State& state, pixman_op_t op, pixman_image_t* s, pixman_image_t* m,
                  pixman_image_t* d, int width, int height) {
    for (auto _ : state) {
        pixman_image_composite32(op, s, m, d, 0, 0, 0, 0, 0, 0, width, height);
        benchmark::DoNotOptimize(pixman_image_get_data(d));
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    for (pixman_image_t* i : {s, m, d})
        if (i)
            pixman_image_unref(i);
}

// mode 0 copy, 1 alpha at 160; keyed: the source's key (magenta) is enabled.
void BM_Blit16(benchmark::State& state) {
    const bool keyed = state.range(0) != 0;
    const TScBlendMode mode = TScBlendMode(state.range(1));
    auto src = randomSurface(1, keyed), dst = randomSurface(2, false);
    src->setColourKey(0xFF00FF);
    src->enableColourKey(keyed);
    for (auto _ : state) {
        dst->blitAt(src.get(), 0, 0, mode, 160);
        benchmark::DoNotOptimize(dst->getPixels());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_Blit16)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"keyed", "mode"});

// The floor of a plain copy: one memmove of the same bytes.
void BM_Memmove16(benchmark::State& state) {
    auto src = randomSurface(1, false), dst = randomSurface(2, false);
    for (auto _ : state) {
        std::memmove(dst->getPixels(), src->getPixels(), size_t(kSide) * kSide * 2);
        benchmark::DoNotOptimize(dst->getPixels());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_Memmove16);

// pixman: SRC for a plain copy; a keyed copy is nearest to OVER from a 1-bit-alpha source
// (transparent pixels leave the destination alone); alpha uses a solid mask.
void BM_PixmanBlit16(benchmark::State& state) {
    const bool keyed = state.range(0) != 0;
    const bool alpha = state.range(1) != 0;
    auto src = randomSurface(1, keyed), dst = randomSurface(2, false);
    std::unique_ptr<uint16_t[]> keyedBits(new uint16_t[kSide * kSide]);
    const uint16_t* p = reinterpret_cast<const uint16_t*>(src->getPixels());
    for (int i = 0; i < kSide * kSide; ++i)  // same pixels as a1r5g5b5, key pixels transparent
        keyedBits[size_t(i)] = p[i] == 0xF81F ? 0 : uint16_t(0x8000 | (p[i] >> 1 & 0x7FE0) | (p[i] & 0x1F));
    pixman_image_t* s =
        keyed ? pixman_image_create_bits(PIXMAN_a1r5g5b5, kSide, kSide,
                                         reinterpret_cast<uint32_t*>(keyedBits.get()), kSide * 2)
              : wrap(src.get(), PIXMAN_r5g6b5);
    pixman_image_t* d = wrap(dst.get(), PIXMAN_r5g6b5);
    pixman_color_t level = {0, 0, 0, uint16_t(160 * 257)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&level);
    for (auto _ : state) {
        pixman_image_composite32(keyed || alpha ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, s, alpha ? mask : nullptr,
                                 d, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(dst->getPixels());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    pixman_image_unref(s);
    pixman_image_unref(d);
    pixman_image_unref(mask);
}
BENCHMARK(BM_PixmanBlit16)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"keyed", "alpha"});

// Nearest-neighbour scaling of the whole 256 x 256 source onto 320 x 320, plain or mirrored in x.
constexpr int kScaledSide = 320;

void BM_Blit16Scaled(benchmark::State& state) {
    const uint32_t flags = state.range(0) ? TSC_BLIT_MIRROR_X : 0;
    auto src = randomSurface(1, false);
    std::unique_ptr<TScMemorySurface> dst(TScMemorySurface::create(kScaledSide, kScaledSide, PF_RGB555_16));
    const TScRectangle all{0, 0, kSide, kSide};
    for (auto _ : state) {
        dst->blit(src.get(), 0, 0, all, kScaledSide, kScaledSide, BLEND_COPY, 0, flags);
        benchmark::DoNotOptimize(dst->getPixels());
    }
    state.SetItemsProcessed(state.iterations() * kScaledSide * kScaledSide);
}
BENCHMARK(BM_Blit16Scaled)->ArgName("mirrored")->Arg(0)->Arg(1);

// pixman: SRC through a nearest-filtered scale transform (mirrored: negated x plus a shift).
void BM_PixmanBlit16Scaled(benchmark::State& state) {
    auto src = randomSurface(1, false);
    std::unique_ptr<TScMemorySurface> dst(TScMemorySurface::create(kScaledSide, kScaledSide, PF_RGB555_16));
    pixman_image_t* s = wrap(src.get(), PIXMAN_r5g6b5);
    pixman_image_t* d = wrap(dst.get(), PIXMAN_r5g6b5);
    const pixman_fixed_t scale = pixman_double_to_fixed(double(kSide) / kScaledSide);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, state.range(0) ? -scale : scale, scale);
    if (state.range(0))
        pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(kSide), 0);
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    runComposite(state, PIXMAN_OP_SRC, s, nullptr, d, kScaledSide, kScaledSide);
}
BENCHMARK(BM_PixmanBlit16Scaled)->ArgName("mirrored")->Arg(0)->Arg(1);

// A 32-bit source with alpha (three quarters opaque, the rest translucent and premultiplied-valid)
// drawn over a 16-bit surface: the engine's generic path through its working formats.
std::unique_ptr<TScMemorySurface> spriteArt32() {
    std::unique_ptr<TScMemorySurface> s(TScMemorySurface::create(kSide, kSide, PF_ARGB8888));
    std::mt19937 rng(3);
    uint32_t* p = reinterpret_cast<uint32_t*>(s->getPixels());
    for (int i = 0; i < kSide * kSide; ++i) {
        const uint32_t a = rng() % 4 ? 255 : rng() & 255;
        p[i] = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
    }
    return s;
}

void BM_BlitGeneric32To16(benchmark::State& state) {
    auto src = spriteArt32();
    auto dst = randomSurface(2, false);
    for (auto _ : state) {
        dst->blitAt(src.get(), 0, 0);
        benchmark::DoNotOptimize(dst->getPixels());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_BlitGeneric32To16);

void BM_PixmanOver8888To565(benchmark::State& state) {
    auto src = spriteArt32();
    auto dst = randomSurface(2, false);
    pixman_image_t* s = wrap(src.get(), PIXMAN_a8r8g8b8);
    runComposite(state, PIXMAN_OP_OVER, s, nullptr, wrap(dst.get(), PIXMAN_r5g6b5), kSide, kSide);
}
BENCHMARK(BM_PixmanOver8888To565);

// A colour of alpha 160 over the whole 256 x 256 16-bit surface.
void BM_FillRect16Translucent(benchmark::State& state) {
    auto dst = randomSurface(2, false);
    for (auto _ : state) {
        dst->fillRect(0, 0, kSide, kSide, 0xA0204080);
        benchmark::DoNotOptimize(dst->getPixels());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_FillRect16Translucent);

void BM_PixmanOverFill565(benchmark::State& state) {
    auto dst = randomSurface(2, false);
    pixman_image_t* d = wrap(dst.get(), PIXMAN_r5g6b5);
    // The same colour premultiplied, as pixman takes it.
    const pixman_color_t colour = {uint16_t(0x20 * 160 / 255 * 257), uint16_t(0x40 * 160 / 255 * 257),
                                   uint16_t(0x80 * 160 / 255 * 257), uint16_t(160 * 257)};
    runComposite(state, PIXMAN_OP_OVER, pixman_image_create_solid_fill(&colour), nullptr, d, kSide, kSide);
}
BENCHMARK(BM_PixmanOverFill565);

constexpr int kFillSide = 1024;

void BM_FillRect16(benchmark::State& state) {
    std::unique_ptr<TScMemorySurface> s(TScMemorySurface::create(kFillSide, kFillSide, PF_RGB555_16));
    uint32_t colour = 0xFF102030;
    for (auto _ : state) {
        s->fillRect(0, 0, kFillSide, kFillSide, colour);
        colour ^= 0x00FFFFFF;
        benchmark::DoNotOptimize(s->getPixels());
    }
    state.SetBytesProcessed(state.iterations() * kFillSide * kFillSide * 2);
}
BENCHMARK(BM_FillRect16);

void BM_FillRect32(benchmark::State& state) {
    std::unique_ptr<TScMemorySurface> s(TScMemorySurface::create(kFillSide, kFillSide / 2, PF_XRGB8888));
    uint32_t colour = 0xFF102030;
    for (auto _ : state) {
        s->fillRect(0, 0, kFillSide, kFillSide / 2, colour);
        colour ^= 0x00FFFFFF;
        benchmark::DoNotOptimize(s->getPixels());
    }
    state.SetBytesProcessed(state.iterations() * kFillSide * kFillSide * 2);
}
BENCHMARK(BM_FillRect32);

void BM_Memset(benchmark::State& state) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[kFillSide * kFillSide * 2]);
    int value = 0x5A;
    for (auto _ : state) {
        std::memset(block.get(), value, kFillSide * kFillSide * 2);
        value ^= 0xFF;
        benchmark::DoNotOptimize(block.get());
    }
    state.SetBytesProcessed(state.iterations() * kFillSide * kFillSide * 2);
}
BENCHMARK(BM_Memset);

void BM_PixmanFill16(benchmark::State& state) {
    std::unique_ptr<uint32_t[]> block(new uint32_t[kFillSide * kFillSide / 2]);
    uint32_t value = 0x1234;
    for (auto _ : state) {
        pixman_fill(block.get(), kFillSide / 2, 16, 0, 0, kFillSide, kFillSide, value);
        value ^= 0xFFFF;
        benchmark::DoNotOptimize(block.get());
    }
    state.SetBytesProcessed(state.iterations() * kFillSide * kFillSide * 2);
}
BENCHMARK(BM_PixmanFill16);

}  // namespace
