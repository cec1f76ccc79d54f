/*
 * Keeps two arrays of driver records: slots, whose number is fixed at creation, and the drivers of
 * a pack, rebuilt by each loadPackDrivers. Pointers from getDriver therefore end with the next
 * load, while those from getSlot last as long as the roster.
 */
#include "game/app/data/OpponentRoster.h"

#include <new>

#include "game/app/data/ContentPack.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/Profile.h"

OpponentRoster* OpponentRoster::create(int32_t playerSlots) {
    if (playerSlots < 0)
        return nullptr;
    OpponentRoster* roster = new (std::nothrow) OpponentRoster();
    if (!roster)
        return nullptr;
    // Zero slots is valid: no array is made and getSlot returns null for every index.
    if (playerSlots > 0) {
        roster->m_slots = new (std::nothrow) DriverSettings[playerSlots];
        if (!roster->m_slots) {
            delete roster;
            return nullptr;
        }
    }
    roster->m_slotCount = playerSlots;
    // 65536 is 1.0 in 16.16, the same as a skill of 100 percent.
    for (int32_t i = 0; i < playerSlots; ++i) roster->m_slots[i].skill = 65536;
    return roster;
}

OpponentRoster::~OpponentRoster() {
    freeDrivers();
    delete[] m_slots;
}

void OpponentRoster::freeDrivers() {
    delete[] m_drivers;
    m_drivers = nullptr;
    m_driverCount = 0;
}

bool OpponentRoster::loadPackDrivers(ContentPack* pack, Profile* profile) {
    if (!profile || !pack)
        return false;
    freeDrivers();
    const int32_t value = pack->getInt("driver.count");
    // Clamped to 0 to 65535: -3 becomes 0 and 70000 becomes 65535.
    const int32_t count = value < 0 ? 0 : value > UINT16_MAX ? UINT16_MAX : value;
    if (count > 0) {
        m_drivers = new (std::nothrow) DriverSettings[count];
        if (!m_drivers)
            return false;
    }
    // Set only once the array exists, so a failed allocation leaves an empty list.
    m_driverCount = count;
    for (int32_t n = 0; n < count; ++n) DriverSettings::load(&m_drivers[n], pack, n);
    if (PackProgress* progress = profile->getPackProgress(pack->getId())) {
        for (int32_t n = 0; n < count; ++n) {
            // The saved car replaces the one picked by load. The low byte is the car and the high
            // byte its flag bit: 0x0203 gives car 3 and bit 2.
            const uint16_t car = progress->getDriverCar(n);
            m_drivers[n].car = static_cast<uint8_t>(car);
            m_drivers[n].carFlagBit = static_cast<uint8_t>(car >> 8);
        }
    }
    return true;
}

DriverSettings* OpponentRoster::getSlot(int32_t n) const {
    return n >= 0 && n < m_slotCount ? &m_slots[n] : nullptr;
}

DriverSettings* OpponentRoster::getDriver(int32_t n) const {
    return n >= 0 && n < m_driverCount ? &m_drivers[n] : nullptr;
}
