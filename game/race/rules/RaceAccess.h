#pragma once
// The data hub, the current race mode and the sound manager as the race's nodes and actions reach
// them from the scene graph: the hub sits in the graph's state-manager slot, where the game
// installs nothing else. Each is null when the graph, the hub or the object is missing.

class GameData;
class RaceRules;
class SoundManager;
class TSeGraph;

GameData* gameDataOf(const TSeGraph* graph);
RaceRules* raceModeOf(const TSeGraph* graph);
SoundManager* soundManagerOf(const TSeGraph* graph);
