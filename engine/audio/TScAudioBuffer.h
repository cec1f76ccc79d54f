#pragma once
// A sound the audio interface can play: a sample in memory (TScAudioSample) or a stream rendered
// while it plays (TScAudioStream). The buffer owns its channel record, the defaults that every
// later play copies, and for a sample the frame memory. Deleting a buffer first clears every mixer
// channel that holds it, so no channel ever refers to a deleted buffer.

#include <cstdint>

#include "engine/audio/TScAudioChannel.h"

class TScAudioBuffer {
public:
    virtual ~TScAudioBuffer();

    TScAudioChannel* getChannel() const { return m_channel; }
    // Frames of allocated sample memory; a sample's length never exceeds it. 0 for a stream.
    int32_t getCapacity() const { return m_capacity; }
    bool isStream() const { return m_channel && (m_channel->flags & TSCAUDIO_STREAM); }

    TScAudioBuffer(const TScAudioBuffer&) = delete;
    TScAudioBuffer& operator=(const TScAudioBuffer&) = delete;

protected:
    TScAudioBuffer() = default;

    // Makes the record (with TSCAUDIO_STREAM when streaming) and, for a sample of length > 0, its
    // memory of length x channels x bytes (contents undefined; loop end = length). A stream's data
    // is the buffer itself. False when out of memory, with nothing left allocated.
    bool initBuffer(float frequency, uint32_t flags, int32_t length, int32_t bytesPerSample, int32_t channels,
                    TScFixed volume, TScFixed pan, uint16_t priority, bool streaming);
    // Clears every mixer channel holding this buffer, whatever the output's state.
    void detachFromDevice();

private:
    // Frees the memory and the record.
    void release();

    TScAudioChannel* m_channel = nullptr;
    int32_t m_capacity = 0;
};
