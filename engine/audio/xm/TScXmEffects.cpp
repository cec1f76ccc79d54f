// Tick and row sequencing, note trigger, the volume column, every effect and the event dispatch.
#include "engine/audio/xm/TScXmPlayer.h"

namespace {
// An order whose pattern does not exist plays this many empty rows.
constexpr int32_t kEmptyPatternRows = 64;

// Effect column numbers as XM stores them: 0 to 15 are the hex digits and the letters go on from
// there, so 16 is G, 27 is R and 33 is X. A number without a case in the switches below falls to
// their default and changes nothing.
enum Effect : uint8_t {
    FX_ARPEGGIO = 0,
    FX_PORTA_UP = 1,
    FX_PORTA_DOWN = 2,
    FX_TONE_PORTA = 3,
    FX_VIBRATO = 4,
    FX_TONE_PORTA_VOLUME_SLIDE = 5,
    FX_VIBRATO_VOLUME_SLIDE = 6,
    FX_TREMOLO = 7,
    FX_SET_PANNING = 8,
    FX_SAMPLE_OFFSET = 9,
    FX_VOLUME_SLIDE = 10,
    FX_POSITION_JUMP = 11,
    FX_SET_VOLUME = 12,
    FX_PATTERN_BREAK = 13,
    FX_EXTENDED = 14,
    FX_SPEED = 15,
    FX_GLOBAL_VOLUME = 16,
    FX_GLOBAL_VOLUME_SLIDE = 17,
    FX_KEY_OFF = 20,
    FX_ENVELOPE_POSITION = 21,
    FX_PANNING_SLIDE = 25,
    FX_EVENT = 26,  // ignored by the player; the game listens for it
    FX_MULTI_RETRIG = 27,
    FX_TREMOR = 29,
    FX_EXTRA_FINE_PORTA = 33,
};

// Sub-commands of effect 14, taken from the high nibble of its parameter; the low nibble is their
// value, so 0x93 is a retrigger with value 3. Some act on the row in extendedRow, the others on
// the ticks after it in extendedTick.
enum Extended : int32_t {
    EX_FINE_PORTA_UP = 1,
    EX_FINE_PORTA_DOWN = 2,
    EX_VIBRATO_WAVEFORM = 4,
    EX_FINETUNE = 5,
    EX_TREMOLO_WAVEFORM = 7,
    EX_RETRIG = 9,
    EX_FINE_VOLUME_UP = 10,
    EX_FINE_VOLUME_DOWN = 11,
    EX_NOTE_CUT = 12,
    EX_NOTE_DELAY = 13,
    EX_PATTERN_DELAY = 14,
};

int32_t high(uint8_t v) {
    return v >> 4;
}
int32_t low(uint8_t v) {
    return v & 0xF;
}
int32_t clampVolume(int32_t v) {
    return v < 0 ? 0 : v > 64 ? 64 : v;
}
}  // namespace

// Advances the song by one tick. When the counter reaches the speed a new row is played, otherwise
// the running effects take a step: at speed 6 a row step is followed by effect ticks 1 to 5. False
// means that a listener changed the player during the row; the channel updates of this tick are
// then skipped.
bool TScXmPlayer::startTick() {
    if (m_playing) {
        ++m_tick;
        if (int32_t(m_tick) == mSong.speed) {
            if (!rowStep())
                return false;
        } else if (mSong.speed != 0) {
            for (int32_t c = 0; c < mSong.channelCount; ++c) tickEffects(&mChannels[c]);
        }
    }
    // Comes after the row or tick effects, so that the update works on the volume and period they
    // have just set. It also runs while the song is not playing.
    for (int32_t c = 0; c < mSong.channelCount; ++c) updateChannel(&mChannels[c]);
    return true;
}

// An order out of range, or one that names a missing pattern, falls back on the pattern of order
// 0. When that does not exist either the result is -1, which plays as empty rows.
int32_t TScXmPlayer::patternOfOrder(int32_t order) const {
    if (order >= 0 && order < mSong.songLength && mSong.orderTable[order] < mSong.patternCount)
        return mSong.orderTable[order];
    if (mSong.songLength > 0 && mSong.orderTable[0] < mSong.patternCount)
        return mSong.orderTable[0];
    return -1;
}

