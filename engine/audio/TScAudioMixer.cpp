/*
 * Runs a table of mixer channels behind the device interface, each holding a copy of a buffer's
 * record while that sound plays. setOutputFormat opens the output, builds the silent ring and the
 * channel table, and only then marks the device started. A play picks a channel, copies the
 * buffer's record into it and returns a handle; later calls turn that handle back into a channel
 * index before they touch the record. The channel records, buffer locks, stream buffers and stream
 * read positions are parallel arrays under one index, so they are allocated, cleared and freed
 * together. Stream callbacks can re-enter the device, so state is made consistent before they are
 * called.
 */
#include "engine/audio/TScAudioMixer.h"

#include <new>

#include "engine/audio/TScAudioSample.h"
#include "engine/audio/TScAudioStream.h"
#include "engine/audio/TScWaveOut.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/threads/TScMutex.h"

namespace {
// A handle stores the channel index in 8 bits, so indexes 0 to 255 are all it can tell apart.
constexpr int32_t kMaxChannels = 256;
// Bit 31 lies above everything makeHandle can produce (at most 0x7FFFFFFF), so a handle given out
// by a play never matches an unused channel.
constexpr uint32_t kNeverPlayed = 0x80000000u;
// Just a starting value: chooseChannel takes a channel that is not playing before it compares
// priorities.
constexpr uint16_t kFreeChannelPriority = 256;

const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);
const TScFixed kCentre = TScFixed::fromRaw(TSC_FIXED_HALF);
const TScFixed kZero = TScFixed::fromRaw(0);

// There is no upper limit, so a volume above 1.0 passes through unchanged.
TScFixed nonNegative(TScFixed v) {
    return v.raw() < 0 ? kZero : v;
}
// Raw -5 becomes 0 and raw 70000 becomes 65536, which is 1.0.
TScFixed clampedPan(TScFixed v) {
    return v.raw() < 0 ? kZero : v.raw() > TSC_FIXED_ONE ? kOne : v;
}
// A NaN fails the comparison and is returned as it came.
float nonNegative(float v) {
    return v < 0.0f ? 0.0f : v;
}
// The end may equal the length: with 100 frames, 0..100 is accepted while 50..50 and 0..101 are
// refused. A length of 0 accepts no pair at all.
bool acceptsLoop(int32_t start, int32_t end, int32_t length) {
    return start >= 0 && start < end && end <= length;
}
// The untyped pointer is taken back to TScAudioBuffer first and only then down to the stream
// class. A direct cast from void* would skip the base-to-derived adjustment and could give a wrong
// address. The flag is tested first because sample buffers keep plain frames in the same field.
TScAudioStream* streamOf(const TScAudioChannel& channel) {
    if (!(channel.flags & TSCAUDIO_STREAM) || !channel.data)
        return nullptr;
    return static_cast<TScAudioStream*>(static_cast<TScAudioBuffer*>(channel.data));
}

// Holds the device lock for a scope.
class DeviceHold {
public:
    // Holds nest: openOutput takes one and calls closeOutput, which takes another, so the device
    // lock has to be re-entrant for the owning thread. The release goes through unlockDevice, so
    // that leaving the outermost hold also joins finished output threads.
    explicit DeviceHold(TScAudioMixer* mixer) : m_mixer(mixer) { m_mixer->lockDevice(); }
    ~DeviceHold() { m_mixer->unlockDevice(); }
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;

private:
    TScAudioMixer* m_mixer;
};
}  // namespace

// --- Life cycle -----------------------------------------------------------------------------------

TScAudioMixer* TScAudioMixer::create() {
    // The lock is made after the object, since a constructor could not report its failure here.
    // The destructor returns at once when there is no lock, which makes deleting the half-built
    // mixer work.
    TScAudioMixer* mixer = new (std::nothrow) TScAudioMixer();
    if (!mixer)
        return nullptr;
    mixer->m_lock = TScMutex::create();
    if (!mixer->m_lock) {
        delete mixer;
        return nullptr;
    }
    return mixer;
}

// The output is closed before the channel table and the ring go, so that the output is not left
// running over freed memory.
TScAudioMixer::~TScAudioMixer() {
    if (!m_lock)
        return;
    lockDevice();
    // Makes forgetBuffer return early for buffers deleted during the teardown.
    m_closing = true;
    closeOutput();
    freeChannelTable();
    delete m_ring;
    m_ring = nullptr;
    TScAudioChannel::destroy(m_output);
    m_output = nullptr;
    // The lock must outlive this call: unlockDevice still queries it and then joins output threads
    // that may be waiting for it.
    unlockDevice();
    delete m_lock;
    m_lock = nullptr;
    // The context is cleared only if it still names this device, so a different device registered
    // there is left in place.
    if (TScContext* context = TScCore::getContext())
        if (context->audioDevice == this)
            context->audioDevice = nullptr;
}

