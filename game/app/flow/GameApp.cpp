/*
 * Builds the game's object graph at start-up, drives it each frame and takes it down in a fixed
 * order. onInit creates the device, graph and managers from the factories in m_parts, then applies
 * the boot state on the data hub. onTick updates the hub and restarts audio once a scheduled time
 * has passed; onSystemEvent sets that time and the active flag when focus or audio is lost and
 * regained. The hub's current controller is also the current screen, so setScreen needs a live
 * hub.
 */
#include "game/app/flow/GameApp.h"

#include <cstdio>

#include "engine/audio/TScAudio.h"
#include "engine/core/memory/TScMemoryManager.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/physics/colliders/TSeCollisionManager.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/managers/TSeGraphAudioManager.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/managers/TSeVisibilityManager.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "engine/scene/sound/TSeSoundScape.h"
#include "game/app/GameData.h"
#include "game/app/GameDataMount.h"
#include "game/app/GameRandom.h"
#include "game/app/data/PersistentData.h"
#include "game/app/flow/GameState.h"
#include "game/app/flow/MultiplayerSession.h"
#include "game/app/screens/ScreenInterfaces.h"
#include "game/app/sound/SoundManager.h"

namespace {

constexpr const char kFatalInit[] = "Unable to initialize! Please reinstall the game.";
constexpr const char kFatalRendering[] = "Unable to initialize rendering! Please reinstall the game.";
// Steps of the race simulation per second.
constexpr int32_t kTickRate = 25;
// Wait between regaining focus, or an audio interruption, and the restart of audio in onTick.
constexpr int32_t kResumeDelayMs = 1000;
constexpr int32_t kInactiveSleepMs = 25;
// The menu music's state value for the sound manager.
constexpr int32_t kMenuMusicState = 1;
// Change of squared distance per ms that lowers a sound's pitch by 1.0.
constexpr float kDopplerScale = 4.0f;

// The multiplayer run is left out on purpose: onSystemEvent releases its controls on focus loss
// but does not pause it.
bool isPausableRun(int32_t state) {
    return state == STATE_QUICK_RACE_RUNNING || state == STATE_ONLINE_TOURNAMENT_RUNNING ||
           state == STATE_CHAMPIONSHIP_RUNNING || state == STATE_TOURNAMENT_RUNNING ||
           state == STATE_DUEL_RUNNING;
}

// True once `now` is past `time` on the wrapping engine clock.
bool isPast(uint32_t now, uint32_t time) {
    // The signed difference survives the wrap: now = 5 and time = 0xFFFFFFFB give 10, so the time
    // has passed. The two must lie less than 2^31 ms apart.
    return static_cast<int32_t>(now - time) > 0;
}

}  // namespace

GameApp::GameApp(const GameParts& parts) : m_parts(parts) {}

GameApp::~GameApp() = default;

// Combines the fields as digits with bases 12, 31, 24, 60 and 60. Every month counts as 31 days,
// so 1 February 2003 at midnight gives 31 * 86400 = 2678400, and later dates run ahead of the true
// elapsed seconds.
uint32_t GameApp::seedFromDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                               int32_t second) {
    uint32_t seed = 12u * static_cast<uint32_t>(year - 2003) + static_cast<uint32_t>(month - 1);
    seed = seed * 31u + static_cast<uint32_t>(day - 1);
    seed = seed * 24u + static_cast<uint32_t>(hour);
    seed = seed * 60u + static_cast<uint32_t>(minute);
    return seed * 60u + static_cast<uint32_t>(second);
}

void GameApp::onInit() {
    // 1. A fresh start: every field cleared.
    m_device = nullptr;
    m_graph = nullptr;
    m_renderContext = nullptr;
    m_soundScape = nullptr;
    m_ticker = nullptr;
    m_visibility = nullptr;
    m_audioManager = nullptr;
    m_levelLoader = nullptr;
    m_physics = nullptr;
    m_collision = nullptr;
    m_gameData = nullptr;
    m_recordReader = nullptr;
    m_session = nullptr;
    m_raceScreen = nullptr;
    m_loadingScreen = nullptr;
    // -1 means that no resume is scheduled.
    m_audioResumeTime = -1;
    // Has to be true before resumeAudio below, which returns early while the application is
    // inactive.
    m_active = true;
    m_musicInPlay = 0;
    TScCore::setOutOfMemoryFatal(true);

    // 2. One generator for every random decision, seeded from the local date and time.
    TScDateTime* now = TScCore::getDateTime();
    // Without a date the seed is 0, and the random sequence is then the same on each such start.
    const uint32_t seed =
        now ? seedFromDate(now->year, now->month, now->day, now->hour, now->minute, now->second) : 0;
    delete now;
    m_random = SeededGameRandom::create(seed);
    if (!m_random)
        TScCore::fatalError(kFatalInit);

    // 3-11.
    mountGameData();
    // The order matters: the render context needs the device, the record reader needs the graph,
    // and installing needs both the graph and the managers.
    initGraphics();
    createGraph();
    createManagers();
    installManagers();
    // Registered before the boot state is applied, so the listener is already in place for the
    // first state.
    m_gameData->addListener(this);
    m_gameData->applyState(STATE_BOOT);
    m_musicInPlay = 0;
    resumeAudio();
    std::printf("boltrun: started (%dx%d)\n", TScCore::getScreenWidth(), TScCore::getScreenHeight());
    std::fflush(stdout);
}

