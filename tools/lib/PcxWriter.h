#pragma once
// 8-bit PCX files: makePcx writes a file byte by byte from its layout (tests use it for unusual and
// broken files too); encodePcx stores an indexed picture as the content build does, one plane,
// run-length lines padded to an even length, and the 256-colour palette trailer.

#include <cstdint>
#include <vector>

#include "tools/lib/ContentFiles.h"

namespace tsc_tools {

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

Bytes makePcx(const PcxFileLayout& layout);

// Palette indices with their colours: width x height bytes, rows from the top, and 256 RGB
// triples.
struct IndexedPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);

    uint8_t get(int32_t x, int32_t y) const { return indices[size_t(y) * size_t(width) + size_t(x)]; }
    void set(int32_t x, int32_t y, uint8_t index) { indices[size_t(y) * size_t(width) + size_t(x)] = index; }
    // Palette entry `index` becomes the 0xRRGGBB colour.
    void setColour(uint8_t index, uint32_t rgb);
};

constexpr int32_t kMaxPcxSide = 65535;

// Empty when the picture does not fit the format (sides from 1 to kMaxPcxSide) or its indices do
// not cover it.
Bytes encodePcx(const IndexedPicture& picture);

}  // namespace tsc_tools