void TScAudioMixer::lockDevice() {
    m_lock->lock();
}

void TScAudioMixer::unlockDevice() {
    m_lock->unlock();
    // Threads of closed outputs may wait for this lock: join them only once it is free.
    if (!m_lock->isHeldByCurrentThread())
        tscWaveOutReap();
}

// Closes whatever is open before opening anew. The output is given the device lock itself, and the
// format returned is the one obtained, which can differ from the one asked for.
TScAudioFormat TScAudioMixer::openOutput(float rate, uint32_t flags, int32_t length, int32_t bytesPerSample,
                                         int32_t channels) {
    DeviceHold hold(this);
    closeOutput();
    return tscWaveOutOpen(this, m_lock, rate, flags, length, bytesPerSample, channels);
}

void TScAudioMixer::closeOutput() {
    DeviceHold hold(this);
    if (tscWaveOutIsOpen())
        tscWinceDeinit();
}

// --- Output set-up --------------------------------------------------------------------------------

TScAudioFormat TScAudioMixer::getDefaultOutputFormat() {
    // 2048 frames of 16-bit stereo take 8192 bytes and last about 93 ms at 22050 Hz.
    return TScAudioFormat::make(22050.0f, TSCAUDIO_16BIT | TSCAUDIO_STEREO | TSCAUDIO_SIGNED, 2048);
}

// Read from the ring, so it follows a rate change made by resumeOutput. The loop flag is removed
// because rebuildRing adds it for its own use. While suspended the answer is all zeros.
TScAudioFormat TScAudioMixer::getOutputFormat() {
    if (!m_started || !m_ring)
        return TScAudioFormat::zero();
    const TScAudioChannel* ring = ringRecord();
    return TScAudioFormat::make(ring->frequency, ring->flags & ~uint32_t(TSCAUDIO_NOT_OUTPUT_BITS),
                                ring->length);
}

// Still answers while the output is suspended, because m_configured stays set; resumeOutput
// depends on that. The record was filled from the format setOutputFormat obtained, so a resume
// asks for that format again.
TScAudioFormat TScAudioMixer::getRequestedOutputFormat() {
    if (!(m_started || m_configured) || !m_output)
        return TScAudioFormat::zero();
    return TScAudioFormat::make(m_output->frequency, m_output->flags & ~uint32_t(TSCAUDIO_NOT_OUTPUT_BITS),
                                m_output->length);
}

TScAudioFormat TScAudioMixer::setOutputFormat(const TScAudioFormat* format, int32_t channelCount,
                                              int32_t quality) {
    // From inside the mix (a stream's render) the tables being rebuilt are in use.
    if (m_closing || m_inAdvance)
        return TScAudioFormat::zero();
    DeviceHold hold(this);
    const TScAudioFormat asked = format ? *format : getDefaultOutputFormat();
    // Removes the playing, stream and loop bits, which describe a sound and not an output.
    const uint32_t flags = asked.flags & ~uint32_t(TSCAUDIO_NOT_OUTPUT_BITS);
    TScAudioFormat got = openOutput(asked.rate, flags, asked.length, tscAudioBytesPerSample(flags),
                                    tscAudioChannelCount(flags));
    TScAudioChannel* output = TScAudioChannel::create(got.rate, got.flags, got.length, got.bytesPerSample,
                                                      got.channels, kOne, kCentre, 0);
    // Out-of-range counts are limited here, 0 to 1 and 300 to 256, whereas setChannelCount refuses
    // them.
    const int32_t count = channelCount < 1 ? 1 : channelCount > kMaxChannels ? kMaxChannels : channelCount;
    // The ring is built before the table, and a failure at any point closes the output and leaves
    // the device not started.
    if (!output || !rebuildRing(got) || !buildChannelTable(count)) {
        TScAudioChannel::destroy(output);
        closeOutput();
        m_started = false;
        return TScAudioFormat::zero();
    }
    // The old record is given up only after everything else has succeeded.
    TScAudioChannel::destroy(m_output);
    m_output = output;
    m_configured = true;
    // An unknown quality falls back to nearest frame instead of failing the set-up.
    m_quality = (quality == 0 || quality == 1) ? quality : 0;
    m_started = true;
    got.flags |= TSCAUDIO_LOOP;
    return got;
}