void GameApp::initGraphics() {
    // A device already in the engine context is kept. The factory's return value is not used; the
    // device is read back from TScCore.
    if (!TScCore::getGraphicsDevice() && m_parts.createGraphicsDevice)
        m_parts.createGraphicsDevice();
    m_device = TScCore::getGraphicsDevice();
    if (!m_device || !TScDevice2DImageManager::create())
        TScCore::fatalError("Unable to initialize GL!");
    if (m_parts.connectImageManager)
        m_parts.connectImageManager(m_device);
    TScCore::clearFrameControllers();
    TScCore::addFrameController(this, 0);
    TScCore::addSystemListener(this, 0);
    m_device->clear(0x000000, TScFixed::fromInt(1), 7);
}

void GameApp::createGraph() {
    m_graph = m_parts.createGraph ? m_parts.createGraph() : nullptr;
    if (!m_graph)
        TScCore::fatalError("Unable to initialize game graph! Please reinstall the game.");
    m_graph->setDefaultBoundsKind(2);
    m_graph->setDefaultGroupBoundsKind(2);
    // Parts not built yet leave their slot empty; parts that fail are fatal.
    if (m_parts.createRenderContext) {
        m_renderContext = m_parts.createRenderContext(m_graph, m_device);
        if (!m_renderContext)
            TScCore::fatalError(kFatalRendering);
        // Textured meshes that would be smooth-shaded draw flat, which the device does faster.
        m_renderContext->setFlatTextured(true);
    }
    if (m_parts.createSoundScape) {
        m_soundScape = m_parts.createSoundScape(m_graph);
        if (!m_soundScape)
            TScCore::fatalError(kFatalRendering);
        m_soundScape->setDopplerScale(TScFixed(kDopplerScale));
    }
}

void GameApp::createManagers() {
    // A part that is not built yet leaves its slot empty; a part that fails is fatal.
    bool failed = false;
    // Returns null both for a missing maker and for one that fails, but only the second sets the
    // flag. The flag accumulates, so one check after all the calls is enough.
    auto make = [&failed](auto maker, auto&&... args) {
        auto* made = maker ? maker(args...) : nullptr;
        failed = failed || (maker && !made);
        return made;
    };
    m_ticker = make(m_parts.createTicker);
    m_visibility = make(m_parts.createVisibilityManager);
    m_audioManager = make(m_parts.createAudioManager);
    m_levelLoader = make(m_parts.createLevelLoader);
    m_collision = make(m_parts.createCollisionManager);
    m_gameData = GameData::create("BRD.ini", m_random, this);
    // The record reader is built from the level loader and is handed back to it, so without a
    // loader there is none.
    if (m_levelLoader) {
        m_recordReader = make(m_parts.createRecordReader, m_graph, m_levelLoader);
        if (m_recordReader)
            m_levelLoader->setRecordReader(m_recordReader);
    }
    // Physics takes the hub's resource stack, so the hub has to be created first.
    if (m_gameData)
        m_physics = make(m_parts.createPhysicsManager, m_gameData->getResourceStack());
    // The ticker, visibility manager, audio manager and hub are required. The level loader, record
    // reader, collision and physics may be absent if they have no maker.
    if (failed || !m_ticker || !m_visibility || !m_audioManager || !m_gameData)
        TScCore::fatalError(kFatalInit);
    m_gameData->setRaceModeFactory(m_parts.raceModes);
    m_ticker->setRate(kTickRate);
}

// Optional managers may be null here, which leaves their slot empty. onDeinit clears the same
// seven slots, so a slot added here needs its counterpart there.
void GameApp::installManagers() {
    m_graph->setTicker(m_ticker);
    m_graph->setVisibilityManager(m_visibility);
    m_graph->setAudioManager(m_audioManager);
    m_graph->setResourceManager(m_levelLoader);
    m_graph->setPhysicsManager(m_physics);
    m_graph->setCollisionManager(m_collision);
    m_graph->setStateManager(m_gameData);
}

