// Per-tick channel update (envelopes, fadeout, volume ramp, pan law, pitch) and the per-frame
// synthesis of the channels into the mix block and from there into the stream's frames.
#include <cmath>
#include <cstring>

#include "engine/audio/xm/TScXmPlayer.h"

namespace {

constexpr int32_t kPeriodsPerOctave = 768;
constexpr int32_t kRampFrames = 32;
constexpr int64_t kFrame = 4096;  // one frame in 20.12 positions

// One octave of frequencies is enough, because periodToStep halves an entry once for each further
// octave by shifting it right. Period 4608 is 6 x 768 + 0, so it uses entry 0 and gives 535232 >>
// 6 = 8363.
struct PeriodTable {
    uint32_t entries[kPeriodsPerOctave];
    PeriodTable() {
        // 8363 Hz x 64 at period 0; each period is 1/768 octave lower.
        for (int32_t i = 0; i < kPeriodsPerOctave; ++i)
            entries[i] = uint32_t(std::floor(535232.0L * std::exp2(-(long double)i / kPeriodsPerOctave)));
    }
};

// Built by the first call; the language guarantees a single construction even when two threads
// arrive together.
const PeriodTable& periodTable() {
    static const PeriodTable table;
    return table;
}

// Seventeen entries, so that the peak at index 16 is included and buildWaveforms can read the
// falling quarter backwards from it.
constexpr int16_t kSineQuarter[17] = {0,   24,  49,  74,  97,  120, 141, 161, 180,
                                      197, 212, 224, 235, 244, 250, 253, 255};

// Casting a NaN or an out-of-range double to int32_t is undefined, so NaN, which compares unequal
// to itself, becomes 0 and other values stop at the limits.
int32_t saturate(double v) {
    if (!(v == v))
        return 0;
    return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int32_t(v);
}

// The position of an envelope to read this tick, then its advance: the end holds it, a sustain
// point holds it until key off, a loop sends it back.
int32_t stepEnvelope(const TScXmEnvelopeShape& shape, int32_t* position, bool* running, bool released) {
    // Clamping before the read keeps the returned index at or below the end, also for a position
    // that was set past it.
    if (*position >= shape.end) {
        *position = shape.end;
        *running = false;
    }
    const int32_t at = *position;
    // Only the advance stops here; the value at the sustain point is still returned. This function
    // never sets running back to true, so the release must do that for the envelope to move on.
    if ((shape.type & TSC_XM_ENVELOPE_SUSTAIN) && at == shape.sustain && !released)
        *running = false;
    if (shape.end != 0) {
        if (*running)
            ++*position;
        // The jump comes as soon as the advance reaches loopEnd, so that position is not read on
        // the way round: with a loop from 10 to 20 the ticks read 18, 19, 10, 11.
        if (shape.type & TSC_XM_ENVELOPE_LOOP) {
            if (*running && *position == shape.loopEnd)
                *position = shape.loopStart;
        } else if (*position >= shape.end) {
            *running = false;
        }
    }
    return at;
}

// Sample values at the output's depth: 16-bit data as read and 8-bit data x 256 for a 16-bit
// output; 16-bit data >> 8 and 8-bit data as read for an 8-bit one.
template <typename Sample, bool kOut8>
inline int32_t scaled(Sample s) {
    if (sizeof(Sample) == 2)
        return kOut8 ? int32_t(s) >> 8 : int32_t(s);
    return kOut8 ? int32_t(s) : int32_t(s) * 256;
}

// Adds `frames` frames of one channel into the block and advances its position.
template <typename Sample, bool kOut8, bool kStereo, int32_t kLoop>
void mixFrames(TScXmChannel* ch, int32_t* block, int32_t frames, int32_t rampFrames) {
    // Positions, length and loop bounds are 20.12 frames, widened to 64 bits so that adding a step
    // or doubling loopEnd cannot overflow. The start position must already be inside the sample,
    // since the first frame is read before any end test.
    const Sample* data = static_cast<const Sample*>(ch->data);
    const int64_t length = ch->length;
    const int64_t loopStart = ch->loopStart;
    const int64_t loopEnd = ch->loopEnd;
    const int64_t loopEndFrame = loopEnd >> 12;
    const int64_t step = ch->step;
    const int32_t pan = ch->finalPan;
    int64_t pos = ch->position;
    int32_t running = ch->runningVolume.raw();
    const int32_t rampStep = ch->rampStep.raw();
    // Locals: the block writes below could otherwise alias the channel's fields.
    int32_t direction = ch->direction;
    bool active = true;

    for (int32_t n = 0; n < frames; ++n) {
        const int64_t i = pos >> 12;
        const int32_t f = int32_t(pos & 0xFFF);
        const int32_t s0 = scaled<Sample, kOut8>(data[i]);
        int32_t s1;
        if constexpr (kLoop == TSC_XM_LOOP_FORWARD) {
            // The loop's last frame is followed by its first, so the interpolation carries on
            // across the seam: i = loopEndFrame reads index loopStart >> 12.
            s1 = scaled<Sample, kOut8>(
                data[i + 1 > loopEndFrame ? i + (loopStart >> 12) - loopEndFrame : i + 1]);
        } else if constexpr (kLoop == TSC_XM_LOOP_PING_PONG) {
            int64_t j = i + 1;
            if (j > loopEndFrame) {
                // Mirrored about the loop end, and never outside the loop.
                j = (2 * loopEnd - pos) >> 12;
                if (j < (loopStart >> 12))
                    j = loopStart >> 12;
                if (j > loopEndFrame)
                    j = loopEndFrame;
            }
            s1 = scaled<Sample, kOut8>(data[j]);
        } else {
            // The last frame of an unlooped sample is interpolated towards 0 instead of reading
            // past the data.
            s1 = pos + kFrame < length ? scaled<Sample, kOut8>(data[i + 1]) : 0;
        }
        // Linear interpolation with 12 fraction bits: f = 1024, s0 = 100 and s1 = 200 give (3072 x
        // 100 + 1024 x 200) >> 12 = 125. For 16-bit values the sum stays within 2^27, so 32 bits
        // suffice.
        const int32_t interpolated = ((4096 - f) * s0 + f * s1) >> 12;
        int32_t v = tscWrap32((int64_t(running) * interpolated) >> 16);
        if (kOut8)
            v = int8_t(uint8_t(uint32_t(v)));
        if (kStereo) {
            // The two weights add up to 255 of 256: pan 0 puts 255/256 of the value on the left
            // and none on the right, pan 128 gives 127/256 and 128/256.
            block[2 * n] = tscAdd32(block[2 * n], tscWrap32((int64_t(255 - pan) * v) >> 8));
            block[2 * n + 1] = tscAdd32(block[2 * n + 1], tscWrap32((int64_t(pan) * v) >> 8));
        } else {
            block[n] = tscAdd32(block[n], v);
        }

        if constexpr (kLoop == TSC_XM_LOOP_FORWARD) {
            pos += step;
            if (pos >= loopEnd + kFrame) {
                // Any step stays inside the loop, also one longer than the loop.
                const int64_t loopLength = loopEnd + kFrame - loopStart;
                // A loop of frames 0 to 3 is 16384 long, so position 17384 continues at 1000.
                pos = loopStart + (pos - loopEnd - kFrame) % loopLength;
            }
        } else if constexpr (kLoop == TSC_XM_LOOP_PING_PONG) {
            pos += direction > 0 ? step : -step;
            const bool outside = direction > 0 ? pos >= loopEnd + kFrame : pos < loopStart;
            if (outside) {
                // Forward the loop runs from its start to the end of its last frame, back from
                // the last frame to its start: one period, folded for any step.
                const int64_t forward = loopEnd + kFrame - loopStart;
                const int64_t period = forward + (loopEnd - loopStart);
                // t is the distance along one round trip. For a loop of frames 0 to 3, forward is
                // 16384 and period 28672. Moving forward to 17384 gives t = 17384, 1000 into the
                // way back, so the position becomes 12288 - 1000 = 11288. Moving back to -1000
                // gives t = 29672, folded to 1000 and heading forward again.
                int64_t t = direction > 0 ? pos - loopStart : forward + (loopEnd - pos);
                t %= period;
                if (t < forward) {
                    pos = loopStart + t;
                    direction = 1;
                } else {
                    pos = loopEnd - (t - forward);
                    direction = -1;
                }
            }
        } else {
            pos += step;
            // The voice ends once the position passes the start of the last frame, so data[i] is
            // not read beyond the sample on a next pass.
            if (pos > length - kFrame) {
                active = false;
                frames = 0;  // contributes nothing more
            }
        }
        if (n < rampFrames)
            running = tscAdd32(running, rampStep);
    }
    ch->position = pos;
    ch->runningVolume = TScFixed::fromRaw(running);
    ch->direction = direction;
    ch->active = active;
}

template <typename Sample, bool kOut8, bool kStereo>
void mixFramesLooped(TScXmChannel* ch, int32_t* block, int32_t frames, int32_t rampFrames) {
    // Loop type, sample width, output depth and channel count are settled here and in mixFramesAs
    // once per call, so the frame loop sees them as compile-time constants; together they select
    // one of 24 instances. A loop type other than forward or ping-pong plays as unlooped.
    switch (ch->loopType) {
        case TSC_XM_LOOP_FORWARD:
            return mixFrames<Sample, kOut8, kStereo, TSC_XM_LOOP_FORWARD>(ch, block, frames, rampFrames);
        case TSC_XM_LOOP_PING_PONG:
            return mixFrames<Sample, kOut8, kStereo, TSC_XM_LOOP_PING_PONG>(ch, block, frames, rampFrames);
        default:
            return mixFrames<Sample, kOut8, kStereo, TSC_XM_LOOP_NONE>(ch, block, frames, rampFrames);
    }
}

template <typename Sample>
void mixFramesAs(TScXmChannel* ch, int32_t* block, int32_t frames, int32_t rampFrames, bool out8,
                 bool stereo) {
    if (out8)
        stereo ? mixFramesLooped<Sample, true, true>(ch, block, frames, rampFrames)
               : mixFramesLooped<Sample, true, false>(ch, block, frames, rampFrames);
    else
        stereo ? mixFramesLooped<Sample, false, true>(ch, block, frames, rampFrames)
               : mixFramesLooped<Sample, false, false>(ch, block, frames, rampFrames);
}

}  // namespace

