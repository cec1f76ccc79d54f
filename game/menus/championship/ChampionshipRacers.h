#pragma once
// The player as racer 0 of a championship race, duel or tournament stage: the roster's player
// slot drives the progress's championship car of the pack.

#include <cstdint>

class GameData;
class PackProgress;

void seatChampionshipPlayer(GameData* data, const PackProgress& progress, uint16_t packId);
