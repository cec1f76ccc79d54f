#pragma once
// Plays XM modules as a TScAudioStream: the mixer asks for frames, and render() advances the song
// tick by tick (rows, notes, volume column and effects), updates each channel once per tick
// (envelopes, fadeout, pan, pitch) and synthesises the channels into the frames asked for.
//
// The player owns its song (loaded by load/parse, freed by unload or destruction), its channel
// states, its mix block and its event list; listeners are not owned.
//
// Threads: render() runs on the audio output thread with the mixer's device lock and the
// player's own buffer lock held. load, unload, setOrderPosition and the listener operations take
// that buffer lock (TScMutex, re-entrant), so the main thread may call them while the music plays,
// and a listener may call them from inside render(); a change made there takes effect at the
// next tick. Event listeners run on the audio output thread under the mixer's locks.

#include <cstdint>

#include "engine/audio/TScAudioStream.h"
#include "engine/audio/xm/TScXmChannel.h"
#include "engine/audio/xm/TScXmEvent.h"
#include "engine/audio/xm/TScXmSong.h"
#include "engine/core/text/TScPrintf.h"

class TScFile;
class TScMutex;

class TScXmPlayer : public TScAudioStream {
public:
    // blockFrames below 1 selects 2048. No song, not ready.
    TScXmPlayer(float outputRate, uint32_t outputFlags, int32_t blockFrames);
    // Stops every channel playing the player before the song goes.
    ~TScXmPlayer() override;

    // The stream part (output rate and flags, volume 1.0, pan 0.5, priority 0), the event list
    // and the mix block; false when out of memory.
    bool init();

    // parse, then position at order 0 and set ready.
    bool load(const char* path);
    // Reads a module (a data name, opened through TScFile::open); writes a trace to the debug
    // file when one is given (the caller keeps it). A failed parse leaves the song not ready.
    bool parse(const char* path, TScFile* debugFile);
    // Frees the song and the channel states; not ready.
    void unload();
    static void debugPrint(TScFile* debugFile, const char* format, ...) TSC_PRINTF_LIKE(2, 3);
    // The loaded song's values, instruments and envelopes.
    void dumpSong(TScFile* debugFile) const;

    // Stopping a channel that plays the player rewinds it to order 0.
    void onStop() override { rewind(); }
    void rewind() { setOrderPosition(0); }
    // Writes count frames (silence without a ready song); returns 1.
    int32_t render(void* data, int32_t length, int32_t position, int32_t count) override;

    // Nothing unless ready; an order outside the song becomes 0. Resets every channel.
    void setOrderPosition(int32_t order);
    int32_t getOrderPosition() const { return m_orderIndex; }
    // Milliseconds of frames rendered since the song was positioned.
    int32_t getPositionMs() const;

    // The four filter words of a TScXmEvent; false for a null listener or out of memory.
    bool addEventListener(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3,
                          TScXmEventListener* listener);
    bool addEventListener(const TScXmEvent& filter, TScXmEventListener* listener);
    // Removes the first registration of the listener.
    void removeEventListener(TScXmEventListener* listener);
    void clearEventListeners();

    // 7680 - note x 64 - finetune / 2 (arithmetic shift).
    static int32_t getLinearPeriod(int32_t note, int32_t finetune);
    // 20.12 sample frames per output frame of a linear period.
    static int32_t periodToStep(int32_t period, float outputRate);
    // Entry i of the 768-entry period table: floor(535232 x 2^(-i / 768)).
    static uint32_t getPeriodTableEntry(int32_t index);