int32_t TScXmPlayer::currentRowCount() const {
    return m_patternIndex < 0 ? kEmptyPatternRows : mSong.patterns[m_patternIndex].rows;
}

// Moves to the next row and runs it channel by channel. The order inside a channel matters: the
// note is set up first, the volume column and the effect then change what it has set, listeners
// are told the result, and key off comes last.
bool TScXmPlayer::rowStep() {
    m_tick = 0;
    // During a pattern delay the row stays and its effects run again with the columns the channels
    // hold. A delay of 2 plays the row three times in all; on the last pass the counter is back at
    // 0 and the cells are read again.
    if (m_patternDelay > 0) {
        --m_patternDelay;
    } else {
        m_delaySet = false;
        ++m_row;
    }
    // The jump effects store one less than their destination, because the increments above and
    // here still follow. A position jump to order 5 leaves order 4 and row -1, which become 5 and
    // 0; a break to row 16 leaves row 15. A row past the end of the new pattern becomes 0.
    if (m_row >= currentRowCount() || m_jump) {
        ++m_orderIndex;
        if (m_orderIndex >= mSong.songLength)
            m_orderIndex = mSong.restartPosition;
        m_patternIndex = patternOfOrder(m_orderIndex);
        if (!m_jump || m_row < 0 || m_row >= currentRowCount())
            m_row = 0;
        m_jump = false;
    }
    // Noted before the channels run, because a jump or break in this row overwrites m_orderIndex
    // and m_row.
    m_playedOrder = m_orderIndex;
    m_playedPattern = m_patternIndex;
    m_playedRow = m_row;
    m_readOffset = 0;
    if (m_patternIndex >= 0) {
        const TScXmPattern& pattern = mSong.patterns[m_patternIndex];
        // A row without an index entry starts at the end of the data, where readCell returns empty
        // cells.
        m_readOffset = m_row < pattern.indexedRows ? pattern.rowIndex[m_row] : pattern.packedSize;
    }

    for (int32_t c = 0; c < mSong.channelCount; ++c) {
        TScXmChannel* ch = &mChannels[c];
        if (m_patternDelay == 0) {
            const TScXmCell cell = readCell();
            // The columns must be stored before triggerNote: setUpNote looks at the effect and the
            // volume column to decide whether the sample position is kept. The whole cell is kept
            // because a delayed note is triggered from it on a later tick.
            ch->cell = cell;
            ch->volumeColumn = cell.volume;
            ch->effect = cell.effect;
            ch->parameter = cell.parameter;
            if (!(cell.effect == FX_EXTENDED && high(cell.parameter) == EX_NOTE_DELAY))
                triggerNote(ch, cell);
        }
        volumeColumnRow(ch);
        effectRow(ch);
        // A listener may reposition the player from inside onEvent. A changed generation means
        // that the state this loop works on is no longer current, so the rest of the row is
        // dropped.
        const uint32_t generation = m_generation;
        dispatchEvents(ch);
        if (generation != m_generation)
            return false;
        keyOff(ch);
    }
    // The delay is taken over only after the loop. Set any earlier, it would make m_patternDelay
    // non-zero and keep the channels still to come from reading their cells.
    if (m_pendingDelay != 0) {
        m_delaySet = true;
        m_patternDelay = m_pendingDelay;
        m_pendingDelay = 0;
    }
    return true;
}

