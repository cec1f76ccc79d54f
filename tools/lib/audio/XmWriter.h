#pragma once
// Writes XM modules: header and order table, patterns of packed or unpacked cells, instruments
// with envelopes and note-to-sample maps, and 8- or 16-bit samples stored as deltas. The content
// build writes the demo music with it, tests write the modules the player reads, and the layout
// it reports lets a test change single bytes to make the malformed files a loader must survive.
//
//   XmWriter::Module m;
//   m.channels = 2;
//   m.orders = {0};
//   m.patterns.emplace_back(64, 2);
//   m.patterns[0].at(0, 0) = {49, 1, 0, 0, 0};   // C-4 with instrument 1
//   m.instruments.push_back(instrument);
//   std::vector<uint8_t> file = XmWriter::write(m);

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class XmWriter {
public:
    struct Cell {
        uint8_t note;  // 1..96, 97 key off, 0 none
        uint8_t instrument;
        uint8_t volume;  // volume column
        uint8_t effect;
        uint8_t parameter;
    };

    enum Packing : int32_t {
        // A mask byte with the fields present, or all five bytes when every field is set.
        PACK_COMPACT = 0,
        // Every cell as five bytes.
        PACK_FULL = 1,
    };

    struct Pattern {
        Pattern(int32_t rowCount, int32_t channelCount)
            : rows(rowCount),
              channels(channelCount),
              cells(size_t(rowCount) * size_t(channelCount), Cell{}) {}
        Cell& at(int32_t row, int32_t channel) {
            return cells[size_t(row) * size_t(channels) + size_t(channel)];
        }

        int32_t rows;
        int32_t channels;
        std::vector<Cell> cells;  // row by row
        Packing packing = PACK_COMPACT;
    };

    struct Point {
        uint16_t x;  // ticks
        uint16_t y;  // 0..64
    };

    struct Envelope {
        std::vector<Point> points;  // at most 12 are written
        uint8_t sustain = 0;
        uint8_t loopStart = 0;
        uint8_t loopEnd = 0;
        uint8_t type = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
    };

    struct Sample {
        std::vector<int16_t> frames;  // signed values; an 8-bit sample keeps the low 8 bits
        bool sixteenBit = false;
        uint8_t loop = 0;         // 0 none, 1 forward, 2 ping-pong
        uint32_t loopStart = 0;   // frames
        uint32_t loopLength = 0;  // frames
        uint8_t volume = 64;
        int8_t finetune = 0;
        uint8_t panning = 128;
        int8_t relativeNote = 0;
        std::string name;
    };

    struct Instrument {
        std::string name;
        std::vector<Sample> samples;
        uint8_t noteToSample[96] = {};
        Envelope volume;
        Envelope panning;
        uint8_t vibratoType = 0;
        uint8_t vibratoSweep = 0;
        uint8_t vibratoDepth = 0;
        uint8_t vibratoRate = 0;
        uint16_t fadeout = 0;
    };

    struct Module {
        std::string name;
        std::string tracker = "Tessera XmWriter";
        uint16_t version = 0x0104;
        uint16_t flags = 1;  // linear periods
        uint16_t tempo = 6;  // ticks per row
        uint16_t bpm = 125;
        uint16_t restart = 0;
        int32_t channels = 2;
        std::vector<uint8_t> orders;
        std::vector<Pattern> patterns;
        std::vector<Instrument> instruments;
    };

    // Where the parts of a written file start, for tests that alter bytes.
    struct Layout {
        std::vector<size_t> patterns;     // each pattern's 9-byte header
        std::vector<size_t> instruments;  // each instrument's header (its size word)
        std::vector<std::vector<size_t>> sampleHeaders;
        std::vector<std::vector<size_t>> sampleData;
    };

    // Offsets inside the file header.
    static constexpr size_t kSongLength = 64;
    static constexpr size_t kRestart = 66;
    static constexpr size_t kChannels = 68;
    static constexpr size_t kPatternCount = 70;
    static constexpr size_t kInstrumentCount = 72;
    static constexpr size_t kTempo = 76;
    static constexpr size_t kBpm = 78;
    static constexpr size_t kOrderTable = 80;
    // Offsets inside a pattern header.
    static constexpr size_t kPatternRows = 5;
    static constexpr size_t kPatternSize = 7;
    // Offsets inside an instrument with samples, from its size word.
    static constexpr size_t kInstrumentSampleCount = 27;
    static constexpr size_t kVolumeEnvelope = 129;
    static constexpr size_t kPanningEnvelope = 177;
    static constexpr size_t kVolumePoints = 225;
    static constexpr size_t kPanningPoints = 226;
    static constexpr size_t kVolumeSustain = 227;
    static constexpr size_t kVolumeLoopStart = 228;
    static constexpr size_t kVolumeLoopEnd = 229;
    static constexpr size_t kPanningSustain = 230;
    static constexpr size_t kVolumeType = 233;
    static constexpr size_t kPanningType = 234;
    // Offsets inside a sample header.
    static constexpr size_t kSampleLength = 0;
    static constexpr size_t kSampleLoopStart = 4;
    static constexpr size_t kSampleLoopLength = 8;

    static std::vector<uint8_t> write(const Module& module, Layout* layout = nullptr);
    // Writes bytes to a host path; false on any error.
    static bool save(const std::string& path, const std::vector<uint8_t>& bytes);

    // Little-endian stores into a written file.
    static void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value);
    static void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);
};
