#pragma once
// The game's level loader: the scene graph's resource manager as the game installs it. It loads
// the current race's level (the track's scene file and one car model per racer), places the cars
// on the starting grid and builds the level's track data for the race. Names inside a level file
// resolve below the level file's directory, the base path; file numbers, and with them the
// resource keys of shared textures, are those of the names with the base path in front.
//
// The application creates the loader at start-up, installs it in the graph's resource slot and
// deletes it with the graph. It owns the record reader it creates itself (not one handed to it)
// and the current track data; its load listeners are not owned. Main thread only.
//
// The manager's plain scene load stays the engine's: the car choice shows its model scene through
// it, and a scene that is no level would otherwise fail the track's rules, which end the game.
// Levels load through loadLevel and loadRaceTrack only.

#include <cstdint>

#include "engine/scene/resources/TSeGraphResourceManager.h"

class LevelLoadListener;
class LevelRecordReader;
class RaceRules;
class TSeGraph;
class TSeGraphGroup;
class TrackData;

class LevelLoader : public TSeGraphResourceManager {
public:
    // A loader ready to be installed, or null.
    static LevelLoader* create();
    // Frees the base path, the track data and the reader it made.
    ~LevelLoader() override;

    // The base reset (unload, no error text, no listeners), then no base path.
    void reset() override;
    // Numbers the name as it is read: the base path in front, '\' as '/'.
    int32_t getFileNumber(const char* path) override;

    // --- Loading ---------------------------------------------------------------------------------
    // Loads the current race mode's track and cars. A race without a track model, a track without
    // a pack id, or a pack id without a pack ends the game.
    virtual bool loadRaceTrack();
    // The level, one car per racer of the current race mode on its spawn point, the track data;
    // the listeners hear how it ended. A level or car that does not load, a racer without a
    // driver, or a car without a spawn point fails the whole load: everything is unloaded and
    // the error text says why. A level that breaks the track's naming rules ends the game.
    virtual bool loadLevel(const char* path);
    // The current level's track data, or null.
    TrackData* getTrackData() const { return m_trackData; }
    // The track data of the level in the graph (TrackData::create); null only when memory runs
    // out.
    virtual TrackData* createTrackData(TSeGraph* graph, const char* path);

    // --- Base path ---------------------------------------------------------------------------------
    // Keeps the part of the path up to and including its last '/' or '\' (stored with '/'); a
    // non-empty path without one leaves the base path as it is; an empty path or null clears it.
    void setBasePath(const char* path);
    // Null when none.
    const char* getBasePath() const { return m_basePath; }
    // The base path followed by the name, '\' turned into '/' (new[] text); null for a null name
    // or when memory runs out.
    char* makeDataName(const char* name) const;
    // `directory` (may be null) followed by the name, '\' turned into '/'.
    static char* joinDataName(const char* directory, const char* name);

    // --- Listeners and the record reader -----------------------------------------------------------
    // Listeners are told in the order added; not owned.
    virtual void addLoadListener(LevelLoadListener* listener);
    virtual void removeLoadListener(LevelLoadListener* listener);
    virtual const char* getLastError() const { return getErrorText(); }
    // A reader made by someone else (not owned), or null for the loader's own.
    virtual void setRecordReader(LevelRecordReader* reader);
    // The reader loads go through, made by createReader when there is none; null when it cannot
    // be had.
    LevelRecordReader* getRecordReader();
    // A new reader for the graph and this loader (the caller owns it).
    virtual LevelRecordReader* createReader();

protected:
    LevelLoader() = default;

private:
    // loadLevel's steps after the level file has loaded, each false (with the text set) when the
    // load fails.
    void prepareLevel(TSeGraphGroup* root);
    bool loadCars(TSeGraph* graph, RaceRules* race);
    bool placeCars(RaceRules* race, TrackData* trackData, const char* path);
    // Decorative animation groups (no colliders in their subtree) move per rendered frame and leave
    // the collision pass.
    void animatePerFrame(TSeGraph* graph);
    void releaseTrackData();

    char* m_basePath = nullptr;
    TrackData* m_trackData = nullptr;
    LevelRecordReader* m_reader = nullptr;
    // The reader the loader made and deletes.
    LevelRecordReader* m_ownReader = nullptr;
};
