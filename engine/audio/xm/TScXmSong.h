#pragma once
// The song data a TScXmPlayer loads from an XM module and owns: header values, the order table,
// packed patterns with their row index, instruments with their envelope tables, and decoded
// samples. Everything here is filled by the loader (TScXmLoader.cpp) and only read while playing.

#include <cstdint>

#include "engine/core/math/TScFixed.h"

// Envelope tables hold one entry per tick position; later positions count as the last one.
constexpr int32_t TSC_XM_ENVELOPE_POSITIONS = 325;
constexpr int32_t TSC_XM_ENVELOPE_POINTS = 12;
constexpr int32_t TSC_XM_NOTES = 96;
constexpr int32_t TSC_XM_MAX_CHANNELS = 128;
constexpr int32_t TSC_XM_ORDER_ENTRIES = 256;

// Envelope type bits.
enum : uint8_t {
    TSC_XM_ENVELOPE_ON = 0x1,
    TSC_XM_ENVELOPE_SUSTAIN = 0x2,
    TSC_XM_ENVELOPE_LOOP = 0x4,
};

// One decoded sample. Positions are frames; the loop end is the last frame of the loop.
struct TScXmSample {
    uint8_t volume;  // 0..64
    int8_t finetune;
    uint8_t panning;
    int8_t relativeNote;
    void* data;      // int8_t or int16_t frames, owned by the song; null when the length is 0
    int32_t length;  // frames
    bool forwardLoop;
    bool pingPongLoop;
    bool is16Bit;
    int32_t loopStart;
    int32_t loopEnd;
};

// The envelope values a note copies into its channel; the tables stay with the instrument.
struct TScXmEnvelopeShape {
    uint8_t type;  // TSC_XM_ENVELOPE_* bits
    int32_t end;   // tick position of the last point
    int32_t loopStart;
    int32_t loopEnd;
    int32_t sustain;
};

struct TScXmInstrument {
    char name[23];
    int32_t sampleCount;
    TScXmSample* samples;  // owned
    uint8_t noteToSample[TSC_XM_NOTES];
    TScXmEnvelopeShape volume;
    TScXmEnvelopeShape panning;
    TScFixed volumeEnvelope[TSC_XM_ENVELOPE_POSITIONS];  // y / 64
    uint8_t panningEnvelope[TSC_XM_ENVELOPE_POSITIONS];  // y, 0..64
    TScFixed fadeout;                                    // fadeout / 65536 per half tick
    // Loaded but not applied by the synthesis.
    bool vibratoOn;
    uint8_t vibratoType;
    uint8_t vibratoSweep;
    uint8_t vibratoDepth;
    uint8_t vibratoRate;
};

struct TScXmPattern {
    uint32_t headerLength;
    uint8_t packingType;
    int32_t rows;
    int32_t packedSize;  // bytes of `data`
    uint8_t* data;       // owned; null for a pattern of empty rows
    // Offset of each row's first cell; rows from `indexedRows` on start past the data and read
    // as empty cells.
    int32_t* rowIndex;  // owned
    int32_t indexedRows;
};

struct TScXmSong {
    char idText[18];
    char moduleName[21];
    char trackerName[21];
    uint16_t trackerVersion;
    uint32_t headerSize;
    uint16_t flags;  // read only: periods are always linear
    int32_t songLength;
    int32_t restartPosition;
    int32_t channelCount;
    int32_t patternCount;
    int32_t instrumentCount;
    int32_t speed;  // ticks per row
    int32_t bpm;
    int32_t globalVolume;
    uint8_t* orderTable;     // songLength entries, owned
    TScXmPattern* patterns;  // owned
};
