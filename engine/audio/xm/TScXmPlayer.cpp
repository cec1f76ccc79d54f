// The player object: construction, control operations, listeners and the render loop.
#include "engine/audio/xm/TScXmPlayer.h"

#include <cstring>
#include <new>

#include "engine/core/threads/TScMutex.h"

namespace {
// Used when the constructor is given a block size below 1. The block size sets how many frames are
// mixed at a time, not how many render can deliver.
constexpr int32_t kDefaultBlockFrames = 2048;
// A row past any pattern (row counts are 16-bit), so the first row step moves to the order.
constexpr int32_t kRowPastEnd = 0x10000;
}  // namespace

// Allocates neither the event list nor the mix buffer here; init() does that, so it can report a
// failure.
TScXmPlayer::TScXmPlayer(float outputRate, uint32_t outputFlags, int32_t blockFrames)
    : m_outputRate(outputRate),
      m_outputFlags(outputFlags),
      m_signValue(tscAudioSignMask(outputFlags)),
      m_outputChannels(tscAudioChannelCount(outputFlags)),
      m_blockFrames(blockFrames < 1 ? kDefaultBlockFrames : blockFrames) {
    buildWaveforms();
}

TScXmPlayer::~TScXmPlayer() {
    // The audio thread must not render a player whose song is going.
    detachFromDevice();
    releaseSong();
    delete m_events;
    delete[] m_mixBlock;
}

// Can be called again: an event list or mix buffer that already exists is kept. After a failure,
// the part that was allocated stays for the next call or the destructor.
bool TScXmPlayer::init() {
    if (!TScAudioStream::init(m_outputRate, m_outputFlags, TScFixed::fromRaw(TSC_FIXED_ONE),
                              TScFixed::fromRaw(TSC_FIXED_HALF), 0))
        return false;
    if (!m_events)
        m_events = new (std::nothrow) TScXmEventList();
    if (!m_mixBlock)
        m_mixBlock = new (std::nothrow) int32_t[size_t(m_blockFrames) * size_t(m_outputChannels)];
    return m_events && m_mixBlock;
}

// Null as long as the player has no channel, in which case the guards in this class are built on a
// null lock.
TScMutex* TScXmPlayer::bufferLock() const {
    return getChannel() ? getChannel()->lock : nullptr;
}

// The lock is held from the release of the old song until the new one is positioned, so render
// cannot meet a half-read song. If parse fails, the old song is already gone and m_ready is false.
bool TScXmPlayer::load(const char* path) {
    TScMutexGuard guard(bufferLock());
    if (!parse(path, nullptr))
        return false;
    m_ready = true;
    position(0);
    return true;
}

void TScXmPlayer::setOrderPosition(int32_t order) {
    TScMutexGuard guard(bufferLock());
    if (m_ready)
        position(order);
}

// Sets up the state just before the wanted order: order 3 gives m_orderIndex 2 with the row past
// the end, and the first row step then moves on to 3. An order outside the song starts it from 0.
void TScXmPlayer::position(int32_t order) {
    if (order < 0 || order >= mSong.songLength)
        order = 0;
    m_orderIndex = order - 1;
    m_patternIndex = patternOfOrder(order);
    m_readOffset = 0;
    m_patternDelay = 0;
    m_pendingDelay = 0;
    m_delaySet = false;
    m_jump = false;
    m_row = kRowPastEnd;
    m_playedOrder = m_playedPattern = m_playedRow = -1;
    m_playing = true;
    computeSamplesPerTick();
    // Marks the current tick as used up, so render starts a new one at once. It needs the value
    // computed on the line above.
    m_samplesDoneInTick = m_samplesPerTick;
    m_framesRampedInTick = 0;
    m_framesRendered = 0;
    // Puts the counter on the last tick of a row: a speed of 6 gives 5.
    m_tick = uint8_t(mSong.speed - 1);
    mSong.globalVolume = 64;
    for (int32_t i = 0; i < mSong.channelCount; ++i) resetChannel(&mChannels[i]);
    noteChange();
}

void TScXmPlayer::resetChannel(TScXmChannel* channel) {
    std::memset(static_cast<void*>(channel), 0, sizeof *channel);
    // Zero would name the first instrument, so "none" has to be set after the clearing.
    channel->instrument = -1;
    channel->direction = 1;
}