// The new ring is allocated and filled with silence before the old one is deleted, so running out
// of memory leaves the old ring and its positions in use. Playing channels then have their stream
// buffers reserved again, since the output rate they feed may have changed.
bool TScAudioMixer::rebuildRing(const TScAudioFormat& format) {
    TScAudioSample* ring = TScAudioSample::create(format.rate, format.flags | TSCAUDIO_LOOP, format.length,
                                                  format.bytesPerSample, format.channels, kOne, kCentre, 0);
    if (!ring)
        return false;
    fillSilence(ring->getChannel(), 0, format.length);
    delete m_ring;
    m_ring = ring;
    // These positions index the ring just replaced. Kept, they could lie beyond the end of a
    // shorter one.
    m_ringPlayPosition = 0;
    m_ringPlayFraction = 0;
    m_ringMixPosition = 0;
    for (int32_t i = 0; i < m_channelCount; ++i)
        if (m_channels[i].flags & TSCAUDIO_PLAYING)
            reserveStreamBuffer(i);
    return true;
}

void TScAudioMixer::resumeOutput() {
    DeviceHold hold(this);
    // Nothing to do when already running, and nothing to reopen before the first successful
    // setOutputFormat.
    if (m_started || !m_configured || m_closing)
        return;
    const TScAudioFormat asked = getRequestedOutputFormat();
    const TScAudioFormat got =
        openOutput(asked.rate, asked.flags, asked.length, asked.bytesPerSample, asked.channels);
    // A device that now gives another rate gets a ring at that rate, so nothing plays off pitch.
    if (got.flags == asked.flags && got.length == asked.length && got.rate != ringRecord()->frequency)
        rebuildRing(got);
    m_started = true;
}

// The channel table is left alone, so handles, positions and paused sounds are still there when
// resumeOutput starts the output again.
void TScAudioMixer::suspendOutput() {
    DeviceHold hold(this);
    m_started = false;
    closeOutput();
}

// Compares bytes per second times length and returns the format with the smaller product, a on a
// tie. When b wins, its length is recomputed to cover the time a's length covers, rounded up: 2048
// frames at 44100 Hz become 1024 at 22050 Hz, and 743.04 becomes 744 at 16000 Hz. The products are
// doubles because they can exceed 32 bits.
TScAudioFormat TScAudioMixer::smallerFormat(const TScAudioFormat& a, const TScAudioFormat& b) {
    const double sizeA = double(a.channels) * a.bytesPerSample * a.length * a.rate;
    const double sizeB = double(b.channels) * b.bytesPerSample * b.length * b.rate;
    // The negated comparison also returns a when a size is NaN, and the rate test keeps the
    // division below from dividing by zero.
    if (!(sizeB < sizeA) || !(a.rate > 0.0f))
        return a;
    TScAudioFormat out = b;
    const double length = double(b.rate) / double(a.rate) * a.length;
    const double rounded =
        double(int64_t(length)) < length ? double(int64_t(length)) + 1 : double(int64_t(length));
    out.length = rounded > INT32_MAX ? INT32_MAX : int32_t(rounded);
    return out;
}

// --- Channel table --------------------------------------------------------------------------------

bool TScAudioMixer::buildChannelTable(int32_t count) {
    // All five arrays are obtained before the old table is touched, so a failed allocation returns
    // false with the current sounds intact.
    TScAudioChannel* channels = new (std::nothrow) TScAudioChannel[size_t(count)];
    TScMutex** locks = new (std::nothrow) TScMutex*[size_t(count)];
    TScAudioSample** streams = new (std::nothrow) TScAudioSample*[size_t(count)];
    int32_t* positions = new (std::nothrow) int32_t[size_t(count)];
    uint32_t* fractions = new (std::nothrow) uint32_t[size_t(count)];
    if (!channels || !locks || !streams || !positions || !fractions) {
        // Deleting a null array does nothing, so whichever allocations succeeded are undone
        // without testing each.
        delete[] channels;
        delete[] locks;
        delete[] streams;
        delete[] positions;
        delete[] fractions;
        return false;
    }
    // The old sounds go without stop notices.
    freeChannelTable();
    for (int32_t i = 0; i < count; ++i) {
        channels[i].reset();
        channels[i].handle = kNeverPlayed;
        channels[i].priority = kFreeChannelPriority;
        locks[i] = nullptr;
        streams[i] = nullptr;
        positions[i] = 0;
        fractions[i] = 0;
    }
    m_channels = channels;
    m_bufferLocks = locks;
    m_streamBuffers = streams;
    m_streamReadPositions = positions;
    m_streamReadFractions = fractions;
    m_channelCount = count;
    m_pickCursor = 0;
    return true;
}