// Safe to run with parts that were never made: the hub and graph are tested before use, and
// deleting null does nothing.
void GameApp::onDeinit() {
    // The screen is left and deleted before what it uses goes.
    if (m_gameData)
        setScreen(nullptr);
    if (m_gameData)
        m_gameData->releaseRace();
    // Done while the hub and graph still exist, because switching off releases the race and takes
    // the session out of the graph.
    setNetworkEnabled(false);
    delete m_random;
    m_random = nullptr;
    TScCore::removeFrameController(this);
    TScCore::removeSystemListener(this);
    // The managers and the hub hold the graph: out of its slots and deleted before it goes.
    if (m_graph) {
        m_graph->setTicker(nullptr);
        m_graph->setVisibilityManager(nullptr);
        m_graph->setAudioManager(nullptr);
        m_graph->setResourceManager(nullptr);
        m_graph->setPhysicsManager(nullptr);
        m_graph->setCollisionManager(nullptr);
        m_graph->setStateManager(nullptr);
    }
    delete m_ticker;
    delete m_visibility;
    delete m_audioManager;
    delete m_levelLoader;
    delete m_collision;
    delete m_physics;
    delete m_gameData;
    delete m_recordReader;
    m_ticker = nullptr;
    m_visibility = nullptr;
    m_audioManager = nullptr;
    m_levelLoader = nullptr;
    m_collision = nullptr;
    m_physics = nullptr;
    m_gameData = nullptr;
    m_recordReader = nullptr;
    delete m_graph;
    m_graph = nullptr;
    delete m_renderContext;
    m_renderContext = nullptr;
    delete m_soundScape;
    m_soundScape = nullptr;

    std::printf("boltrun: stopped after %d frames\n", m_frames);
    // The heap counts in words of 4 bytes, hence the factor.
    TScContext* context = TScCore::getContext();
    if (context && context->heap)
        std::printf("boltrun: heap peak %d of %d bytes\n", context->heap->getPeakUsedWords() * 4,
                    context->heap->getTotalWords() * 4);
    std::fflush(stdout);
}

void GameApp::onTick() {
    ++m_frames;
    const uint32_t now = static_cast<uint32_t>(TScCore::getTick());
    // The hub is updated even while the application is inactive; only the audio check below is
    // skipped.
    m_gameData->update();
    if (!m_active) {
        TScCore::sleep(kInactiveSleepMs);
        // Read again after the sleep, so that focus regained by then lets this frame go on to the
        // audio check.
        if (!m_active) {
            m_device->invalidateRect(nullptr);
            return;
        }
    }
    // resumeAudio clears the time only if it goes ahead. With both sound and music switched off
    // the time stays set, and the attempt is repeated each frame.
    if (m_audioResumeTime != -1 && isPast(now, static_cast<uint32_t>(m_audioResumeTime)))
        resumeAudio();
    m_device->invalidateRect(nullptr);
}

bool GameApp::onSystemEvent(int32_t type, int32_t, int32_t) {
    const int32_t state = m_gameData ? m_gameData->getState() : 0;
    const bool pausable = isPausableRun(state);
    switch (type) {
        case TSC_EVENT_FOCUS_LOST:
            m_active = false;
            // A paused race keeps the backlight on. The override flag records this, so that
            // regaining focus restores power saving only if it was changed here.
            if (pausable && m_raceScreen) {
                m_raceScreen->pause();
                setPowerMode(kPowerOn);
                m_powerOverride = true;
            }
            // A multiplayer race runs on, but held controls must still be let go when the window
            // loses focus.
            if ((pausable || state == STATE_MP_RUNNING) && m_raceScreen)
                m_raceScreen->releaseControls();
            stopAudio();
            m_audioSuspended = true;
            break;
        case TSC_EVENT_FOCUS_GAINED:
            m_active = true;
            if (m_audioSuspended) {
                m_audioSuspended = false;
                if (pausable) {
                    // Leaving the race's pause brings the audio back.
                    m_audioResumeTime = -1;
                    if (m_raceScreen)
                        m_raceScreen->setAudioResumePending(true);
                } else {
                    // Focus regained at tick 5000 sets 6000, and the first active frame with a
                    // later tick resumes the audio.
                    m_audioResumeTime = TScCore::getTick() + kResumeDelayMs;
                }
            }
            if (m_powerOverride) {
                setPowerMode(kPowerSaving);
                m_powerOverride = false;
            }
            break;
        case TSC_EVENT_AUDIO_INTERRUPTED:
            stopAudio();
            // Needs no focus change to recover. If the application is inactive, onTick does not
            // reach the check until focus returns.
            m_audioResumeTime = TScCore::getTick() + kResumeDelayMs;
            break;
        case TSC_EVENT_CLOSE:
            if (m_gameData)
                m_gameData->TScAppState::requestState(STATE_QUIT, 0);
            break;
        case TSC_EVENT_DEVICE_RESET:
            TScCore::exit();
            break;
        default:
            break;
    }
    return false;
}