// Reads one cell and moves m_readOffset on, so the channels must be read in order. With the top
// bit set the first byte is a mask of the fields that follow: 0x83 0x31 0x02 is note 49 with
// instrument 2, and 0x80 alone is an empty cell. Otherwise the first byte is the note and four
// more bytes follow.
TScXmCell TScXmPlayer::readCell() {
    TScXmCell cell{};
    if (m_patternIndex < 0)
        return cell;
    const TScXmPattern& pattern = mSong.patterns[m_patternIndex];
    if (!pattern.data || m_readOffset >= pattern.packedSize)
        return cell;
    // A cell cut off by the end of the data reads its missing bytes as 0.
    auto next = [&]() -> uint8_t {
        const int32_t at = m_readOffset++;
        return at < pattern.packedSize ? pattern.data[at] : 0;
    };
    const uint8_t first = next();
    if (first & 0x80) {
        if (first & 0x01)
            cell.note = next();
        if (first & 0x02)
            cell.instrument = next();
        if (first & 0x04)
            cell.volume = next();
        if (first & 0x08)
            cell.effect = next();
        if (first & 0x10)
            cell.parameter = next();
    } else {
        cell.note = first;
        cell.instrument = next();
        cell.volume = next();
        cell.effect = next();
        cell.parameter = next();
    }
    return cell;
}

// Takes up the note and instrument of a cell, from rowStep or, for a delayed note, from
// extendedTick. Only notes 1 to 96 set the trigger. A key off read by rowStep clears sampleValid
// but does not reach setUpNote, so the sounding sample can go through its release.
void TScXmPlayer::triggerNote(TScXmChannel* ch, const TScXmCell& cell) {
    ch->sampleValid = true;
    ch->trigger = false;
    if (cell.note >= 1 && cell.note <= 96) {
        ch->trigger = true;
        ch->retrigCounter = 0;
        ch->tremorCounter = 0;
        ch->note = cell.note - 1;
    } else if (cell.note > 96) {
        ch->sampleValid = false;
    }
    ch->volumeColumn = cell.volume;

    // The sample of the channel's note in its instrument, when that has data.
    auto lookUp = [this, ch]() -> const TScXmSample* {
        if (ch->instrument < 0 || ch->instrument >= mSong.instrumentCount)
            return nullptr;
        const TScXmInstrument& instrument = mInstruments[ch->instrument];
        const int32_t index = instrument.noteToSample[ch->note];
        if (index >= instrument.sampleCount || !instrument.samples[index].data)
            return nullptr;
        return &instrument.samples[index];
    };
    if (cell.instrument > 0) {
        ch->instrument = cell.instrument - 1;
        if (const TScXmSample* sample = lookUp())
            ch->sample = *sample;
        else
            ch->sampleValid = false;
        // An instrument number resets volume and panning even without a note. When the look-up has
        // failed, the values come from the sample record the channel already held.
        ch->volume = ch->baseVolume = ch->sample.volume;
        ch->panning = ch->sample.panning;
    } else if (ch->instrument < 0) {
        ch->sampleValid = false;
    } else if (const TScXmSample* sample = lookUp()) {
        ch->sample = *sample;
    } else {
        ch->sampleValid = false;
    }

    // Saved before setUpNote overwrites the period, because a tone portamento starts its slide
    // here. 0 means that there is no earlier pitch.
    ch->periodBeforeNote = ch->period;
    if (ch->trigger || m_patternDelay != 0)
        setUpNote(ch);
}

