#pragma once
// The game-wide hub: the application state machine with its blank-screen transition, the current
// screen, the current race mode and every game data object (the settings stack with the game
// settings at its bottom, the common menu resources while menus are shown, the sound manager, the
// save data, the content registry, the opponent roster, the championship data of one pack and the
// content list of the selection screens), and the input chain that routes input to the current
// screen. It sits in the game graph's state-manager slot, so whatever holds the graph reaches it.
// The application creates it once, hands it its one random generator and its audio controls
// (neither owned), drives it once per frame and deletes it at exit. Main thread only.

#include <cstdint>

#include "engine/core/shell/TScListener.h"
#include "engine/scene/managers/TSeGraphStateManager.h"
#include "game/app/GameRandom.h"
#include "game/app/flow/RaceRules.h"

class ChampionshipData;
class ContentList;
class ContentPack;
class ContentRegistry;
class GameAudioControl;
class GameResourceDatabase;
class OpponentRoster;
class PackProgress;
class PersistentData;
class Profile;
class ResourceStack;
class GameInputDispatcher;
class SoundManager;
class TScInputMultiplexer;
class TScTouchKeyMapper;

class GameData : public TSeGraphStateManager, public TScInputListener {
public:
    using TScAppState::requestState;

    // Builds the hub from the settings file `settingsFileName`: the stack (fatal "Unable to
    // construct data resource composite."), the game settings (fatal "Unable to construct core
    // data resource."), the save data named by "persistent.data.file", the sound manager with the
    // save data's volumes and switches, the content registry with its pack scan, the roster with
    // the drivers of the current profile's pack, and the input chain, registered with the engine.
    // Null when the object, its state machine, the sound manager, the registry, the roster or the
    // input chain cannot be made.
    static GameData* create(const char* settingsFileName, GameRandom* random, GameAudioControl* audio);
    ~GameData() override;

    // --- State machine and screen ----------------------------------------------------------------
    // The state-setting slot of the machine: with a blank time pending, the blank state at once and
    // the target after the blank time; otherwise the target, told to the listeners as a change
    // from the state the blank was requested in.
    void setState(int32_t state) override { applyState(state); }
    void applyState(int32_t state);
    // `state` after `delayMs`, with the blank state shown for `blankMs` (at least 1) before it.
    void requestState(int32_t state, int32_t delayMs, int32_t blankMs);
    // The blank state at once and `state` at the next update.
    void switchState(int32_t state);
    // The old screen leaves, the new one (null: none) enters. Screens are not engine listeners:
    // the hub forwards input itself. Not owned.
    void setController(TSeScreen* screen);
    void setInputController(TSeScreen* screen) override { setController(screen); }
    TSeScreen* getInputController() const override { return m_screen; }
    // Once per frame: the race mode, the sound stops asked for by other threads, a due state
    // request, then the screen's update and paint.
    void update() override;
    int32_t getBlankTime() const { return m_blankTime; }
    int32_t getPreviousState() const { return m_previousState; }

    // --- Input (the end of the chain): to the current screen, dropped without one -------------
    int32_t onPointerDown(TScPointerEvent* event) override;
    int32_t onPointerMove(TScPointerEvent* event) override;
    int32_t onPointerUp(TScPointerEvent* event) override;
    // Platform key codes to the screen's key operations, engine key codes to its control keys.
    int32_t onKeyDown(TScKeyEvent* event) override;
    int32_t onKeyUp(TScKeyEvent* event) override;
    TScInputMultiplexer* getInputRoot() const { return m_inputRoot; }