uint32_t TScXmPlayer::getPeriodTableEntry(int32_t index) {
    return index >= 0 && index < kPeriodsPerOctave ? periodTable().entries[index] : 0;
}

int32_t TScXmPlayer::getLinearPeriod(int32_t note, int32_t finetune) {
    // A semitone is 64 units, so 12 of them make the 768 of an octave: note 48 with finetune 0
    // gives 4608, note 60 gives 3840. The shift rounds down, so finetune -1 raises the period by 1
    // while finetune 1 leaves it unchanged.
    return 7680 - note * 64 - (finetune >> 1);
}

int32_t TScXmPlayer::periodToStep(int32_t period, float outputRate) {
    // A negative period becomes a huge unsigned value whose shift is far above 31, so its
    // frequency is 0; the guard is needed because shifting a 32-bit value by 32 or more is
    // undefined. Period 4608 at 44100 Hz gives 8363 / 44100 x 4096, truncated to a step of 776.
    const uint32_t p = uint32_t(period);
    const uint32_t shift = p / kPeriodsPerOctave;
    const uint32_t frequency = shift >= 32 ? 0 : periodTable().entries[p % kPeriodsPerOctave] >> shift;
    const int32_t step = saturate(double(float(frequency) / outputRate) * 4096.0);
    return step < 0 ? 0 : step;
}