// Starts the channel's note from its copied sample record. The retrigger effects call it too: it
// leaves volume and panning alone, but computes the period afresh, so a retrigger also drops the
// slides made since the note began.
void TScXmPlayer::setUpNote(TScXmChannel* ch) {
    // This also guards the instrument index used below: triggerNote leaves sampleValid set only
    // when its look-up found a sample in an existing instrument.
    if (!ch->sampleValid) {
        ch->active = false;
        return;
    }
    ch->direction = 1;
    if (ch->trigger)
        ch->active = true;
    // Bit 2 of a waveform number (value 4) lets the oscillation run on across notes; without it
    // each new note starts at position 0.
    if (!(ch->vibratoWaveform & 4))
        ch->vibratoPosition = 0;
    if (!(ch->tremoloWaveform & 4))
        ch->tremoloPosition = 0;

    const TScXmInstrument& instrument = mInstruments[ch->instrument];
    ch->volumeEnvelopePosition = 0;
    ch->panningEnvelopePosition = 0;
    ch->volumeShape = instrument.volume;
    ch->panningShape = instrument.panning;
    ch->fadeoutStep = instrument.fadeout;
    ch->fadeLevel = TScFixed::fromRaw(TSC_FIXED_ONE);
    ch->volumeEnvelopeRunning = true;
    ch->panningEnvelopeRunning = true;
    ch->released = false;
    ch->vibratoActive = false;

    const TScXmSample& sample = ch->sample;
    ch->data = sample.data;
    ch->is16Bit = sample.is16Bit;
    ch->finetune = sample.finetune;
    ch->length = int64_t(sample.length) * 4096;
    // Ping-pong wins when a sample has both loop flags.
    ch->loopType = sample.pingPongLoop  ? TSC_XM_LOOP_PING_PONG
                   : sample.forwardLoop ? TSC_XM_LOOP_FORWARD
                                        : TSC_XM_LOOP_NONE;
    ch->loopStart = int64_t(sample.loopStart) * 4096;
    ch->loopEnd = int64_t(sample.loopEnd) * 4096;
    // Tone portamento keeps the position, unless it lies past the new sample.
    const bool keepPosition =
        ch->effect == FX_TONE_PORTA || ch->effect == FX_TONE_PORTA_VOLUME_SLIDE || ch->volumeColumn >= 0xF0;
    if (!keepPosition)
        ch->position = 0;
    else if (ch->position >= ch->length)
        ch->active = false;
    // The sum is cut to a signed byte: 60 + 24 gives 84, while 95 + 40 = 135 wraps to -121.
    const int8_t note = int8_t(uint8_t(ch->note + sample.relativeNote));
    ch->period = ch->basePeriod = getLinearPeriod(note, sample.finetune);
}

// The part of the volume column that acts once, on the row. Values 0x10 to 0x50 set the volume to
// 0..64, so 0x30 gives 32; above that the high nibble is the command and the low one its value.
// The slides 0x6 and 0x7 are left to tickEffects.
void TScXmPlayer::volumeColumnRow(TScXmChannel* ch) {
    const uint8_t v = ch->volumeColumn;
    const int32_t x = low(v);
    if (v >= 0x10 && v <= 0x50) {
        ch->volume = ch->baseVolume = v - 0x10;
        return;
    }
    switch (v >> 4) {
        case 0x8:
            // The test looks only at the volume before the step: 2 less 5 gives -3, which stands
            // until a later clamp.
            if (ch->volume > 0) {
                ch->volume -= x;
                ch->baseVolume = ch->volume;
            }
            break;
        case 0x9:
            if (ch->volume < 64) {
                ch->volume += x;
                ch->baseVolume = ch->volume;
            }
            break;
        case 0xA:
            if (x != 0)
                ch->vibratoSpeed = x;
            break;
        case 0xB:
            if (x != 0) {
                ch->vibratoDepth = x * 4;
                ch->vibratoActive = true;
            }
            break;
        case 0xC:
            // 0xC8 gives 128; the highest value this command reaches is 240.
            ch->panning = x * 16;
            break;
        case 0xD:
            if (ch->panning > 0)
                ch->panning -= x;
            break;
        case 0xE:
            if (ch->panning < 255)
                ch->panning += x;
            break;
        case 0xF:
            if (x != 0)
                ch->tonePortaSpeed = uint8_t(x * 16);
            // A channel that never played has no period to slide from: its note plays as written.
            if (hasNote(ch) && ch->periodBeforeNote != 0) {
                // setUpNote has already put the new note's period in place. It becomes the target,
                // and the channel goes back to the pitch it had, from where tonePortaStep slides.
                ch->tonePortaTarget = ch->period;
                ch->period = ch->basePeriod = ch->periodBeforeNote;
            }
            break;
        default:
            break;
    }
}