    // --- Race mode ---------------------------------------------------------------------------------
    RaceRules* getRaceMode() const { return m_raceMode; }
    void releaseRace();
    // Each replaces the race mode by a new one made by the installed makers; null (and no race
    // mode) when that maker is not installed or fails.
    RaceRules* createSingleRace(RaceType type, int32_t racers, int32_t laps);
    TournamentRace* createTournamentRace(int32_t ladderSize, int32_t laps);
    // The roster's player slots 0 and 1 drive racers 0 and 1.
    MultiplayerRace* createMultiplayerRace(int32_t racers, int32_t laps, bool host);
    void setRaceModeFactory(const RaceModeFactory& factory) { m_raceModes = factory; }
    // Takes the mode (owned from now on), deleting the previous one.
    void setRaceMode(RaceRules* mode);

    // The next value of the game's one random generator.
    uint32_t random() { return m_random->next(); }
    GameRandom* getRandom() const { return m_random; }
    // Null when the application gave none.
    GameAudioControl* getAudio() const { return m_audio; }

    SoundManager* getSoundManager() const { return m_soundManager; }
    ResourceStack* getResourceStack() const { return m_stack; }
    GameResourceDatabase* getGameSettings() const { return m_settings; }
    GameResourceDatabase* getMenuResources() const { return m_menuResources; }
    PersistentData* getSaveData() const { return m_saveData; }
    ContentRegistry* getContentRegistry() const { return m_registry; }
    OpponentRoster* getOpponentRoster() const { return m_roster; }
    ChampionshipData* getChampionship() const { return m_championship; }
    ContentList* getContentList() const { return m_contentList; }

    // Loads the database named by "menu.common" and pushes it, unless it is loaded; false (with
    // a trace line) when it cannot be loaded.
    bool loadMenuResources();
    void unloadMenuResources();

    // The save data's current profile; null when none is selected.
    Profile* getCurrentProfile() const;
    // The pack the current profile shows (its current pack); null without a profile or pack.
    ContentPack* getCurrentPack() const;
    // The current profile's progress in its current pack; null when there is none.
    PackProgress* getCurrentPackProgress() const;

    // Replaces the championship data by that of the pack; false (and none) when it cannot be made.
    bool loadChampionship(uint16_t packId);
    // Takes the list (owned from now on), deleting the previous one.
    void setContentList(ContentList* list);
    void releaseContentList();

    // Which high-score table the table screen shows: kind (0 lap times, 1 race times, 2 stunt
    // jumps, 3 hall of fame) and index.
    uint8_t getHighScoreKind() const { return m_highScoreKind; }
    uint8_t getHighScoreIndex() const { return m_highScoreIndex; }
    void setHighScoreSelection(uint8_t kind, uint8_t index) {
        m_highScoreKind = kind;
        m_highScoreIndex = index;
    }

private:
    GameData(GameRandom* random, GameAudioControl* audio) : m_random(random), m_audio(audio) {}
    GameData(const GameData&) = delete;
    GameData& operator=(const GameData&) = delete;
    // The sound manager with the save data's volumes and switches; false when it cannot be made.
    bool createSoundManager();
    // Root (registered with the engine) -> dispatcher and touch-key mapper -> this hub.
    bool createInputChain();
    void destroyInputChain();

    RaceRules* m_raceMode = nullptr;
    SoundManager* m_soundManager = nullptr;
    TSeScreen* m_screen = nullptr;
    int32_t m_blankTime = 0;
    int32_t m_previousState = -1;
    TScInputMultiplexer* m_inputRoot = nullptr;
    TScTouchKeyMapper* m_touchKeys = nullptr;
    GameInputDispatcher* m_dispatcher = nullptr;
    RaceModeFactory m_raceModes;
    GameRandom* m_random;
    GameAudioControl* m_audio;
    GameResourceDatabase* m_settings = nullptr;
    ResourceStack* m_stack = nullptr;
    GameResourceDatabase* m_menuResources = nullptr;
    PersistentData* m_saveData = nullptr;
    ContentRegistry* m_registry = nullptr;
    OpponentRoster* m_roster = nullptr;
    ChampionshipData* m_championship = nullptr;
    ContentList* m_contentList = nullptr;
    uint8_t m_highScoreKind = 0;
    uint8_t m_highScoreIndex = 0;
};
