#include "game/menus/common/RaceSetup.h"

#include "game/app/GameData.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/flow/RaceRules.h"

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
    registry->unloadAllPacks();
    const uint32_t racers = race.getRacerCount();
    for (uint32_t i = 0; i < racers; ++i) {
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