    // Inspection.
    bool isReady() const { return m_ready; }
    bool isPlaying() const { return m_playing; }
    const TScXmSong& getSong() const { return mSong; }
    const TScXmInstrument* getInstrument(int32_t index) const;
    const TScXmChannel* getXmChannel(int32_t index) const;
    int32_t getPatternIndex() const { return m_patternIndex; }
    // The sequencing state: a jump or break on the current row already shows as its target.
    int32_t getRow() const { return m_row; }
    // The order entry, pattern and row whose cells the last row step read (-1 before the first).
    int32_t getPlayedOrder() const { return m_playedOrder; }
    int32_t getPlayedPattern() const { return m_playedPattern; }
    int32_t getPlayedRow() const { return m_playedRow; }
    int32_t getTick() const { return m_tick; }
    int32_t getSpeed() const { return mSong.speed; }
    int32_t getBpm() const { return mSong.bpm; }
    int32_t getGlobalVolume() const { return mSong.globalVolume; }
    int32_t getSamplesPerTick() const { return m_samplesPerTick; }
    float getOutputRate() const { return m_outputRate; }
    uint32_t getOutputFlags() const { return m_outputFlags; }
    // The vibrato and tremolo table of a waveform number (bit 1: square, else bit 0: ramp, else
    // sine).
    const int16_t* getWaveform(int32_t waveform) const;

private:
    enum Waveform : int32_t { WAVE_SINE = 0, WAVE_RAMP = 1, WAVE_SQUARE = 2 };

    TScMutex* bufferLock() const;
    void buildWaveforms();
    // setOrderPosition without the ready check.
    void position(int32_t order);
    void resetChannel(TScXmChannel* channel);
    void computeSamplesPerTick();
    // Bumped by every change of song or position, so a tick interrupted by a listener's change
    // is abandoned.
    void noteChange() { ++m_generation; }

    // Loading (TScXmLoader.cpp).
    void releaseSong();

    // Sequencing and effects (TScXmEffects.cpp). startTick returns false when a listener changed
    // the song or its position during the tick.
    bool startTick();
    bool rowStep();
    // The pattern of an order entry, or -1 (empty rows) when neither it nor the first order's
    // names a pattern.
    int32_t patternOfOrder(int32_t order) const;
    int32_t currentRowCount() const;
    TScXmCell readCell();
    void triggerNote(TScXmChannel* channel, const TScXmCell& cell);
    void setUpNote(TScXmChannel* channel);
    void volumeColumnRow(TScXmChannel* channel);
    void effectRow(TScXmChannel* channel);
    void extendedRow(TScXmChannel* channel);
    void dispatchEvents(TScXmChannel* channel);
    void keyOff(TScXmChannel* channel);
    void tickEffects(TScXmChannel* channel);
    void extendedTick(TScXmChannel* channel);
    void tonePortaStep(TScXmChannel* channel);
    void retrigStep(TScXmChannel* channel, bool onTick);
    void tremor(TScXmChannel* channel);
    bool hasNote(const TScXmChannel* channel) const {
        return channel->cell.note >= 1 && channel->cell.note <= 96;
    }

    // Channel update and synthesis (TScXmSynth.cpp).
    void updateChannel(TScXmChannel* channel);
    // Synthesises `frames` (at most a block) into the mix block, then converts them into the
    // output from `position`; returns the position after them.
    int32_t renderPiece(void* data, int32_t length, int32_t position, int32_t frames);
    void mixChannel(TScXmChannel* channel, int32_t frames);
    void writeSilence(void* data, int32_t length, int32_t position, int32_t frames) const;

    bool m_ready = false;
    const float m_outputRate;
    const uint32_t m_outputFlags;
    const uint32_t m_signValue;
    const int32_t m_outputChannels;
    const int32_t m_blockFrames;
    int32_t* m_mixBlock = nullptr;  // output channels x block frames accumulators

    TScXmSong mSong{};
    TScXmInstrument* mInstruments = nullptr;
    TScXmChannel* mChannels = nullptr;
    int16_t m_waveforms[3][64];

    int32_t m_readOffset = 0;
    int32_t m_orderIndex = 0;
    int32_t m_patternIndex = -1;
    int32_t m_row = 0;
    int32_t m_playedOrder = -1;
    int32_t m_playedPattern = -1;
    int32_t m_playedRow = -1;
    int32_t m_samplesPerTick = 1;
    int32_t m_samplesDoneInTick = 0;
    float m_bpmFactor = 0.0f;  // BPM x 0.4
    int32_t m_framesRampedInTick = 0;
    int32_t m_patternDelay = 0;
    int32_t m_pendingDelay = 0;
    bool m_delaySet = false;
    bool m_playing = false;
    bool m_jump = false;
    uint8_t m_tick = 0;
    int64_t m_framesRendered = 0;
    TScFixed m_rampFactor = TScFixed::fromRaw(TSC_FIXED_ONE / 32);
    TScXmEventList* m_events = nullptr;
    uint32_t m_generation = 0;
};
