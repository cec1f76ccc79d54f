/*
 * Builds and frees the channel record behind a sound, plus the frame memory of a sample.
 * initBuffer leaves the buffer either fully set up or empty.
 */
#include "engine/audio/TScAudioBuffer.h"

#include <new>

#include "engine/audio/TScAudio.h"

TScAudioBuffer::~TScAudioBuffer() {
    release();
}

bool TScAudioBuffer::initBuffer(float frequency, uint32_t flags, int32_t length, int32_t bytesPerSample,
                                int32_t channels, TScFixed volume, TScFixed pan, uint16_t priority,
                                bool streaming) {
    // Initialising again (a sample set up in place twice) replaces the earlier state.
    detachFromDevice();
    // Must follow the detach, or mixer channels could still point at the freed frames.
    release();
    if (streaming)
        flags |= TSCAUDIO_STREAM;
    TScAudioChannel* record =
        TScAudioChannel::create(frequency, flags, length, bytesPerSample, channels, volume, pan, priority);
    if (!record)
        return false;
    if (streaming) {
        record->data = this;
    } else if (length > 0) {
        // Widened to 64 bits before multiplying: 600,000,000 stereo 16-bit frames need
        // 2,400,000,000 bytes, which is over INT32_MAX and refused.
        const int64_t bytes = int64_t(length) * channels * bytesPerSample;
        if (bytes <= 0 || bytes > INT32_MAX) {
            TScAudioChannel::destroy(record);
            return false;
        }
        record->data = new (std::nothrow) uint8_t[size_t(bytes)];
        if (!record->data) {
            TScAudioChannel::destroy(record);
            return false;
        }
        record->loopEnd = length;
        m_capacity = length;
    }
    m_channel = record;
    return true;
}

void TScAudioBuffer::detachFromDevice() {
    if (m_channel)
        TScAudio::forgetBuffer(this);
}

void TScAudioBuffer::release() {
    if (!m_channel)
        return;
    // A stream's data is the buffer object itself, so only sample memory is deleted.
    if (!(m_channel->flags & TSCAUDIO_STREAM))
        delete[] static_cast<uint8_t*>(m_channel->data);
    TScAudioChannel::destroy(m_channel);
    m_channel = nullptr;
    m_capacity = 0;
}
