/*
 * Compares the sources heard in this frame with those of the last one and turns the difference
 * into voice commands. beginFrame swaps the two lists and moves the times on, addSource fills the
 * current list, and endFrame walks both to stop, start and tune sources. Records name sources by
 * graph index, and findSource looks the index up afresh for each command, so a deleted source is
 * passed over.
 */
#include "engine/scene/sound/TSeSoundScape.h"

#include <new>

#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "engine/scene/sound/TSeSoundMath.h"

namespace {

const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);
const TScFixed kZero = TScFixed::fromRaw(0);
// The elapsed ms of a frame must fit the integer part of a 16.16 word.
constexpr int32_t kLongestFrame = 32767;

}  // namespace

TSeSoundScape* TSeSoundScape::create(TSeGraph* graph) {
    TSeSoundScape* scape = new (std::nothrow) TSeSoundScape(graph);
    if (scape && !scape->init()) {
        delete scape;
        return nullptr;
    }
    return scape;
}

TSeSoundScape::TSeSoundScape(TSeGraph* graph) : m_graph(graph) {}

TSeSoundScape::~TSeSoundScape() {
    destroy();
}

bool TSeSoundScape::init() {
    if (!m_lists[0].init() || !m_lists[1].init())
        return false;
    reset();
    return true;
}

void TSeSoundScape::destroy() {
    m_cursor = nullptr;
    for (TSeSoundList& list : m_lists) list.release();
}

void TSeSoundScape::reset() {
    // The last frame's sources compared against an empty frame: each one is stopped.
    swapLists();
    compareLists();
    m_previous->clear();
    m_timeNow = m_timeBefore = m_graph ? m_graph->getTime() : 0;
}

void TSeSoundScape::swapLists() {
    m_previous->clear();
    TSeSoundList* const emptied = m_previous;
    m_previous = m_current;
    m_current = emptied;
    // The cursor may point into the list that has just become the previous one, and insert needs a
    // node of its own list.
    m_cursor = nullptr;
}

void TSeSoundScape::beginFrame() {
    swapLists();
    m_timeBefore = m_timeNow;
    m_timeNow = m_graph ? m_graph->getTime() : 0;
}

void TSeSoundScape::addSource(int32_t nodeIndex, TScFixed level, TScFixed distanceSquared) {
    // A record that finds no node is not heard this frame (and so stopped), the one loss that
    // running out of memory brings.
    m_cursor = m_current->insert(TSeSoundRecord{nodeIndex, level, distanceSquared, kOne}, m_cursor);
}

void TSeSoundScape::endFrame() {
    compareLists();
}

void TSeSoundScape::compareLists() {
    // With 2, 5, 8 before and 5, 6 now, 2 is stopped, 5 gets a Doppler pitch, 6 is applied with
    // pitch 1.0 and 8 is stopped by the last loop. Both lists must be sorted by index for this
    // single pass to work.
    const TSeSoundList::Node* before = m_previous->first();
    for (TSeSoundList::Node* now = m_current->first(); now; now = now->next) {
        while (before && before->record.nodeIndex < now->record.nodeIndex) {
            stopSource(before->record.nodeIndex);
            before = before->next;
        }
        if (before && before->record.nodeIndex == now->record.nodeIndex) {
            now->record.pitch = dopplerPitch(now->record, before->record);
            before = before->next;
        }
        applySource(now->record);
    }
    for (; before; before = before->next) stopSource(before->record.nodeIndex);
}

TScFixed TSeSoundScape::dopplerPitch(const TSeSoundRecord& now, const TSeSoundRecord& before) const {
    // No time has passed between the two frames, so there is no rate to form.
    if (m_timeNow == m_timeBefore)
        return kOne;
    int32_t elapsed = tscSub32(m_timeNow, m_timeBefore);
    elapsed = elapsed > kLongestFrame ? kLongestFrame : elapsed < -kLongestFrame ? -kLongestFrame : elapsed;
    // With the scale at 10.0, a squared distance that grows from 100 to 180 in 16 ms changes by 5
    // per ms and gives pitch 1 - 5 / 10 = 0.5; shrinking from 180 to 100 gives 1.5.
    const TScFixed rate = tseDivSaturated(tseSubSaturated(now.distanceSquared, before.distanceSquared),
                                          TScFixed::fromInt(elapsed));
    const TScFixed pitch = tseSubSaturated(kOne, tseDivSaturated(rate, m_dopplerScale));
    return pitch < kZero ? kZero : pitch;
}

TSeGraphSoundSource* TSeSoundScape::findSource(int32_t nodeIndex) const {
    // After an unload the lists may still name deleted nodes, or indices reused by other objects.
    TSeGraphObject* object = m_graph ? m_graph->getObject(nodeIndex) : nullptr;
    if (!object || object->getTypeId() != TSE_OBJECT_SOUND_SOURCE)
        return nullptr;
    return static_cast<TSeGraphSoundSource*>(object);
}

void TSeSoundScape::applySource(const TSeSoundRecord& record) {
    TSeGraphSoundSource* source = findSource(record.nodeIndex);
    if (!source)
        return;
    // isPlaying tells that a start got a voice, not that the sample is still sounding: one that
    // has run out is not started again until a stop has come between. Starting comes first because
    // level and pitch go to the voice it obtains.
    if (!source->isPlaying() && source->isEnabled())
        source->start();
    source->setLevel(record.level);
    source->setPitch(record.pitch);
}

void TSeSoundScape::stopSource(int32_t nodeIndex) {
    if (TSeGraphSoundSource* source = findSource(nodeIndex))
        source->stop();
}
