#pragma once
// A buffer whose frames are produced while it plays (the music player is one). The mixer renders
// a stream ahead into an intermediate looping buffer of its own and mixes from there. Every
// notification and render() runs with the audio device's lock held; render() on the audio output
// thread.

#include "engine/audio/TScAudioBuffer.h"

class TScAudioStream : public TScAudioBuffer {
public:
    // Stops every channel playing the stream.
    ~TScAudioStream() override;

    // A channel started, stopped, paused or resumed playing the stream.
    virtual void onStart() {}
    virtual void onStop() {}
    virtual void onPause() {}
    virtual void onResume() {}
    // Writes `count` frames in the stream's own format into `data`, a looping buffer of `length`
    // frames, from frame `position` on, wrapping to frame 0 at `length`.
    virtual int32_t render(void* data, int32_t length, int32_t position, int32_t count) = 0;

    // Length 0, bytes per sample and channels from the flags; false when out of memory.
    bool init(float frequency, uint32_t flags, TScFixed volume, TScFixed pan, uint16_t priority);
    // The length is ignored: a stream has no frames of its own.
    bool init(float frequency, uint32_t flags, int32_t ignoredLength, int32_t bytesPerSample,
              int32_t channels, TScFixed volume, TScFixed pan, uint16_t priority);
};
