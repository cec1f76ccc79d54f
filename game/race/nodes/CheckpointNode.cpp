/*
 * Turns contacts into lap progress. Refreshing takes the index from the node's name and enables
 * ticking; each tick then compares that index with the touching racer's next expected one, using
 * progress held by the race rules, not here.
 */
#include "game/race/nodes/CheckpointNode.h"

#include "engine/physics/contacts/TSeContactList.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "game/race/car/CarCast.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/rules/RaceRules.h"

CheckpointNode* CheckpointNode::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<CheckpointNode>(graph, index, GAME_NODE_CHECKPOINT);
}

int32_t CheckpointNode::numberFromName(const char* name) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // Three characters must exist so that reading the fourth finds at worst the terminator: "CP7"
    // gives 7, "CP12" gives 12.
    if (!name || !name[0] || !name[1] || !name[2])
        return 0;
    int32_t number = isDigit(name[2]) ? name[2] - '0' : 0;
    if (isDigit(name[3]))
        number = number * 10 + (name[3] - '0');
    return number;
}

void CheckpointNode::refresh() {
    TSeGraphGroup::refresh();
    setTicking(true);
    setStatic(true);
    m_checkpointIndex = static_cast<uint8_t>(numberFromName(getName()));
}

void CheckpointNode::tick(int32_t) {
    TSeGraph* graph = getGraph();
    RaceRules* race = raceModeOf(graph);
    const TSeContactList* contacts = getContacts();
    if (!race || !contacts)
        return;
    for (const TSeContactRecord* r = contacts->getFirst(); r; r = r->getNext()) {
        const Car* car = asCar(graph->getObject(r->otherNode));
        const int32_t racer = car ? car->getRacerIndex() : -1;
        // Anything that is not a car carries racer -1 and is skipped before the index reaches the
        // race rules.
        if (racer < 0 || static_cast<uint32_t>(racer) >= race->getRacerCount() ||
            race->isRacerFinished(racer))
            continue;
        // With 4 groups, progress 3 gives next 4, which only index 0 accepts. Progress then
        // returns to 0, so a car still on the line expects checkpoint 1.
        const int32_t next = race->getCheckpointProgress(racer) + 1;
        if (m_checkpointIndex == 0 && next == m_groupCount) {
            race->lapCompleted(graph->getTime(), racer);
            race->setCheckpoint(racer, 0);
        } else if (m_checkpointIndex != 0 && m_checkpointIndex == next) {
            race->setCheckpoint(racer, m_checkpointIndex);
        }
    }
}

bool CheckpointNode::canCollideWith(const TSeGraphGroup* other) const {
    return isCar(other);
}
