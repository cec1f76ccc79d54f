#pragma once
// The application object, the root of the game. onInit builds the game graph with its managers and
// the data hub, and starts the state flow; every frame goes to the hub; system events pause and
// resume audio and races as the window loses and regains the focus; onStateChange makes the
// screen of each new state from one table of the 89 states; the race flow carries a race from
// its loading screen to the bookkeeping at its end.
//
// Owns the graph, its managers, the hub, the random generator and the session. The graphics
// device belongs to the engine context; the current screen is owned through the hub's current
// controller. Main thread only.

#include <cstdint>

#include "engine/core/shell/TScApp.h"
#include "engine/core/shell/TScListener.h"
#include "game/app/GameAudioControl.h"
#include "game/app/flow/GameParts.h"
#include "game/app/flow/LevelLoading.h"

class CarSelectScreen;
class GameData;
class ImageScreen;
class LoadingScreen;
class MenuScreen;
class PackProgress;
class RaceScreen;
class SeededGameRandom;
class TScGraphicsDevice;
class TSeScreen;
struct DriverSettings;

class GameApp : public TScApp,
                public TScSystemListener,
                public TScAppStateListener,
                public LevelLoadListener,
                public TScFrameController,
                public GameAudioControl {
public:
    // The two power words: the backlight kept on, and the device's own time-outs.
    static constexpr uint32_t kPowerOn = 19114;
    static constexpr uint32_t kPowerSaving = 63460;
    // The loading screen stays at least this long.
    static constexpr int32_t kMinimumLoadingMs = 750;

    explicit GameApp(const GameParts& parts);
    ~GameApp() override;

    // --- TScApp ------------------------------------------------------------------------------
    // Eleven steps; every failure is fatal.
    void onInit() override;
    void onDeinit() override;

    // --- Engine listeners --------------------------------------------------------------------
    // Never consumes an event.
    bool onSystemEvent(int32_t type, int32_t param1, int32_t param2) override;
    // The entry action of the new state (a value above 88 does nothing).
    void onStateChange(int32_t oldState, int32_t newState) override;
    void onLevelLoaded() override {}
    void onLevelLoadFailed() override;
    void onTick() override;

    // --- Audio (also the hub's audio control) ---------------------------------------------
    void resumeAudio() override;
    void stopAll() override;
    void suspendOutput() override;
    // Order -1 keeps the menu music going; 0 loops orders 1-12.
    void playMenuMusic(int16_t order);
    void playBarMusic(bool continueMusic);

    // --- Screens, power, networking, random ---------------------------------------------------
    // The old screen leaves and is deleted, then the new one (null: none) enters.
    void setScreen(MenuScreen* screen);
    void setPowerMode(uint32_t word);
    // True when networking is on afterwards.
    bool setNetworkEnabled(bool on);
    uint32_t random();

    // --- Race flow -----------------------------------------------------------------------------
    void beginRaceLoading(int32_t loadState, int32_t loadedState);
    void loadRace();
    void finishRaceLoading(int32_t runState);
    void startRace(int32_t endState);
    void finishRace(int32_t state, bool record, bool updateProfile);

    // --- Inspection ----------------------------------------------------------------------------
    GameData* getGameData() const { return m_gameData; }
    TSeGraph* getGraph() const { return m_graph; }
    TSeRenderContext* getRenderContext() const { return m_renderContext; }
    TSeSoundScape* getSoundScape() const { return m_soundScape; }
    TSeScreen* getScreen() const;
    int32_t getMusicInPlay() const { return m_musicInPlay; }
    int32_t getAudioResumeTime() const { return m_audioResumeTime; }
    bool isAudioSuspended() const { return m_audioSuspended; }
    bool isMusicInterrupted() const { return m_musicInterrupted; }
    int16_t getRememberedOrder() const { return m_rememberedOrder; }
    bool isActive() const { return m_active; }
    bool isNetworkEnabled() const { return m_networkEnabled; }
    uint32_t getLoadStart() const { return m_loadStart; }
    // The seed of the random generator: seconds since 2003-01-01 00:00:00 local time, 32-bit.
    static uint32_t seedFromDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                 int32_t second);

private:
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // onInit's steps.
    void initGraphics();
    // The graph, then what renders and hears it.
    void createGraph();
    void createManagers();
    void installManagers();

    // The state table (GameAppStates.cpp).
    void runEntryAction(int32_t oldState, int32_t newState);
    void runAction(int32_t action, int32_t state);
    // Makes the screen of the class for the state; null (with a trace line) when that screen
    // has not been built yet; fatal when its initialisation fails.
    MenuScreen* makeScreen(int32_t screenClass, int32_t state);
    void showScreen(int32_t screenClass, int32_t state, int32_t next, int32_t back);
    // The splash picture, its end time and fades from the settings of state 1 or 2.
    void showSplash(int32_t state, ImageScreen* screen);
    // The race-end bookkeeping.
    void endChampionshipRace();
    void endTournamentRace();
    void endDuel();
    void endMultiplayerRace();
    // Advances the progress's episode when its advance flag is set.
    void advance(PackProgress* progress);
    // Unlocks racer 1's car in the save data, the progress and the profile, and shows it.
    void unlockOpponentCar(PackProgress* progress);
    void showUnlockedCar(uint16_t packId, int32_t car, int32_t next);
    void requestNow(int32_t state);
    // The score tables and profile records of a finished race (finishRace's steps 2-5).
    void recordResults(int32_t state, bool updateProfile);
    // Remembers the music position for the next resume when menu music plays.
    void rememberMusic();
    void stopAudio();

    GameParts m_parts;
    TScGraphicsDevice* m_device = nullptr;
    TSeGraph* m_graph = nullptr;
    TSeRenderContext* m_renderContext = nullptr;
    TSeSoundScape* m_soundScape = nullptr;
    TSeGraphTicker* m_ticker = nullptr;
    TSeVisibilityManager* m_visibility = nullptr;
    TSeGraphAudioManager* m_audioManager = nullptr;
    LevelLoader* m_levelLoader = nullptr;
    TSePhysicsManager* m_physics = nullptr;
    TSeCollisionManager* m_collision = nullptr;
    GameData* m_gameData = nullptr;
    LevelRecordReader* m_recordReader = nullptr;
    MultiplayerSession* m_session = nullptr;
    // Typed views of the current screen while it is one of these.
    RaceScreen* m_raceScreen = nullptr;
    LoadingScreen* m_loadingScreen = nullptr;
    uint32_t m_loadStart = 0;
    // 0 none, 1 the menu module, 2 the bar module.
    int32_t m_musicInPlay = 0;
    int32_t m_audioResumeTime = -1;
    bool m_audioSuspended = false;
    bool m_powerOverride = false;
    bool m_musicInterrupted = false;
    int16_t m_rememberedOrder = 0;
    bool m_active = true;
    SeededGameRandom* m_random = nullptr;
    bool m_networkEnabled = false;
    int32_t m_frames = 0;
};
