/*
 * Builds, drives and tears down the objects the whole game shares. Construction follows their
 * dependencies: the settings name the save file, the save configures the sound, and the registry
 * and roster come after. Each frame, update() runs the race, the pending sound stops and the state
 * machine before the screen, while input reaches the same screen through the chain. State changes
 * made with a blank time pass through applyState() twice, with the pending blank time telling the
 * two passes apart.
 */
#include "game/app/GameData.h"

#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScInputMultiplexer.h"
#include "engine/gui/TSeScreen.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ChampionshipData.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/GameInputDispatcher.h"
#include "game/app/flow/GameState.h"
#include "game/app/sound/SoundManager.h"

namespace {
// The local player and, in a two-device race, the remote one.
constexpr int32_t kPlayerSlots = 2;
}  // namespace

// Returns a complete hub or null. Later failures delete the half-built hub, so the destructor has
// to cope with members that are still null; only the stack and the settings end in a fatal error.
GameData* GameData::create(const char* settingsFileName, GameRandom* random, GameAudioControl* audio) {
    GameData* data = new (std::nothrow) GameData(random, audio);
    if (!data)
        return nullptr;
    if (!data->init()) {
        delete data;
        return nullptr;
    }
    data->m_stack = ResourceStack::create();
    if (!data->m_stack)
        TScCore::fatalError("Unable to construct data resource composite.");
    data->m_settings = GameResourceDatabase::createFromFile(settingsFileName);
    if (!data->m_settings || !data->m_stack->push(data->m_settings))
        TScCore::fatalError("Unable to construct core data resource.");

    // The file name is looked up in the settings pushed just above, so the push has to come first.
    data->m_saveData = PersistentData::create(data, data->m_stack->getString("persistent.data.file"));
    if (data->m_saveData && data->createSoundManager())
        data->m_registry = ContentRegistry::create(data);
    if (data->m_registry)
        data->m_roster = OpponentRoster::create(kPlayerSlots);
    // One test covers the whole chain: a missing save, sound manager or registry means the next
    // step is skipped, which leaves the roster null too.
    if (!data->m_roster) {
        delete data;
        return nullptr;
    }
    // The settings were loaded before the registry existed, so their text source can only be set
    // now.
    data->m_settings->setTextSource(data->m_registry);
    if (Profile* profile = data->getCurrentProfile())
        data->m_roster->loadPackDrivers(data->getCurrentPack(), profile);
    if (!data->createInputChain()) {
        delete data;
        return nullptr;
    }
    return data;
}

// Reads the save data without a null check, so the save must have been created before this runs.
bool GameData::createSoundManager() {
    m_soundManager = SoundManager::create(this, m_stack);
    if (!m_soundManager)
        return false;
    m_soundManager->setMusicVolume(TScFixed::fromRaw(m_saveData->getMusicVolume()));
    m_soundManager->setEffectsVolume(TScFixed::fromRaw(m_saveData->getEffectsVolume()));
    m_soundManager->setEffectsEnabled(m_saveData->isSoundEnabled());
    m_soundManager->setVibrationStrength(TScFixed::fromRaw(m_saveData->getVibrationStrength()));
    m_soundManager->setVibrationEnabled(m_saveData->isVibrationEnabled());
    return true;
}

bool GameData::createInputChain() {
    m_inputRoot = new (std::nothrow) TScInputMultiplexer();
    m_touchKeys = new (std::nothrow) TScTouchKeyMapper();
    m_dispatcher = new (std::nothrow) GameInputDispatcher();
    if (!m_inputRoot || !m_touchKeys || !m_dispatcher)
        return false;
    // The mapper has no zones, so it never turns the stylus into keys.
    return m_inputRoot->addListener(m_dispatcher, 0) && m_inputRoot->addListener(m_touchKeys, 0) &&
           m_dispatcher->addListener(this, 0) && TScCore::addInputListener(m_inputRoot, 0);
}

// Also cleans up a chain that was only partly built, as any link may be null.
void GameData::destroyInputChain() {
    // The engine must not keep the root once it is gone.
    if (m_inputRoot)
        TScCore::removeInputListener(m_inputRoot);
    TScInputMultiplexer* const links[] = {m_inputRoot, m_touchKeys, m_dispatcher};
    // All links drop their listeners before the first one is deleted, so none is left pointing at
    // a deleted neighbour or at this hub.
    for (TScInputMultiplexer* link : links) {
        if (link)
            link->clearListeners();
    }
    delete m_inputRoot;
    delete m_touchKeys;
    delete m_dispatcher;
    m_inputRoot = nullptr;
    m_touchKeys = nullptr;
    m_dispatcher = nullptr;
}

// The menu resources leave the stack before it is deleted, and the sound manager goes before the
// stack it was created with.
GameData::~GameData() {
    releaseRace();
    delete m_contentList;
    delete m_championship;
    delete m_roster;
    // The save is written here, before the packs go.
    delete m_saveData;
    delete m_registry;
    unloadMenuResources();
    delete m_soundManager;
    delete m_stack;
    delete m_settings;
    destroyInputChain();
}

// With requestState(5, 100, 200) made in state 3, the first call comes after 100 ms, shows the
// blank state and asks for 5 in another 200 ms. The second call finds no blank time, stores 3 as
// the old state and enters 5.
void GameData::applyState(int32_t state) {
    if (m_blankTime != 0) {
        const int32_t blank = m_blankTime;
        // Cleared before the target is requested again, or the second pass would blank once more
        // and never arrive.
        m_blankTime = 0;
        // The qualified call matters: the setState() of this class leads back here and would
        // recurse.
        TScAppState::setState(STATE_BLANK);
        // A blank time of 1 is only the marker for a minimal blank, so it becomes no delay at all.
        TScAppState::requestState(state, blank < 2 ? 0 : blank);
        return;
    }
    // The listeners hear of the change from the state the blank was asked for in.
    if (m_previousState != -1)
        storeState(m_previousState);
    m_previousState = -1;
    TScAppState::setState(state);
}

