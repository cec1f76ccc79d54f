#pragma once
// The level loading the race flow drives: the loader in the game graph's resource slot, its load
// listeners, and the record reader it reads the game's scene records with. The level-loading issue
// builds them; the application creates, installs and deletes them.

#include "engine/scene/resources/TSeGraphResourceManager.h"

// Told once a level load ends.
class LevelLoadListener {
public:
    virtual ~LevelLoadListener() = default;
    virtual void onLevelLoaded() = 0;
    virtual void onLevelLoadFailed() = 0;
};

// Reads the game's records of scene files for the loader.
class LevelRecordReader {
public:
    virtual ~LevelRecordReader() = default;
};

class LevelLoader : public TSeGraphResourceManager {
public:
    // Listeners are not owned.
    virtual void addLoadListener(LevelLoadListener* listener) = 0;
    virtual void removeLoadListener(LevelLoadListener* listener) = 0;
    // Loads the current race mode's track and cars and tells the listeners how it ended.
    virtual bool loadRaceTrack() = 0;
    // Releases the loaded level.
    void unloadAll() override = 0;
    // The text of the last load error.
    virtual const char* getLastError() const = 0;
    // Not owned.
    virtual void setRecordReader(LevelRecordReader* reader) = 0;
};
