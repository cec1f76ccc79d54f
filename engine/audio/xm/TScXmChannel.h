#pragma once
// The playing state of one song channel of a TScXmPlayer: the last cell, the note and sample it
// plays, envelopes, volumes, pitch and every effect memory. The player resets all of it when it
// is positioned (TScXmPlayer::setOrderPosition).

#include <cstdint>

#include "engine/audio/xm/TScXmSong.h"
#include "engine/core/math/TScFixed.h"

// One unpacked pattern cell; absent fields are 0.
struct TScXmCell {
    uint8_t note;  // 1..96 a note, 97 key off
    uint8_t instrument;
    uint8_t volume;  // volume column
    uint8_t effect;
    uint8_t parameter;
};

enum TScXmLoopType : int32_t {
    TSC_XM_LOOP_NONE = 0,
    TSC_XM_LOOP_FORWARD = 1,
    TSC_XM_LOOP_PING_PONG = 2,
};

struct TScXmChannel {
    TScXmCell cell;
    bool sampleValid;
    bool trigger;

    // Sample playback. Positions are frame x 4096 plus a 12-bit fraction; they are kept in 64
    // bits so that samples longer than 2^19 frames cannot overflow them.
    int64_t position;
    TScXmSample sample;  // copy of the current sample record
    const void* data;
    bool is16Bit;
    int64_t length;     // frames x 4096
    int32_t loopType;   // TScXmLoopType
    int64_t loopStart;  // frame x 4096
    int64_t loopEnd;    // last frame of the loop x 4096
    int32_t direction;  // ping-pong: +1 or -1
    bool active;
    int32_t step;  // 20.12 frames per output frame

    int32_t instrument;  // 0-based, -1 none
    int32_t note;        // 0-based
    int32_t finetune;    // set by E5y; nothing reads it

    // Envelopes: the shapes are copies of the instrument's, the tables stay in the song.
    TScXmEnvelopeShape volumeShape;
    int32_t volumeEnvelopePosition;
    bool volumeEnvelopeRunning;
    TScFixed volumeEnvelopeValue;
    TScXmEnvelopeShape panningShape;
    int32_t panningEnvelopePosition;
    bool panningEnvelopeRunning;
    int32_t panningEnvelopeValue;  // 0..64
    TScFixed fadeoutStep;
    TScFixed fadeLevel;  // 1.0 at a new note
    bool released;       // key off seen

    // Volumes. The channel volume is 0..64 once the tick's update has clamped it; effects may
    // take it outside that range in between, so it is a full word.
    int32_t volume;
    int32_t baseVolume;
    TScFixed targetVolume;
    TScFixed runningVolume;
    TScFixed rampStep;
    // 0..255 by intent; slides may pass the ends until the final pan is clamped.
    int32_t panning;
    int32_t finalPan;  // 0..255

    // The row's volume column, effect and parameter.
    uint8_t volumeColumn;
    uint8_t effect;
    uint8_t parameter;

    // Effect memories.
    uint8_t portaUpMemory;
    uint8_t portaDownMemory;
    uint8_t tonePortaSpeed;
    uint8_t volumeSlideMemory;
    uint8_t finePortaMemory;  // shared by E1y and E2y
    uint8_t fineVolumeUpMemory;
    uint8_t fineVolumeDownMemory;
    uint8_t globalVolumeSlideMemory;
    uint8_t retrigVolumeChange;
    uint8_t retrigInterval;
    uint8_t tremorMemory;
    uint8_t extraFinePortaUpMemory;
    uint8_t extraFinePortaDownMemory;
    uint8_t panningSlideMemory;
    int32_t retrigCounter;
    int32_t tremorCounter;

    // Pitch: linear periods, 64 per semitone.
    int32_t period;
    int32_t periodBeforeNote;
    int32_t tonePortaTarget;
    int32_t basePeriod;

    bool vibratoActive;
    int32_t vibratoSpeed;
    int32_t vibratoDepth;  // the effect's depth x 4
    int32_t vibratoPosition;
    int32_t vibratoWaveform;
    int32_t tremoloSpeed;
    int32_t tremoloDepth;
    int32_t tremoloPosition;
    int32_t tremoloWaveform;
};
