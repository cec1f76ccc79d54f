/*
 * Turns contacts with the player's car into runs of a scripted action list. A refresh loads the
 * list under the node's name, the collision filter admits the player's car alone, and each tick
 * walks the contact list and fires for the matching records. The name must therefore be set before
 * the refresh.
 */
#include "game/race/nodes/TriggerNode.h"

#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/physics/contacts/TSeContactList.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "game/app/GameData.h"
#include "game/app/data/ResourceStack.h"
#include "game/race/car/CarCast.h"
#include "game/race/rules/RaceAccess.h"

namespace {

bool isPlayerCar(const TSeGraphObject* object) {
    const Car* car = asCar(object);
    return car && car->getRacerIndex() == 0;
}

}  // namespace

TriggerNode* TriggerNode::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TriggerNode>(graph, index, GAME_NODE_TRIGGER);
}

void TriggerNode::refresh() {
    TSeGraphGroup::refresh();
    setTicking(true);
    setEnabled(true);
    setCollisionEnabled(true);
    setStatic(true);
    loadActions();
}

void TriggerNode::loadActions() {
    // Clearing before the early return means a node without a hub or a name ends up with no
    // actions rather than its old ones.
    m_actions.clear();
    GameData* data = gameDataOf(getGraph());
    if (!data || !getName())
        return;
    // Node names are at most 255 characters (one length byte in a scene file).
    char key[300];
    // The longest name needs 255 characters, 10 for the suffix and one for the terminator, 266 in
    // all, so the key is never cut.
    tscSnprintf(key, sizeof key, "%s.collision", getName());
    char error[LevelActionList::kErrorBytes];
    if (!m_actions.parse(data->getResourceStack()->getString(key), LEVEL_ACTIONS_COLLISION, getGraph(),
                         data->getContentRegistry(), error, sizeof error))
        TScCore::fatalError(error);
}

void TriggerNode::tick(int32_t) {
    const TSeContactList* contacts = getContacts();
    for (const TSeContactRecord* r = contacts ? contacts->getFirst() : nullptr; r; r = r->getNext()) {
        if (isPlayerCar(getGraph()->getObject(r->otherNode)))
            fire(0);
    }
}

bool TriggerNode::canCollideWith(const TSeGraphGroup* other) const {
    return isPlayerCar(other);
}
