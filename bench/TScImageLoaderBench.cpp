// Decoding TGA files from memory: our loader against stb_image on the same bytes, and our PCX
// decoder alone (stb has no PCX reader). A 32-bit TGA stores its pixels as the engine's 0xAARRGGBB
// words, so the engine reads them straight into its output while stb swaps them to RGBA bytes.
#include <benchmark/benchmark.h>
#include <stb/stb_image.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/io/TScFile.h"
#include "engine/graphics/images/TScPcxLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "tools/lib/TgaWriter.h"

namespace {

constexpr int32_t kSide = 512;

// A 512 x 512 TGA of pseudo-random pixels. Run-length files alternate runs of 16 equal pixels
// with 16 distinct ones; depth 8 is colour-mapped (a 256-entry 24-bit map).
std::vector<uint8_t> makeTga(bool rle, int depth, bool topDown) {
    const bool mapped = depth == 8;
    tsc_tools::TgaFileLayout s;
    s.type = uint8_t(mapped ? (rle ? 9 : 1) : (rle ? 10 : 2));
    s.depth = uint8_t(depth);
    s.topDown = topDown;
    s.width = kSide;
    s.height = kSide;
    uint32_t seed = 1;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    auto pixel = [&] { return mapped ? next() & 0xFF : next(); };
    if (mapped)
        for (int i = 0; i < 256; ++i) s.colourMap.push_back(0xFF000000u | (next() & 0xFFFFFF));
    for (int32_t i = 0; i < kSide * kSide; i += 32) {
        if (rle) {
            s.stored.insert(s.stored.end(), 16, pixel());
            s.packets.insert(s.packets.end(), {{16, true}, {16, false}});
            for (int k = 0; k < 16; ++k) s.stored.push_back(pixel());
        } else {
            for (int k = 0; k < 32; ++k) s.stored.push_back(pixel());
        }
    }
    return tsc_tools::makeTga(s);
}

std::vector<uint8_t> makePcx() {
    std::vector<uint8_t> out(128, 0);
    out[0] = 10, out[1] = 5, out[2] = 1, out[3] = 8, out[65] = 1;
    out[8] = out[10] = uint8_t((kSide - 1) & 0xFF);
    out[9] = out[11] = uint8_t((kSide - 1) >> 8);
    out[66] = uint8_t(kSide & 0xFF), out[67] = uint8_t(kSide >> 8);
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; x += 16) {
            out.push_back(0xC0 | 8);
            out.push_back(uint8_t(x + y));
            for (int k = 0; k < 8; ++k) out.push_back(uint8_t((x * 7 + k * 13 + y) % 0xC0));
        }
    }
    out.push_back(12);
    out.resize(out.size() + 768, 0x55);
    return out;
}

TScFile* memoryFile(const std::vector<uint8_t>& bytes) {
    uint8_t* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    return TScFile::openMemory("bench.tga", copy, int32_t(bytes.size()));
}

// 32-bit pixels out on both sides: the loader's loadPixels (colour-mapped images expanded through
// their palette) against stb's four channels.
void decodeTga(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    TScImageLoader* list = nullptr;
    tscSetImageLoaderList(&list);
    TScTgaLoader* loader = TScTgaLoader::create();
    TScFile* file = memoryFile(bytes);
    for (auto _ : state) {
        uint32_t* pixels = loader->loadPixels("bench.tga", file);
        if (!pixels)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels);
        delete[] pixels;
    }
    file->close();
    tscDestroyImageLoaders();
    tscSetImageLoaderList(nullptr);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void decodeTgaStb(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
        if (!pixels)
            state.SkipWithError("stb decode failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// Argument: 32 = run-length 32-bit top-down; raw files 32 (top-down), 24 and 16 (bottom-up), 8
// (colour-mapped, bottom-up).
std::vector<uint8_t> benchFile(int64_t kind) {
    return kind == 0 ? makeTga(true, 32, true) : makeTga(false, int(kind), kind == 32);
}
void BM_TgaRunLength_Tessera(benchmark::State& state) {
    decodeTga(state, benchFile(0));
}
void BM_TgaRunLength_Stb(benchmark::State& state) {
    decodeTgaStb(state, benchFile(0));
}
void BM_TgaRaw_Tessera(benchmark::State& state) {
    decodeTga(state, benchFile(state.range(0)));
}
void BM_TgaRaw_Stb(benchmark::State& state) {
    decodeTgaStb(state, benchFile(state.range(0)));
}

void BM_PcxIndices_Tessera(benchmark::State& state) {
    const std::vector<uint8_t> bytes = makePcx();
    TScFile* file = memoryFile(bytes);
    for (auto _ : state) {
        int32_t w = 0, h = 0;
        uint8_t* indices = TScPcxLoader::decodeIndices(file, &w, &h);
        if (!indices)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(indices);
        delete[] indices;
    }
    file->close();
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

}  // namespace

BENCHMARK(BM_TgaRunLength_Tessera);
BENCHMARK(BM_TgaRunLength_Stb);
BENCHMARK(BM_TgaRaw_Tessera)->ArgName("depth")->Arg(32)->Arg(24)->Arg(16)->Arg(8);
BENCHMARK(BM_TgaRaw_Stb)->ArgName("depth")->Arg(32)->Arg(24)->Arg(16)->Arg(8);
BENCHMARK(BM_PcxIndices_Tessera);
