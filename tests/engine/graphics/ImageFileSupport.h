#pragma once
// Writers of small TGA and PCX files for tests, made byte by byte from the file layouts, and a
// fixture that installs a scratch data root with the two loaders registered in a private list.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScPcxLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "tests/engine/core/FileTestSupport.h"

namespace tsc_test {

// What makeTga writes: the header fields, the pixels in stored order and how they are packed.
struct TgaFileLayout {
    uint8_t type = 2;
    uint8_t depth = 24;
    bool topDown = false;
    int32_t width = 1;
    int32_t height = 1;
    // Stored order: each pixel's value; indices for depth 8, else 0xAARRGGBB (16 bits: A is bit 15).
    std::vector<uint32_t> stored;
    // Colour map entries as 0xAARRGGBB, written at entry size mapEntrySize.
    std::vector<uint32_t> colourMap;
    uint16_t mapFirst = 0;
    uint8_t mapEntrySize = 24;
    uint8_t idLength = 0;
    // Run-length packets as (count, isRun) over the stored pixel sequence; empty = one raw packet
    // per 128 pixels.
    std::vector<std::pair<int32_t, bool>> packets;
};

inline void putLe16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// The stored form of one true-colour value.
inline void putTgaPixel(Bytes& out, uint32_t argb, int32_t depth) {
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    if (depth == 8) {
        out.push_back(uint8_t(argb));
    } else if (depth == 16) {
        putLe16(out, (a ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    } else {
        out.push_back(uint8_t(b));
        out.push_back(uint8_t(g));
        out.push_back(uint8_t(r));
        if (depth == 32)
            out.push_back(uint8_t(a));
    }
}

inline Bytes makeTga(const TgaFileLayout& s) {
    Bytes out;
    bool mapped = !s.colourMap.empty();
    out.push_back(s.idLength);
    out.push_back(mapped ? 1 : 0);
    out.push_back(s.type);
    putLe16(out, s.mapFirst);
    putLe16(out, uint32_t(s.colourMap.size()));
    out.push_back(mapped ? s.mapEntrySize : 0);
    putLe16(out, 0);
    putLe16(out, 0);
    putLe16(out, uint32_t(s.width));
    putLe16(out, uint32_t(s.height));
    out.push_back(s.depth);
    uint8_t alphaBits = s.depth == 32 ? 8 : s.depth == 16 ? 1 : 0;
    out.push_back(uint8_t((s.topDown ? 0x20 : 0) | alphaBits));
    for (int i = 0; i < s.idLength; ++i) out.push_back(uint8_t('x'));
    for (uint32_t c : s.colourMap) putTgaPixel(out, c, s.mapEntrySize);
    bool rle = s.type == 9 || s.type == 10;
    if (!rle) {
        for (uint32_t v : s.stored) putTgaPixel(out, v, s.depth);
        return out;
    }
    std::vector<std::pair<int32_t, bool>> packets = s.packets;
    if (packets.empty()) {
        for (size_t left = s.stored.size(); left > 0;) {
            int32_t n = int32_t(left < 128 ? left : 128);
            packets.push_back({n, false});
            left -= size_t(n);
        }
    }
    size_t at = 0;
    for (auto [n, run] : packets) {
        out.push_back(uint8_t((run ? 0x80 : 0) | (n - 1)));
        if (run) {
            putTgaPixel(out, s.stored[at], s.depth);
            at += size_t(n);
        } else {
            for (int32_t i = 0; i < n; ++i) putTgaPixel(out, s.stored[at++], s.depth);
        }
    }
    return out;
}

// What makePcx writes: the header fields, the index lines and the trailing palette.
struct PcxFileLayout {
    int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    int32_t bytesPerLine = 0;  // 0: the width
    uint8_t version = 5;
    uint8_t trailerMark = 12;
    // Indices, rows from the top, bytesPerLine per row (padding included).
    std::vector<uint8_t> lines;
    std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);
    // Runs of equal bytes are encoded as run pairs; lone bytes below 0xC0 stay literal.
    bool useRuns = true;
};

inline Bytes makePcx(const PcxFileLayout& s) {
    Bytes out(128, 0);
    out[0] = 10;
    out[1] = s.version;
    out[2] = 1;
    out[3] = 8;
    auto put16 = [&](int at, int32_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(v >> 8);
    };
    put16(4, s.xmin);
    put16(6, s.ymin);
    put16(8, s.xmax);
    put16(10, s.ymax);
    out[65] = 1;
    int32_t bpl = s.bytesPerLine ? s.bytesPerLine : s.xmax - s.xmin + 1;
    put16(66, bpl);
    // Encoded line by line; runs never cross a line end.
    for (size_t line = 0; line * size_t(bpl) < s.lines.size(); ++line) {
        const uint8_t* p = s.lines.data() + line * size_t(bpl);
        for (int32_t i = 0; i < bpl;) {
            int32_t n = 1;
            while (s.useRuns && i + n < bpl && n < 63 && p[i + n] == p[i]) ++n;
            if (n > 1 || p[i] >= 0xC0) {
                out.push_back(uint8_t(0xC0 | n));
            }
            out.push_back(p[i]);
            i += n;
        }
    }
    out.push_back(s.trailerMark);
    out.insert(out.end(), s.palette.begin(), s.palette.end());
    return out;
}

// A grid font image 8 pixels wide with `cells` cells from '!' on: every cell white in columns 1-5
// on black, so each glyph draws 5 columns.
inline Bytes makeBlockFont(int32_t cells) {
    TgaFileLayout s;
    s.depth = 24;
    s.topDown = true;
    s.width = 8;
    s.height = 8 * cells;
    for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < 8; ++x) s.stored.push_back(x >= 1 && x <= 5 ? 0xFFFFFFFF : 0xFF000000);
    }
    return makeTga(s);
}

// A scratch data root plus a private loader list holding the PCX loader, then the TGA loader
// (so the TGA loader is asked first, as in the game).
class ImageFiles : public ScratchFileSystem {
public:
    ImageFiles() {
        tscSetImageLoaderList(&list);
        TScPcxLoader::create();
        TScTgaLoader::create();
    }
    ~ImageFiles() {
        tscDestroyImageLoaders();
        tscSetImageLoaderList(nullptr);
    }
    TScImageLoader* list = nullptr;
};

}  // namespace tsc_test
