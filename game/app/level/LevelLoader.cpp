/*
 * Turns a level path into a level ready to race. The old track data and graph contents go first;
 * then the record reader loads the scene file, the tree is prepared, one car per racer is loaded
 * and attached, the track data is built and the cars are put on their spawn points. A step that
 * returns failure leads to one shared unload. The base path set at the start is what bare names in
 * the records resolve against, so it has to be in place before the reader runs.
 */
#include "game/app/level/LevelLoader.h"

#include <cstring>
#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/core/text/TScString.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/scene/animation/TSePrsAnimationGroup.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphIterator.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/level/LevelLoadListener.h"
#include "game/app/level/LevelRecordReader.h"
#include "game/race/car/CarCast.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/rules/RaceRules.h"
#include "game/race/sim/SegmentVisibility.h"
#include "game/race/track/TrackData.h"

LevelLoader* LevelLoader::create() {
    LevelLoader* loader = new (std::nothrow) LevelLoader();
    if (loader && !loader->init()) {
        delete loader;
        return nullptr;
    }
    return loader;
}

LevelLoader::~LevelLoader() {
    releaseTrackData();
    // The base unloads the graph, whose loads may still name the reader.
    setLoader(nullptr);
    delete m_ownReader;
    delete[] m_basePath;
}

void LevelLoader::reset() {
    TSeGraphResourceManager::reset();
    setBasePath(nullptr);
}

// The base class numbers the full name, so one file spelled with '\' in one record and '/' in
// another reaches it as the same text.
int32_t LevelLoader::getFileNumber(const char* path) {
    char* name = makeDataName(path);
    const int32_t number = TSeGraphResourceManager::getFileNumber(name);
    delete[] name;
    return number;
}

// --- Loading -----------------------------------------------------------------------------------------

bool LevelLoader::loadRaceTrack() {
    // Having no race ends the same way as a race without a model, so the later uses of race rely
    // on that call ending the game.
    RaceRules* race = raceModeOf(getGraph());
    const char* model = race ? race->getTrackModel() : nullptr;
    if (!model)
        TScCore::fatalError("Unable to identify track file! Please reinstall the game.");
    const uint16_t packId = race->getTrackPackId();
    if (packId == 0)
        TScCore::fatalError("Unable to find track content! Please reinstall the game.");
    GameData* data = gameDataOf(getGraph());
    ContentPack* pack = data ? data->getContentRegistry()->getPack(packId) : nullptr;
    if (!pack)
        TScCore::fatalError("Unable to get track content pack! Please reinstall the game.");
    pack->ensureLoaded();
    return loadLevel(model);
}

bool LevelLoader::loadLevel(const char* path) {
    // The path may be a pack's text, which the car loads below could move.
    char* level = tscStrdup(path);
    setBasePath(level);
    // The race must not keep the old level's track through a load that fails.
    RaceRules* current = raceModeOf(getGraph());
    // Only track data made by this loader is taken from the race, since that is what the next step
    // deletes; anything else the race holds is left alone.
    if (current && m_trackData && current->getTrackData() == m_trackData)
        current->setTrackData(nullptr);
    // Track data hands out nodes of the graph, such as cars and spawn points, so it goes before
    // the unload removes them.
    releaseTrackData();
    setAborted(false);
    unloadAll();
    TSeGraph* graph = getGraph();
    LevelRecordReader* reader = getRecordReader();
    int32_t index = -1;
    // Only a failed copy of a real path counts as running out of memory; a null path goes on to
    // the reader.
    if (!reader || (path && !level)) {
        setErrorText("Out of memory while loading the level!");
    } else {
        // The cache is emptied on both sides of the load: nothing cached earlier is reused for
        // this level, and its own files are not held afterwards.
        reader->clearCache();
        index = reader->load(level);
        reader->clearCache();
    }
    TSeGraphGroup* root = nullptr;
    if (index != -1) {
        graph->setRootIndex(index);
        root = graph->getRoot();
    }
    bool ok = root != nullptr;
    if (ok) {
        prepareLevel(root);
        RaceRules* race = raceModeOf(graph);
        // A failed car does not skip the two pass updates below, but it does skip the track data,
        // whose naming rules could end the game.
        ok = loadCars(graph, race);
        graph->updateRenderPass(nullptr);
        graph->updateCollisionPass();
        TrackData* trackData = nullptr;
        if (ok) {
            trackData = createTrackData(graph, level);
            if (!trackData) {
                char text[512];
                tscSnprintf(text, sizeof text, "Unable to load level: %s", level);
                TScCore::fatalError(text);
            }
            ok = placeCars(race, trackData, level);
        }
        if (ok) {
            m_trackData = trackData;
            uploadVertexBuffers();
            // Placing has moved the cars since the first update, so the collision pass is brought
            // up to date again.
            graph->updateCollisionPass();
        } else {
            // Null when the cars did not load; otherwise it is the data of a level whose cars
            // could not be placed, which m_trackData never took over.
            delete trackData;
        }
    }
    if (!ok)
        unloadAll();
    // On failure the graph is already unloaded when listeners hear of it. On success the loader
    // has the new track data but the race does not yet, so a listener that needs it has to ask the
    // loader.
    notifyListeners(ok);
    if (ok) {
        if (auto* visibility = dynamic_cast<SegmentVisibility*>(graph->getVisibilityManager()))
            visibility->resetForTrack(m_trackData);
        if (RaceRules* race = raceModeOf(graph))
            race->setTrackData(m_trackData);
        animatePerFrame(graph);
    }
    delete[] level;
    return ok;
}

