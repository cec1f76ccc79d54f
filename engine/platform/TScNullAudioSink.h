#pragma once
// An audio sink without a sound device: it takes blocks and reports them finished, paced one of
// three ways. By the clock: one block per block duration of real time. Stepped: as the caller
// says time has passed (the headless platform's fixed step), waiting each time until the output
// thread has queued the block's replacement, so a scripted run mixes exactly the same way every
// time. Offline: a given number of blocks, each as soon as it has been refilled.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/core/shell/TScAudioSink.h"

class TScNullAudioSink : public TScAudioSink {
public:
    enum Pacing : int32_t { PACING_CLOCK = 0, PACING_STEPPED = 1, PACING_OFFLINE = 2 };

    explicit TScNullAudioSink(Pacing pacing);
    ~TScNullAudioSink() override;

    bool open(const TScWaveFormat& format, TScSemaphore* finished) override;
    void write(const uint8_t* data, uint32_t bytes) override;
    void reset() override;
    void close() override;

    Pacing getPacing() const { return m_pacing; }
    // Stepped: `ms` milliseconds of sound have played. Finishes the blocks that became due and
    // waits for each to be refilled.
    void advanceTime(int32_t ms);
    // Offline: finishes up to `blocks` blocks, each once the previous one has been refilled;
    // returns how many finished.
    int32_t runOffline(int32_t blocks);
    // Frames reported finished since the sink was made.
    int64_t getFramesFinished();
    // A pointer that names this sink while it lives (the platform's record of its live sink); the
    // destructor clears it.
    void setOwnerSlot(TScNullAudioSink** slot) { m_ownerSlot = slot; }

protected:
    // Hooks for a sink that records; called with the sink's lock held.
    virtual bool onOpen(const TScWaveFormat&) { return true; }
    virtual void onBlockFinished(const uint8_t*, uint32_t) {}
    virtual void onClose() {}

private:
    struct Block {
        const uint8_t* data;
        uint32_t bytes;
    };
    static constexpr int32_t kQueueSize = 8;

    int32_t blockFrames(const Block& block) const;
    // Reports the oldest queued block finished.
    void finishOldest();
    // Waits until `depth` blocks are queued again; false when the sink closed or gave up waiting.
    bool awaitRefill(std::unique_lock<std::mutex>& hold, int32_t depth);
    void paceByClock();

    const Pacing m_pacing;
    std::mutex m_section;
    std::condition_variable m_changed;
    Block m_queue[kQueueSize] = {};
    int32_t m_head = 0;
    int32_t m_count = 0;
    bool m_open = false;
    TScWaveFormat m_format{};
    TScSemaphore* m_finished = nullptr;
    int64_t m_credit = 0;  // stepped: milliseconds x rate not yet spent on blocks
    int64_t m_framesFinished = 0;
    std::thread m_pacer;
    TScNullAudioSink** m_ownerSlot = nullptr;
};

// The null sink that also writes every finished block to a RIFF WAV file, whose header is made
// right each time the sink closes. A sink opened again in the same format carries on at the end
// of the file (the output was suspended and resumed); another format starts the file anew.
class TScWavAudioSink : public TScNullAudioSink {
public:
    TScWavAudioSink(const char* path, Pacing pacing, bool append);
    ~TScWavAudioSink() override;

protected:
    bool onOpen(const TScWaveFormat& format) override;
    void onBlockFinished(const uint8_t* data, uint32_t bytes) override;
    void onClose() override;

private:
    bool appendTo(const TScWaveFormat& format);

    char* m_path;
    bool m_append;
    void* m_file = nullptr;  // FILE*
    uint32_t m_dataBytes = 0;
};
