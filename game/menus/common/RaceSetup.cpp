/*
 * Puts the player's car choice where a race will look for it and loads the content packs the race
 * needs. A choice is written to the roster's slot 0 and, when there is a race mode, to its racer
 * 0; playerDriver reads it back from the same two places. loadRacePacks goes by the drivers as
 * they stand, so the choices have to be made before it runs.
 */
#include "game/menus/common/RaceSetup.h"

#include "game/app/GameData.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/flow/RaceRules.h"
#include "game/app/screens/MenuScreen.h"
#include "game/menus/common/MenuPicker.h"
#include "game/menus/common/MenuWidgets.h"

namespace {

void ensurePackLoaded(ContentRegistry* registry, uint16_t id) {
    if (ContentPack* pack = registry->getPack(id))
        pack->ensureLoaded();
}

}  // namespace

void loadRacePacks(GameData* data, const RaceRules& race) {
    ContentRegistry* registry = data ? data->getContentRegistry() : nullptr;
    if (!registry)
        return;
    // Has to come before the loop, or it would drop the packs the loop has just loaded.
    registry->unloadAllPacks();
    const uint32_t racers = race.getRacerCount();
    for (uint32_t i = 0; i < racers; ++i) {
        // A racer without a driver is skipped; racers that share a pack simply ask for it again.
        if (const DriverSettings* driver = race.getRacerDriver(static_cast<int32_t>(i)))
            ensurePackLoaded(registry, driver->packId);
    }
    ensurePackLoaded(registry, race.getTrackPackId());
}

const DriverSettings* playerDriver(GameData* data) {
    if (!data)
        return nullptr;
    const RaceRules* race = data->getRaceMode();
    return race ? race->getRacerDriver(0) : data->getOpponentRoster()->getSlot(0);
}

void choosePlayerCar(GameData* data, const ContentListEntry& car) {
    DriverSettings* player = data->getOpponentRoster()->getSlot(0);
    if (player) {
        player->packId = car.packId;
        player->car = car.index;
        player->carFlagBit = 0;
    }
    if (RaceRules* race = data->getRaceMode())
        race->setRacerDriver(0, player);
}

bool stepCarChoice(MenuScreen& screen, const ContentList* list, int32_t& position, int32_t step) {
    GameData* data = screen.getGameData();
    // A missing list counts as zero cars. The position is written only after the check, so a
    // refused step leaves it as it was.
    const int32_t next = stepPicker(list ? list->getCarCount() : 0, position, step);
    if (!data || next < 0)
        return false;
    position = next;
    const ContentListEntry* car = list->getCar(next);
    setMenuLabelText(screen, "carname", car->name);
    choosePlayerCar(data, *car);
    return true;
}
