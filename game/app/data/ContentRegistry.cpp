/*
 * Finds the content packs on disk, registers the usable ones by id and answers localised text
 * lookups. create takes the saved language, loads the global strings and only then scans, so the
 * global table is in the list before a pack is built. registerPack mounts one pack at a time to
 * read its descriptor, and scanPacks mounts the main game data again after the last. Text lookups
 * walk m_tables from the front, so a table's position decides which text wins. Tables added
 * through addStringTable are only pointed at; the registry itself deletes just its packs and the
 * global table.
 */
#include "game/app/data/ContentRegistry.h"

#include <cstring>
#include <new>

#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFileFinder.h"
#include "engine/core/io/TScSettings.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/core/text/TScString.h"
#include "engine/core/text/TScTokenizer.h"
#include "game/app/GameData.h"
#include "game/app/GameDataMount.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/OwnedValues.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/ResourceStack.h"

namespace {

// Counts of cars and tracks: their indices are bytes.
constexpr int32_t kMaxItems = 256;

// The disk names matching the pattern in the data root, sorted, as new texts in `names`.
void findSorted(const char* pattern, TScDynamicArray* names) {
    TScFileFinder* finder = TScFileFinder::begin(pattern, TSC_FIND_DISK | TSC_FIND_SKIP_SHADOWED);
    if (!finder)
        return;
    while (const char* name = finder->next()) {
        char* copy = tscStrdup(name);
        if (!copy)
            break;
        const int32_t count = names->size();
        // Insertion sort: step back from the end past every larger name. With "a" and "c" held and
        // "b" arriving, `at` goes from 2 to 1 and "b" lands between them.
        int32_t at = count;
        while (at > 0 && tscStrcmp(*static_cast<char**>(names->get(at - 1)), copy) > 0) --at;
        // Getting the old count back means nothing was inserted, so the copy has no owner and is
        // freed here. The names gathered so far are still used.
        if (names->insert(at, &copy) == count) {
            delete[] copy;
            break;
        }
    }
    delete finder;
}

}  // namespace

ContentRegistry* ContentRegistry::create(GameData* gameData) {
    ContentRegistry* registry = new (std::nothrow) ContentRegistry(gameData);
    if (!registry)
        return nullptr;
    // Must be set before loadGlobalStrings, which picks its file by m_language.
    registry->m_language = gameData->getSaveData()->getLanguage();
    registry->loadGlobalStrings();
    registry->scanPacks();
    return registry;
}

ContentRegistry::~ContentRegistry() {
    deleteOwned(m_packs);
    dropGlobalStrings();
}

ContentPack* ContentRegistry::getPack(uint16_t id) const {
    return m_packs.find(id).value();
}

uint16_t ContentRegistry::getChampionshipPackId(int32_t position) const {
    // 0 cannot be mistaken for a real pack, because registerPack rejects ids below 1.
    if (position < 0 || position >= m_championshipIds.size())
        return 0;
    return *static_cast<const uint16_t*>(m_championshipIds.get(position));
}

int32_t ContentRegistry::findChampionshipPack(uint16_t id) const {
    for (int32_t i = 0; i < m_championshipIds.size(); ++i) {
        if (getChampionshipPackId(i) == id)
            return i;
    }
    return -1;
}

TScSettings* ContentRegistry::getTable(int32_t index) const {
    return *static_cast<TScSettings* const*>(m_tables.get(index));
}

const char* ContentRegistry::getText(const char* key) const {
    for (int32_t i = 0; i < m_tables.size(); ++i) {
        if (const char* text = getTable(i)->getString(key))
            return text;
    }
    return nullptr;
}

void ContentRegistry::addStringTable(TScSettings* table) {
    if (table)
        m_tables.add(&table);
}

void ContentRegistry::removeStringTable(const TScSettings* table) {
    for (int32_t i = 0; i < m_tables.size(); ++i) {
        // Tables are matched by address, and the loop stops at once because removal shifts the
        // later indices. The table itself is not deleted.
        if (getTable(i) == table) {
            m_tables.remove(i);
            return;
        }
    }
}

