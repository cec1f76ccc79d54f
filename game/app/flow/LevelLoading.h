#pragma once
// The level loading the race flow drives: the loader in the game graph's resource slot, its load
// listeners, and the record reader it reads the game's scene records with. The application
// creates, installs and deletes them.

#include "game/app/level/LevelLoadListener.h"
#include "game/app/level/LevelLoader.h"
#include "game/app/level/LevelRecordReader.h"
