#pragma once
// The game's physics manager in the scene graph's physics slot: gravity, damping, restitution and
// friction come from the current track's race parameters, taken whenever the manager is reset.
// Contacts of a node with itself get no restitution and full friction; contacts between two cars
// their own restitution. The sliding friction is also the grip of the cars' tyres. The
// application owns the one instance; the settings it was made with belong to the data hub.

#include "engine/core/math/TScFixed.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"

class ResourceStack;

class ContactRules : public TSePhysicsManager {
public:
    // Null when out of memory.
    static ContactRules* create(ResourceStack* settings);

    // Springs deleted, bodies forgotten, then the current race's parameters.
    void reset() override;
    TScFixed getSlidingFriction(const TSeContactRecord& record) const override;
    TScFixed getStaticFriction(const TSeContactRecord& record) const override;
    TScFixed getRestitution(const TSeContactRecord& record) const override;
    // Gravity (0, g, 0), dampings, restitutions and frictions of the current race's track;
    // nothing without a race mode.
    virtual void applyRaceParams();

    ResourceStack* getSettings() const { return m_settings; }
    TScFixed getCarRestitution() const { return m_carRestitution; }

private:
    explicit ContactRules(ResourceStack* settings) : m_settings(settings) {}
    bool isCar(int32_t graphIndex) const;

    ResourceStack* m_settings;
    TScFixed m_restitution = TScFixed::fromRaw(0);
    TScFixed m_carRestitution = TScFixed::fromRaw(0);
    TScFixed m_slidingFriction = TScFixed::fromRaw(0);
    TScFixed m_staticFriction = TScFixed::fromRaw(0);
};
