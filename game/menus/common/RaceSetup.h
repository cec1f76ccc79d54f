#pragma once
// What the set-up screens share about the race they prepare: the player's driver, and the packs
// a race keeps loaded. Before a race loads, every pack is unloaded (the main data library is
// mounted again), then the pack of each racer's driver and the track's pack are loaded; the
// quick race start and the main menu's demo do so.

class GameData;
class RaceRules;
struct DriverSettings;

void loadRacePacks(GameData* data, const RaceRules& race);
// Racer 0's driver; without a race mode the roster's player slot, which the menus fill with the
// chosen car either way. Null when there is neither.
const DriverSettings* playerDriver(GameData* data);
