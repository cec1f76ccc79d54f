#pragma once
// TGA files written byte by byte from their layout: makeTga stores exactly the header fields,
// pixels and packets it is given (tests use it for unusual and broken files too); encodeTga turns
// a picture into a top-down true-colour file, raw (type 2) or run-length (type 10), as the
// content build stores its images.

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/lib/ContentFiles.h"

namespace tsc_tools {

class Picture;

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

// The stored form of one value at the given depth (8: an index; 16, 24, 32: a colour).
void putTgaPixel(Bytes& out, uint32_t argb, int32_t depth);

Bytes makeTga(const TgaFileLayout& layout);

constexpr int32_t kMaxTgaSide = 32767;

// The picture as a top-down TGA of depth 24 (alpha dropped) or 32. With `runLength` the file is
// type 10, packed in runs of equal pixels and raw stretches that never cross a row end, as
// other readers expect; otherwise type 2. Empty when the picture does not fit the format: readers
// take its sides as signed 16-bit numbers, so they must lie from 1 to kMaxTgaSide.
Bytes encodeTga(const Picture& picture, uint8_t depth, bool runLength);

}  // namespace tsc_tools