void TScXmPlayer::computeSamplesPerTick() {
    // Ticks per second: 125 BPM gives 50, and an output rate of 44100 then gives 882 frames per
    // tick.
    m_bpmFactor = float(mSong.bpm) * 0.4f;
    // A BPM of 0 or a rate of 0 must not stall the render loop on ticks of no frames.
    const int32_t frames = tscFloatToInt32(m_outputRate / m_bpmFactor);
    m_samplesPerTick = frames < 1 ? 1 : frames;
}

int32_t TScXmPlayer::getPositionMs() const {
    // Written as a negated comparison so that a NaN rate returns 0 as well.
    if (!(m_outputRate > 0.0f))
        return 0;
    const double ms = double(m_framesRendered) * 1000.0 / double(m_outputRate);
    return ms >= 2147483647.0 ? INT32_MAX : ms <= -2147483648.0 ? INT32_MIN : int32_t(ms);
}

bool TScXmPlayer::addEventListener(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3,
                                   TScXmEventListener* listener) {
    return addEventListener(TScXmEvent{{word0, word1, word2, word3}}, listener);
}

bool TScXmPlayer::addEventListener(const TScXmEvent& filter, TScXmEventListener* listener) {
    TScMutexGuard guard(bufferLock());
    return m_events && m_events->add(filter, listener);
}

void TScXmPlayer::removeEventListener(TScXmEventListener* listener) {
    TScMutexGuard guard(bufferLock());
    if (m_events)
        m_events->remove(listener);
}

void TScXmPlayer::clearEventListeners() {
    TScMutexGuard guard(bufferLock());
    if (m_events)
        m_events->clear();
}

// The pointer refers to the loaded song and is no longer valid once that is unloaded or replaced.
const TScXmInstrument* TScXmPlayer::getInstrument(int32_t index) const {
    return index >= 0 && index < mSong.instrumentCount ? &mInstruments[index] : nullptr;
}

const TScXmChannel* TScXmPlayer::getXmChannel(int32_t index) const {
    return index >= 0 && index < mSong.channelCount ? &mChannels[index] : nullptr;
}

// Fills count frames of a circular buffer, tick by tick, and returns 1 on every path.
int32_t TScXmPlayer::render(void* data, int32_t length, int32_t position, int32_t count) {
    TScMutexGuard guard(bufferLock());
    if (count < 1) {
        // No sound is made, but the frame counter still moves, backwards for a negative count, and
        // getPositionMs follows it.
        m_framesRendered += count;
        return 1;
    }
    if (!data || length <= 0)
        return 1;
    // Brings any position into the buffer; the remainder of a negative one is negative, so the
    // length is added.
    position %= length;
    if (position < 0)
        position += length;
    int32_t written = 0;
    while (written < count) {
        // Tested on each pass, because a listener called from startTick may have unloaded the song
        // in the meantime.
        if (!m_ready || !m_mixBlock) {
            writeSilence(data, length, position, count - written);
            break;
        }
        if (m_samplesDoneInTick >= m_samplesPerTick) {
            m_samplesDoneInTick = 0;
            m_framesRampedInTick = 0;
            // position() leaves the tick marked as used up. Without the reset below, a listener
            // that repositions on each tick would keep this loop starting ticks and writing
            // nothing.
            if (!startTick()) {
                // A listener moved or replaced the song: this tick sounds from the new state,
                // whose first row comes with the next tick.
                m_samplesDoneInTick = 0;
                m_framesRampedInTick = 0;
                continue;
            }
        }
        // A request for 2048 frames with 882 per tick is split into 882, 882 and 284; the next
        // call continues inside the third tick.
        int32_t frames = m_samplesPerTick - m_samplesDoneInTick;
        if (frames > count - written)
            frames = count - written;
        m_samplesDoneInTick += frames;
        written += frames;
        m_framesRendered += frames;
        while (frames > 0) {
            // m_mixBlock holds m_blockFrames frames, so a longer span is mixed in pieces: 5000
            // frames become 2048, 2048 and 904.
            const int32_t piece = frames < m_blockFrames ? frames : m_blockFrames;
            position = renderPiece(data, length, position, piece);
            frames -= piece;
        }
    }
    return 1;
}