// Harmless when there is no table yet, as on the first set-up. The members are cleared and the
// count is 0 before the stream buffers are deleted, so a forgetBuffer call made by one of them
// finds no channels to search.
void TScAudioMixer::freeChannelTable() {
    TScAudioSample** streams = m_streamBuffers;
    const int32_t count = m_channelCount;
    // Stream buffers tell the device as they go: the table must look empty by then.
    m_streamBuffers = nullptr;
    delete[] m_channels;
    delete[] m_bufferLocks;
    delete[] m_streamReadPositions;
    delete[] m_streamReadFractions;
    m_channels = nullptr;
    m_bufferLocks = nullptr;
    m_streamReadPositions = nullptr;
    m_streamReadFractions = nullptr;
    m_channelCount = 0;
    for (int32_t i = 0; streams && i < count; ++i) delete streams[i];
    delete[] streams;
}

int32_t TScAudioMixer::getChannelCount() {
    return m_channelCount;
}

// A successful call ends every current sound and invalidates its handle, even when the count is
// unchanged. It is refused during a mix, which is using the arrays.
bool TScAudioMixer::setChannelCount(int32_t count) {
    if (!usable() || m_inAdvance || count < 1 || count > kMaxChannels)
        return false;
    DeviceHold hold(this);
    return buildChannelTable(count);
}

int32_t TScAudioMixer::getMixingQuality() {
    return m_quality;
}

bool TScAudioMixer::setMixingQuality(int32_t quality) {
    if (quality != 0 && quality != 1)
        return false;
    DeviceHold hold(this);
    m_quality = quality;
    return true;
}

// --- Handles and channel choice -------------------------------------------------------------------

uint32_t TScAudioMixer::makeHandle(int32_t index) {
    // The serial wraps from 0x7FFFFF to 1, skipping 0, because serial 0 on channel 0 would give
    // the handle that means no channel. Serial 5 on channel 3 gives 0x503.
    m_serial = (m_serial + 1) & 0x7FFFFF;
    if (m_serial == 0)
        m_serial = 1;
    return uint32_t(index) | (m_serial << 8);
}

// The low byte selects the channel and the whole handle must then match, so a stale handle fails
// once its channel is reused: 0x503 finds nothing after channel 3 has been given 0x903. Handle 0
// is refused first because released channels hold 0 and would match it.
int32_t TScAudioMixer::findChannel(uint32_t handle) const {
    if (!usable() || handle == 0)
        return -1;
    const int32_t index = int32_t(handle & 0xFF);
    if (index >= m_channelCount || m_channels[index].handle != handle)
        return -1;
    return index;
}

// A buffer's record owns its lock, so the lock's address identifies the buffer. The channel's own
// copy has a null lock, which is why the address is kept in a separate array; a free channel has
// null there and matches nothing.
bool TScAudioMixer::holdsBuffer(int32_t index, const TScAudioBuffer* buffer) const {
    const TScAudioChannel* record = buffer ? buffer->getChannel() : nullptr;
    return record && m_bufferLocks[index] && m_bufferLocks[index] == record->lock;
}

int32_t TScAudioMixer::chooseChannel(uint32_t priority) {
    // Searches round-robin from where the last search stopped and takes the first channel that is
    // not playing, which includes a paused one. If all are playing, it replaces a sound that is no
    // more important than the new one. The result is -1 when they are all more important.
    int32_t candidate = -1;
    for (int32_t visit = 0; visit < m_channelCount; ++visit) {
        const int32_t i = m_pickCursor;
        m_pickCursor = (m_pickCursor + 1) % m_channelCount;
        // The channel being mixed is in use further up the call stack and must not be handed out.
        if (m_inAdvance && i == m_mixingChannel)
            continue;
        const TScAudioChannel& channel = m_channels[i];
        if (!(channel.flags & TSCAUDIO_PLAYING))
            return i;
        // A less important sound always displaces the candidate, an equal one only when there is
        // none yet. For a new priority of 100 and channels visited at 100, 200 and 150, the
        // candidate moves to each in turn and ends on 150, the last less important one and not the
        // least important.
        if (priority < channel.priority || (priority == channel.priority && candidate < 0))
            candidate = i;
    }
    // A full round leaves the cursor where it began, so it moves on by one to let the next full
    // search start, and settle ties, elsewhere.
    m_pickCursor = (m_pickCursor + 1) % m_channelCount;
    return candidate;
}

// --- Playing --------------------------------------------------------------------------------------

