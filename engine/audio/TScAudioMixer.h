#pragma once
// The engine's software mixer, its only audio device: a table of up to 256 channels mixed ahead
// into a looping ring buffer in the output format, which the output thread copies into each block
// the platform asks for (TScWaveOut). A sound started now is heard one ring length plus the queued
// blocks later.
//
// Locks, always taken in this order: the device lock (re-entrant; every locked operation, the
// output thread and every stream notification), then the ring buffer's, then the lock of the
// buffer being mixed.
//
// Streams: a stop of the channel being mixed, asked from inside the mix (a stream's render, or the
// end of a sound), takes effect once that channel's mix is done; a new sound never takes the
// channel being mixed, and operations that rebuild the channel table refuse from inside the mix.

#include <cstdint>

#include "engine/audio/TScAudioChannel.h"
#include "engine/audio/TScAudioDevice.h"

class TScAudioSample;
class TScAudioStream;
class TScMutex;

class TScAudioMixer : public TScAudioDevice {
public:
    // Null when out of memory.
    static TScAudioMixer* create();
    ~TScAudioMixer() override;

    void* lock(TScAudioBuffer* buffer) override;
    void unlock(TScAudioBuffer* buffer) override;
    uint32_t playWithPriority(TScAudioBuffer* buffer, float frequency, TScFixed volume, TScFixed pan,
                              int32_t priority) override;
    uint32_t playWithPan(TScAudioBuffer* buffer, float frequency, TScFixed volume, TScFixed pan) override;
    uint32_t playWithVolume(TScAudioBuffer* buffer, float frequency, TScFixed volume) override;
    uint32_t playAtFrequency(TScAudioBuffer* buffer, float frequency) override;
    uint32_t play(TScAudioBuffer* buffer) override;
    bool stop(uint32_t handle) override;
    bool stopBuffer(TScAudioBuffer* buffer) override;
    void stopAll() override;
    bool pause(uint32_t handle) override;
    bool pauseBuffer(TScAudioBuffer* buffer) override;
    void pauseAll() override;
    bool resume(uint32_t handle) override;
    bool resumeBuffer(TScAudioBuffer* buffer) override;
    void resumeAll() override;
    int32_t getBufferLength(TScAudioBuffer* buffer) override;
    // Never beyond the frames the sample has memory for.
    void setBufferLength(TScAudioBuffer* buffer, int32_t frames) override;
    bool isBufferLooping(TScAudioBuffer* buffer) override;
    bool isLooping(uint32_t handle) override;
    void setBufferLooping(TScAudioBuffer* buffer, bool on) override;
    bool setLooping(uint32_t handle, bool on) override;
    void getBufferLoopPoints(TScAudioBuffer* buffer, int32_t* start, int32_t* end) override;
    void getLoopPoints(uint32_t handle, int32_t* start, int32_t* end) override;
    bool setBufferLoopPoints(TScAudioBuffer* buffer, int32_t start, int32_t end) override;
    bool setLoopPoints(uint32_t handle, int32_t start, int32_t end) override;
    float getBufferFrequency(TScAudioBuffer* buffer) override;
    float getFrequency(uint32_t handle) override;
    void setBufferFrequency(TScAudioBuffer* buffer, float frequency) override;
    bool setFrequency(uint32_t handle, float frequency) override;
    TScFixed getBufferVolume(TScAudioBuffer* buffer) override;
    TScFixed getVolume(uint32_t handle) override;
    void setBufferVolume(TScAudioBuffer* buffer, TScFixed volume) override;
    bool setVolume(uint32_t handle, TScFixed volume) override;
    // Stored and reported, not applied to the mix.
    TScFixed getMasterVolume() override;
    void setMasterVolume(TScFixed volume) override;
    TScFixed getBufferPan(TScAudioBuffer* buffer) override;
    TScFixed getPan(uint32_t handle) override;
    void setBufferPan(TScAudioBuffer* buffer, TScFixed pan) override;
    bool setPan(uint32_t handle, TScFixed pan) override;
    int32_t getBufferPriority(TScAudioBuffer* buffer) override;
    int32_t getPriority(uint32_t handle) override;
    void setBufferPriority(TScAudioBuffer* buffer, int32_t priority) override;
    bool setPriority(uint32_t handle, int32_t priority) override;
    int32_t getChannelCount() override;
    bool setChannelCount(int32_t count) override;
    int32_t getMixingQuality() override;
    bool setMixingQuality(int32_t quality) override;
    bool isPlaying(uint32_t handle) override;
    bool setPosition(uint32_t handle, int32_t frame) override;
    int32_t getPosition(uint32_t handle) override;
    TScAudioFormat getBufferFormat(TScAudioBuffer* buffer) override;
    void renderBlock(void* data, int32_t bytes) override;
    void advance(int32_t bytes) override;
    TScAudioFormat getOutputFormat() override;
    TScAudioFormat getRequestedOutputFormat() override;
    TScAudioFormat setOutputFormat(const TScAudioFormat* format, int32_t channelCount,
                                   int32_t quality) override;
    TScAudioFormat getDefaultOutputFormat() override;
    void resumeOutput() override;
    void suspendOutput() override;
    // Clears the frames it adds into; the ring's own read point does not move.
    void renderMix(TScAudioBuffer* buffer, int32_t position, int32_t count) override;
    void forgetBuffer(TScAudioBuffer* buffer) override;

