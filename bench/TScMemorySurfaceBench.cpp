// Native 16-bit blits (plain and keyed) and fills, against pixman on the same buffers and
// against memset, the bandwidth limit of a fill.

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
              : pixman_image_create_bits(PIXMAN_r5g6b5, kSide, kSide,
                                         reinterpret_cast<uint32_t*>(src->getPixels()), kSide * 2);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_r5g6b5, kSide, kSide,
                                                 reinterpret_cast<uint32_t*>(dst->getPixels()), kSide * 2);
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
