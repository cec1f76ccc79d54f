/*
 * Copies the championship car stored in the progress into the player's roster slot, then hands
 * that slot to the race mode, if one exists, as racer 0.
 */
#include "game/menus/championship/ChampionshipRacers.h"

#include "game/app/GameData.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PackProgress.h"

void seatChampionshipPlayer(GameData* data, const PackProgress& progress, uint16_t packId) {
    DriverSettings* player = data ? data->getOpponentRoster()->getSlot(0) : nullptr;
    if (!player)
        return;
    // Car index in the low byte, its flag bit in the high byte.
    const uint16_t car = progress.getChampionshipCar();
    // A stored value of 0x0203 gives car 3 with flag bit 2.
    player->packId = packId;
    player->car = static_cast<uint8_t>(car);
    player->carFlagBit = static_cast<uint8_t>(car >> 8);
    if (RaceRules* race = data->getRaceMode())
        race->setRacerDriver(0, player);
}