// Leaves an earlier remembered order alone when no menu music plays, so a focus loss right after
// an interruption does not erase it.
void GameApp::rememberMusic() {
    SoundManager* sound = m_gameData ? m_gameData->getSoundManager() : nullptr;
    if (sound && sound->isMusicPlaying() && sound->getMusicState() == kMenuMusicState) {
        m_musicInterrupted = true;
        m_rememberedOrder = static_cast<int16_t>(sound->getMusicOrder());
    }
}

void GameApp::stopAudio() {
    // Has to come before stopAll, since the playing state and order are read from the running
    // music.
    rememberMusic();
    TScAudio::stopAll();
    TScAudio::suspendOutput();
}

void GameApp::onLevelLoadFailed() {
    TScCore::fatalError(m_levelLoader ? m_levelLoader->getLastError() : "Unable to load the level.");
}

// Does nothing while inactive or when the save data has both sound and music off. Without save
// data it goes ahead.
void GameApp::resumeAudio() {
    const PersistentData* save = m_gameData ? m_gameData->getSaveData() : nullptr;
    if (!m_active || (save && !save->isSoundEnabled() && !save->isMusicEnabled()))
        return;
    m_audioResumeTime = -1;
    TScAudio::setOutputFormat(nullptr, 6, 0);
    if (m_soundScape)
        m_soundScape->reset();
    if (m_musicInterrupted) {
        if (SoundManager* sound = m_gameData ? m_gameData->getSoundManager() : nullptr)
            sound->playMusic(m_rememberedOrder, kMenuMusicState, -1, -1);
        // Cleared even if there was no sound manager to play the music, so a remembered order is
        // used for one resume at most.
        m_musicInterrupted = false;
    }
}

// Unlike stopAudio, this and suspendOutput do not remember the menu music, so a later resume does
// not restart it on their account.
void GameApp::stopAll() {
    TScAudio::stopAll();
}

void GameApp::suspendOutput() {
    TScAudio::suspendOutput();
}

TSeScreen* GameApp::getScreen() const {
    return m_gameData ? m_gameData->getInputController() : nullptr;
}

// The old screen is detached from the hub before it is deleted, and the typed views are cleared
// with it so that they cannot dangle. Both views are null on return. Passing the current screen
// detaches and sets it again without deleting it.
void GameApp::setScreen(MenuScreen* screen) {
    TSeScreen* old = getScreen();
    m_gameData->setController(nullptr);
    m_raceScreen = nullptr;
    m_loadingScreen = nullptr;
    if (old != screen)
        delete old;
    m_gameData->setController(screen);
}

void GameApp::setPowerMode(uint32_t word) {
    TScCore::setPowerMode(word);
}

// Asking for the state already in force changes nothing. Switching on requires a working
// startNetwork, while a missing session factory just leaves networking on without a session.
bool GameApp::setNetworkEnabled(bool on) {
    if (on && !m_networkEnabled) {
        if (!m_parts.startNetwork || !m_parts.startNetwork())
            TScCore::fatalError("Cannot initialize network!");
        m_networkEnabled = true;
        if (m_parts.createSession) {
            m_session = m_parts.createSession(MultiplayerSession::KIND_IP);
            if (!m_session || !m_session->init()) {
                delete m_session;
                m_session = nullptr;
                TScCore::fatalError("Cannot initialize communication!");
            }
            m_graph->setSession(m_session);
        }
    } else if (!on && m_networkEnabled) {
        // The race is released while its session still exists.
        if (m_gameData)
            m_gameData->releaseRace();
        if (m_graph)
            m_graph->setSession(nullptr);
        // The session's destructor still needs the network scheduler.
        delete m_session;
        m_session = nullptr;
        if (m_parts.stopNetwork)
            m_parts.stopNetwork();
        m_networkEnabled = false;
    }
    return m_networkEnabled;
}

// Gives 0 before onInit has made the generator and after onDeinit has deleted it.
uint32_t GameApp::random() {
    return m_random ? m_random->next() : 0;
}