uint32_t TScAudioMixer::startPlay(TScAudioBuffer* buffer, float frequency, TScFixed volume, TScFixed pan,
                                  int32_t priority) {
    const TScAudioChannel* record = bufferRecord(buffer);
    if (!usable() || !record)
        return 0;
    DeviceHold hold(this);
    // Limited rather than cut to 16 bits: -1 becomes 0 and 70000 becomes 65535.
    const uint32_t p = priority < 0 ? 0u : priority > 0xFFFF ? 0xFFFFu : uint32_t(priority);
    const int32_t i = chooseChannel(p);
    if (i < 0)
        return 0;
    // The replaced stream is only remembered here. Its onStop waits until the new sound is fully
    // in place.
    TScAudioStream* replaced = releaseChannel(i);
    TScAudioChannel& channel = m_channels[i];
    const uint32_t handle = makeHandle(i);
    // The copy overwrites the whole record, including the handle and flags, so the handle, the
    // caller's values and the playing bit have to be set after it.
    channel.copyFrom(*record);
    channel.handle = handle;
    channel.frequency = nonNegative(frequency);
    channel.volume = nonNegative(volume);
    channel.pan = clampedPan(pan);
    channel.priority = uint16_t(p);
    channel.flags |= TSCAUDIO_PLAYING;
    // The copied record carries no lock, so this entry is what links the channel to its buffer for
    // holdsBuffer.
    m_bufferLocks[i] = record->lock;
    reserveStreamBuffer(i);
    // Told after the channel is consistent: either call may play or stop sounds itself.
    if (replaced)
        replaced->onStop();
    if (TScAudioStream* stream = streamOf(channel))
        stream->onStart();
    // The local copy is returned because the callbacks above may already have stopped or replaced
    // this sound.
    return handle;
}

uint32_t TScAudioMixer::playWithPriority(TScAudioBuffer* buffer, float frequency, TScFixed volume,
                                         TScFixed pan, int32_t priority) {
    return startPlay(buffer, frequency, volume, pan, priority);
}

// This and the shorter forms below take each value the caller did not give from the buffer's own
// record, then share startPlay. A buffer without a record gives 0.
uint32_t TScAudioMixer::playWithPan(TScAudioBuffer* buffer, float frequency, TScFixed volume, TScFixed pan) {
    const TScAudioChannel* r = bufferRecord(buffer);
    return r ? startPlay(buffer, frequency, volume, pan, r->priority) : 0;
}

uint32_t TScAudioMixer::playWithVolume(TScAudioBuffer* buffer, float frequency, TScFixed volume) {
    const TScAudioChannel* r = bufferRecord(buffer);
    return r ? startPlay(buffer, frequency, volume, r->pan, r->priority) : 0;
}

uint32_t TScAudioMixer::playAtFrequency(TScAudioBuffer* buffer, float frequency) {
    const TScAudioChannel* r = bufferRecord(buffer);
    return r ? startPlay(buffer, frequency, r->volume, r->pan, r->priority) : 0;
}

uint32_t TScAudioMixer::play(TScAudioBuffer* buffer) {
    const TScAudioChannel* r = bufferRecord(buffer);
    return r ? startPlay(buffer, r->frequency, r->volume, r->pan, r->priority) : 0;
}

// --- Stopping, pausing, resuming ------------------------------------------------------------------

TScAudioStream* TScAudioMixer::releaseChannel(int32_t index) {
    // The stream is read before the reset wipes the flags and data that identify it. It is
    // returned, not notified, so the caller can call onStop once its own changes are complete;
    // null means there is nobody to tell.
    TScAudioChannel& channel = m_channels[index];
    TScAudioStream* stream = m_bufferLocks[index] ? streamOf(channel) : nullptr;
    channel.reset();
    m_bufferLocks[index] = nullptr;
    clearStreamState(index);
    return stream;
}

// The entry is emptied before the buffer is deleted, since the deletion may call back into the
// device and must not find it there.
void TScAudioMixer::clearStreamState(int32_t index) {
    TScAudioSample* buffer = m_streamBuffers[index];
    m_streamBuffers[index] = nullptr;
    m_streamReadPositions[index] = 0;
    m_streamReadFractions[index] = 0;
    delete buffer;
}

void TScAudioMixer::stopChannel(int32_t index) {
    if (m_inAdvance && index == m_mixingChannel) {
        // The mix of this channel is under way: it ends once that is done.
        m_mixingStopped = true;
        // With the handle gone, findChannel fails for this sound at once, while the rest of the
        // record and its buffer lock stay intact for the mix in progress.
        m_channels[index].handle = 0;
        return;
    }
    if (TScAudioStream* stream = releaseChannel(index))
        stream->onStop();
}

bool TScAudioMixer::stop(uint32_t handle) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    if (i < 0)
        return false;
    stopChannel(i);
    return true;
}

bool TScAudioMixer::stopBuffer(TScAudioBuffer* buffer) {
    if (!usable())
        return false;
    DeviceHold hold(this);
    bool any = false;
    // The table pointer and count are read again on each turn, because stopChannel can run a
    // stream's onStop and that may change the table.
    for (int32_t i = 0; m_channels && i < m_channelCount; ++i) {
        if (holdsBuffer(i, buffer)) {
            stopChannel(i);
            any = true;
        }
    }
    return any;
}