// Runs the row part of the effect. Settings and fine steps act at once; for the slides only the
// parameter is remembered here and tickEffects does the moving. Where an effect has a memory, a
// parameter of 0 leaves it alone and so repeats the last value.
void TScXmPlayer::effectRow(TScXmChannel* ch) {
    const uint8_t p = ch->parameter;
    const int32_t x = high(p);
    const int32_t y = low(p);
    switch (ch->effect) {
        case FX_ARPEGGIO:
            // An empty cell has effect 0 as well, so such a row takes back the offset that an
            // arpeggio or vibrato has left on the period.
            ch->period = ch->basePeriod;
            break;
        case FX_PORTA_UP:
            if (p)
                ch->portaUpMemory = p;
            break;
        case FX_PORTA_DOWN:
            if (p)
                ch->portaDownMemory = p;
            break;
        case FX_TONE_PORTA:
            // Unlike in volume column 0xF, the speed too is stored only when there is an earlier
            // period.
            if (ch->periodBeforeNote != 0) {
                if (p)
                    ch->tonePortaSpeed = p;
                if (hasNote(ch)) {
                    ch->tonePortaTarget = ch->period;
                    ch->period = ch->basePeriod = ch->periodBeforeNote;
                }
            }
            break;
        case FX_VIBRATO:
            // Depth and speed are remembered apart: parameter 0x05 changes the depth and keeps the
            // speed.
            if (y)
                ch->vibratoDepth = y * 4;
            if (x)
                ch->vibratoSpeed = x;
            ch->vibratoActive = true;
            break;
        case FX_TONE_PORTA_VOLUME_SLIDE:
        case FX_VOLUME_SLIDE:
            if (p)
                ch->volumeSlideMemory = p;
            break;
        case FX_VIBRATO_VOLUME_SLIDE:
            ch->vibratoActive = true;
            if (p)
                ch->volumeSlideMemory = p;
            break;
        case FX_TREMOLO:
            if (y)
                ch->tremoloDepth = y;
            if (x)
                ch->tremoloSpeed = x;
            break;
        case FX_SET_PANNING:
            ch->panning = p;
            break;
        case FX_SAMPLE_OFFSET:
            // The parameter counts blocks of 256 frames, so 2 starts at frame 512. This must
            // follow triggerNote, which may just have set the position to 0, and it also moves a
            // sample already playing. An offset at or past the end silences the channel.
            ch->position = int64_t(p) * 256 * 4096;
            if (ch->position >= ch->length)
                ch->active = false;
            break;
        case FX_POSITION_JUMP:
            // The first jump or break in channel order wins; later ones in the same row are
            // ignored.
            if (!m_jump) {
                m_row = -1;
                m_jump = true;
                m_orderIndex = p - 1;
            }
            break;
        case FX_SET_VOLUME:
            ch->volume = ch->baseVolume = p < 64 ? p : 64;
            break;
        case FX_PATTERN_BREAK:
            if (!m_jump) {
                m_jump = true;
                m_row = p - 1;
            }
            break;
        case FX_EXTENDED:
            extendedRow(ch);
            break;
        case FX_SPEED:
            // One effect sets two things: 0x7D is a tempo of 125, 0x06 a speed of six ticks per
            // row. Speed 0 stops the song, though the remaining channels of this row still run.
            if (p > 31) {
                mSong.bpm = p;
                computeSamplesPerTick();
            } else {
                mSong.speed = p;
                if (p == 0)
                    m_playing = false;
            }
            break;
        case FX_GLOBAL_VOLUME:
            mSong.globalVolume = p < 64 ? p : 64;
            break;
        case FX_GLOBAL_VOLUME_SLIDE:
            if (p)
                ch->globalVolumeSlideMemory = p;
            // Applied once per row and not on the ticks, two units per nibble step and up before
            // down: parameter 0x30 takes 40 to 46.
            if (mSong.globalVolume < 64)
                mSong.globalVolume += 2 * high(ch->globalVolumeSlideMemory);
            if (mSong.globalVolume > 0)
                mSong.globalVolume -= 2 * low(ch->globalVolumeSlideMemory);
            break;
        case FX_ENVELOPE_POSITION:
            ch->volumeEnvelopePosition = ch->panningEnvelopePosition = p;
            break;
        case FX_PANNING_SLIDE:
            if (p)
                ch->panningSlideMemory = p;
            break;
        case FX_MULTI_RETRIG:
            if (x)
                ch->retrigVolumeChange = uint8_t(x);
            if (y)
                ch->retrigInterval = uint8_t(y);
            retrigStep(ch, false);
            break;
        case FX_TREMOR:
            if (p)
                ch->tremorMemory = p;
            tremor(ch);
            break;
        case FX_EXTRA_FINE_PORTA:
            if (x == 1) {
                if (y)
                    ch->extraFinePortaUpMemory = uint8_t(y);
                // One period unit per step, 1/64 semitone, a quarter of the step that fine
                // portamento takes.
                ch->period = ch->basePeriod = ch->period - ch->extraFinePortaUpMemory;
            } else if (x == 2) {
                if (y)
                    ch->extraFinePortaDownMemory = uint8_t(y);
                ch->period = ch->basePeriod = ch->period + ch->extraFinePortaDownMemory;
            }
            break;
        default:
            break;
    }
}

