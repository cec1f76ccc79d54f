#pragma once
// The game-wide hub of game data: it owns the settings stack with the game settings at its
// bottom, the common menu resources while menus are shown, the save data, the content registry,
// the opponent roster, the championship data of one pack and the content list of the selection
// screens. Game code reaches any of them through it. The application creates it once, hands it
// its one random generator and its audio controls (neither owned), and deletes it at exit.
//
// The state machine, the input chain, the race mode and the sound manager join this hub with the
// application and the scene graph; GameData then also takes the graph's state-manager role.

#include <cstdint>

#include "game/app/GameRandom.h"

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

class GameData {
public:
    // Builds the hub from the settings file `settingsFileName`: the stack (fatal "Unable to
    // construct data resource composite."), the game settings (fatal "Unable to construct core
    // data resource."), the save data named by "persistent.data.file", the content registry with
    // its pack scan, and the roster with the drivers of the current profile's pack. Null when
    // the object, the registry or the roster cannot be made.
    static GameData* create(const char* settingsFileName, GameRandom* random, GameAudioControl* audio);
    ~GameData();

    // The next value of the game's one random generator.
    uint32_t random() { return m_random->next(); }
    GameRandom* getRandom() const { return m_random; }
    // Null when the application gave none.
    GameAudioControl* getAudio() const { return m_audio; }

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
