/*
 * Serialises a module into the bytes of an XM file and can save them. XmWriter::write appends to
 * one buffer in file order: the header with its order table, the patterns, then each instrument
 * followed by its sample headers and sample data. Small helpers append little-endian numbers and
 * fixed-width text, so the sizes stated in the headers must match what is appended. When a Layout
 * is given, it receives the offsets of these parts, and put16 and put32 overwrite values at an
 * offset in finished bytes.
 */
#include "tools/lib/audio/XmWriter.h"

#include <cstring>

#include "tools/lib/audio/WavWriter.h"

namespace {

// Counted from the size field itself: 4 bytes for it, eight 16-bit fields and the 256-byte order
// table.
constexpr uint32_t kHeaderSize = 276;
// The sum of what write() appends from the size field to the 22 reserved bytes; adding a field
// there means changing this.
constexpr uint32_t kInstrumentHeaderSize = 263;
// Size, name, one zero byte and the sample count: 4 + 22 + 1 + 2.
constexpr uint32_t kEmptyInstrumentHeaderSize = 29;
constexpr uint32_t kSampleHeaderSize = 40;

void u8(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
}
void u16(std::vector<uint8_t>& out, uint32_t v) {
    u8(out, v);
    u8(out, v >> 8);
}
void u32(std::vector<uint8_t>& out, uint32_t v) {
    u16(out, v & 0xFFFF);
    u16(out, v >> 16);
}
// A text field of `size` bytes, cut or padded with zeros.
void text(std::vector<uint8_t>& out, const std::string& s, size_t size) {
    for (size_t i = 0; i < size; ++i) out.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}

// A packed cell is a mask byte with the top bit set, then the fields that are not zero, bit 0
// standing for the note. A note 49 with volume 0x40 becomes 0x85, 49, 0x40; an empty cell is the
// single byte 0x80.
void packCell(std::vector<uint8_t>& out, const XmWriter::Cell& c, XmWriter::Packing packing) {
    const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.parameter};
    uint8_t mask = 0x80;
    for (int i = 0; i < 5; ++i)
        if (fields[i])
            mask |= uint8_t(1 << i);
    // With all five fields set the mask would only add a sixth byte. Leaving it out works only for
    // a note below 0x80, since a first byte with the top bit set is read as a mask.
    if (packing == XmWriter::PACK_FULL || (mask == 0x9F && c.note < 0x80)) {
        out.insert(out.end(), fields, fields + 5);
        return;
    }
    out.push_back(mask);
    for (int i = 0; i < 5; ++i)
        if (fields[i])
            out.push_back(fields[i]);
}

// Takes 48 bytes whatever the number of points; points past the twelfth are dropped, and
// pointCount stops at 12 to agree.
void envelope(std::vector<uint8_t>& out, const XmWriter::Envelope& e) {
    for (size_t i = 0; i < 12; ++i) {
        u16(out, i < e.points.size() ? e.points[i].x : 0);
        u16(out, i < e.points.size() ? e.points[i].y : 0);
    }
}

uint8_t pointCount(const XmWriter::Envelope& e) {
    return uint8_t(e.points.size() < 12 ? e.points.size() : 12);
}

}  // namespace

