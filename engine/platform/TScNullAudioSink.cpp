/*
 * Plays queued blocks into nothing, or into a WAV file, and posts the caller's semaphore as each
 * one finishes. Blocks wait in a small ring guarded by one mutex; the condition variable announces
 * writes, resets and closes. Depending on the pacing, blocks are finished by a thread started in
 * open, by advanceTime or by runOffline. All three go through finishOldest, which also feeds the
 * recording hook. The latter two then wait until the ring is as full as before.
 */
#include "engine/platform/TScNullAudioSink.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/core/shell/TScFatal.h"
#include "engine/core/threads/TScSemaphore.h"

namespace {
// Long enough for any render; only a thread that will never refill (it left on quit) hits it.
constexpr auto kRefillTimeout = std::chrono::seconds(5);
constexpr auto kQuitPoll = std::chrono::milliseconds(20);
}  // namespace

TScNullAudioSink::TScNullAudioSink(Pacing pacing) : m_pacing(pacing) {}

TScNullAudioSink::~TScNullAudioSink() {
    // At this point virtual calls reach only this class's hooks, so a derived sink that needs its
    // own onClose must call close in its own destructor.
    close();
    if (m_ownerSlot && *m_ownerSlot == this)
        *m_ownerSlot = nullptr;
}

bool TScNullAudioSink::open(const TScWaveFormat& format, TScSemaphore* finished) {
    close();
    std::lock_guard<std::mutex> hold(m_section);
    // Both values are divisors later, in blockFrames and paceByClock, so zero is refused before
    // anything starts. A refusing hook leaves the sink closed.
    if (format.blockAlign == 0 || format.samplesPerSecond == 0 || !onOpen(format))
        return false;
    m_format = format;
    m_finished = finished;
    m_head = m_count = 0;
    m_credit = 0;
    m_open = true;
    if (m_pacing == PACING_CLOCK)
        m_pacer = std::thread(&TScNullAudioSink::paceByClock, this);
    return true;
}

void TScNullAudioSink::write(const uint8_t* data, uint32_t bytes) {
    std::lock_guard<std::mutex> hold(m_section);
    if (!m_open || m_count == kQueueSize)
        return;
    // Only the pointer is stored: the caller's buffer must stay valid and unchanged until the
    // block is reported finished. A write to a closed sink or a full ring is dropped without a
    // post.
    m_queue[(m_head + m_count) % kQueueSize] = Block{data, bytes};
    ++m_count;
    m_changed.notify_all();
}

void TScNullAudioSink::reset() {
    std::lock_guard<std::mutex> hold(m_section);
    // Discarded blocks are not counted, recorded or posted to the semaphore.
    m_head = m_count = 0;
    m_changed.notify_all();
}

void TScNullAudioSink::close() {
    {
        std::lock_guard<std::mutex> hold(m_section);
        if (!m_open)
            return;
        m_open = false;
        m_count = 0;
        m_finished = nullptr;
        m_changed.notify_all();
    }
    // Joined with the lock released, since the pacing thread needs the mutex to wake, see m_open
    // false and leave. onClose runs after that, when no block can still be finishing.
    if (m_pacer.joinable())
        m_pacer.join();
    std::lock_guard<std::mutex> hold(m_section);
    onClose();
}

int32_t TScNullAudioSink::blockFrames(const Block& block) const {
    return int32_t(block.bytes / m_format.blockAlign);
}

void TScNullAudioSink::finishOldest() {
    const Block block = m_queue[m_head];
    m_head = (m_head + 1) % kQueueSize;
    --m_count;
    m_framesFinished += blockFrames(block);
    // The hook reads the data before the post, because the post tells the writer that the block is
    // done with.
    onBlockFinished(block.data, block.bytes);
    if (m_finished)
        m_finished->post();
}

bool TScNullAudioSink::awaitRefill(std::unique_lock<std::mutex>& hold, int32_t depth) {
    const auto giveUp = std::chrono::steady_clock::now() + kRefillTimeout;
    // Called with the lock held; wait_for releases it while sleeping, which lets write get in. The
    // wait is cut into short polls because a quit request does not signal m_changed.
    while (m_open && m_count < depth) {
        // The output thread leaves without refilling once the engine quits.
        if (tscIsQuitRequested() || std::chrono::steady_clock::now() >= giveUp)
            return false;
        m_changed.wait_for(hold, kQuitPoll);
    }
    return m_open;
}

void TScNullAudioSink::advanceTime(int32_t ms) {
    std::unique_lock<std::mutex> hold(m_section);
    if (!m_open || m_pacing != PACING_STEPPED || ms <= 0)
        return;
    // Credit is kept in milliseconds times rate, so no fraction is lost to division. At 22050 Hz,
    // 20 ms adds 441000, which pays for exactly one block of 441 frames (441 * 1000). What is left
    // over counts towards the next step.
    m_credit += int64_t(ms) * m_format.samplesPerSecond;
    while (m_open && m_count > 0) {
        const int64_t cost = int64_t(blockFrames(m_queue[m_head])) * 1000;
        if (m_credit < cost)
            break;
        m_credit -= cost;
        // Taken before the block is removed, so the wait ends only once a replacement is queued.
        const int32_t depth = m_count;
        finishOldest();
        if (!awaitRefill(hold, depth))
            break;
    }
}

int32_t TScNullAudioSink::runOffline(int32_t blocks) {
    std::unique_lock<std::mutex> hold(m_section);
    int32_t done = 0;
    // An empty queue ends the run at once; the first block must already have been written.
    while (m_open && m_pacing == PACING_OFFLINE && done < blocks && m_count > 0) {
        const int32_t depth = m_count;
        finishOldest();
        ++done;
        if (!awaitRefill(hold, depth))
            break;
    }
    return done;
}

