#pragma once
// The level loading the race flow drives: the loader in the game graph's resource slot, its load
// listeners, and the record reader it reads the game's scene records with. The level-loading issue
// builds them; the application creates, installs and deletes them.

#include "engine/scene/managers/TSeGraphManager.h"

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

// Its manager reset unloads the world and forgets the last error text and the load listeners.
class LevelLoader : public TSeGraphManager {
public:
    // Listeners are not owned.
    virtual void addLoadListener(LevelLoadListener* listener) = 0;
    virtual void removeLoadListener(LevelLoadListener* listener) = 0;
    // Loads the current race mode's track and cars and tells the listeners how it ended.
    virtual bool loadRaceTrack() = 0;
    // A scene file as the whole world (its root becomes the graph's root); false on failure.
    virtual bool load(const char* path) = 0;
    // A scene file into the current world; the graph index of its root, left unattached, or -1.
    virtual int32_t loadMore(const char* path) = 0;
    // Forgets every load listener.
    virtual void clearListeners() = 0;
    // Releases the loaded level.
    virtual void unloadAll() = 0;
    // The text of the last load error.
    virtual const char* getLastError() const = 0;
    // Not owned.
    virtual void setRecordReader(LevelRecordReader* reader) = 0;
};
