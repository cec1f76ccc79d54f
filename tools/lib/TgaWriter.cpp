/*
 * Builds TGA files as one byte buffer. encodeTga turns a picture into a TgaFileLayout, cutting its
 * rows into packets with packRow when run-length is wanted, and hands that to makeTga, which
 * appends header, id bytes, colour map and pixels in this order. Map entries and pixels alike go
 * through putTgaPixel, so the rules for each depth sit in one place. The limits on the picture's
 * sides are checked in encodeTga, not in makeTga.
 */
#include "tools/lib/TgaWriter.h"

#include "tools/lib/Picture.h"

namespace tsc_tools {

namespace {

constexpr int32_t kMaxPacket = 128;

// Packets over one row: runs of two or more equal pixels, raw stretches between them.
void packRow(const uint32_t* row, int32_t count, std::vector<std::pair<int32_t, bool>>& packets) {
    // A pixel without an equal neighbour after it opens a raw stretch, which stops before the next
    // equal pair so that the pair can become a run. The row A A B C C gives a run of 2, a raw 1
    // and a run of 2.
    for (int32_t i = 0; i < count;) {
        int32_t same = 1;
        while (i + same < count && same < kMaxPacket && row[i + same] == row[i]) ++same;
        if (same > 1) {
            packets.push_back({same, true});
            i += same;
            continue;
        }
        int32_t raw = 1;
        while (i + raw < count && raw < kMaxPacket &&
               !(i + raw + 1 < count && row[i + raw] == row[i + raw + 1]))
            ++raw;
        packets.push_back({raw, false});
        i += raw;
    }
}

}  // namespace

void putTgaPixel(Bytes& out, uint32_t argb, int32_t depth) {
    const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    if (depth == 8) {
        out.push_back(static_cast<uint8_t>(argb));
    } else if (depth == 16) {
        // Five bits of each colour are kept and any nonzero alpha sets bit 15: 0xFFFF8000 becomes
        // 0x8000 | 0x7C00 | 0x0200 = 0xFE00.
        putLe16(out, (a ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    } else {
        out.push_back(static_cast<uint8_t>(b));
        out.push_back(static_cast<uint8_t>(g));
        out.push_back(static_cast<uint8_t>(r));
        if (depth == 32)
            out.push_back(static_cast<uint8_t>(a));
    }
}

Bytes makeTga(const TgaFileLayout& s) {
    Bytes out;
    const bool mapped = !s.colourMap.empty();
    out.push_back(s.idLength);
    out.push_back(mapped ? 1 : 0);
    out.push_back(s.type);
    putLe16(out, s.mapFirst);
    putLe16(out, static_cast<uint32_t>(s.colourMap.size()));
    out.push_back(mapped ? s.mapEntrySize : 0);
    putLe16(out, 0);
    putLe16(out, 0);
    putLe16(out, static_cast<uint32_t>(s.width));
    putLe16(out, static_cast<uint32_t>(s.height));
    out.push_back(s.depth);
    const uint8_t alphaBits = s.depth == 32 ? 8 : s.depth == 16 ? 1 : 0;
    out.push_back(static_cast<uint8_t>((s.topDown ? 0x20 : 0) | alphaBits));
    for (int i = 0; i < s.idLength; ++i) out.push_back(static_cast<uint8_t>('x'));
    for (uint32_t c : s.colourMap) putTgaPixel(out, c, s.mapEntrySize);
    const bool rle = s.type == 9 || s.type == 10;
    if (!rle) {
        for (uint32_t v : s.stored) putTgaPixel(out, v, s.depth);
        return out;
    }
    std::vector<std::pair<int32_t, bool>> packets = s.packets;
    if (packets.empty()) {
        for (size_t left = s.stored.size(); left > 0;) {
            // 300 pixels give packets of 128, 128 and 44; row ends play no part here.
            const int32_t n = static_cast<int32_t>(left < kMaxPacket ? left : kMaxPacket);
            packets.push_back({n, false});
            left -= static_cast<size_t>(n);
        }
    }
    size_t at = 0;
    for (auto [n, run] : packets) {
        // The low seven bits hold the count less one, so counts must lie from 1 to 128: a run of
        // 128 starts with 0xFF, a raw packet of 3 with 0x02.
        out.push_back(static_cast<uint8_t>((run ? 0x80 : 0) | (n - 1)));
        if (run) {
            putTgaPixel(out, s.stored[at], s.depth);
            at += static_cast<size_t>(n);
        } else {
            for (int32_t i = 0; i < n; ++i) putTgaPixel(out, s.stored[at++], s.depth);
        }
    }
    return out;
}

Bytes encodeTga(const Picture& picture, uint8_t depth, bool runLength) {
    if (picture.getWidth() < 1 || picture.getHeight() < 1 || picture.getWidth() > kMaxTgaSide ||
        picture.getHeight() > kMaxTgaSide)
        return {};
    TgaFileLayout s;
    s.type = runLength ? 10 : 2;
    s.depth = depth;
    s.topDown = true;
    s.width = picture.getWidth();
    s.height = picture.getHeight();
    s.stored = picture.getPixels();
    // Equal pixels must compare as stored: 24 bits drop the alpha.
    if (depth == 24) {
        // 0x00102030 and 0xFF102030 both end up as the bytes 30 20 10, so they can share a run
        // once their alpha is equal.
        for (uint32_t& p : s.stored) p |= 0xFF000000u;
    }
    if (runLength) {
        for (int32_t y = 0; y < s.height; ++y)
            packRow(s.stored.data() + size_t(y) * size_t(s.width), s.width, s.packets);
    }
    return makeTga(s);
}

}  // namespace tsc_tools
