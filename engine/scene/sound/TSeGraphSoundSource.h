#pragma once
// An emitter of positional sound: a point with an optional direction, a sample, a volume, a pitch
// factor and a minimum and maximum distance. Once per audio frame it computes its level against
// the active microphone and reports itself to the sound scape, which starts, stops and tunes it
// through the playing operations below. The sample is shared (the resource manager owns it); the
// voice playing it belongs to the source, which stops it when it is destroyed.

#include <cstdint>

#include "engine/scene/sound/TSeGraphSoundNode.h"

class TScAudioBuffer;
class TSeSoundScape;

class TSeGraphSoundSource : public TSeGraphSoundNode {
public:
    // A registered sound source of type 10 at the origin: volume and pitch factor 1.0, distances 0,
    // no loop, no sample, silent; null when it cannot be made.
    static TSeGraphSoundSource* create(TSeGraph* graph, int32_t index);
    TSeGraphSoundSource() = default;
    // Stops the voice: the sample may be freed right after the scene that held the source.
    ~TSeGraphSoundSource() override;
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // Places the source, makes it (and its ancestors) audible and takes the sample's frequency
    // and volume, giving the sample the source's loop setting.
    void refresh() override;
    // Reports the source to the scape with its level at the active microphone, unless it is
    // disabled or not heard (beyond the microphone's range or its own maximum distance).
    virtual void updateLevel(TSeSoundScape* scape);

    // --- Playing (the sound scape calls these) ---------------------------------------------------
    // True from a start that got a voice until the next stop.
    bool isPlaying() const { return m_playing; }
    void start();
    void stop();
    // Channel volume := volume x (base volume x level).
    void setLevel(TScFixed level);
    // Channel frequency := pitch factor x pitch x sample frequency, in Hz.
    void setPitch(TScFixed pitch);
    uint32_t getVoice() const { return m_voice; }

    // --- Volume ----------------------------------------------------------------------------------
    TScFixed getVolume() const { return m_volume; }
    void setVolume(TScFixed volume) { m_volume = volume; }
    void scaleVolume(TScFixed factor) { m_volume = m_volume * factor; }
    // Volume := (base volume + v) / base volume: v is an amount of the sample's own volume.
    void setVolumeShift(TScFixed v);
    // Volume := (volume x base volume + v) / base volume.
    void shiftVolume(TScFixed v);
    TScFixed getBaseVolume() const { return m_baseVolume; }
    void setBaseVolume(TScFixed volume) { m_baseVolume = volume; }

    // --- Pitch -----------------------------------------------------------------------------------
    TScFixed getPitchFactor() const { return m_pitchFactor; }
    void setPitchFactor(TScFixed factor) { m_pitchFactor = factor; }
    void scalePitchFactor(TScFixed factor) { m_pitchFactor = m_pitchFactor * factor; }
    // Pitch factor := (sample frequency + hz) / sample frequency, truncated to 16.16. Without a
    // known sample frequency the factor stays as it is.
    void setFrequencyShift(float hz);
    // Pitch factor := (sample frequency x pitch factor + hz) / sample frequency, likewise.
    void shiftFrequency(float hz);
    float getSampleFrequency() const { return m_sampleFrequency; }
    void setSampleFrequency(float hz) { m_sampleFrequency = hz; }

    // --- What the loader sets --------------------------------------------------------------------
    TScFixed getMinDistance() const { return m_minDistance; }
    // Full level up to this distance.
    void setMinDistance(TScFixed distance) { m_minDistance = distance; }
    TScFixed getMaxDistance() const { return m_maxDistance; }
    // Silent from this distance on.
    void setMaxDistance(TScFixed distance) { m_maxDistance = distance; }
    bool isLooping() const { return m_loop; }
    // Given to the sample at the next refresh.
    void setLoop(bool on) { m_loop = on; }
    TScAudioBuffer* getSample() const { return m_sample; }
    // Not owned.
    void setSample(TScAudioBuffer* sample) { m_sample = sample; }

private:
    TScFixed m_volume = TScFixed::fromRaw(TSC_FIXED_ONE);
    TScFixed m_pitchFactor = TScFixed::fromRaw(TSC_FIXED_ONE);
    TScFixed m_minDistance = TScFixed::fromRaw(0);
    TScFixed m_maxDistance = TScFixed::fromRaw(0);
    bool m_loop = false;
    TScAudioBuffer* m_sample = nullptr;
    bool m_playing = false;
    uint32_t m_voice = 0;
    float m_sampleFrequency = 0.0f;
    TScFixed m_baseVolume = TScFixed::fromRaw(TSC_FIXED_ONE);
};
