#pragma once
// The engine's one audio device, behind TScAudio. Handles name one play on one channel: bits 0-7
// the channel index, bits 8-30 a play serial that never gives 0, so 0 means "no channel". Buffer
// operations change a buffer's own defaults (later plays copy them); handle operations change the
// one channel holding the handle. Volumes and pans are 16.16 (pan 0 left .. 1.0 right), frequencies
// Hz, priorities 16-bit with the smaller value the more important sound.

#include <cstdint>

#include "engine/audio/TScAudioFormat.h"
#include "engine/core/math/TScFixed.h"

class TScAudioBuffer;

class TScAudioDevice {
public:
    // The buffer's lock, taken; returns its frames (null for a stream, whose lock is still taken).
    virtual void* lock(TScAudioBuffer* buffer) = 0;
    virtual void unlock(TScAudioBuffer* buffer) = 0;

    // Plays the buffer with its own defaults or the given values; the handle, or 0 when no channel
    // could be had.
    virtual uint32_t playWithPriority(TScAudioBuffer* buffer, float frequency, TScFixed volume, TScFixed pan,
                                      int32_t priority) = 0;
    virtual uint32_t playWithPan(TScAudioBuffer* buffer, float frequency, TScFixed volume, TScFixed pan) = 0;
    virtual uint32_t playWithVolume(TScAudioBuffer* buffer, float frequency, TScFixed volume) = 0;
    virtual uint32_t playAtFrequency(TScAudioBuffer* buffer, float frequency) = 0;
    virtual uint32_t play(TScAudioBuffer* buffer) = 0;
    virtual bool stop(uint32_t handle) = 0;
    virtual bool stopBuffer(TScAudioBuffer* buffer) = 0;
    virtual void stopAll() = 0;
    virtual bool pause(uint32_t handle) = 0;
    virtual bool pauseBuffer(TScAudioBuffer* buffer) = 0;
    virtual void pauseAll() = 0;
    virtual bool resume(uint32_t handle) = 0;
    virtual bool resumeBuffer(TScAudioBuffer* buffer) = 0;
    virtual void resumeAll() = 0;

    virtual int32_t getBufferLength(TScAudioBuffer* buffer) = 0;
    virtual void setBufferLength(TScAudioBuffer* buffer, int32_t frames) = 0;
    virtual bool isBufferLooping(TScAudioBuffer* buffer) = 0;
    virtual bool isLooping(uint32_t handle) = 0;
    virtual void setBufferLooping(TScAudioBuffer* buffer, bool on) = 0;
    virtual bool setLooping(uint32_t handle, bool on) = 0;
    // Outputs stay untouched when there is nothing to report.
    virtual void getBufferLoopPoints(TScAudioBuffer* buffer, int32_t* start, int32_t* end) = 0;
    virtual void getLoopPoints(uint32_t handle, int32_t* start, int32_t* end) = 0;
    // Accepted only when 0 <= start < end <= length.
    virtual bool setBufferLoopPoints(TScAudioBuffer* buffer, int32_t start, int32_t end) = 0;
    virtual bool setLoopPoints(uint32_t handle, int32_t start, int32_t end) = 0;
    virtual float getBufferFrequency(TScAudioBuffer* buffer) = 0;
    virtual float getFrequency(uint32_t handle) = 0;
    virtual void setBufferFrequency(TScAudioBuffer* buffer, float frequency) = 0;
    virtual bool setFrequency(uint32_t handle, float frequency) = 0;
    virtual TScFixed getBufferVolume(TScAudioBuffer* buffer) = 0;
    virtual TScFixed getVolume(uint32_t handle) = 0;
    virtual void setBufferVolume(TScAudioBuffer* buffer, TScFixed volume) = 0;
    virtual bool setVolume(uint32_t handle, TScFixed volume) = 0;
    virtual TScFixed getMasterVolume() = 0;
    virtual void setMasterVolume(TScFixed volume) = 0;
    virtual TScFixed getBufferPan(TScAudioBuffer* buffer) = 0;
    virtual TScFixed getPan(uint32_t handle) = 0;
    virtual void setBufferPan(TScAudioBuffer* buffer, TScFixed pan) = 0;
    virtual bool setPan(uint32_t handle, TScFixed pan) = 0;
    virtual int32_t getBufferPriority(TScAudioBuffer* buffer) = 0;
    virtual int32_t getPriority(uint32_t handle) = 0;
    virtual void setBufferPriority(TScAudioBuffer* buffer, int32_t priority) = 0;
    virtual bool setPriority(uint32_t handle, int32_t priority) = 0;

    virtual int32_t getChannelCount() = 0;
    virtual bool setChannelCount(int32_t count) = 0;
    // 0 nearest frame, 1 linear interpolation.
    virtual int32_t getMixingQuality() = 0;
    virtual bool setMixingQuality(int32_t quality) = 0;
    virtual bool isPlaying(uint32_t handle) = 0;
    virtual bool setPosition(uint32_t handle, int32_t frame) = 0;
    virtual int32_t getPosition(uint32_t handle) = 0;
    virtual TScAudioFormat getBufferFormat(TScAudioBuffer* buffer) = 0;

    // The output thread's two calls per block: fill one block, then mix ahead the frames it used.
    virtual void renderBlock(void* data, int32_t bytes) = 0;
    virtual void advance(int32_t bytes) = 0;

    virtual TScAudioFormat getOutputFormat() = 0;
    virtual TScAudioFormat getRequestedOutputFormat() = 0;
    // Opens the output (null: the default format) with a channel table and a mixing quality;
    // returns the format obtained, the loop flag added.
    virtual TScAudioFormat setOutputFormat(const TScAudioFormat* format, int32_t channelCount,
                                           int32_t quality) = 0;
    virtual TScAudioFormat getDefaultOutputFormat() = 0;
    virtual void resumeOutput() = 0;
    virtual void suspendOutput() = 0;
    // Destruction (TScAudio::createDevice and the engine context use it).
    virtual ~TScAudioDevice() = default;
    // Adds `count` frames of the current mix into the buffer from frame `position`.
    virtual void renderMix(TScAudioBuffer* buffer, int32_t position, int32_t count) = 0;
    // Clears every channel holding the buffer, whatever the output's state: the buffer is going.
    virtual void forgetBuffer(TScAudioBuffer* buffer) = 0;

protected:
    TScAudioDevice() = default;

private:
    TScAudioDevice(const TScAudioDevice&) = delete;
    TScAudioDevice& operator=(const TScAudioDevice&) = delete;
};
