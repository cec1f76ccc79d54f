/*
 * Carries out script commands on graph objects, the mixer and the timeline itself. Actions that
 * hold a graph index test the object's type before the cast, which is itself unchecked. The
 * animation actions share one execute, which picks the groups and hands each to the subclass's
 * apply. Sound and music actions ask the timeline for its volume or player at each run, so a later
 * change there counts.
 */
#include "engine/scene/timeline/TSeTimelineActions.h"

#include "engine/audio/TScAudio.h"
#include "engine/scene/animation/TSePrsAnimationGroup.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphNode.h"
#include "engine/scene/render/TSeGraphParticleSystem.h"
#include "engine/scene/timeline/TSeMusicPlayer.h"
#include "engine/scene/timeline/TSeSceneTimeline.h"

namespace {

// The object at the index when it is of the type; null otherwise.
template <class T>
T* objectOfType(const TSeGraph* graph, int32_t index, int32_t type) {
    TSeGraphObject* object = graph->getObject(index);
    return object && object->getTypeId() == type ? static_cast<T*>(object) : nullptr;
}

}  // namespace

void TSeTimelineCameraAction::execute() {
    // The scene may have changed since the line was read.
    if (objectOfType<TSeGraphObject>(m_graph, m_index, TSE_OBJECT_CAMERA))
        m_graph->setActiveCameraIndex(m_index);
}

void TSeTimelineEnableAction::execute() {
    TSeGraphObject* object = m_graph->getObject(m_index);
    const int32_t type = object ? object->getTypeId() : 0;
    if (type == TSE_OBJECT_GEOMETRY || type == TSE_OBJECT_COLLIDER || tseIsGroupType(type))
        static_cast<TSeGraphNode*>(object)->setEnabled(m_enable);
}

void TSeTimelineAnimationAction::execute() {
    if (m_index >= 0) {
        if (auto* group =
                objectOfType<TSePrsAnimationGroup>(m_graph, m_index, TSE_OBJECT_PRS_ANIMATION_GROUP))
            apply(group);
        // A named group that is gone must not fall through to the loop over all groups.
        return;
    }
    const int32_t highest = int32_t(m_graph->getHighestIndex());
    // The highest index is tried too: with 5, indices 0 to 5 are visited and non-groups skipped.
    for (int32_t i = 0; i <= highest; ++i) {
        if (auto* group = objectOfType<TSePrsAnimationGroup>(m_graph, i, TSE_OBJECT_PRS_ANIMATION_GROUP))
            apply(group);
    }
}

void TSeTimelineAnimationTimeAction::apply(TSePrsAnimationGroup* group) {
    // A group starting at 2000 with 500 ms goes to 2500.
    group->setCurrentTime(tscAdd32(group->getStartTime(), m_ms));
}

void TSeTimelineAnimationRateAction::apply(TSePrsAnimationGroup* group) {
    group->setSpeed(m_rate);
}

void TSeTimelineAnimationRewindAction::apply(TSePrsAnimationGroup* group) {
    group->rewind();
}

void TSeTimelineParticleAction::execute() {
    if (auto* system = objectOfType<TSeGraphParticleSystem>(m_graph, m_index, TSE_OBJECT_PARTICLE_SYSTEM))
        system->restart();
}

void TSeTimelineSoundAction::execute() {
    m_handle = TScAudio::playWithVolume(m_sample, TScAudio::getBufferFrequency(m_sample),
                                        m_volume * m_timeline->getSoundVolume());
}

// setText does not copy, so the timeline must drop this pointer before the action is deleted.
TSeTimelineTextAction::~TSeTimelineTextAction() {
    delete[] m_text;
}

void TSeTimelineTextAction::execute() {
    m_timeline->setText(m_text, m_x, m_y);
}

void TSeTimelineMusicAction::execute() {
    TSeMusicPlayer* player = m_timeline->getMusicPlayer();
    if (!player)
        return;
    if (m_track >= 0 && m_track <= 255)
        player->play(m_track);
    else
        player->stop();
}

// Actions sorted after this one are not reached, as the pass restarts at the first.
void TSeTimelineRewindAction::execute() {
    m_timeline->rewind();
}
