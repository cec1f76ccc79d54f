#pragma once
// Where the audio output thread's blocks go: a sound device, a file or nothing. The audio layer
// queues whole blocks and is told, in write order, when each one has finished playing; it then
// refills that block. Backends make their sinks through TScPlatform::createAudioSink, so the audio
// library never depends on a sound library.
//
// Threads: open, reset and close come from the thread that sets the output up; write from the
// audio output thread. The two never overlap (the audio device's lock orders them), but the
// finished signal may come from any thread the sink runs.

#include <cstdint>

class TScSemaphore;

// The PCM format handed to the sink, laid out as the wave output format record. 16-bit samples
// are signed and 8-bit samples unsigned, as in WAV files.
struct TScWaveFormat {
    uint16_t formatTag;  // 1 = PCM
    uint16_t channels;
    uint32_t samplesPerSecond;
    uint32_t bytesPerSecond;
    uint16_t blockAlign;  // bytes per frame
    uint16_t bitsPerSample;
    uint16_t extraSize;  // carried over from the wave output; PCM sinks ignore it
};

class TScAudioSink {
public:
    virtual ~TScAudioSink() = default;

    // Opens the output; each queued block that finishes later posts `finished` once, in write
    // order. False when the output refuses (the caller may try again).
    virtual bool open(const TScWaveFormat& format, TScSemaphore* finished) = 0;
    // Queues a block. Its memory stays the caller's and must stay valid until the block has
    // finished or the sink has been reset or closed.
    virtual void write(const uint8_t* data, uint32_t bytes) = 0;
    // Stops at once and forgets every queued block (no finished signal for them).
    virtual void reset() = 0;
    // Closes the output; afterwards the sink reads no block and signals nothing.
    virtual void close() = 0;

protected:
    TScAudioSink() = default;

private:
    TScAudioSink(const TScAudioSink&) = delete;
    TScAudioSink& operator=(const TScAudioSink&) = delete;
};