void TScXmPlayer::extendedRow(TScXmChannel* ch) {
    const int32_t y = low(ch->parameter);
    switch (high(ch->parameter)) {
        case EX_FINE_PORTA_UP:
            // Up and down share this memory: parameter 0x15 followed later by 0x20 slides down by
            // 5 x 4 = 20 units, 5/16 of a semitone.
            if (y)
                ch->finePortaMemory = uint8_t(y);
            ch->period = ch->basePeriod = ch->period - ch->finePortaMemory * 4;
            break;
        case EX_FINE_PORTA_DOWN:
            if (y)
                ch->finePortaMemory = uint8_t(y);
            ch->period = ch->basePeriod = ch->period + ch->finePortaMemory * 4;
            break;
        case EX_VIBRATO_WAVEFORM:
            if (y < 7)
                ch->vibratoWaveform = y;
            break;
        case EX_FINETUNE:
            // Stored only: a note's period takes the sample's finetune.
            ch->finetune = y * 2;
            break;
        case EX_TREMOLO_WAVEFORM:
            if (y < 7)
                ch->tremoloWaveform = y;
            break;
        case EX_FINE_VOLUME_UP:
            if (y)
                ch->fineVolumeUpMemory = uint8_t(y);
            if (ch->volume < 64) {
                ch->volume += ch->fineVolumeUpMemory;
                ch->baseVolume = ch->volume;
            }
            break;
        case EX_FINE_VOLUME_DOWN:
            if (y)
                ch->fineVolumeDownMemory = uint8_t(y);
            if (ch->volume > 0) {
                ch->volume -= ch->fineVolumeDownMemory;
                ch->baseVolume = ch->volume;
            }
            break;
        case EX_PATTERN_DELAY:
            // m_delaySet stays set through the repeats. Without it the last pass, which reads the
            // same cell with m_patternDelay at 0, would start the delay again. When several
            // channels ask for a delay in one row, the last one counts.
            if (m_patternDelay == 0 && !m_delaySet)
                m_pendingDelay = y;
            break;
        default:
            break;
    }
}

void TScXmPlayer::dispatchEvents(TScXmChannel* ch) {
    if (!m_events || m_events->size() == 0)
        return;
    const bool split = ch->effect == FX_EXTENDED || ch->effect == FX_EXTRA_FINE_PORTA;
    // Effects 14 and 33 carry their sub-command in the code: effect 14 with parameter 0x93 becomes
    // code 14 x 16 + 9 = 233 with parameter 3.
    const int32_t code = split ? ch->effect * 16 + high(ch->parameter) : ch->effect;
    const uint32_t parameter = split ? uint32_t(low(ch->parameter)) : ch->parameter;
    m_events->dispatch(ch->note, ch->instrument, ch->volume, code, parameter, this);
}