TrackData* LevelLoader::createTrackData(TSeGraph* graph, const char* path) {
    return TrackData::create(graph, path);
}

void LevelLoader::prepareLevel(TSeGraphGroup* root) {
    root->setWorldBounds(false);
    root->setColliderBounds(false);
    refreshTree(root);
    runPostLoad(root);
    // Comes after the refresh and the post-load work, so physics is rebuilt from the finished
    // level tree; no car is attached yet.
    if (TSePhysicsManager* physics = getGraph()->getPhysicsManager())
        physics->rebuild();
}

bool LevelLoader::loadCars(TSeGraph* graph, RaceRules* race) {
    const int32_t racers = race ? static_cast<int32_t>(race->getRacerCount()) : 0;
    GameData* data = gameDataOf(graph);
    bool all = true;
    // A racer that fails leaves its text; the others still load.
    for (int32_t i = 0; i < racers; ++i) {
        // Tells the race which racer's model is being loaded; the -1 after the loop withdraws it,
        // whether or not every car loaded.
        race->setLoadingRacer(i);
        const DriverSettings* driver = race->getRacerDriver(i);
        if (!driver) {
            char text[64];
            tscSnprintf(text, sizeof text, "No driver for racer %d!", i);
            setErrorText(text);
            all = false;
            continue;
        }
        ContentPack* pack = data ? data->getContentRegistry()->getPack(driver->packId) : nullptr;
        const char* model = pack ? pack->getIndexedString(driver->car, "car.%u.model") : nullptr;
        if (!model) {
            char text[96];
            // driver->car counts from zero and the text from one, so car 0 is reported as
            // car.1.model.
            tscSnprintf(text, sizeof text, "No car.%d.model in pack %d for racer %d!", driver->car + 1,
                        driver->packId, i);
            setErrorText(text);
            all = false;
            continue;
        }
        const int32_t index = loadMore(model);
        Car* car = index == -1 ? nullptr : asCar(graph->getObject(index));
        if (car) {
            // A car that gets its index and is attached moves on to the next racer; all other
            // outcomes fall through to the failure below.
            car->setRacerIndex(race->getCarRacerIndex(i));
            if (graph->attach(graph->getRootIndex(), index))
                continue;
        }
        // A model whose root is no car is no car: nothing could drive it.
        if (index != -1) {
            // With an index of -1 no text is set here, so whatever the failed load left stays. A
            // model that loaded but was not attached remains in the graph until loadLevel unloads
            // everything.
            char text[512];
            tscSnprintf(text, sizeof text,
                        car ? "Unable to attach car model %s!" : "Car model %s has no car at its root!",
                        model);
            setErrorText(text);
        }
        all = false;
    }
    if (race)
        race->setLoadingRacer(-1);
    return all;
}

