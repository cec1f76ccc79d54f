/*
 * Runs the countdown of a race as a small state machine on the graph's time. A refresh collects
 * the lamps by name and leaves the node idle, arm works out when the first lamp is due, and each
 * tick that reaches the due time performs one step. The step after the last lamp starts the race
 * clock through RaceRules and makes the node idle again. Arming relies on the lamp count, so it
 * has to follow the refresh.
 */
#include "game/race/nodes/StartLightNode.h"

#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphDrawable.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "game/app/GameData.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/sound/SoundManager.h"
#include "game/race/nodes/CheckpointNode.h"
#include "game/race/nodes/GameNodeType.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/rules/RaceCameraControl.h"
#include "game/race/rules/RaceRules.h"

StartLightNode* StartLightNode::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<StartLightNode>(graph, index, GAME_NODE_START_LIGHT);
}

bool StartLightNode::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphGroup::init(graph, index, typeId))
        return false;
    const GameData* data = gameDataOf(graph);
    const int32_t delay = data ? data->getResourceStack()->getInt("startlight.light.delay") : 0;
    m_delay = delay != 0 ? delay : kDefaultDelay;
    return true;
}

StartLightNode::~StartLightNode() {
    if (SoundManager* sound = soundManagerOf(getGraph()))
        sound->stopEffect(SFX_CROWD_GENERAL);
}

void StartLightNode::refresh() {
    TSeGraphGroup::refresh();
    setCollidable(true);
    setRenderable(true);
    setTicking(true);
    setStatic(true);
    // A refresh can run again, so old indices are wiped first; the count below stops at the first
    // negative entry.
    for (int32_t& lamp : m_lamps) lamp = -1;
    findLamps(this);
    m_lampCount = 0;
    // With SL00, SL01 and SL03 present the count is 2: the gap ends the run and SL03 takes no part
    // in the sequence.
    while (m_lampCount < kMaxLamps && m_lamps[m_lampCount] >= 0) {
        switchLamp(m_lampCount, false);
        ++m_lampCount;
    }
    m_nextLightTime = -1;
}

void StartLightNode::findLamps(const TSeGraphGroup* group) {
    for (TSeGraphObject* node = group->getFirstGeometry(); node; node = node->getNextSibling()) {
        const TSeGraphGeometry* geometry = static_cast<TSeGraphGeometry*>(node);
        const char* name = geometry->getName();
        if (!name || name[0] != 'S' || name[1] != 'L')
            continue;
        bool holdsSprite = false;
        for (int32_t i = 0; i < geometry->getDrawableCount(); ++i) {
            const TSeGraphDrawable* drawable = geometry->getDrawable(i);
            holdsSprite = holdsSprite || (drawable && drawable->getTypeId() == TSE_OBJECT_SPRITE);
        }
        const int32_t number = CheckpointNode::numberFromName(name);
        if (holdsSprite && number < kMaxLamps)
            m_lamps[number] = geometry->getIndex();
    }
    for (const TSeGraphGroup* child = group->getFirstGroup(); child; child = child->getNextGroup())
        findLamps(child);
}

void StartLightNode::switchLamp(int32_t i, bool on) const {
    if (TSeGraphNode* lamp = getGraph()->getNode(m_lamps[i]))
        lamp->setEnabled(on);
}

void StartLightNode::arm(int32_t startTime) {
    if (SoundManager* sound = soundManagerOf(getGraph()))
        sound->playEffect(SFX_CROWD_GENERAL, 0.0f, TScFixed::fromInt(-1));
    const int32_t now = getGraph()->getTime();
    // With a start at 5000, four lamps and a delay of 250, the first lamp is due at 4000, the
    // others at 4250, 4500 and 4750, and the start at 5000.
    const int32_t first = startTime - m_lampCount * m_delay;
    // When the first lamp's time has already passed, the sequence keeps its full length and the
    // start moves back instead: armed at 4500 in the same example, the race starts at 5500.
    m_sequenceStart = startTime == -1 || first < now ? now : first;
    m_currentLamp = 0;
    m_nextLightTime = m_sequenceStart;
}

void StartLightNode::tick(int32_t) {
    TSeGraph* graph = getGraph();
    const int32_t now = graph->getTime();
    // The idle test is needed because the idle value -1 lies below any normal time and would
    // otherwise count as due.
    if (isIdle() || now < m_nextLightTime)
        return;
    RaceRules* race = raceModeOf(graph);
    SoundManager* sound = soundManagerOf(graph);
    if (m_currentLamp < m_lampCount) {
        RaceCameraControl* camera = race ? race->getCameraControl() : nullptr;
        if (m_currentLamp == 0 && camera)
            camera->setCameraMode(race->getRaceType() == RACE_DEMO ? 0 : 1, 0);
        switchLamp(m_currentLamp, true);
        ++m_currentLamp;
        // Adding to the due time rather than to the current time keeps the rhythm when a tick
        // comes late. After a long frame the lamps catch up, one per tick.
        m_nextLightTime += m_delay;
        if (sound) {
            sound->playEffect(SFX_START_LIGHT_SHORT, 0.0f, TScFixed::fromInt(-1));
            if (m_lampCount - m_currentLamp == 1)
                sound->stopEffect(SFX_CROWD_GENERAL);
        }
        return;
    }
    // Going idle first makes this step run once per arming. Without lamps, the first due tick
    // comes straight here.
    m_nextLightTime = -1;
    for (int32_t i = 0; i < m_lampCount; ++i) switchLamp(i, false);
    if (sound)
        sound->playEffect(SFX_START_LIGHT_LONG, 0.0f, TScFixed::fromInt(-1));
    if (race)
        race->startClock(now);
}