// Acts once per note, since released stays set until setUpNote clears it. A volume envelope with
// sustain is set running again so that it can leave its sustain point; with no envelope flags at
// all the volume drops to 0 at once.
void TScXmPlayer::keyOff(TScXmChannel* ch) {
    if ((ch->effect != FX_KEY_OFF && ch->cell.note != 97) || ch->released)
        return;
    ch->released = true;
    if (ch->volumeShape.type & TSC_XM_ENVELOPE_SUSTAIN)
        ch->volumeEnvelopeRunning = true;
    if (ch->volumeShape.type == 0)
        ch->volume = 0;
}

// Runs on the ticks between rows. Vibrato comes last because it writes the period from basePeriod,
// which the slides before it may have moved.
void TScXmPlayer::tickEffects(TScXmChannel* ch) {
    const uint8_t v = ch->volumeColumn;
    switch (v >> 4) {
        case 0x6:
            ch->volume -= low(v);
            ch->baseVolume = ch->volume;
            break;
        case 0x7:
            ch->volume += low(v);
            ch->baseVolume = ch->volume;
            break;
        case 0xF:
            if (ch->periodBeforeNote != 0)
                tonePortaStep(ch);
            break;
        default:
            break;
    }

    const uint8_t p = ch->parameter;
    switch (ch->effect) {
        case FX_ARPEGGIO:
            if (p) {
                // Parameter 0x37 cycles through the note itself, 3 semitones up and 7 semitones
                // up. The offset is subtracted because a smaller period is a higher pitch, and
                // basePeriod stays untouched for the next tick.
                const int32_t phase = m_tick % 3;
                ch->period = ch->basePeriod - (phase == 0 ? 0 : phase == 1 ? high(p) * 64 : low(p) * 64);
            }
            break;
        case FX_PORTA_UP:
            // Parameter 4 at speed 6 moves 16 units on each of 5 ticks, 80 units or 1.25 semitones
            // per row.
            ch->period = ch->basePeriod = ch->period - ch->portaUpMemory * 4;
            break;
        case FX_PORTA_DOWN:
            ch->period = ch->basePeriod = ch->period + ch->portaDownMemory * 4;
            break;
        case FX_TREMOLO:
            // Starts from baseVolume, which is not written, so the swings do not add up. Depth 8
            // adds an eighth of the table value.
            ch->volume = ch->baseVolume +
                         ((ch->tremoloDepth * getWaveform(ch->tremoloWaveform)[ch->tremoloPosition]) >> 6);
            ch->tremoloPosition = (ch->tremoloPosition + ch->tremoloSpeed) & 63;
            break;
        case FX_EXTENDED:
            extendedTick(ch);
            break;
        case FX_PANNING_SLIDE: {
            // Both nibbles apply, with the upper limit in between: 250 with 0x94 goes to 255 and
            // then to 251. The volume slide below works the same way with 64.
            const int32_t up = ch->panning + high(ch->panningSlideMemory);
            const int32_t down = (up < 255 ? up : 255) - low(ch->panningSlideMemory);
            ch->panning = down > 0 ? down : 0;
            break;
        }
        case FX_MULTI_RETRIG:
            retrigStep(ch, true);
            break;
        case FX_TREMOR:
            tremor(ch);
            ++ch->tremorCounter;
            break;
        default:
            break;
    }

    if ((ch->effect == FX_TONE_PORTA || ch->effect == FX_TONE_PORTA_VOLUME_SLIDE) &&
        ch->periodBeforeNote != 0)
        tonePortaStep(ch);
    if (ch->effect == FX_TONE_PORTA_VOLUME_SLIDE || ch->effect == FX_VIBRATO_VOLUME_SLIDE ||
        ch->effect == FX_VOLUME_SLIDE) {
        const int32_t up = ch->volume + high(ch->volumeSlideMemory);
        const int32_t down = (up < 64 ? up : 64) - low(ch->volumeSlideMemory);
        ch->volume = ch->baseVolume = down > 0 ? down : 0;
    }
    // The flag decides, not the effect column, because volume column 0xB starts a vibrato as well.
    // A stored depth of 32 adds a quarter of the table value.
    if (ch->vibratoActive) {
        ch->period = ch->basePeriod +
                     ((ch->vibratoDepth * getWaveform(ch->vibratoWaveform)[ch->vibratoPosition]) >> 7);
        ch->vibratoPosition = (ch->vibratoPosition + ch->vibratoSpeed) & 63;
    }
}

