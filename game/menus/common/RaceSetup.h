#pragma once
// What the set-up screens share about the race they prepare: the player's driver, and the packs
// a race keeps loaded. Before a race loads, every pack is unloaded (the main data library is
// mounted again), then the pack of each racer's driver and the track's pack are loaded; the
// quick race start and the main menu's demo do so.

#include <cstdint>

class ContentList;
class ContentListEntry;
class GameData;
class MenuScreen;
class RaceRules;
struct DriverSettings;

void loadRacePacks(GameData* data, const RaceRules& race);
// Racer 0's driver; without a race mode the roster's player slot, which the menus fill with the
// chosen car either way. Null when there is neither.
const DriverSettings* playerDriver(GameData* data);
// The player drives the car: the roster's player slot takes its pack and index (car flag byte 0)
// and becomes racer 0's driver of the race mode.
void choosePlayerCar(GameData* data, const ContentListEntry& car);
// The car choice of a set-up screen steps: the position, the screen's "carname" label and the
// player's car follow; false (nothing changed) without game data or cars.
bool stepCarChoice(MenuScreen& screen, const ContentList* list, int32_t& position, int32_t step);
