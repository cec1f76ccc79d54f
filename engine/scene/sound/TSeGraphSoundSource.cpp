/*
 * Works out how loud a sound source is at the active microphone and drives the voice that plays
 * it. refresh takes base volume and frequency from the sample; updateLevel then compares squared
 * distances, so no root is needed, and hands a level to the scape. The scape answers with start,
 * stop, setLevel and setPitch, which act on the voice in m_voice, where 0 means none. Volume and
 * pitch factor are relative to the sample's own values.
 */
#include "engine/scene/sound/TSeGraphSoundSource.h"

#include "engine/audio/TScAudio.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphMath.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/sound/TSeGraphMicrophone.h"
#include "engine/scene/sound/TSeSoundMath.h"
#include "engine/scene/sound/TSeSoundScape.h"

namespace {

const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);
const TScFixed kZero = TScFixed::fromRaw(0);
// The squared distance of a source too far away to square: beyond every range.
const TScFixed kFarAway = TScFixed::fromRaw(0x7FFFFFFF);

TScFixed square(TScFixed v) {
    return tseMulSaturated(v, v);
}

bool withinRangeLimit(TScFixed c) {
    return c.raw() >= -TSE_VECTOR_RANGE_LIMIT && c.raw() <= TSE_VECTOR_RANGE_LIMIT;
}

// The fall-off between the two distances, min^2 (max^2 - d2) / ((max^2 - min^2) d2), in the order
// of operations that keeps it in 16.16. Equal distances leave no fall-off: full level inside.
TScFixed falloff(TScFixed min2, TScFixed max2, TScFixed d2) {
    if (min2 == max2)
        return kOne;
    // Between the distances both factors are negative, so the product is positive. With distances
    // 10 and 20 and d2 = 200, the scale is 100 / (100 - 400) = -1/3 and the other factor 1 - 400 /
    // 200 = -1, giving about 1/3. Nearer than the minimum the result exceeds 1.0 and updateLevel
    // cuts it.
    const TScFixed scale = tseDivSaturated(min2, tseSubSaturated(min2, max2));
    return tseMulSaturated(scale, tseSubSaturated(kOne, tseDivSaturated(max2, d2)));
}

}  // namespace

TSeGraphSoundSource* TSeGraphSoundSource::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TSeGraphSoundSource>(graph, index, TSE_OBJECT_SOUND_SOURCE);
}

TSeGraphSoundSource::~TSeGraphSoundSource() {
    stop();
}

bool TSeGraphSoundSource::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphSoundNode::init(graph, index, typeId))
        return false;
    m_volume = m_pitchFactor = m_baseVolume = kOne;
    m_minDistance = m_maxDistance = kZero;
    m_loop = false;
    m_sample = nullptr;
    m_playing = false;
    m_voice = 0;
    m_sampleFrequency = 0.0f;
    return true;
}

void TSeGraphSoundSource::refresh() {
    updateTransform();
    setAudible(true);
    if (!m_sample)
        return;
    m_sampleFrequency = TScAudio::getBufferFrequency(m_sample);
    m_baseVolume = TScAudio::getBufferVolume(m_sample);
    TScAudio::setBufferLooping(m_sample, m_loop);
}

void TSeGraphSoundSource::updateLevel(TSeSoundScape* scape) {
    if (!scape || !isEnabled())
        return;
    const TSeGraph* graph = scape->getGraph();
    const TSeGraphMicrophone* microphone = graph ? graph->getActiveMicrophone() : nullptr;
    if (!microphone)
        return;
    const TScVector3 d = getWorldPosition() - microphone->getWorldPosition();
    const bool squarable = withinRangeLimit(d.x) && withinRangeLimit(d.y) && withinRangeLimit(d.z);
    const TScFixed d2 = squarable ? d.lengthSquared() : kFarAway;
    TScFixed level = microphone->getMasterLevel();
    // At distance 0 the fall-off would divide by zero, so the source gets the master level
    // unreduced.
    if (d2 > kZero) {
        const TScFixed max2 = square(m_maxDistance);
        // Squares saturate at the value of kFarAway, so a source that could not be squared fails
        // this test whatever the range.
        if (d2 >= square(microphone->getRange()) || d2 >= max2)
            return;
        const TScFixed f = falloff(square(m_minDistance), max2, d2);
        if (f <= kZero)
            return;
        level = level * (f < kOne ? f : kOne);
    }
    scape->addSource(getIndex(), level, d2);
}

void TSeGraphSoundSource::start() {
    m_voice = TScAudio::play(m_sample);
    // Without a channel the source stays silent, and the scape starts it again next frame.
    m_playing = m_voice != 0;
}

void TSeGraphSoundSource::stop() {
    // m_voice is 0 when nothing was started, so a repeated stop sends no command.
    if (m_voice != 0)
        TScAudio::stop(m_voice);
    m_voice = 0;
    m_playing = false;
}

void TSeGraphSoundSource::setLevel(TScFixed level) {
    TScAudio::setVolume(m_voice, m_volume * (m_baseVolume * level));
}

void TSeGraphSoundSource::setPitch(TScFixed pitch) {
    TScAudio::setFrequency(m_voice, m_pitchFactor.toFloat() * pitch.toFloat() * m_sampleFrequency);
}

void TSeGraphSoundSource::setVolumeShift(TScFixed v) {
    // With a base volume of 0.5 and v = 0.25 the volume becomes 1.5, and setLevel multiplies by
    // the base again: 0.75 at full level.
    m_volume = (m_baseVolume + v) / m_baseVolume;
}

void TSeGraphSoundSource::shiftVolume(TScFixed v) {
    // Builds on the current volume where setVolumeShift replaces it: with base 0.5, two calls with
    // 0.25 go from 1.0 to 1.5 to 2.0.
    m_volume = (m_volume * m_baseVolume + v) / m_baseVolume;
}

void TSeGraphSoundSource::setFrequencyShift(float hz) {
    if (m_sampleFrequency != 0.0f)
        m_pitchFactor = TScFixed((m_sampleFrequency + hz) / m_sampleFrequency);
}

void TSeGraphSoundSource::shiftFrequency(float hz) {
    if (m_sampleFrequency != 0.0f)
        m_pitchFactor = TScFixed((m_sampleFrequency * m_pitchFactor.toFloat() + hz) / m_sampleFrequency);
}