void TScXmPlayer::buildWaveforms() {
    for (int32_t k = 0; k < 64; ++k) {
        const int32_t q = k % 32;
        // The quarter is mirrored about index 16 and negated for the second half: k = 20 reads
        // entry 12, which is 235, and k = 52 gives -235.
        const int32_t sine = q <= 16 ? kSineQuarter[q] : kSineQuarter[32 - q];
        m_waveforms[WAVE_SINE][k] = int16_t(k < 32 ? sine : -sine);
        m_waveforms[WAVE_SQUARE][k] = int16_t(k < 32 ? -255 : 255);
        // Rises from -255 at q = 0 through 0 at q = 16 to 239 at q = 31, twice within the 64
        // entries.
        m_waveforms[WAVE_RAMP][k] = int16_t(15.9375f * float(q) - 255.0f);
    }
}

const int16_t* TScXmPlayer::getWaveform(int32_t waveform) const {
    if (waveform & 2)
        return m_waveforms[WAVE_SQUARE];
    return (waveform & 1) ? m_waveforms[WAVE_RAMP] : m_waveforms[WAVE_SINE];
}

void TScXmPlayer::updateChannel(TScXmChannel* ch) {
    if (ch->instrument < 0 || ch->instrument >= mSong.instrumentCount) {
        // Not updated, so it must not ramp on with an old step every tick.
        ch->rampStep = TScFixed::fromRaw(0);
        return;
    }
    const TScXmInstrument& instrument = mInstruments[ch->instrument];
    const TScFixed previousTarget = ch->targetVolume;
    // Starting at the exact old target drops the rounding error of the last ramp, whose truncated
    // step can leave the running volume slightly below it.
    ch->runningVolume = previousTarget;

    // The flags, loop and sustain positions are the channel's copy; the end comes with the tables.
    if (ch->volumeShape.type & TSC_XM_ENVELOPE_ON) {
        TScXmEnvelopeShape shape = ch->volumeShape;
        shape.end = instrument.volume.end;
        const int32_t at =
            stepEnvelope(shape, &ch->volumeEnvelopePosition, &ch->volumeEnvelopeRunning, ch->released);
        ch->volumeEnvelopeValue = instrument.volumeEnvelope[at];
        if (ch->released) {
            // fadeoutStep is per half tick, hence the factor 2: a raw step of 1024 takes a level
            // of 65536 to 0 in 32 ticks. The level falls only after release and only while the
            // volume envelope is on.
            const int32_t level = ch->fadeLevel.raw() - 2 * ch->fadeoutStep.raw();
            ch->fadeLevel = TScFixed::fromRaw(level < 0 ? 0 : level);
        }
    } else {
        ch->volumeEnvelopeValue = TScFixed::fromRaw(TSC_FIXED_ONE);
    }
    if (ch->panningShape.type & TSC_XM_ENVELOPE_ON) {
        TScXmEnvelopeShape shape = ch->panningShape;
        shape.end = instrument.panning.end;
        const int32_t at =
            stepEnvelope(shape, &ch->panningEnvelopePosition, &ch->panningEnvelopeRunning, ch->released);
        ch->panningEnvelopeValue = instrument.panningEnvelope[at];
    } else {
        // 32 is the middle of the 0 to 64 range, so the pan calculation below adds nothing.
        ch->panningEnvelopeValue = 32;
    }

    // Stored back, so the next change of volume starts from the limited value.
    ch->volume = ch->volume < 0 ? 0 : ch->volume > 64 ? 64 : ch->volume;
    // With volume 64 and global volume 64 the scale is 40960; an envelope value and fade level of
    // 65536 then leave the target at 40960, or 0.625 in 16.16. The products need 64 bits because
    // they can exceed 32 before the shifts.
    const int64_t scale = int64_t(ch->volume) * mSong.globalVolume * 10;
    const int64_t enveloped = (int64_t(ch->volumeEnvelopeValue.raw()) * scale) >> 16;
    const int32_t target = tscWrap32((int64_t(ch->fadeLevel.raw()) * enveloped) >> 16);
    ch->targetVolume = TScFixed::fromRaw(target);
    // With m_rampFactor at its initial 1/32 the ramp covers the difference in kRampFrames frames:
    // from 0 to 40960 the step is 1280, and 32 steps arrive exactly. The two values must change
    // together, or the ramp stops short or overshoots.
    ch->rampStep =
        TScFixed::fromRaw(tscWrap32(((int64_t(target) - previousTarget.raw()) * m_rampFactor.raw()) >> 16));

    const int32_t offCentre = ch->panning - 128;
    const int32_t room = 128 - (offCentre < 0 ? -offCentre : offCentre);
    // The envelope moves the pan in proportion to the room left at the nearer side. Panning 192
    // has room 64, so envelope value 48 adds (16 x 64) >> 5 = 32 and gives 224; value 64 would
    // give 256, hence the clamp to 255.
    const int32_t pan = ch->panning + (((ch->panningEnvelopeValue - 32) * room) >> 5);
    ch->finalPan = pan < 0 ? 0 : pan > 255 ? 255 : pan;

    // Computed here once per update, so a changed period reaches the mix only after this call.
    ch->step = periodToStep(ch->period, m_outputRate);
}

