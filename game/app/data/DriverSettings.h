#pragma once
// One racer's driver: which pack driver it is, how it drives and which car it drives. A plain
// record, copied by value.

#include <cstdint>

class ContentPack;

struct DriverSettings {
    int32_t driver = -1;  // 0-based driver index in the pack, -1 none
    int32_t active = 0;
    // 16.16 fractions: the pack's percent values / 100.
    int32_t skill = 0;
    int32_t accuracy = 0;
    int32_t nitroHappiness = 0;
    int32_t aggression = 0;
    uint16_t packId = 0;
    uint8_t car = 0;
    uint8_t carFlagBit = 0;  // the unlock bit that winning this car sets

    // No driver, inactive, all values 0.
    static DriverSettings create() { return DriverSettings(); }
    // Takes the driver's parameters from the pack and draws its car; the car flag bit is 0. A
    // driver below 0 keeps the current one; with no driver at all nothing changes. Returns the
    // car flag bit.
    static uint8_t load(DriverSettings* settings, ContentPack* pack, int32_t driver);
    // A percent value, taken as signed 16-bit, as a 16.16 fraction.
    static int32_t fractionFromPercent(int32_t percent);
};
