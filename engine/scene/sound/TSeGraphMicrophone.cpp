/*
 * Keeps a sphere around the microphone's world position and lends it to the sound scape, where the
 * group walk tests world bounds against it. Range changes only mark the transform dirty; the
 * sphere is rebuilt in updateTransform(), which refresh() also runs.
 */
#include "engine/scene/sound/TSeGraphMicrophone.h"

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/sound/TSeSoundScape.h"

TSeGraphMicrophone* TSeGraphMicrophone::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TSeGraphMicrophone>(graph, index, TSE_OBJECT_MICROPHONE);
}

TSeGraphMicrophone::~TSeGraphMicrophone() {
    delete m_rangeVolume;
}

bool TSeGraphMicrophone::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphSoundNode::init(graph, index, typeId))
        return false;
    m_masterLevel = TScFixed::fromRaw(TSC_FIXED_ONE);
    m_range = TScFixed::fromRaw(0);
    return true;
}

void TSeGraphMicrophone::setRange(TScFixed range) {
    m_range = range;
    setTransformDirty(true);
}

// Before the volume exists this passes null, and the audio walk then skips groups that have world
// bounds.
void TSeGraphMicrophone::applyToSoundScape(TSeSoundScape* scape) const {
    if (scape)
        scape->setAudibleVolume(m_rangeVolume);
}

void TSeGraphMicrophone::refresh() {
    createRangeVolume();
    updateTransform();
    setAudible(true);
}

void TSeGraphMicrophone::updateTransform() {
    // Moved before its first refresh, the microphone makes its volume now rather than skip it.
    if (placeInWorld() && createRangeVolume())
        renewRangeVolume();
    setTransformDirty(false);
}

// Creates the volume once and reuses it, so later calls just report that it is there.
bool TSeGraphMicrophone::createRangeVolume() {
    if (!m_rangeVolume)
        m_rangeVolume = TSeBoundingVolume::create(TSeBoundingVolume::FAST_SPHERE);
    return m_rangeVolume != nullptr;
}

// Spans the sphere by two opposite points: at x = 10 with range 3 they lie at x = 13 and x = 7.
// Needs an existing volume.
void TSeGraphMicrophone::renewRangeVolume() {
    const TScVector3& at = getWorldPosition();
    const TScVector3 reach(m_range, TScFixed::fromRaw(0), TScFixed::fromRaw(0));
    // Without the clear, the sphere would still enclose the points of the previous position.
    m_rangeVolume->clear();
    m_rangeVolume->extend(at + reach);
    m_rangeVolume->extend(at - reach);
}