// `layout` may be null. Offsets are appended to it, so its indices match the module's only if it
// starts out empty.
std::vector<uint8_t> XmWriter::write(const Module& m, Layout* layout) {
    std::vector<uint8_t> out;
    text(out, "Extended Module: ", 17);
    text(out, m.name, 20);
    u8(out, 0x1A);
    text(out, m.tracker, 20);
    u16(out, m.version);
    u32(out, kHeaderSize);
    u16(out, uint32_t(m.orders.size()));
    u16(out, m.restart);
    u16(out, uint32_t(m.channels));
    u16(out, uint32_t(m.patterns.size()));
    u16(out, uint32_t(m.instruments.size()));
    u16(out, m.flags);
    u16(out, m.tempo);
    u16(out, m.bpm);
    for (size_t i = 0; i < 256; ++i) u8(out, i < m.orders.size() ? m.orders[i] : 0);

    for (const Pattern& p : m.patterns) {
        if (layout)
            layout->patterns.push_back(out.size());
        // Packed into a buffer of its own first, because the packed size goes into the pattern
        // header ahead of the data.
        std::vector<uint8_t> data;
        for (int32_t row = 0; row < p.rows; ++row)
            for (int32_t c = 0; c < p.channels; ++c)
                packCell(data, p.cells[size_t(row) * p.channels + c], p.packing);
        // The pattern header's own length: 4 + 1 + 2 + 2 bytes.
        u32(out, 9);
        u8(out, 0);
        u16(out, uint32_t(p.rows));
        u16(out, uint32_t(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }

    for (const Instrument& ins : m.instruments) {
        if (layout) {
            layout->instruments.push_back(out.size());
            // Added even for an instrument without samples, so that the outer index stays the
            // instrument's number.
            layout->sampleHeaders.emplace_back();
            layout->sampleData.emplace_back();
        }
        u32(out, ins.samples.empty() ? kEmptyInstrumentHeaderSize : kInstrumentHeaderSize);
        text(out, ins.name, 22);
        u8(out, 0);
        u16(out, uint32_t(ins.samples.size()));
        // The shorter header ends here, at its 29th byte.
        if (ins.samples.empty())
            continue;
        u32(out, kSampleHeaderSize);
        out.insert(out.end(), ins.noteToSample, ins.noteToSample + 96);
        envelope(out, ins.volume);
        envelope(out, ins.panning);
        u8(out, pointCount(ins.volume));
        u8(out, pointCount(ins.panning));
        u8(out, ins.volume.sustain);
        u8(out, ins.volume.loopStart);
        u8(out, ins.volume.loopEnd);
        u8(out, ins.panning.sustain);
        u8(out, ins.panning.loopStart);
        u8(out, ins.panning.loopEnd);
        u8(out, ins.volume.type);
        u8(out, ins.panning.type);
        u8(out, ins.vibratoType);
        u8(out, ins.vibratoSweep);
        u8(out, ins.vibratoDepth);
        u8(out, ins.vibratoRate);
        u16(out, ins.fadeout);
        out.resize(out.size() + 22, 0);  // reserved

        // All of an instrument's sample headers come before the first sample's data, hence two
        // passes in the same order.
        for (const Sample& s : ins.samples) {
            if (layout)
                layout->sampleHeaders.back().push_back(out.size());
            // Lengths and loop points are given in frames but stored in bytes: 1000 frames of 16
            // bits are written as 2000.
            const uint32_t width = s.sixteenBit ? 2 : 1;
            u32(out, uint32_t(s.frames.size()) * width);
            u32(out, s.loopStart * width);
            u32(out, s.loopLength * width);
            u8(out, s.volume);
            u8(out, uint8_t(s.finetune));
            u8(out, (s.loop & 3) | (s.sixteenBit ? 0x10 : 0));
            u8(out, s.panning);
            u8(out, uint8_t(s.relativeNote));
            u8(out, 0);
            text(out, s.name, 22);
        }
        for (const Sample& s : ins.samples) {
            if (layout)
                layout->sampleData.back().push_back(out.size());
            // Samples are stored as differences, starting from 0 for each one: 100, 300, 250
            // becomes 100, 200, -50. A difference too large for the width wraps, and wraps back
            // when the reader adds it up.
            int32_t previous = 0;
            for (int16_t v : s.frames) {
                if (s.sixteenBit)
                    u16(out, uint16_t(v - previous));
                else
                    u8(out, uint8_t(v - previous));
                previous = v;
            }
        }
    }
    return out;
}

bool XmWriter::save(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WavWriter::save(path, bytes);
}

// Overwrites without growing the vector or checking bounds, so at + 1 must already lie inside it.
void XmWriter::put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

void XmWriter::put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    put16(bytes, at, uint16_t(value));
    put16(bytes, at + 2, uint16_t(value >> 16));
}
