#pragma once
// The player's sound output through SDL2 audio. The sink starts and stops SDL's audio subsystem
// itself (a headless run never starts SDL, the window backend starts only video, events and
// controllers). SDL asks for sound on its own thread: the callback copies queued blocks through a
// read cursor (SDL's buffer need not match a block), reports each block it used up, and plays
// silence when the queue runs dry. It takes only the sink's own lock, never the mixer's; closing
// the device waits for a running callback.

#include <cstdint>
#include <mutex>

#include "engine/core/shell/TScAudioSink.h"

class TScSdlAudioSink : public TScAudioSink {
public:
    TScSdlAudioSink() = default;
    ~TScSdlAudioSink() override;

    bool open(const TScWaveFormat& format, TScSemaphore* finished) override;
    void write(const uint8_t* data, uint32_t bytes) override;
    void reset() override;
    void close() override;

    // What SDL asks for: fills `bytes` bytes at `out`. Public for the callback trampoline.
    void fill(uint8_t* out, int32_t bytes);

private:
    struct Block {
        const uint8_t* data;
        uint32_t bytes;
    };
    static constexpr int32_t kQueueSize = 8;

    std::mutex m_section;
    Block m_queue[kQueueSize] = {};
    int32_t m_head = 0;
    int32_t m_count = 0;
    uint32_t m_cursor = 0;  // bytes of the oldest block already played
    uint8_t m_silence = 0;
    TScSemaphore* m_finished = nullptr;
    uint32_t m_device = 0;  // SDL_AudioDeviceID; 0 when closed
};
