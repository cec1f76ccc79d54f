/*
 * Plays queued sound blocks through an SDL audio device whose callback thread pulls bytes with
 * fill(). open() sets up the queue and starts the device, write() adds blocks at the tail, and
 * fill() consumes them from the head, posting the semaphore once for each finished block.
 * m_section guards the queue state shared by the two threads.
 */
#include "engine/platform/TScSdlAudioSink.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "engine/core/threads/TScSemaphore.h"

namespace {
// About 23 ms at 44.1 kHz: short enough for a prompt start, long enough not to starve.
constexpr Uint16 kDeviceFrames = 1024;

void SDLCALL fillCallback(void* sink, Uint8* stream, int bytes) {
    static_cast<TScSdlAudioSink*>(sink)->fill(stream, bytes);
}
}  // namespace

TScSdlAudioSink::~TScSdlAudioSink() {
    close();
}

bool TScSdlAudioSink::open(const TScWaveFormat& format, TScSemaphore* finished) {
    close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = int(format.samplesPerSecond);
    want.format = format.bitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
    want.channels = Uint8(format.channels);
    want.samples = kDeviceFrames;
    want.callback = fillCallback;
    want.userdata = this;
    {
        std::lock_guard<std::mutex> hold(m_section);
        m_head = m_count = 0;
        m_cursor = 0;
        // Unsigned 8-bit samples rest at 0x80, signed 16-bit ones at 0.
        m_silence = format.bitsPerSample == 16 ? 0 : 0x80;
        m_finished = finished;
    }
    // No allowed changes: SDL converts to whatever the device plays.
    SDL_AudioSpec have{};
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens a device paused, so callbacks start only here, after the queue state is set.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void TScSdlAudioSink::write(const uint8_t* data, uint32_t bytes) {
    std::lock_guard<std::mutex> hold(m_section);
    if (m_device == 0 || m_count == kQueueSize)
        return;
    // Only the pointer is stored, so the data must stay valid until its block is reported or the
    // queue is emptied. With m_head 6 and m_count 3 the block goes to slot 9 % 8 = 1. A full queue
    // drops the block.
    m_queue[(m_head + m_count) % kQueueSize] = Block{data, bytes};
    ++m_count;
}

void TScSdlAudioSink::reset() {
    // Paused before m_section is taken: SDL's pause waits for a running callback, which itself
    // needs m_section in fill().
    if (m_device != 0)
        SDL_PauseAudioDevice(m_device, 1);
    std::lock_guard<std::mutex> hold(m_section);
    m_head = m_count = 0;
    m_cursor = 0;
}

void TScSdlAudioSink::close() {
    if (m_device == 0)
        return;
    // Waits for a callback that is running, so nothing reads a block after this.
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard<std::mutex> hold(m_section);
    m_head = m_count = 0;
    m_cursor = 0;
    m_finished = nullptr;
}

void TScSdlAudioSink::fill(uint8_t* out, int32_t bytes) {
    std::lock_guard<std::mutex> hold(m_section);
    while (bytes > 0) {
        if (m_count == 0) {
            std::memset(out, m_silence, size_t(bytes));
            return;
        }
        const Block& block = m_queue[m_head];
        // A request for 4096 bytes over two blocks of 3000 takes 3000 from the first, then 1096
        // from the second, leaving m_cursor at 1096 for the next callback.
        const uint32_t left = block.bytes - m_cursor;
        const uint32_t n = left < uint32_t(bytes) ? left : uint32_t(bytes);
        std::memcpy(out, block.data + m_cursor, n);
        out += n;
        bytes -= int32_t(n);
        m_cursor += n;
        if (m_cursor >= block.bytes) {
            m_cursor = 0;
            m_head = (m_head + 1) % kQueueSize;
            --m_count;
            if (m_finished)
                m_finished->post();
        }
    }
}
