// The mixer's signal path: the ring into each output block, channels mixed ahead into the ring,
// streams rendered ahead into their intermediate buffers.
#include <cmath>
#include <cstring>

#include "engine/audio/TScAudioMixer.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/audio/TScAudioStream.h"
#include "engine/audio/TScMixRoutines.h"
#include "engine/core/threads/TScMutex.h"

namespace {
// More than any sane stream needs per block; bounds the intermediate buffer whatever the rates.
constexpr double kMaxStreamFrames = double(1 << 22);

// Pan as a raw fixed-point value held within 0..TSC_FIXED_ONE, so that a channel whose pan was set
// outside that range still hands the mix routines a usable one.
int32_t clampedPan(const TScAudioChannel* channel) {
    const int32_t pan = channel->pan.raw();
    return pan < 0 ? 0 : pan > TSC_FIXED_ONE ? TSC_FIXED_ONE : pan;
}
}  // namespace

// Works in runs that end at the record's last frame. With length 1000, position 900 and count 250,
// a looping record gets 100 frames at 900 and then 150 at 0; any other gets just the first 100.
void TScAudioMixer::fillSilence(TScAudioChannel* record, int32_t position, int32_t count) {
    if (!record || !record->data || record->length <= 0 || count <= 0 || position < 0)
        return;
    const bool looping = (record->flags & TSCAUDIO_LOOP) != 0;
    // The sign mask is also the value of a silent sample: zeroes in an unsigned format would be
    // the bottom of the range, not its middle.
    const uint32_t sign = tscAudioSignMask(record->flags);
    const int32_t frameBytes = record->frameBytes();
    uint8_t* data = static_cast<uint8_t*>(record->data);
    if (position >= record->length) {
        if (!looping)
            return;
        position %= record->length;
    }
    while (count > 0) {
        const int32_t run = count < record->length - position ? count : record->length - position;
        uint8_t* at = data + size_t(position) * frameBytes;
        const size_t bytes = size_t(run) * frameBytes;
        if (sign == 0x8000) {
            // Little-endian 0x8000: a zero byte, then 0x80.
            for (size_t i = 0; i < bytes; i += 2) {
                at[i] = 0;
                at[i + 1] = 0x80;
            }
        } else {
            std::memset(at, int(sign), bytes);
        }
        count -= run;
        position = 0;
        if (!looping)
            return;
    }
}

void TScAudioMixer::copyRingToBlock(int32_t frames) {
    TScAudioChannel* ring = ringRecord();
    // The step has to be set before the routine reads through the ring, and renderBlock uses it
    // afterwards to move the play position.
    ring->computeStep(m_output->frequency);
    tscMixWriteRoutine(m_output->flags)(frames, tscAudioSignMask(m_output->flags),
                                        tscAudioSignMask(ring->flags), m_output->data, ring, ring->flags);
}

void TScAudioMixer::renderBlock(void* data, int32_t bytes) {
    lockDevice();
    if (m_output && bytes > 0) {
        const int32_t frames = bytes / m_output->frameBytes();
        m_output->data = data;
        if (!usable()) {
            // A copy of the output record, one block long and not looping, so that fillSilence
            // covers exactly this block while the real record keeps its length and flags.
            TScAudioChannel block = *m_output;
            block.length = frames;
            block.flags &= ~uint32_t(TSCAUDIO_LOOP);
            fillSilence(&block, 0, frames);
        } else if (frames > 0) {
            TScAudioChannel* ring = ringRecord();
            ring->lock->lock();
            copyRingToBlock(frames);
            ring->lock->unlock();
            // Positions advance in 1/65536 frames. With a fraction of 0x8000 and 3 frames at step
            // 0x18000 the sum is 0x50000: five whole frames and no remainder. The product needs 64
            // bits, and the position may pass the ring's end until advance wraps it.
            const uint64_t fraction = uint64_t(m_ringPlayFraction) + uint64_t(frames) * ring->step;
            m_ringPlayPosition += int32_t(fraction >> 16);
            m_ringPlayFraction = uint32_t(fraction & 0xFFFF);
        }
    }
    unlockDevice();
}

