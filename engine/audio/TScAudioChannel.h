#pragma once
// The record shared by buffers and mixer channels: a buffer's format and playing defaults, which
// a play copies into a mixer channel that then carries the position of the sound. A buffer's
// record owns a lock; a mixer channel's copy has none.

#include <cstdint>

#include "engine/audio/TScAudioFormat.h"
#include "engine/core/math/TScFixed.h"

class TScMutex;

struct TScAudioChannel {
    uint32_t handle;    // channel handle; 0 in a buffer's record
    int32_t position;   // current source frame
    uint32_t step;      // 16.16 source frames per output frame, set before each mixing pass
    uint32_t fraction;  // only the low 16 bits are kept between frames
    int32_t loopStart;
    int32_t loopEnd;    // where the position wraps (looping) or the sound ends
    void* data;         // sample frames; for a stream, the stream object
    TScFixed volume;    // 1.0 unchanged
    TScFixed pan;       // 0 left .. 1.0 right
    uint16_t priority;  // smaller is more important
    float frequency;    // Hz at which frames are consumed
    uint32_t flags;
    int32_t length;  // frames
    int32_t bytesPerSample;
    int32_t channels;
    TScMutex* lock;  // owned by a buffer's record

    // Every field 0 except volume 1.0, pan 0.5, priority 255 and no lock.
    void reset();
    // A new reset record with the values and its own lock; null when out of memory.
    static TScAudioChannel* create(float frequency, uint32_t flags, int32_t length, int32_t bytesPerSample,
                                   int32_t channels, TScFixed volume, TScFixed pan, uint16_t priority);
    // The same with bytes per sample and channels derived from the flags.
    static TScAudioChannel* create(float frequency, uint32_t flags, int32_t length, TScFixed volume,
                                   TScFixed pan, uint16_t priority);
    // Deletes the lock, then the record; null does nothing.
    static void destroy(TScAudioChannel* record);

    // Every field of `other` except the lock, which stays null.
    void copyFrom(const TScAudioChannel& other);
    // step = integer part of frequency / outputRate x 65536, limited to what the mixer can add.
    void computeStep(float outputRate);
    // Playing bit cleared and back to frame 0.
    void end();

    TScAudioFormat getFormat() const {
        return TScAudioFormat{frequency, flags, length, bytesPerSample, channels};
    }
    int32_t frameBytes() const { return bytesPerSample * channels; }
};

// Step of a source at `frequency` into an output at `outputRate`: the integer part of the ratio x
// 65536. Negative or undefined ratios give 0; ratios beyond 65535 frames per output frame are held
// there, so a fraction plus a step always fits 32 bits.
uint32_t tscAudioStep(float frequency, float outputRate);
constexpr uint32_t TSCAUDIO_MAX_STEP = 0xFFFF0000u;
