#pragma once
// The audio flag word and the five-word format of buffers, channels and the output.

#include <cstdint>

enum : uint32_t {
    TSCAUDIO_PLAYING = 0x1,  // channel state only: the channel is mixed
    TSCAUDIO_STREAM = 0x4,   // the buffer is a TScAudioStream rendered on demand
    TSCAUDIO_LOOP = 0x100,
    TSCAUDIO_16BIT = 0x200,
    TSCAUDIO_STEREO = 0x400,
    TSCAUDIO_SIGNED = 0x800,  // without it 8-bit data centres on 0x80 and 16-bit data on 0x8000

    // The state bits (bit 0x2 means nothing of its own) and, with the loop flag, what the output
    // removes from any format it is given.
    TSCAUDIO_STATE_BITS = 0x7,
    TSCAUDIO_NOT_OUTPUT_BITS = 0x107,
};

inline int32_t tscAudioBytesPerSample(uint32_t flags) {
    return (flags & TSCAUDIO_16BIT) ? 2 : 1;
}
inline int32_t tscAudioChannelCount(uint32_t flags) {
    return (flags & TSCAUDIO_STEREO) ? 2 : 1;
}
// XOR mask that turns a stored sample into its signed form and back: 0 for signed data.
inline uint32_t tscAudioSignMask(uint32_t flags) {
    if (flags & TSCAUDIO_SIGNED)
        return 0;
    return (flags & TSCAUDIO_16BIT) ? 0x8000u : 0x80u;
}

struct TScAudioFormat {
    float rate;  // frames per second
    uint32_t flags;
    int32_t length;  // frames
    int32_t bytesPerSample;
    int32_t channels;

    // Bytes per sample and channels derived from the flags.
    static TScAudioFormat make(float rate, uint32_t flags, int32_t length) {
        return TScAudioFormat{rate, flags, length, tscAudioBytesPerSample(flags),
                              tscAudioChannelCount(flags)};
    }
    // What every query answers without a device: (0, 0, 0, 1, 1).
    static TScAudioFormat none() { return make(0.0f, 0, 0); }
    // All five words zero (the output while it is not running).
    static TScAudioFormat zero() { return TScAudioFormat{0.0f, 0, 0, 0, 0}; }
};
