#pragma once
// The racers' drivers: the player slots (the local player and, in a two-device race, the remote
// one) and the drivers of the current championship pack with the cars that the profile's
// progress gave them. GameData owns the roster.

#include <cstdint>

#include "game/app/data/DriverSettings.h"

class ContentPack;
class Profile;

class OpponentRoster {
public:
    // Player slots inactive with skill 1.0; null when out of memory.
    static OpponentRoster* create(int32_t playerSlots);
    ~OpponentRoster();

    // One driver per "driver.count" of the pack, with the cars of the profile's progress there
    // (drawn ones when it has none). False without a profile or pack, or when out of memory (the
    // list is then empty).
    bool loadPackDrivers(ContentPack* pack, Profile* profile);

    // Null beyond the counts.
    DriverSettings* getSlot(int32_t n) const;
    DriverSettings* getDriver(int32_t n) const;
    int32_t getSlotCount() const { return m_slotCount; }
    int32_t getDriverCount() const { return m_driverCount; }

private:
    OpponentRoster() = default;
    OpponentRoster(const OpponentRoster&) = delete;
    OpponentRoster& operator=(const OpponentRoster&) = delete;

    void freeDrivers();

    int32_t m_slotCount = 0;
    DriverSettings* m_slots = nullptr;
    int32_t m_driverCount = 0;
    DriverSettings* m_drivers = nullptr;
};
