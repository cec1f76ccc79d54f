#pragma once
// The content packs found at start-up and the game's localisation. The pack scan registers every
// "BRD_pack_*.cfl" of the data root (in name order, so that of two packs with one id the first
// name wins), unlocks what each pack declares free and notes the championship packs in id order.
// Texts come from a list of string tables searched in order: the global table of the current
// language first, then the table of every loaded pack. The registry owns the packs and the
// global table; GameData owns the registry.

#include <cstdint>

#include "engine/core/containers/TScDynamicArray.h"
#include "engine/core/containers/TScHashTable.h"

class ContentPack;
class GameData;
class TScSettings;

class ContentRegistry {
public:
    static constexpr const char* kPackPattern = "BRD_pack_*.cfl";

    // Takes the language from the save data, loads the global strings and scans the packs; fatal
    // "Unable to use default content pack! Please reinstall the game." without pack 1. Null when
    // out of memory.
    static ContentRegistry* create(GameData* gameData);
    virtual ~ContentRegistry();

    ContentPack* getPack(uint16_t id) const;
    int32_t getPackCount() const { return m_packs.size(); }
    // Every registered pack by id.
    const TScHashTable<uint16_t, ContentPack*>& getPacks() const { return m_packs; }
    int32_t getChampionshipPackCount() const { return m_championshipIds.size(); }
    // The championship pack id at a sorted position; 0 outside the list.
    uint16_t getChampionshipPackId(int32_t position) const;
    // The sorted position of the id, or -1.
    int32_t findChampionshipPack(uint16_t id) const;

    // The text of the first string table that has the key; null when none has it.
    const char* getText(const char* key) const;
    void addStringTable(TScSettings* table);
    void removeStringTable(const TScSettings* table);

    // The global table of the current language ("lang.<code>"), added first to the list.
    void loadGlobalStrings();
    // Takes the language from the save data again and reloads every table.
    void reloadLanguage();
    // Unloads every pack and mounts the main data library again.
    void unloadAllPacks();

    // 0 none, else the 1-based position in "lang.list".
    uint16_t getLanguage() const { return m_language; }
    // The entries of "lang.list"; corrects the language (0 without entries, 1 when beyond them).
    int32_t getLanguageCount();
    // The current language's code cut to 3 characters, zero-filled; empty for language 0.
    void getLanguageCode(char out[4]);
    // The text "language" of the current language.
    const char* getLanguageName() const;

private:
    explicit ContentRegistry(GameData* gameData)
        : m_tables(sizeof(TScSettings*)), m_championshipIds(sizeof(uint16_t)), m_gameData(gameData) {}
    ContentRegistry(const ContentRegistry&) = delete;
    ContentRegistry& operator=(const ContentRegistry&) = delete;

    void scanPacks();
    // Registers the pack in the library mounted as `libraryName`; false when it is skipped.
    bool registerPack(const char* libraryName);
    // Unlocks the cars and tracks the pack declares free, in the save data.
    void unlockFreeContent(ContentPack* pack);
    void sortChampionshipIds();
    void dropGlobalStrings();
    TScSettings* getTable(int32_t index) const;

    TScHashTable<uint16_t, ContentPack*> m_packs;
    TScDynamicArray m_tables;           // TScSettings*, searched from the first
    TScDynamicArray m_championshipIds;  // uint16_t, ascending after the scan
    TScSettings* m_globalStrings = nullptr;
    GameData* m_gameData;
    uint16_t m_language = 0;
};