// Refills the part of the ring that has been played since the last call. Its size comes from how
// far renderBlock moved the play position; `bytes` merely tells whether there was a block. Silence
// goes in first because channels add onto what is there.
void TScAudioMixer::advance(int32_t bytes) {
    if (bytes == 0)
        return;
    lockDevice();
    if (usable() && m_ring) {
        TScAudioChannel* ring = ringRecord();
        const int32_t a = m_ringMixPosition;
        const int32_t b = m_ringPlayPosition;
        m_ringMixPosition = b;
        // Both members wrap while b does not, so the count below stays right: in a ring of 4096
        // with a = 4000 and b = 4200, count is 200 and both positions become 104. One subtraction
        // is enough while less than a ring is played between calls.
        if (b >= ring->length) {
            m_ringMixPosition -= ring->length;
            m_ringPlayPosition -= ring->length;
        }
        const int32_t count = b - a;
        if (count > 0) {
            ring->lock->lock();
            fillSilence(ring, a, count);
            m_inAdvance = true;
            for (int32_t j = 0; j < m_channelCount; ++j) {
                // Released through this pointer: a stop from inside the mix may clear the table's.
                TScMutex* bufferLock = m_bufferLocks[j];
                if (!bufferLock)
                    continue;
                bufferLock->lock();
                m_mixingChannel = j;
                m_mixingStopped = false;
                TScAudioChannel* channel = &m_channels[j];
                if (channel->flags & TSCAUDIO_PLAYING) {
                    if (channel->flags & TSCAUDIO_STREAM)
                        mixStream(j, a, count);
                    else
                        mixChannel(channel, ring, a, count);
                }
                m_mixingChannel = -1;
                bufferLock->unlock();
                if (m_mixingStopped) {
                    m_mixingStopped = false;
                    stopChannel(j);
                }
            }
            m_inAdvance = false;
            ring->lock->unlock();
        }
    }
    unlockDevice();
}

void TScAudioMixer::mixChannel(TScAudioChannel* channel, TScAudioChannel* target, int32_t position,
                               int32_t count) {
    if (count <= 0 || !target->data)
        return;
    // Nothing to read: silence, and a one-shot ends at once.
    if (!channel->data || channel->length <= 0) {
        const uint32_t handle = channel->handle;
        channel->end();
        if (handle)
            stop(handle);
        return;
    }
    channel->computeStep(target->frequency);
    // A quality other than 0 or 1 adds nothing and leaves this at zero, so the channel is not
    // ended.
    int32_t ended = 0;
    if (m_quality == 0) {
        ended = tscMixAddRoutine(target->flags, channel->flags)(
            count, tscAudioSignMask(target->flags), tscAudioSignMask(channel->flags), target->data, position,
            channel, channel->flags, target->length, clampedPan(channel));
    } else if (m_quality == 1) {
        ended = tscMixInterpolated(count, target->flags, target->data, position, channel, channel->flags,
                                   target->length, clampedPan(channel));
    }
    if (ended) {
        const uint32_t handle = channel->handle;
        channel->end();
        if (handle)
            stop(handle);
    }
}

// In the intermediate buffer, channel->position is where the stream writes next and
// m_streamReadPositions is how far the mix has read; the difference is what is still unread. The
// stream tops that up to what this span needs, the buffer is mixed like a looping sound, then both
// positions move on.
void TScAudioMixer::mixStream(int32_t index, int32_t ringPosition, int32_t count) {
    TScAudioChannel* channel = &m_channels[index];
    TScAudioChannel* ring = ringRecord();
    TScAudioStream* stream = static_cast<TScAudioStream*>(static_cast<TScAudioBuffer*>(channel->data));
    double needed = 0.0;
    if (channel->frequency > 0.0f && ring->frequency > 0.0f)
        needed = std::ceil(double(channel->frequency) / double(ring->frequency) * count);
    // The negated comparison also catches a NaN, which a plain >= would let through.
    if (!(needed < kMaxStreamFrames))
        needed = kMaxStreamFrames;
    // For 441 ring frames at 44100, a stream at 22050 needs 221 (220.5 rounded up). With the
    // writer at 300 and the reader at 298, two of them are already there and 219 are rendered.
    const int64_t toRender = int64_t(needed) + m_streamReadPositions[index] - channel->position;
    TScAudioSample* buffer = m_streamBuffers[index];
    if (!buffer)
        return;
    TScAudioChannel* intermediate = buffer->getChannel();
    // Frames beyond what was reserved are not rendered: this thread never allocates.
    const int32_t unread = channel->position - m_streamReadPositions[index];
    // Rendering past this room would overwrite frames that have not been mixed yet.
    const int64_t room = int64_t(intermediate->length) - (unread > 0 ? unread : 0);
    const int64_t rendered = toRender < room ? toRender : room;
    if (rendered > 0)
        stream->render(intermediate->data, intermediate->length, channel->position, int32_t(rendered));
    intermediate->bytesPerSample = channel->bytesPerSample;
    intermediate->channels = channel->channels;
    // The loop flag makes the mix wrap at the buffer's end instead of ending the sound there; the
    // channel's own state bits stay out of the copy.
    intermediate->flags = (channel->flags & ~uint32_t(TSCAUDIO_STATE_BITS)) | TSCAUDIO_LOOP;
    intermediate->frequency = channel->frequency;
    intermediate->volume = channel->volume;
    intermediate->pan = channel->pan;
    mixChannel(intermediate, ring, ringPosition, count);

    const uint64_t fraction =
        uint64_t(m_streamReadFractions[index]) + uint64_t(intermediate->step) * uint32_t(count);
    m_streamReadPositions[index] += int32_t(fraction >> 16);
    m_streamReadFractions[index] = uint32_t(fraction & 0xFFFF);
    if (rendered > 0) {
        channel->position += int32_t(rendered);
        // Both positions drop by one length, which keeps their difference. With length 1000, a
        // writer at 1050 and a reader at 990 become 50 and -10, still 60 unread, so a negative
        // read position is normal.
        if (channel->position >= intermediate->length) {
            channel->position -= intermediate->length;
            m_streamReadPositions[index] -= intermediate->length;
        }
    }
}

