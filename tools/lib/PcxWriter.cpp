/*
 * Builds PCX files in memory. encodePcx checks an indexed picture and lays it out as padded lines,
 * and makePcx turns such a layout into header, run-length data and palette. makePcx checks nothing
 * itself, so its caller answers for a consistent layout.
 */
#include "tools/lib/PcxWriter.h"

namespace tsc_tools {

namespace {

// A run's length shares its byte with two marker bits, which leaves six bits for the count.
constexpr int32_t kMaxRun = 63;

}  // namespace

Bytes makePcx(const PcxFileLayout& s) {
    Bytes out(128, 0);
    out[0] = 10;
    out[1] = s.version;
    out[2] = 1;
    out[3] = 8;
    // Header fields of two bytes are stored low byte first.
    auto put16 = [&](int at, int32_t v) {
        out[size_t(at)] = static_cast<uint8_t>(v);
        out[size_t(at) + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(4, s.xmin);
    put16(6, s.ymin);
    put16(8, s.xmax);
    put16(10, s.ymax);
    out[65] = 1;
    const int32_t bpl = s.bytesPerLine ? s.bytesPerLine : s.xmax - s.xmin + 1;
    put16(66, bpl);
    // Encoded line by line; runs never cross a line end.
    for (size_t line = 0; line * size_t(bpl) < s.lines.size(); ++line) {
        const uint8_t* p = s.lines.data() + line * size_t(bpl);
        for (int32_t i = 0; i < bpl;) {
            int32_t n = 1;
            while (s.useRuns && i + n < bpl && n < kMaxRun && p[i + n] == p[i]) ++n;
            // Five bytes of 7 become 0xC5 0x07. A lone byte from 0xC0 up would read as a run
            // marker, so 0xC3 is written as the run 0xC1 0xC3.
            if (n > 1 || p[i] >= 0xC0)
                out.push_back(static_cast<uint8_t>(0xC0 | n));
            out.push_back(p[i]);
            i += n;
        }
    }
    out.push_back(s.trailerMark);
    out.insert(out.end(), s.palette.begin(), s.palette.end());
    return out;
}

void IndexedPicture::setColour(uint8_t index, uint32_t rgb) {
    palette[size_t(index) * 3] = static_cast<uint8_t>(rgb >> 16);
    palette[size_t(index) * 3 + 1] = static_cast<uint8_t>(rgb >> 8);
    palette[size_t(index) * 3 + 2] = static_cast<uint8_t>(rgb);
}

Bytes encodePcx(const IndexedPicture& picture) {
    if (picture.width < 1 || picture.height < 1 || picture.width > kMaxPcxSide ||
        picture.height > kMaxPcxSide ||
        picture.indices.size() != size_t(picture.width) * size_t(picture.height))
        return {};
    PcxFileLayout s;
    s.xmax = picture.width - 1;
    s.ymax = picture.height - 1;
    // Lines of an even number of bytes, as readers of the format expect.
    s.bytesPerLine = picture.width + (picture.width & 1);
    s.palette = picture.palette;
    // The trailer is 768 bytes whatever size the caller's palette has.
    s.palette.resize(768, 0);
    for (int32_t y = 0; y < picture.height; ++y) {
        const auto row = picture.indices.begin() + static_cast<std::ptrdiff_t>(y) * picture.width;
        s.lines.insert(s.lines.end(), row, row + picture.width);
        s.lines.resize(size_t(y + 1) * size_t(s.bytesPerLine), 0);
    }
    return makePcx(s);
}

}  // namespace tsc_tools