// Unlike stopBuffer this does not ask whether the device is usable: channels of a suspended output
// still point at the buffer's data and would be left pointing at freed memory.
void TScAudioMixer::forgetBuffer(TScAudioBuffer* buffer) {
    if (m_closing || !buffer)
        return;
    DeviceHold hold(this);
    for (int32_t i = 0; m_channels && i < m_channelCount; ++i)
        if (holdsBuffer(i, buffer))
            stopChannel(i);
}

void TScAudioMixer::stopAll() {
    if (!usable())
        return;
    DeviceHold hold(this);
    // Tests the buffer lock and not the playing bit, so paused sounds are stopped too.
    for (int32_t i = 0; m_channels && i < m_channelCount; ++i)
        if (m_bufferLocks[i])
            stopChannel(i);
}

// Clears just the playing bit. Position, handle and buffer lock stay, so resumeChannel can
// continue from the same frame.
bool TScAudioMixer::pauseChannel(int32_t index) {
    TScAudioChannel& channel = m_channels[index];
    if (!(channel.flags & TSCAUDIO_PLAYING))
        return false;
    channel.flags &= ~TSCAUDIO_PLAYING;
    if (TScAudioStream* stream = streamOf(channel))
        stream->onPause();
    return true;
}

bool TScAudioMixer::resumeChannel(int32_t index) {
    TScAudioChannel& channel = m_channels[index];
    // Free and paused channels both have the playing bit clear; the buffer lock tells them apart.
    // Without that test resumeAll would start empty channels.
    if ((channel.flags & TSCAUDIO_PLAYING) || !m_bufferLocks[index])
        return false;
    channel.flags |= TSCAUDIO_PLAYING;
    if (TScAudioStream* stream = streamOf(channel))
        stream->onResume();
    return true;
}

// True for any valid handle, even if the sound was already paused. In contrast, resume is true
// only when it restarts the sound.
bool TScAudioMixer::pause(uint32_t handle) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    if (i < 0)
        return false;
    pauseChannel(i);
    return true;
}

bool TScAudioMixer::pauseBuffer(TScAudioBuffer* buffer) {
    if (!usable())
        return false;
    DeviceHold hold(this);
    bool any = false;
    // The result reports a change: a buffer whose sounds are all paused already gives false.
    for (int32_t i = 0; m_channels && i < m_channelCount; ++i)
        if (holdsBuffer(i, buffer) && pauseChannel(i))
            any = true;
    return any;
}

void TScAudioMixer::pauseAll() {
    if (!usable())
        return;
    DeviceHold hold(this);
    for (int32_t i = 0; m_channels && i < m_channelCount; ++i) pauseChannel(i);
}

bool TScAudioMixer::resume(uint32_t handle) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    return i >= 0 && resumeChannel(i);
}

bool TScAudioMixer::resumeBuffer(TScAudioBuffer* buffer) {
    if (!usable())
        return false;
    DeviceHold hold(this);
    bool any = false;
    for (int32_t i = 0; m_channels && i < m_channelCount; ++i)
        if (holdsBuffer(i, buffer) && resumeChannel(i))
            any = true;
    return any;
}

void TScAudioMixer::resumeAll() {
    if (!usable())
        return;
    DeviceHold hold(this);
    for (int32_t i = 0; m_channels && i < m_channelCount; ++i) resumeChannel(i);
}

// --- Per handle -----------------------------------------------------------------------------------

bool TScAudioMixer::isLooping(uint32_t handle) {
    const int32_t i = findChannel(handle);
    return i >= 0 && (m_channels[i].flags & TSCAUDIO_LOOP) != 0;
}

// Either pointer may be null when the caller wants just one of the points.
void TScAudioMixer::getLoopPoints(uint32_t handle, int32_t* start, int32_t* end) {
    const int32_t i = findChannel(handle);
    if (i < 0)
        return;
    if (start)
        *start = m_channels[i].loopStart;
    if (end)
        *end = m_channels[i].loopEnd;
}

bool TScAudioMixer::setLooping(uint32_t handle, bool on) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    if (i < 0)
        return false;
    if (on)
        m_channels[i].flags |= TSCAUDIO_LOOP;
    else
        m_channels[i].flags &= ~uint32_t(TSCAUDIO_LOOP);
    return true;
}

