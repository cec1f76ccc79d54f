#include "engine/audio/TScWaveOut.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/audio/TScAudioDevice.h"
#include "engine/core/shell/TScAudioSink.h"
#include "engine/core/shell/TScFatal.h"
#include "engine/core/shell/TScPlatform.h"
#include "engine/core/threads/TScLogger.h"
#include "engine/core/threads/TScMutex.h"
#include "engine/core/threads/TScSemaphore.h"
#include "engine/core/threads/TScThread.h"

namespace {
constexpr int32_t kBlocks = 3;
constexpr int32_t kTries = 5;
constexpr int32_t kRetryMs = 250;
constexpr uint32_t kFallbackRate = 22050;
}  // namespace

// The state of one open output.
struct TScWaveOutput {
    std::atomic<bool> running{true};
    std::atomic<bool> threadRunning{false};
    TScAudioDevice* device = nullptr;
    TScMutex* deviceLock = nullptr;
    TScAudioSink* sink = nullptr;
    TScSemaphore finished;  // one count per block the sink has finished
    TScThreadHandle* thread = nullptr;
    int32_t nextBlock = 0;
    uint8_t* blocks[kBlocks] = {};
    int32_t blockBytes = 0;
    TScWaveOutput* nextRetired = nullptr;

    // Waits for the thread, then frees everything.
    ~TScWaveOutput() {
        delete thread;
        delete sink;
        for (uint8_t* block : blocks) delete[] block;
    }
};

namespace {
// Only the thread that opens and closes (under the device lock) touches the open output.
TScWaveOutput* g_open = nullptr;
std::mutex g_retiredSection;
TScWaveOutput* g_retired = nullptr;  // guarded by g_retiredSection
thread_local bool t_audioThread = false;

const TScAudioFormat kFailed = TScAudioFormat{1.0f, 0, 1, 1, 1};

TScWaveFormat pcmFormat(float rate, uint32_t flags) {
    TScWaveFormat f{};
    f.formatTag = 1;
    f.channels = (flags & TSCAUDIO_STEREO) ? 2 : 1;
    f.samplesPerSecond = rate > 0.0f && rate < 4294967040.0f ? uint32_t(rate) : 0;
    f.bitsPerSample = (flags & TSCAUDIO_16BIT) ? 16 : 8;
    f.blockAlign = uint16_t(f.channels * f.bitsPerSample / 8);
    f.bytesPerSecond = f.samplesPerSecond * f.blockAlign;
    f.extraSize = 18;
    return f;
}

// Up to five tries; false when all of them failed.
bool openSink(TScWaveOutput* out, TScWaveFormat* format) {
    TScPlatform* platform = tscPlatform();
    out->sink = platform->createAudioSink();
    for (int32_t attempt = 0; attempt < kTries; ++attempt) {
        if (attempt > 0)
            platform->sleep(kRetryMs);
        if (attempt == 2) {
            format->samplesPerSecond = kFallbackRate;
            format->bytesPerSecond = kFallbackRate * format->blockAlign;
        }
        if (out->sink && out->sink->open(*format, &out->finished))
            return true;
    }
    return false;
}
}  // namespace

TScAudioFormat tscWaveOutOpen(TScAudioDevice* device, TScMutex* deviceLock, float rate, uint32_t flags,
                              int32_t length, int32_t bytesPerSample, int32_t channels) {
    if (g_open)
        tscWinceDeinit();
    TScWaveOutput* out = new (std::nothrow) TScWaveOutput();
    if (!out)
        return kFailed;
    out->device = device;
    out->deviceLock = deviceLock;
    TScWaveFormat format = pcmFormat(rate, flags);
    const int64_t blockBytes = int64_t(length) * format.blockAlign;
    if (length <= 0 || blockBytes > INT32_MAX || !openSink(out, &format)) {
        delete out;
        return kFailed;
    }
    out->blockBytes = int32_t(blockBytes);
    bool ready = true;
    for (uint8_t*& block : out->blocks) {
        block = new (std::nothrow) uint8_t[size_t(blockBytes)];
        if (!block) {
            ready = false;
            break;
        }
        // Zero bytes, as the wave output's blocks start (silence for 16-bit data).
        std::memset(block, 0, size_t(blockBytes));
    }
    out->threadRunning.store(true);
    if (ready)
        out->thread = TScThreadHandle::create(&tscAudioThread, out);
    if (!out->thread) {
        out->threadRunning.store(false);
        out->sink->close();
        delete out;
        return kFailed;
    }
    for (uint8_t* block : out->blocks) out->sink->write(block, uint32_t(blockBytes));
    g_open = out;
    const float opened = format.samplesPerSecond == uint32_t(rate) ? rate : float(format.samplesPerSecond);
    return TScAudioFormat{opened, flags, length, bytesPerSample, channels};
}

int32_t tscAudioThread(void* parameter) {
    TScWaveOutput* out = static_cast<TScWaveOutput*>(parameter);
    t_audioThread = true;
    // Mixing late means a gap in the sound; refused, the thread still works at normal priority.
    tscSetCurrentThreadPriority(TSC_THREAD_PRIORITY_REALTIME);
    while (!tscIsQuitRequested() && out->running.load()) {
        out->finished.wait();
        if (tscIsQuitRequested())
            break;
        TScMutexGuard hold(out->deviceLock);
        // Closed while this thread waited for the lock: the blocks are no longer to be touched.
        if (!out->running.load())
            break;
        uint8_t* block = out->blocks[out->nextBlock];
        out->nextBlock = (out->nextBlock + 1) % kBlocks;
        out->device->renderBlock(block, out->blockBytes);
        // Queued once the mix ahead is done too: a stepped sink's caller, which waits for the
        // block, then finds every render and stream event of this turn behind it. The blocks
        // still queued cover the short delay.
        out->device->advance(out->blockBytes);
        out->sink->write(block, uint32_t(out->blockBytes));
    }
    out->threadRunning.store(false);
    return 0;
}

void tscWinceDeinit() {
    TScWaveOutput* out = g_open;
    if (!out)
        return;
    g_open = nullptr;
    out->running.store(false);
    out->finished.post();
    TScLogger::log("\n-tscWinceDeinit:waveoutreset", TScLogger::kFlow);
    out->sink->reset();
    TScLogger::log("\n-tscWinceDeinit:waveoutclose", TScLogger::kFlow);
    out->sink->close();
    // The blocks are the sink's no more; they go with the state once the thread has left.
    for (int32_t i = 0; i < kBlocks; ++i) TScLogger::log("\n-tscWinceDeinit:unprep", TScLogger::kFlow);
    std::lock_guard<std::mutex> hold(g_retiredSection);
    out->nextRetired = g_retired;
    g_retired = out;
}

void tscWaveOutReap() {
    if (t_audioThread)
        return;
    TScWaveOutput* list = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_retiredSection);
        list = g_retired;
        g_retired = nullptr;
    }
    while (list) {
        TScWaveOutput* next = list->nextRetired;
        delete list;
        list = next;
    }
}

bool tscWaveOutIsOpen() {
    return g_open != nullptr;
}

bool tscWaveOutThreadRunning() {
    return g_open && g_open->threadRunning.load();
}

bool tscIsAudioThread() {
    return t_audioThread;
}
