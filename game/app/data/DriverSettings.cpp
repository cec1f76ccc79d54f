/*
 * Fills a driver record from a content pack, converting the pack's percentages to 16.16 fractions
 * on the way.
 */
#include "game/app/data/DriverSettings.h"

#include "game/app/data/ContentPack.h"

int32_t DriverSettings::fractionFromPercent(int32_t percent) {
    // Multiplying before dividing keeps the fraction: 50 gives 3276800 / 100 = 32768, and 33 gives
    // 21626 with the remainder dropped.
    const int64_t value = static_cast<int64_t>(static_cast<int16_t>(percent)) * 65536;
    return static_cast<int32_t>(value / 100);
}

uint8_t DriverSettings::load(DriverSettings* settings, ContentPack* pack, int32_t driver) {
    // Stored before the pack is checked, so a null pack still changes the driver number.
    if (driver >= 0)
        settings->driver = driver;
    if (settings->driver < 0 || !pack)
        return settings->carFlagBit;
    const int32_t n = settings->driver;
    settings->active = 1;
    settings->skill = fractionFromPercent(pack->getDriverSkill(n));
    settings->accuracy = fractionFromPercent(pack->getDriverAccuracy(n));
    settings->nitroHappiness = fractionFromPercent(pack->getDriverNitroHappiness(n));
    settings->aggression = fractionFromPercent(pack->getDriverAggression(n));
    settings->packId = pack->getId();
    settings->carFlagBit = pack->getDriverCarFlagBit(n);
    settings->car = static_cast<uint8_t>(pack->pickDriverCar(n));
    return settings->carFlagBit;
}