bool LevelLoader::placeCars(RaceRules* race, TrackData* trackData, const char* path) {
    for (int32_t j = 0; j < trackData->getCarCount(); ++j) {
        Car* car = trackData->getCar(j);
        if (!car)
            continue;
        car->setTrackData(trackData);
        // The race may send car j to another grid place; without a race, car 0 takes spawn 0, car
        // 1 spawn 1 and so on.
        const int32_t spawn = race ? race->getCarSpawnIndex(j) : j;
        TSeGraphNode* point = trackData->getSpawnPoint(spawn);
        TSeGraphNode* target = trackData->getSpawnTarget(spawn);
        if (!point || !target) {
            char text[512];
            tscSnprintf(text, sizeof text, "No spawn point SP%02d for the car of racer %d in level %s!",
                        spawn, j, path);
            setErrorText(text);
            return false;
        }
        car->respawn(TrackData::getNodePosition(point), TrackData::getNodePosition(target));
    }
    return true;
}

void LevelLoader::animatePerFrame(TSeGraph* graph) {
    for (TSeGraphIterator it(graph->getRoot()); it.getCurrent(); it.next()) {
        TSeGraphGroup* group = it.getCurrent();
        if (group->getTypeId() != TSE_OBJECT_PRS_ANIMATION_GROUP || group->hasColliders() ||
            group->hasSubtreeColliders())
            continue;
        TSePrsAnimationGroup* animation = static_cast<TSePrsAnimationGroup*>(group);
        // setFrameDriven acts on the selected track, so the loop selects each in turn and the
        // group's own selection is put back afterwards.
        const int32_t current = animation->getCurrentTrackIndex();
        for (int32_t t = 0; t < animation->getTrackCount(); ++t) {
            animation->setCurrentTrack(t);
            animation->setFrameDriven();
        }
        animation->setCurrentTrack(current);
        animation->setCollidable(false);
    }
}

void LevelLoader::releaseTrackData() {
    delete m_trackData;
    m_trackData = nullptr;
}

// --- Base path ---------------------------------------------------------------------------------------

void LevelLoader::setBasePath(const char* path) {
    if (!path || !*path) {
        delete[] m_basePath;
        m_basePath = nullptr;
        return;
    }
    const char* end = nullptr;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            end = p + 1;
    }
    if (!end)
        return;
    // For "cars\red.mdl" end points just past the separator, so length is 5 and "cars/" is stored.
    const size_t length = static_cast<size_t>(end - path);
    // The new text is complete before the old one is freed, so path may point into the current
    // base path, and running out of memory leaves that path unchanged.
    char* base = new (std::nothrow) char[length + 1];
    if (!base)
        return;
    for (size_t i = 0; i < length; ++i) base[i] = path[i] == '\\' ? '/' : path[i];
    base[length] = '\0';
    delete[] m_basePath;
    m_basePath = base;
}

char* LevelLoader::makeDataName(const char* name) const {
    return joinDataName(m_basePath, name);
}

char* LevelLoader::joinDataName(const char* directory, const char* name) {
    if (!name)
        return nullptr;
    const size_t directoryLength = directory ? std::strlen(directory) : 0;
    const size_t nameLength = std::strlen(name);
    char* joined = new (std::nothrow) char[directoryLength + nameLength + 1];
    if (!joined)
        return nullptr;
    if (directoryLength > 0)
        std::memcpy(joined, directory, directoryLength);
    // The two parts are joined with no separator added, so directory has to end in one, as a base
    // path does. The extra byte copies the name's terminator.
    std::memcpy(joined + directoryLength, name, nameLength + 1);
    for (char* p = joined; *p; ++p) {
        if (*p == '\\')
            *p = '/';
    }
    return joined;
}

// --- Listeners and the record reader -----------------------------------------------------------------

void LevelLoader::addLoadListener(LevelLoadListener* listener) {
    addListener(listener);
}

void LevelLoader::removeLoadListener(LevelLoadListener* listener) {
    removeListener(listener);
}

// Passing null also clears the base's loader until getRecordReader next runs and puts the loader's
// own reader back.
void LevelLoader::setRecordReader(LevelRecordReader* reader) {
    m_reader = reader;
    setLoader(reader);
}

LevelRecordReader* LevelLoader::getRecordReader() {
    if (!m_reader) {
        // The loader's own reader is kept while another is in use and taken up again later. If
        // making it fails, the next call tries once more.
        if (!m_ownReader)
            m_ownReader = createReader();
        m_reader = m_ownReader;
        setLoader(m_reader);
    }
    return m_reader;
}

LevelRecordReader* LevelLoader::createReader() {
    return LevelRecordReader::create(getGraph(), this);
}
