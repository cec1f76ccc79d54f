#pragma once
// One content pack: a compressed library "BRD_pack_*.cfl" holding a descriptor "pack.ini", a
// settings file of the pack's data and its string tables. The pack mounts its library and loads
// its data and strings on first use; every getter that loads brings the pack's data to the top
// of the resource stack and reads through the stack, so a pack overrides the game settings while
// it is used. Indices taken and returned are 0-based; the keys count from 1. The registry owns
// every pack.

#include <cstdarg>
#include <cstdint>

#include "engine/core/text/TScPrintf.h"

class ContentRegistry;
class GameData;
class GameRandom;
class GameResourceDatabase;
class ResourceStack;
class TSc2DImage;
class TScSettings;

// What it takes to beat a driver for its car: track indices are 0-based, 0xFFFF for none.
struct DriverCriteria {
    int32_t raceVictories = 0;
    uint16_t lapTimeTrack = 0xFFFF;
    int32_t lapTime = 0;
    uint16_t raceTimeTrack = 0xFFFF;
    int32_t raceTime = 0;
    int32_t stuntJumpPoints = 0;
    int32_t stuntPoints = 0;
};

class ContentPack {
public:
    // Image flags of the menus: source rectangle, position, blend mode, opacity and pivot.
    static constexpr uint32_t kImageFlags = 7178;

    // Copies both names; null when out of memory.
    static ContentPack* create(GameData* gameData, ContentRegistry* registry, const char* libraryName,
                               const char* dataFileName, int32_t championship, uint16_t id);
    virtual ~ContentPack();

    // mount and load; fatal "Unable to open content pack file! Please reinstall the game." or
    // "Unable to load content pack data! Please reinstall the game." when they fail.
    void ensureLoaded();
    // Mounts the library once.
    bool mount();
    // Loads the data and the strings, or brings loaded data to the top of the stack.
    bool load();
    // Drops the strings and the data; the library stays mounted until all are unmounted.
    void unload();
    // The string table of the registry's current language, anew.
    void reloadStrings();

    uint16_t getId() const { return m_id; }
    bool isChampionship() const { return m_championship != 0; }
    bool isLoaded() const { return m_loaded; }
    const char* getLibraryName() const { return m_libraryName; }
    // The pack's own string table; null while not loaded.
    const TScSettings* getStrings() const { return m_strings; }

    // Loading getters.
    GameResourceDatabase* getResource();
    const char* getString(const char* key);
    int32_t getInt(const char* key);
    // The key is `format` with index + 1.
    const char* getIndexedString(int32_t index, const char* format);
    int32_t getIndexedInt(int32_t index, const char* format);
    int32_t getLeagueFinalEpisode(int32_t league);
    DriverCriteria getDriverCriteria(int32_t driver);
    int32_t getEndOfChampionshipBoss();
    int32_t getFinalTournamentEpisode();
    // Localised names (their key when no table has it); the championship name is null for a
    // pack without a championship.
    const char* getLeagueName(int32_t league);
    const char* getChampionshipName();
    TSc2DImage* getLeagueDefaultBackground(int32_t league);
    TSc2DImage* getLeagueOpenBackground(int32_t league);
    TSc2DImage* getFinalTournamentBackground();
    TSc2DImage* getFinalTournamentWonBackground();
    // The pack's own string table's text for the track's name key; null when absent.
    const char* getTrackName(int32_t track);

    // Getters that expect a loaded pack.
    TSc2DImage* getMenuImage(int32_t driver);
    // Kept lockable: the masked button reads its pixels.
    TSc2DImage* getMenuMaskImage(int32_t driver);
    TSc2DImage* getMenuDarkenedImage(int32_t driver);
    TSc2DImage* getDialogueImage(int32_t driver);
    // The localised name of driver n through "driver.name.key.format", which must read exactly
    // one integer; null otherwise (traced) or when no table has the text.
    const char* getDriverName(int32_t driver);
    int32_t getFormattedInt(const char* format, ...) TSC_PRINTF_LIKE(2, 3);
    const char* getFormattedString(const char* format, ...) TSC_PRINTF_LIKE(2, 3);

    // Driver parameters in percent.
    int32_t getDriverSkill(int32_t driver);
    int32_t getDriverAccuracy(int32_t driver);
    int32_t getDriverNitroHappiness(int32_t driver);
    int32_t getDriverAggression(int32_t driver);
    // A random car index from the driver's car list.
    int32_t pickDriverCar(int32_t driver);
    uint8_t getDriverCarFlagBit(int32_t) const { return 0; }

    // Ends the game with a text naming this pack and the key whose value `value` lies outside
    // the `count` entries it refers to.
    [[noreturn]] void contentError(const char* key, int32_t value, int32_t count) const;

private:
    ContentPack(GameData* gameData, ContentRegistry* registry, char* libraryName, char* dataFileName,
                int32_t championship, uint16_t id)
        : m_libraryName(libraryName),
          m_dataFileName(dataFileName),
          m_championship(championship),
          m_id(id),
          m_gameData(gameData),
          m_registry(registry) {}
    ContentPack(const ContentPack&) = delete;
    ContentPack& operator=(const ContentPack&) = delete;

    ResourceStack* stack() const;
    void loadStrings();
    void unloadStrings();
    // Takes the data off the stack and deletes it.
    void dropData();
    // The value of a key made from a format, read through the stack without loading.
    const char* readFormatted(const char* format, va_list args);
    TSc2DImage* imageNamedBy(const char* key);
    TSc2DImage* driverImage(const char* format, int32_t driver, uint32_t flags);

    char* m_libraryName;
    char* m_dataFileName;
    int32_t m_championship;
    uint16_t m_id;
    bool m_mounted = false;
    bool m_loaded = false;
    uint16_t m_language = 0;
    GameData* m_gameData;
    ContentRegistry* m_registry;
    GameResourceDatabase* m_data = nullptr;
    TScSettings* m_strings = nullptr;
};

// Picks one of the comma-separated numbers of the text at random; 0 for a null text.
int32_t pickFromList(const char* text, GameRandom* random);
