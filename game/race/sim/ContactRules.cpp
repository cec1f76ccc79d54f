/*
 * Feeds the current track's parameters to the physics and chooses the coefficients of a contact.
 * The values are stored by reset and then only read by the getters, which decide by the two graph
 * indices in the contact record.
 */
#include "game/race/sim/ContactRules.h"

#include <new>

#include "engine/physics/contacts/TSeContactRecord.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/race/car/CarCast.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/rules/RaceRules.h"

ContactRules* ContactRules::create(ResourceStack* settings) {
    return new (std::nothrow) ContactRules(settings);
}

void ContactRules::reset() {
    // The base goes first, so that nothing it resets can overwrite the race's values.
    TSePhysicsManager::reset();
    applyRaceParams();
}

void ContactRules::applyRaceParams() {
    const RaceRules* race = raceModeOf(getGraph());
    TrackPhysics physics;
    // Without parameters the earlier values all stay in force.
    if (!race || !race->getPhysicsParams(physics))
        return;
    setGravity(TScVector3(TScFixed::fromRaw(0), physics.gravity, TScFixed::fromRaw(0)));
    setLinearDamping(physics.linearDamping);
    setAngularDamping(physics.angularDamping);
    m_carRestitution = physics.carRestitution;
    m_restitution = physics.restitution;
    m_slidingFriction = physics.slidingFriction;
    m_staticFriction = physics.staticFriction;
}

bool ContactRules::isCar(int32_t graphIndex) const {
    const TSeGraph* graph = getGraph();
    // The leading colons reach the free function, which this member's name would otherwise hide.
    return graph && ::isCar(graph->getObject(graphIndex));
}

TScFixed ContactRules::getRestitution(const TSeContactRecord& record) const {
    // Tested before the car check, because a car touching itself would otherwise count as two
    // cars.
    if (record.ownNode == record.otherNode)
        return TScFixed::fromRaw(0);
    return isCar(record.ownNode) && isCar(record.otherNode) ? m_carRestitution : m_restitution;
}

TScFixed ContactRules::getSlidingFriction(const TSeContactRecord& record) const {
    return record.ownNode == record.otherNode ? TScFixed::fromInt(1) : m_slidingFriction;
}

TScFixed ContactRules::getStaticFriction(const TSeContactRecord& record) const {
    return record.ownNode == record.otherNode ? TScFixed::fromInt(1) : m_staticFriction;
}