    // The platform output (closing a running one first) and its end.
    TScAudioFormat openOutput(float rate, uint32_t flags, int32_t length, int32_t bytesPerSample,
                              int32_t channels);
    void closeOutput();
    // b with its length stretched to a's duration when b takes fewer bytes per second x length,
    // else a.
    static TScAudioFormat smallerFormat(const TScAudioFormat& a, const TScAudioFormat& b);

    // Signal path.
    // Silence for `count` frames from `position`: a looping record wraps to frame 0 at its length,
    // any other stops there.
    static void fillSilence(TScAudioChannel* record, int32_t position, int32_t count);
    // Adds `count` frames of a channel into `target` from frame `position` at the mixing quality;
    // a one-shot sound that ends is stopped.
    void mixChannel(TScAudioChannel* channel, TScAudioChannel* target, int32_t position, int32_t count);
    // The ring into the block the output record points at.
    void copyRingToBlock(int32_t frames);
    // A stream channel's intermediate buffer made to hold at least `frames` more frames beside the
    // ones not yet mixed; false when out of memory.
    bool growStreamBuffer(int32_t channel, int32_t frames);
    // Sizes a stream channel's intermediate buffer for a whole ring's worth at its frequency, on
    // the caller's thread: the output thread only mixes into what is there and never allocates.
    void reserveStreamBuffer(int32_t channel);

    // The device lock, for callers that must see several operations together. Unlocking the
    // outermost hold also frees closed outputs whose thread has left.
    void lockDevice();
    void unlockDevice();

    bool isStarted() const { return m_started; }
    // The intermediate buffer of a stream channel (null when none), for inspection.
    TScAudioSample* getStreamBuffer(int32_t channel) const;

private:
    TScAudioMixer() = default;

    bool usable() const { return m_started && !m_closing && m_channels; }
    // Index of the channel that holds `handle`, or -1.
    int32_t findChannel(uint32_t handle) const;
    bool holdsBuffer(int32_t index, const TScAudioBuffer* buffer) const;
    int32_t chooseChannel(uint32_t priority);
    uint32_t makeHandle(int32_t index);
    uint32_t startPlay(TScAudioBuffer* buffer, float frequency, TScFixed volume, TScFixed pan,
                       int32_t priority);
    void stopChannel(int32_t index);
    // Empties a channel and returns the stream it held, to be told after the caller is done.
    TScAudioStream* releaseChannel(int32_t index);
    void clearStreamState(int32_t index);
    bool pauseChannel(int32_t index);
    bool resumeChannel(int32_t index);
    // A new table of fresh channels; false (old table kept) when out of memory.
    bool buildChannelTable(int32_t count);
    void freeChannelTable();
    // A new silent ring in the format; false (old ring kept) when out of memory.
    bool rebuildRing(const TScAudioFormat& format);
    void mixStream(int32_t index, int32_t ringPosition, int32_t count);
    TScAudioChannel* ringRecord() const;
    TScAudioChannel* bufferRecord(TScAudioBuffer* buffer) const;

    bool m_started = false;
    bool m_closing = false;
    bool m_configured = false;
    uint32_t m_serial = 0;
    int32_t m_channelCount = 0;
    int32_t m_pickCursor = 0;
    int32_t m_quality = 0;
    float m_masterVolume = 0.0f;
    TScAudioChannel* m_output = nullptr;
    TScAudioChannel* m_channels = nullptr;
    TScMutex** m_bufferLocks = nullptr;
    TScAudioSample** m_streamBuffers = nullptr;
    int32_t* m_streamReadPositions = nullptr;
    uint32_t* m_streamReadFractions = nullptr;
    TScMutex* m_lock = nullptr;
    TScAudioSample* m_ring = nullptr;
    int32_t m_ringPlayPosition = 0;
    uint32_t m_ringPlayFraction = 0;
    int32_t m_ringMixPosition = 0;
    // Set by advance while it walks the channels (the output thread, device lock held).
    bool m_inAdvance = false;
    int32_t m_mixingChannel = -1;
    bool m_mixingStopped = false;
};