// Checked against the length copied when the sound started, so a later change of the buffer's
// length does not count here. The current position is not moved.
bool TScAudioMixer::setLoopPoints(uint32_t handle, int32_t start, int32_t end) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    if (i < 0 || !acceptsLoop(start, end, m_channels[i].length))
        return false;
    m_channels[i].loopStart = start;
    m_channels[i].loopEnd = end;
    return true;
}

float TScAudioMixer::getFrequency(uint32_t handle) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    return i < 0 ? 0.0f : m_channels[i].frequency;
}

// The frequency decides how many source frames one output frame consumes, so the stream buffer is
// reserved again for the new rate.
bool TScAudioMixer::setFrequency(uint32_t handle, float frequency) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    if (i < 0)
        return false;
    m_channels[i].frequency = nonNegative(frequency);
    reserveStreamBuffer(i);
    return true;
}

TScFixed TScAudioMixer::getVolume(uint32_t handle) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    return i < 0 ? kZero : m_channels[i].volume;
}

bool TScAudioMixer::setVolume(uint32_t handle, TScFixed volume) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    if (i < 0)
        return false;
    m_channels[i].volume = nonNegative(volume);
    return true;
}

TScFixed TScAudioMixer::getPan(uint32_t handle) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    return i < 0 ? kZero : m_channels[i].pan;
}

bool TScAudioMixer::setPan(uint32_t handle, TScFixed pan) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    if (i < 0)
        return false;
    m_channels[i].pan = clampedPan(pan);
    return true;
}

int32_t TScAudioMixer::getPriority(uint32_t handle) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    return i < 0 ? 0 : m_channels[i].priority;
}

bool TScAudioMixer::setPriority(uint32_t handle, int32_t priority) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    if (i < 0)
        return false;
    // Keeps the low 16 bits, so 65537 becomes 1 and -1 becomes 65535; a play limits the value
    // instead.
    m_channels[i].priority = uint16_t(uint32_t(priority) & 0xFFFF);
    return true;
}

// False for a paused sound as well as for a handle that no longer names one.
bool TScAudioMixer::isPlaying(uint32_t handle) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    return i >= 0 && (m_channels[i].flags & TSCAUDIO_PLAYING) != 0;
}

// Accepts frames 0 to length - 1. The fraction is cleared too, or playback would start part of the
// way to the next frame.
bool TScAudioMixer::setPosition(uint32_t handle, int32_t frame) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    if (i < 0 || frame < 0 || frame >= m_channels[i].length)
        return false;
    m_channels[i].position = frame;
    m_channels[i].fraction = 0;
    return true;
}

// An unknown handle gives -1, because 0 is a real position.
int32_t TScAudioMixer::getPosition(uint32_t handle) {
    DeviceHold hold(this);
    const int32_t i = findChannel(handle);
    return i < 0 ? -1 : m_channels[i].position;
}

// --- Per buffer -----------------------------------------------------------------------------------

TScAudioChannel* TScAudioMixer::bufferRecord(TScAudioBuffer* buffer) const {
    // Every per-buffer method goes through here, so a null buffer is answered with a default or
    // ignored. These methods work on the buffer's own record and do not need a running output.
    return buffer ? buffer->getChannel() : nullptr;
}

// When the lock was taken it must be given back with unlock, also for a stream, where the result
// is null. Null for a buffer with no record or no lock means nothing was taken.
void* TScAudioMixer::lock(TScAudioBuffer* buffer) {
    TScAudioChannel* r = bufferRecord(buffer);
    if (!r || !r->lock)
        return nullptr;
    r->lock->lock();
    return (r->flags & TSCAUDIO_STREAM) ? nullptr : r->data;
}

void TScAudioMixer::unlock(TScAudioBuffer* buffer) {
    TScAudioChannel* r = bufferRecord(buffer);
    if (r && r->lock)
        r->lock->unlock();
}

int32_t TScAudioMixer::getBufferLength(TScAudioBuffer* buffer) {
    TScAudioChannel* r = bufferRecord(buffer);
    return r ? r->length : 0;
}

// With room for 1000 frames, a request for 1500 gives 1000 and a negative one gives 0. A stream
// has no such limit, as its frames are rendered on demand. The loop points are not adjusted.
void TScAudioMixer::setBufferLength(TScAudioBuffer* buffer, int32_t frames) {
    TScAudioChannel* r = bufferRecord(buffer);
    if (!r)
        return;
    if (frames < 0)
        frames = 0;
    // Loop points and positions are checked against the length: it must not reach past the memory.
    if (!buffer->isStream() && frames > buffer->getCapacity())
        frames = buffer->getCapacity();
    r->length = frames;
}

bool TScAudioMixer::isBufferLooping(TScAudioBuffer* buffer) {
    TScAudioChannel* r = bufferRecord(buffer);
    return r && (r->flags & TSCAUDIO_LOOP) != 0;
}