void TScXmPlayer::mixChannel(TScXmChannel* ch, int32_t frames) {
    if (!ch->active || !ch->data || ch->length <= 0)
        return;
    // The ramp can span several pieces and resumes where the last one left it: after a first piece
    // of 20 frames, the next ramps 12 more.
    const int32_t rampFrames = m_framesRampedInTick < kRampFrames ? kRampFrames - m_framesRampedInTick : 0;
    const bool out8 = !(m_outputFlags & TSCAUDIO_16BIT);
    const bool stereo = m_outputChannels == 2;
    if (ch->is16Bit)
        mixFramesAs<int16_t>(ch, m_mixBlock, frames, rampFrames, out8, stereo);
    else
        mixFramesAs<int8_t>(ch, m_mixBlock, frames, rampFrames, out8, stereo);
}

int32_t TScXmPlayer::renderPiece(void* data, int32_t length, int32_t position, int32_t frames) {
    // The channels add into the block, so it has to start at zero.
    std::memset(m_mixBlock, 0, sizeof(int32_t) * size_t(frames) * size_t(m_outputChannels));
    for (int32_t c = 0; c < mSong.channelCount; ++c) mixChannel(&mChannels[c], frames);
    // Advanced only after the channel loop, so that every channel ramps over the same frames.
    m_framesRampedInTick =
        m_framesRampedInTick + frames > kRampFrames ? kRampFrames : m_framesRampedInTick + frames;

    const int32_t* acc = m_mixBlock;
    if (m_outputFlags & TSCAUDIO_16BIT) {
        int16_t* out = static_cast<int16_t*>(data);
        for (int32_t n = 0; n < frames; ++n) {
            for (int32_t c = 0; c < m_outputChannels; ++c) {
                const int32_t v = *acc++;
                // Clamping comes before the XOR because the limits are those of signed samples. A
                // mix of 0 comes out as m_signValue itself, the same value writeSilence writes.
                const int32_t clamped = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
                out[size_t(position) * m_outputChannels + c] =
                    int16_t(uint16_t(uint32_t(clamped) ^ m_signValue));
            }
            // The output is a ring of length frames, so a piece may run past its end and go on at
            // 0; position must be below length on entry.
            if (++position >= length)
                position = 0;
        }
    } else {
        uint8_t* out = static_cast<uint8_t*>(data);
        for (int32_t n = 0; n < frames; ++n) {
            for (int32_t c = 0; c < m_outputChannels; ++c) {
                const int32_t v = *acc++;
                const int32_t clamped = v < -128 ? -128 : v > 127 ? 127 : v;
                out[size_t(position) * m_outputChannels + c] = uint8_t(uint32_t(clamped) ^ m_signValue);
            }
            if (++position >= length)
                position = 0;
        }
    }
    return position;
}

// Writes straight to the output without the mix block, so frames is not limited by the block size.
void TScXmPlayer::writeSilence(void* data, int32_t length, int32_t position, int32_t frames) const {
    const size_t bytes = (m_outputFlags & TSCAUDIO_16BIT) ? 2 : 1;
    const size_t frameBytes = bytes * size_t(m_outputChannels);
    uint8_t* out = static_cast<uint8_t*>(data);
    for (int32_t n = 0; n < frames; ++n) {
        uint8_t* at = out + size_t(position) * frameBytes;
        for (size_t c = 0; c < size_t(m_outputChannels); ++c) {
            if (bytes == 2) {
                const uint16_t v = uint16_t(m_signValue);
                // Copied as bytes, so the write does not depend on the alignment of the output
                // address.
                std::memcpy(at + 2 * c, &v, 2);
            } else {
                at[c] = uint8_t(m_signValue);
            }
        }
        if (++position >= length)
            position = 0;
    }
}