bool TScAudioMixer::growStreamBuffer(int32_t index, int32_t frames) {
    TScAudioChannel* channel = &m_channels[index];
    TScAudioSample* old = m_streamBuffers[index];
    const int32_t frameBytes = channel->frameBytes();
    // Frames rendered and not yet mixed.
    const int32_t unread = old ? channel->position - m_streamReadPositions[index] : 0;
    const int32_t needed = frames + (unread > 0 ? unread : 0);
    // Compared in bytes because the frame size may differ from the old buffer's: 1000 frames of 2
    // bytes are too small for 600 frames of 4.
    if (old && int64_t(old->getCapacity()) * old->getChannel()->frameBytes() >= int64_t(needed) * frameBytes)
        return true;
    TScAudioSample* grown = TScAudioSample::create(
        channel->frequency, (channel->flags & ~uint32_t(TSCAUDIO_STATE_BITS)) | TSCAUDIO_LOOP, needed,
        TScFixed::fromRaw(TSC_FIXED_ONE), TScFixed::fromRaw(TSC_FIXED_HALF), 0);
    if (!grown)
        return false;
    TScAudioChannel* to = grown->getChannel();
    if (old && unread > 0 && old->getChannel()->frameBytes() == frameBytes) {
        // The unread frames move to the start in play order (they may wrap in the old buffer),
        // so the reader goes on with them and then with what is rendered next.
        const TScAudioChannel* from = old->getChannel();
        const uint8_t* src = static_cast<const uint8_t*>(from->data);
        uint8_t* dst = static_cast<uint8_t*>(to->data);
        int32_t at = from->position;
        for (int32_t i = 0; i < unread; ++i) {
            if (at >= from->length)
                at = 0;
            std::memcpy(dst + size_t(i) * frameBytes, src + size_t(at) * frameBytes, size_t(frameBytes));
            ++at;
        }
        channel->position = unread;
    } else {
        // Nothing is unread, or the old frames have another size and cannot be copied as they are;
        // they are dropped and writing starts at frame 0.
        channel->position = 0;
    }
    if (old)
        to->fraction = old->getChannel()->fraction;
    to->position = 0;
    m_streamReadPositions[index] = 0;
    m_streamBuffers[index] = grown;
    delete old;
    return true;
}

void TScAudioMixer::reserveStreamBuffer(int32_t index) {
    const TScAudioChannel* channel = &m_channels[index];
    const TScAudioChannel* ring = m_ring ? ringRecord() : nullptr;
    if (!(channel->flags & TSCAUDIO_STREAM) || !ring || ring->length <= 0 || !(ring->frequency > 0.0f))
        return;
    // A stream at 22050 with a ring of 4096 frames at 44100 gives 2048, so 2050 are asked for
    // below. Failure is not reported: an earlier buffer stays in use, and mixStream skips a
    // channel that has none.
    double frames = std::ceil(double(channel->frequency) / double(ring->frequency) * ring->length);
    if (!(frames < kMaxStreamFrames))
        frames = kMaxStreamFrames;
    // Room for the frame a fractional step can leave unread between two mixes.
    growStreamBuffer(index, int32_t(frames) + 2);
}

void TScAudioMixer::renderMix(TScAudioBuffer* buffer, int32_t position, int32_t count) {
    TScAudioChannel* target = buffer ? buffer->getChannel() : nullptr;
    if (!usable() || !m_ring || !target || !target->data || position < 0 || count <= 0)
        return;
    lockDevice();
    TScAudioChannel* ring = ringRecord();
    // Device, ring, then buffer: the order the output thread takes them in.
    ring->lock->lock();
    target->lock->lock();
    if (position < target->length) {
        // Keeps a frame from being mixed into twice. With length 1000, position 900 and count
        // 1500, a looping target takes 1000 frames and any other takes 100.
        const int32_t room = (target->flags & TSCAUDIO_LOOP) ? target->length : target->length - position;
        const int32_t frames = count < room ? count : room;
        fillSilence(target, position, frames);
        // Mixing moves the read position of the record it reads from; on the ring's own record
        // that would shift what the next output block plays.
        TScAudioChannel reader;
        reader.copyFrom(*ring);
        mixChannel(&reader, target, position, frames);
    }
    target->lock->unlock();
    ring->lock->unlock();
    unlockDevice();
}