int64_t TScNullAudioSink::getFramesFinished() {
    std::lock_guard<std::mutex> hold(m_section);
    return m_framesFinished;
}

void TScNullAudioSink::paceByClock() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> hold(m_section);
    Clock::time_point due = Clock::now();
    while (m_open) {
        if (m_count == 0) {
            // Nothing queued: time lost here is not made up later.
            m_changed.wait(hold, [this] { return !m_open || m_count > 0; });
            // The deadline restarts here; otherwise blocks queued after a pause would finish in a
            // burst to catch up.
            due = Clock::now();
            continue;
        }
        // Added to the previous deadline instead of the current time, so wake-up delays do not
        // pile up. 441 frames at 22050 Hz add 20000 microseconds.
        due += std::chrono::microseconds(int64_t(blockFrames(m_queue[m_head])) * 1000000 /
                                         m_format.samplesPerSecond);
        if (m_changed.wait_until(hold, due, [this] { return !m_open; }))
            break;
        // A reset during the wait may have emptied the queue.
        if (m_count > 0)
            finishOldest();
    }
}

// --- WAV file -------------------------------------------------------------------------------------

namespace {
constexpr long kHeaderBytes = 44;

// Bytes are stored one by one, low byte first as RIFF requires, whatever the byte order of the
// machine.
void put16(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
void put32(uint8_t* at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

// The canonical 44-byte header: "RIFF", "WAVE", a 16-byte "fmt " chunk, then "data".
void makeHeader(uint8_t out[kHeaderBytes], const TScWaveFormat& f, uint32_t dataBytes) {
    std::memcpy(out, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the data, so
    // 1000 data bytes give 1036.
    put32(out + 4, 36 + dataBytes);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);
    put16(out + 20, f.formatTag);
    put16(out + 22, f.channels);
    put32(out + 24, f.samplesPerSecond);
    put32(out + 28, f.bytesPerSecond);
    put16(out + 32, f.blockAlign);
    put16(out + 34, f.bitsPerSample);
    std::memcpy(out + 36, "data", 4);
    put32(out + 40, dataBytes);
}

FILE* asFile(void* file) {
    return static_cast<FILE*>(file);
}
}  // namespace

TScWavAudioSink::TScWavAudioSink(const char* path, Pacing pacing, bool append)
    : TScNullAudioSink(pacing), m_path(new char[std::strlen(path) + 1]), m_append(append) {
    std::strcpy(m_path, path);
}

TScWavAudioSink::~TScWavAudioSink() {
    // Closes while this class's onClose can still be reached, and before the path it may print is
    // freed.
    close();
    delete[] m_path;
}

bool TScWavAudioSink::appendTo(const TScWaveFormat& format) {
    FILE* f = std::fopen(m_path, "r+b");
    if (!f)
        return false;
    uint8_t found[kHeaderBytes], expected[kHeaderBytes];
    makeHeader(expected, format, 0);
    // Same format: everything but the two size words matches.
    if (std::fread(found, 1, kHeaderBytes, f) != size_t(kHeaderBytes) ||
        std::memcmp(found, expected, 4) != 0 || std::memcmp(found + 8, expected + 8, 32) != 0 ||
        std::fseek(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return false;
    }
    const long end = std::ftell(f);
    if (end < kHeaderBytes || end - kHeaderBytes > long(UINT32_MAX - 36)) {
        std::fclose(f);
        return false;
    }
    m_file = f;
    // The data size comes from the file's length, not from its header. The stream already stands
    // at the end, so the next block follows the old data.
    m_dataBytes = uint32_t(end - kHeaderBytes);
    return true;
}

bool TScWavAudioSink::onOpen(const TScWaveFormat& format) {
    // If the old file is missing or does not match, control falls through and "wb" empties it.
    if (m_append && appendTo(format))
        return true;
    FILE* f = std::fopen(m_path, "wb");
    if (!f) {
        std::fprintf(stderr, "boltrun: cannot write the sound to %s\n", m_path);
        return false;
    }
    uint8_t header[kHeaderBytes];
    // Sizes are zero for now; onClose fills them in.
    makeHeader(header, format, 0);
    if (std::fwrite(header, 1, kHeaderBytes, f) != size_t(kHeaderBytes)) {
        std::fclose(f);
        return false;
    }
    m_file = f;
    m_dataBytes = 0;
    return true;
}

void TScWavAudioSink::onBlockFinished(const uint8_t* data, uint32_t bytes) {
    // The RIFF sizes are 32-bit: past 4 GB the recording stops.
    if (!m_file || bytes > UINT32_MAX - 36 - m_dataBytes)
        return;
    // Only a block written in full counts towards the sizes in the header.
    if (std::fwrite(data, 1, bytes, asFile(m_file)) == bytes)
        m_dataBytes += bytes;
}

void TScWavAudioSink::onClose() {
    if (!m_file)
        return;
    uint8_t sizes[4];
    // Patches the two size words in place, at offsets 4 and 40, now that the amount of data is
    // known.
    put32(sizes, 36 + m_dataBytes);
    std::fseek(asFile(m_file), 4, SEEK_SET);
    std::fwrite(sizes, 1, 4, asFile(m_file));
    put32(sizes, m_dataBytes);
    std::fseek(asFile(m_file), 40, SEEK_SET);
    std::fwrite(sizes, 1, 4, asFile(m_file));
    if (std::fclose(asFile(m_file)) != 0)
        std::fprintf(stderr, "boltrun: cannot finish the sound file %s\n", m_path);
    m_file = nullptr;
}