void GameData::requestState(int32_t state, int32_t delayMs, int32_t blankMs) {
    m_previousState = getState();
    // Zero means that no blank is pending, so the shortest request is stored as 1.
    m_blankTime = blankMs > 0 ? blankMs : 1;
    TScAppState::requestState(state, delayMs);
}

void GameData::switchState(int32_t state) {
    m_previousState = getState();
    m_blankTime = 1;
    applyState(state);
}

void GameData::setController(TSeScreen* screen) {
    if (m_screen)
        m_screen->leave();
    // Set before enter(), so code run from there already finds the new screen as the current one.
    m_screen = screen;
    if (screen)
        screen->enter();
}

void GameData::update() {
    if (m_raceMode)
        m_raceMode->update();
    if (m_soundManager)
        m_soundManager->applyPendingStops();
    // State changes come before the screen's turn, so a screen installed by one is updated and
    // painted in the same frame.
    TScAppState::update();
    if (m_screen) {
        m_screen->update();
        m_screen->paint();
    }
}

int32_t GameData::onPointerDown(TScPointerEvent* event) {
    if (m_screen)
        m_screen->onPointerDown(event->x, event->y);
    return 0;
}

int32_t GameData::onPointerMove(TScPointerEvent* event) {
    if (m_screen)
        m_screen->onPointerMove(event->x, event->y);
    return 0;
}

int32_t GameData::onPointerUp(TScPointerEvent* event) {
    if (m_screen)
        m_screen->onPointerUp(event->x, event->y);
    return 0;
}

int32_t GameData::onKeyDown(TScKeyEvent* event) {
    if (m_screen)
        tseRouteKey(*m_screen, event->key, true);
    return 0;
}

int32_t GameData::onKeyUp(TScKeyEvent* event) {
    if (m_screen)
        tseRouteKey(*m_screen, event->key, false);
    return 0;
}

void GameData::setRaceMode(RaceRules* mode) {
    // Passing the current mode again must not delete it, as the pointer is kept.
    if (mode != m_raceMode)
        delete m_raceMode;
    m_raceMode = mode;
}

void GameData::releaseRace() {
    setRaceMode(nullptr);
}

RaceRules* GameData::createSingleRace(RaceType type, int32_t racers, int32_t laps) {
    // The old mode goes before the new one is made, so the two never coexist, and a missing or
    // failing maker leaves null.
    releaseRace();
    if (m_raceModes.createSingle)
        setRaceMode(m_raceModes.createSingle(type, racers, laps, getGraph()));
    return m_raceMode;
}

TournamentRace* GameData::createTournamentRace(int32_t ladderSize, int32_t laps) {
    releaseRace();
    TournamentRace* race =
        m_raceModes.createTournament ? m_raceModes.createTournament(ladderSize, laps, getGraph()) : nullptr;
    setRaceMode(race);
    return race;
}

MultiplayerRace* GameData::createMultiplayerRace(int32_t racers, int32_t laps, bool host) {
    releaseRace();
    MultiplayerRace* race = m_raceModes.createMultiplayer
                                ? m_raceModes.createMultiplayer(racers, laps, getGraph(), host)
                                : nullptr;
    setRaceMode(race);
    if (race && m_roster) {
        // These slots exist because the roster is created with kPlayerSlots, which is 2.
        race->setRacerDriver(0, m_roster->getSlot(0));
        race->setRacerDriver(1, m_roster->getSlot(1));
    }
    return race;
}

bool GameData::loadMenuResources() {
    if (m_menuResources)
        return true;
    const char* name = m_stack->getString("menu.common");
    m_menuResources = name ? GameResourceDatabase::createFromFile(name) : nullptr;
    if (m_menuResources && m_stack->push(m_menuResources)) {
        m_menuResources->setTextSource(m_registry);
        return true;
    }
    // Reached for a missing name, a failed load or a refused push. Only the last leaves an object
    // to delete; deleting null does nothing.
    delete m_menuResources;
    m_menuResources = nullptr;
    gameTrace("Cannot initialize common menu resources (menu.common)");
    return false;
}

void GameData::unloadMenuResources() {
    if (!m_menuResources)
        return;
    // Taken off the stack before deletion, so lookups cannot reach a deleted database.
    if (m_stack)
        m_stack->remove(m_menuResources);
    delete m_menuResources;
    m_menuResources = nullptr;
}

Profile* GameData::getCurrentProfile() const {
    return m_saveData ? m_saveData->getProfile(m_saveData->getCurrentProfileSlot()) : nullptr;
}

ContentPack* GameData::getCurrentPack() const {
    const Profile* profile = getCurrentProfile();
    return profile && m_registry ? m_registry->getPack(profile->getCurrentPack()) : nullptr;
}

PackProgress* GameData::getCurrentPackProgress() const {
    Profile* profile = getCurrentProfile();
    const ContentPack* pack = getCurrentPack();
    return profile && pack ? profile->getPackProgress(pack->getId()) : nullptr;
}

bool GameData::loadChampionship(uint16_t packId) {
    // The old data is dropped even if the new pack's cannot be made.
    delete m_championship;
    m_championship = ChampionshipData::create(this, packId);
    return m_championship != nullptr;
}

void GameData::setContentList(ContentList* list) {
    if (list != m_contentList)
        delete m_contentList;
    m_contentList = list;
}

void GameData::releaseContentList() {
    setContentList(nullptr);
}
