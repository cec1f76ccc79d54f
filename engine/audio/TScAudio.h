#pragma once
// Everything that makes a sound goes through these functions, which forward to the engine
// context's audio device. Without a device each does nothing and returns its neutral value (0,
// false, a (0, 0, 0, 1, 1) format), so a game runs silent where no device could be made.
//
// Start-up: createDevice once, setOutputFormat(null, channels, quality) whenever audio starts;
// then plays and per-handle changes; stopAll then suspendOutput when all sound stops.

#include <cstdint>

#include "engine/audio/TScAudioFormat.h"
#include "engine/core/math/TScFixed.h"

class TScAudioBuffer;
class TScAudioDevice;
class TScAudioSample;
class TScFile;

class TScAudio {
public:
    // Destroys the context's device, if any, makes a new mixer and stores it in the context (the
    // context's teardown destroys it). Null when it cannot be made. Without a context the caller
    // owns the device.
    static TScAudioDevice* createDevice();

    static void* lock(TScAudioBuffer* buffer);
    static void unlock(TScAudioBuffer* buffer);
    static uint32_t play(TScAudioBuffer* buffer);
    static uint32_t playAtFrequency(TScAudioBuffer* buffer, float frequency);
    static uint32_t playWithVolume(TScAudioBuffer* buffer, float frequency, TScFixed volume);
    static uint32_t playWithPan(TScAudioBuffer* buffer, float frequency, TScFixed volume, TScFixed pan);
    static uint32_t playWithPriority(TScAudioBuffer* buffer, float frequency, TScFixed volume, TScFixed pan,
                                     int32_t priority);
    static bool stop(uint32_t handle);
    static bool stopBuffer(TScAudioBuffer* buffer);
    static void stopAll();
    static bool pause(uint32_t handle);
    static bool pauseBuffer(TScAudioBuffer* buffer);
    static void pauseAll();
    static bool resume(uint32_t handle);
    static bool resumeBuffer(TScAudioBuffer* buffer);
    static void resumeAll();
    static int32_t getBufferLength(TScAudioBuffer* buffer);
    static void setBufferLength(TScAudioBuffer* buffer, int32_t frames);
    static bool isLooping(uint32_t handle);
    static bool isBufferLooping(TScAudioBuffer* buffer);
    static bool setLooping(uint32_t handle, bool on);
    static void setBufferLooping(TScAudioBuffer* buffer, bool on);
    static void getLoopPoints(uint32_t handle, int32_t* start, int32_t* end);
    static void getBufferLoopPoints(TScAudioBuffer* buffer, int32_t* start, int32_t* end);
    static bool setLoopPoints(uint32_t handle, int32_t start, int32_t end);
    static bool setBufferLoopPoints(TScAudioBuffer* buffer, int32_t start, int32_t end);
    static float getFrequency(uint32_t handle);
    static float getBufferFrequency(TScAudioBuffer* buffer);
    static bool setFrequency(uint32_t handle, float frequency);
    static void setBufferFrequency(TScAudioBuffer* buffer, float frequency);
    static TScFixed getVolume(uint32_t handle);
    static TScFixed getBufferVolume(TScAudioBuffer* buffer);
    static bool setVolume(uint32_t handle, TScFixed volume);
    static void setBufferVolume(TScAudioBuffer* buffer, TScFixed volume);
    static TScFixed getMasterVolume();
    static void setMasterVolume(TScFixed volume);
    static TScFixed getPan(uint32_t handle);
    static TScFixed getBufferPan(TScAudioBuffer* buffer);
    static bool setPan(uint32_t handle, TScFixed pan);
    static void setBufferPan(TScAudioBuffer* buffer, TScFixed pan);
    static int32_t getPriority(uint32_t handle);
    static int32_t getBufferPriority(TScAudioBuffer* buffer);
    static bool setPriority(uint32_t handle, int32_t priority);
    static void setBufferPriority(TScAudioBuffer* buffer, int32_t priority);
    static int32_t getChannelCount();
    static bool setChannelCount(int32_t count);
    static bool isPlaying(uint32_t handle);
    static bool setPosition(uint32_t handle, int32_t frame);
    // -1 for an invalid handle; 0 without a device.
    static int32_t getPosition(uint32_t handle);
    static TScAudioFormat getBufferFormat(TScAudioBuffer* buffer);
    static TScAudioFormat getOutputFormat();
    static TScAudioFormat setOutputFormat(const TScAudioFormat* format, int32_t channelCount,
                                          int32_t quality);
    static TScAudioFormat getDefaultOutputFormat();
    static void resumeOutput();
    static void suspendOutput();
    static void renderMix(TScAudioBuffer* buffer, int32_t position, int32_t count);
    // Clears every channel holding the buffer, whatever the output's state (buffers call it as
    // they are deleted).
    static void forgetBuffer(TScAudioBuffer* buffer);

    // Loads a WAV file (PCM, 8 or 16 bits, one or two channels) as a new sample, or null. `flags`
    // asks for signed data (TSCAUDIO_SIGNED) and may add the loop flag; loadWav asks for unsigned.
    static TScAudioSample* loadWav(const char* path);
    static TScAudioSample* loadWavAs(const char* path, uint32_t flags);
    // The same from an open file (read from its current position; the caller keeps the file).
    static TScAudioSample* readWav(TScFile* file, uint32_t flags);
};