int32_t ContentRegistry::getLanguageCount() {
    TScTokenizer codes;
    codes.tokenize(m_gameData->getResourceStack()->getString("lang.list"), ",");
    // A list of one empty entry is no list.
    const int32_t count = codes.getCount() == 1 && !*codes.getToken(0) ? 0 : codes.getCount();
    // Corrects only the member, not the save data. With three codes, a language of 5 becomes 1 and
    // 3 stays 3.
    if (count == 0)
        m_language = 0;
    else if (m_language > count)
        m_language = 1;
    return count;
}

void ContentRegistry::getLanguageCode(char out[4]) {
    std::memset(out, 0, 4);
    // Called for its side effect: it brings m_language into the list's range, so that m_language -
    // 1 below is a valid token index.
    getLanguageCount();
    if (m_language == 0)
        return;
    TScTokenizer codes;
    codes.tokenize(m_gameData->getResourceStack()->getString("lang.list"), ",");
    // At most three characters are copied into the four zeroed bytes, so the last one stays the
    // terminator: "abcd" gives "abc".
    const char* code = codes.getToken(m_language - 1);
    if (code)
        std::strncpy(out, code, 3);
}

const char* ContentRegistry::getLanguageName() const {
    return getText("language");
}

void ContentRegistry::dropGlobalStrings() {
    if (!m_globalStrings)
        return;
    // Taken off the list before it is deleted, or getText would go on searching a dead table.
    removeStringTable(m_globalStrings);
    delete m_globalStrings;
    m_globalStrings = nullptr;
}

// Expects no global table to be held, since it overwrites m_globalStrings; reloadLanguage
// therefore drops the old one first. A language without a file or with an unreadable one simply
// leaves the list without a global table.
void ContentRegistry::loadGlobalStrings() {
    char code[4];
    getLanguageCode(code);
    // Tested after getLanguageCode because that call can reset the language to 0.
    if (m_language == 0)
        return;
    char key[16];
    tscSnprintf(key, sizeof key, "lang.%s", code);
    const char* fileName = m_gameData->getResourceStack()->getString(key);
    TScSettings* table = fileName ? TScSettings::createFromFile(fileName) : nullptr;
    if (!table)
        return;
    // The global table answers before every pack's.
    m_globalStrings = table;
    const int32_t count = m_tables.size();
    // An unchanged count means the insert failed. The member is cleared as well, so that
    // dropGlobalStrings does not delete the table a second time.
    if (m_tables.insert(0, &table) == count) {
        delete table;
        m_globalStrings = nullptr;
    }
}

void ContentRegistry::reloadLanguage() {
    m_language = m_gameData->getSaveData()->getLanguage();
    dropGlobalStrings();
    loadGlobalStrings();
    // Packs that are not loaded are skipped. The new global table is already back at index 0,
    // ahead of any pack tables still in the list.
    for (auto it = m_packs.begin(); !it.isEnd(); it.next()) {
        if (it.value()->isLoaded())
            it.value()->reloadStrings();
    }
}

void ContentRegistry::unloadAllPacks() {
    for (auto it = m_packs.begin(); !it.isEnd(); it.next()) it.value()->unload();
    mountGameData();
}

void ContentRegistry::scanPacks() {
    TScDynamicArray names(sizeof(char*));
    findSorted(kPackPattern, &names);
    for (int32_t i = 0; i < names.size(); ++i) {
        char* name = *static_cast<char**>(names.get(i));
        // The result is ignored on purpose of the loop: a pack that cannot be used is traced and
        // skipped, and the scan goes on with the next name.
        registerPack(name);
        delete[] name;
    }
    // Pack 1 is required even when other packs were registered.
    if (m_packs.size() == 0 || !getPack(1))
        TScCore::fatalError("Unable to use default content pack! Please reinstall the game.");
    // registerPack leaves its pack's library mounted, so the main data has to be mounted again
    // before anything else reads from it.
    mountGameData();
    sortChampionshipIds();
}