void TScAudioMixer::setBufferLooping(TScAudioBuffer* buffer, bool on) {
    TScAudioChannel* r = bufferRecord(buffer);
    if (!r)
        return;
    if (on)
        r->flags |= TSCAUDIO_LOOP;
    else
        r->flags &= ~uint32_t(TSCAUDIO_LOOP);
}

void TScAudioMixer::getBufferLoopPoints(TScAudioBuffer* buffer, int32_t* start, int32_t* end) {
    TScAudioChannel* r = bufferRecord(buffer);
    if (!r)
        return;
    if (start)
        *start = r->loopStart;
    if (end)
        *end = r->loopEnd;
}

// The check uses the current length, so a new length has to be set before loop points that rely on
// it.
bool TScAudioMixer::setBufferLoopPoints(TScAudioBuffer* buffer, int32_t start, int32_t end) {
    TScAudioChannel* r = bufferRecord(buffer);
    if (!r || !acceptsLoop(start, end, r->length))
        return false;
    r->loopStart = start;
    r->loopEnd = end;
    return true;
}

float TScAudioMixer::getBufferFrequency(TScAudioBuffer* buffer) {
    TScAudioChannel* r = bufferRecord(buffer);
    return r ? r->frequency : 0.0f;
}

void TScAudioMixer::setBufferFrequency(TScAudioBuffer* buffer, float frequency) {
    if (TScAudioChannel* r = bufferRecord(buffer))
        r->frequency = nonNegative(frequency);
}

TScFixed TScAudioMixer::getBufferVolume(TScAudioBuffer* buffer) {
    TScAudioChannel* r = bufferRecord(buffer);
    return r ? r->volume : kZero;
}

void TScAudioMixer::setBufferVolume(TScAudioBuffer* buffer, TScFixed volume) {
    if (TScAudioChannel* r = bufferRecord(buffer))
        r->volume = nonNegative(volume);
}

TScFixed TScAudioMixer::getBufferPan(TScAudioBuffer* buffer) {
    TScAudioChannel* r = bufferRecord(buffer);
    return r ? r->pan : kZero;
}

void TScAudioMixer::setBufferPan(TScAudioBuffer* buffer, TScFixed pan) {
    if (TScAudioChannel* r = bufferRecord(buffer))
        r->pan = clampedPan(pan);
}

int32_t TScAudioMixer::getBufferPriority(TScAudioBuffer* buffer) {
    TScAudioChannel* r = bufferRecord(buffer);
    return r ? r->priority : 0;
}

void TScAudioMixer::setBufferPriority(TScAudioBuffer* buffer, int32_t priority) {
    if (TScAudioChannel* r = bufferRecord(buffer))
        r->priority = uint16_t(uint32_t(priority) & 0xFFFF);
}

TScAudioFormat TScAudioMixer::getBufferFormat(TScAudioBuffer* buffer) {
    // Sample size and channel count are derived from the flags, not read from the record's own
    // fields.
    TScAudioChannel* r = bufferRecord(buffer);
    return r ? TScAudioFormat::make(r->frequency, r->flags, r->length) : TScAudioFormat::none();
}

// --- Master volume --------------------------------------------------------------------------------

TScFixed TScAudioMixer::getMasterVolume() {
    // Raw values up to 65536 divided by 65536 are exact in a float, so this returns precisely what
    // setMasterVolume stored: raw 32768 is held as 0.5 and comes back as 32768.
    return TScFixed::fromRaw(int32_t(m_masterVolume * 65536.0f));
}

void TScAudioMixer::setMasterVolume(TScFixed volume) {
    if (!usable())
        return;
    DeviceHold hold(this);
    // The master volume can only reduce the mix: anything above 1.0 is held at 1.0.
    const int32_t v = volume.raw() < 0 ? 0 : volume.raw() > TSC_FIXED_ONE ? TSC_FIXED_ONE : volume.raw();
    // The ring's lock is taken while the device lock is held. Code that needs both should keep
    // this order, or two threads could block each other.
    TScMutexGuard ring(ringRecord()->lock);
    m_masterVolume = float(v / 65536.0);
}

// Null for an index outside the table, for a channel without a stream buffer, and while
// freeChannelTable is emptying the table.
TScAudioSample* TScAudioMixer::getStreamBuffer(int32_t channel) const {
    if (!m_streamBuffers || channel < 0 || channel >= m_channelCount)
        return nullptr;
    return m_streamBuffers[channel];
}

// Null until rebuildRing has succeeded once, and again after the destructor has deleted the ring.
TScAudioChannel* TScAudioMixer::ringRecord() const {
    return m_ring ? m_ring->getChannel() : nullptr;
}