void TScXmPlayer::extendedTick(TScXmChannel* ch) {
    const int32_t y = low(ch->parameter);
    switch (high(ch->parameter)) {
        case EX_RETRIG:
            // Row ticks do not come here, so at speed 6 a value of 3 retriggers on tick 3 only.
            // The test for 0 keeps the remainder from dividing by zero.
            if (y != 0 && m_tick % y == 0) {
                ch->trigger = true;
                setUpNote(ch);
            }
            break;
        case EX_NOTE_CUT:
            // baseVolume is cleared too, or a later tremolo or tremor would bring the old volume
            // back.
            if (m_tick == y)
                ch->volume = ch->baseVolume = 0;
            break;
        case EX_NOTE_DELAY:
            if (m_tick == y)
                triggerNote(ch, ch->cell);
            break;
        default:
            break;
    }
}

// Moves the period towards the target by four units per speed step and stops exactly on it. From
// 4000 to 3900 at speed 8 it passes 3968, 3936 and 3904 before it lands on 3900.
void TScXmPlayer::tonePortaStep(TScXmChannel* ch) {
    const int32_t target = ch->tonePortaTarget;
    const int32_t speed = ch->tonePortaSpeed * 4;
    int32_t p = ch->period;
    if (p < target)
        p = p + speed < target ? p + speed : target;
    else if (p > target)
        p = p - speed > target ? p - speed : target;
    ch->period = ch->basePeriod = p;
}

// Called on the row and on each effect tick, so the counter runs on across rows. With interval 4
// at speed 6 a new note restarts on ticks 0 and 4 and on tick 2 of the next row, if that row has
// the effect too.
void TScXmPlayer::retrigStep(TScXmChannel* ch, bool onTick) {
    bool retriggered = false;
    const int32_t interval = ch->retrigInterval;
    if (interval != 0 && ch->retrigCounter % interval == 0) {
        ch->trigger = true;
        setUpNote(ch);
        retriggered = true;
    }
    const int32_t change = ch->retrigVolumeChange;
    // The counter is 0 right after a new note, so the first restart keeps the note's own volume.
    // Change 8 leaves the volume alone.
    if (retriggered && change != 8 && ch->retrigCounter != 0) {
        int32_t v = ch->volume;
        switch (change) {
            case 1:
                v -= 1;
                break;
            case 2:
                v -= 2;
                break;
            case 3:
                v -= 4;
                break;
            case 4:
                v -= 8;
                break;
            case 5:
                v -= 16;
                break;
            case 6:
                // Integer arithmetic: 64 becomes 42.
                v = v * 2 / 3;
                break;
            case 7:
                v = v / 2;
                break;
            case 9:
                v += 1;
                break;
            case 10:
                v += 2;
                break;
            case 11:
                v += 4;
                break;
            case 12:
                v += 8;
                break;
            case 13:
                v += 16;
                break;
            case 14:
                v = v * 3 / 2;
                break;
            case 15:
                v = v * 2;
                break;
            default:
                break;
        }
        ch->volume = ch->baseVolume = v;
    }
    // On the row the volume may stay out of range here, for instance 64 x 3 / 2 = 96.
    if (onTick)
        ch->volume = ch->baseVolume = clampVolume(ch->volume);
    ++ch->retrigCounter;
}

// Switches between baseVolume and silence. Memory 0x21 sounds for 3 counts and is silent for 2, a
// cycle of 5. The counter is advanced by tickEffects, not here, so the call on the row tests it
// without moving it.
void TScXmPlayer::tremor(TScXmChannel* ch) {
    const uint8_t memory = ch->tremorMemory;
    if (memory == 0)
        return;
    const int32_t on = high(memory) + 1;
    ch->volume = ch->tremorCounter % (high(memory) + low(memory) + 2) < on ? ch->baseVolume : 0;
}