bool ContentRegistry::registerPack(const char* libraryName) {
    // With the earlier libraries unmounted, the pack.ini opened below comes from this pack and not
    // from one scanned before it.
    TScCore::unmountLibraries();
    if (!TScCore::mountLibrary(libraryName)) {
        gameTrace("Unable to open content pack %s!", libraryName);
        return false;
    }
    TScFile* file = TScFile::open("pack.ini", "rb", TSC_FILE_SOURCE_LIBRARY);
    TScSettings* descriptor = file ? TScSettings::createFromStream(file) : nullptr;
    if (file)
        file->close();
    if (!descriptor) {
        gameTrace("Cannot construct pack descriptor from content pack %s!", libraryName);
        return false;
    }
    const char* dataFile = descriptor->getString("ini");
    // Kept at 32 bits until the range check has passed. Narrowed first, 65537 would turn into 1
    // and pass for the default pack.
    const int32_t id = descriptor->getInt("id");
    bool ok = false;
    // Asks for the id as text too, so that an absent id is reported as a bad descriptor and not as
    // an id out of range.
    if (!descriptor->getString("id") || !dataFile) {
        gameTrace("Invalid content pack pack descriptor in content pack %s!", libraryName);
    } else if (id <= 0 || id > UINT16_MAX) {
        gameTrace("Invalid content pack id %d defined in pack descriptor in content pack %s!", id,
                  libraryName);
    } else if (getPack(static_cast<uint16_t>(id))) {
        gameTrace("Multiple content packs have id %d! (Current pack: %s)", id, libraryName);
    } else {
        const uint16_t packId = static_cast<uint16_t>(id);
        const int32_t championship = descriptor->getInt("championship");
        ContentPack* pack =
            ContentPack::create(m_gameData, this, libraryName, dataFile, championship, packId);
        if (!pack || !storeOwned(m_packs, packId, pack)) {
            gameTrace("ContentRegistry: Not enough memory!");
        } else {
            const int32_t known = m_championshipIds.size();
            // add runs only for packs with a nonzero championship value. If it fails, the pack
            // stays registered and still counts as a success, but is missing from the championship
            // list.
            if (championship != 0 && m_championshipIds.add(&packId) == known)
                gameTrace("ContentRegistry: Not enough memory!");
            unlockFreeContent(pack);
            ok = true;
        }
    }
    // Deleted last because dataFile was obtained from the descriptor and is needed until the pack
    // has been created.
    delete descriptor;
    return ok;
}

void ContentRegistry::unlockFreeContent(ContentPack* pack) {
    PersistentData* save = m_gameData->getSaveData();
    const int32_t cars = pack->getInt("cars");
    // The cap keeps the index within 0 to 255, whatever count the pack declares.
    for (int32_t c = 0; c < cars && c < kMaxItems; ++c) {
        // Only a value of 0 writes to the save data. Other values change nothing, so unlocks
        // already stored there are not taken back by a new scan.
        if (pack->getIndexedInt(c, "car.%u.locked") == 0)
            UnlockStore::setCarFlag(save, pack->getId(), c, 1, true);
    }
    const int32_t tracks = pack->getInt("tracks");
    for (int32_t t = 0; t < tracks && t < kMaxItems; ++t) {
        if (pack->getIndexedInt(t, "track.%u.locked") == 0)
            UnlockStore::unlockTrack(save, pack->getId(), t);
    }
    pack->unload();
}

void ContentRegistry::sortChampionshipIds() {
    const int32_t count = m_championshipIds.size();
    // Exchange sort: after each outer pass, position i holds the smallest id from there on. For 7,
    // 3, 5 the first pass gives 3, 7, 5 and the second 3, 5, 7. Ids are unique because
    // registerPack refuses duplicates.
    for (int32_t i = 0; i < count; ++i) {
        uint16_t* at = static_cast<uint16_t*>(m_championshipIds.get(i));
        for (int32_t j = i + 1; j < count; ++j) {
            uint16_t* later = static_cast<uint16_t*>(m_championshipIds.get(j));
            if (*later < *at) {
                const uint16_t swap = *at;
                *at = *later;
                *later = swap;
            }
        }
    }
}
