/*
 * Mounts a pack's library, loads its data file and string table, and turns numbered keys into
 * values, names and images. Loading getters go through ensureLoaded, which also moves the pack's
 * data to the top of the shared resource stack, so its keys win over the data below. Getters that
 * read the stack directly, such as driverImage and getFormattedInt, rely on an earlier load and on
 * the pack still being on top. Most names are resolved through the registry, to which the pack
 * lends its string table while loaded.
 */
#include "game/app/data/ContentPack.h"

#include <new>

#include "engine/core/io/TScSettings.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScString.h"
#include "engine/core/text/TScTokenizer.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "game/app/GameData.h"
#include "game/app/GameRandom.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/ResourceStack.h"

namespace {

// Keys are made from the game's own formats and 1-based numbers, far below this.
constexpr int32_t kKeyCapacity = 160;

}  // namespace

// The parsed number is returned as it stands: "3,7,9" with a draw of 10 picks token 10 % 3 = 1,
// which is 7. The count check also keeps the modulo from dividing by zero.
int32_t pickFromList(const char* text, GameRandom* random) {
    TScTokenizer tokens;
    tokens.tokenize(text, ",");
    const int32_t count = tokens.getCount();
    // No key gives no tokens: nothing to pick from.
    if (count == 0 || !random)
        return 0;
    return tscParseInt(tokens.getToken(static_cast<int32_t>(random->next() % static_cast<uint32_t>(count))));
}

ContentPack* ContentPack::create(GameData* gameData, ContentRegistry* registry, const char* libraryName,
                                 const char* dataFileName, int32_t championship, uint16_t id) {
    char* library = tscStrdup(libraryName);
    char* data = tscStrdup(dataFileName);
    ContentPack* pack = library && data ? new (std::nothrow)
                                              ContentPack(gameData, registry, library, data, championship, id)
                                        : nullptr;
    if (!pack) {
        delete[] library;
        delete[] data;
    }
    return pack;
}

ContentPack::~ContentPack() {
    // unload reaches the registry, and the stack through m_gameData, so a loaded pack must be
    // deleted while both still exist.
    unload();
    delete[] m_libraryName;
    delete[] m_dataFileName;
}

ResourceStack* ContentPack::stack() const {
    return m_gameData->getResourceStack();
}

// load would mount by itself; mounting first gives a library that cannot be opened its own
// message. fatalError does not return, so callers can rely on loaded data.
void ContentPack::ensureLoaded() {
    if (!mount())
        TScCore::fatalError("Unable to open content pack file! Please reinstall the game.");
    if (!load())
        TScCore::fatalError("Unable to load content pack data! Please reinstall the game.");
}

bool ContentPack::mount() {
    // A failed mount leaves the flag false, so the next call tries again.
    if (!m_mounted)
        m_mounted = TScCore::mountLibrary(m_libraryName);
    return m_mounted;
}

bool ContentPack::load() {
    if (!mount())
        return false;
    if (m_loaded) {
        // Removing and pushing again puts the data on top without a second entry for it.
        stack()->remove(m_data);
        stack()->push(m_data);
        return true;
    }
    m_data = GameResourceDatabase::createFromFile(m_dataFileName);
    if (m_data) {
        m_data->setTextSource(m_registry);
        if (!stack()->push(m_data)) {
            delete m_data;
            m_data = nullptr;
        }
    } else {
        gameTrace("Unable to construct data resource from %s in content pack %d!", m_dataFileName, m_id);
    }
    // This has to follow the data, which names the string table file. It runs even without data
    // and then makes an empty table, which is dropped again below.
    loadStrings();
    if (m_data && m_strings) {
        m_loaded = true;
        return true;
    }
    // Both halves are dropped together, so a failed load leaves nothing on the stack or in the
    // registry and can be repeated.
    unloadStrings();
    dropData();
    return false;
}

void ContentPack::dropData() {
    if (m_data) {
        stack()->remove(m_data);
        delete m_data;
        m_data = nullptr;
    }
}

void ContentPack::unload() {
    unloadStrings();
    dropData();
    m_mounted = false;
    m_loaded = false;
}

void ContentPack::unloadStrings() {
    if (m_strings) {
        // The registry is told to give up the table before it is deleted, as it was handed the
        // same pointer.
        m_registry->removeStringTable(m_strings);
        delete m_strings;
        m_strings = nullptr;
    }
    m_language = 0;
}

// Unloading first is what forces a fresh table: loadStrings alone returns early when the language
// has not changed.
void ContentPack::reloadStrings() {
    unloadStrings();
    loadStrings();
}

void ContentPack::loadStrings() {
    char code[4];
    m_registry->getLanguageCode(code);
    const uint16_t language = m_registry->getLanguage();
    if (m_strings && m_language == language)
        return;
    unloadStrings();
    const char* fileName = nullptr;
    TScSettings* table = nullptr;
    // With language 0 no file is looked for, and the pack gets an empty table.
    if (language != 0 && m_data) {
        char key[kKeyCapacity];
        tscSnprintf(key, sizeof key, "pack.lang.%s", code);
        // The pack's own key: another pack's table must not stand in for a missing one.
        fileName = m_data->getString(key);
        table = fileName ? TScSettings::createFromFile(fileName) : nullptr;
    }
    if (!table) {
        gameTrace("Unable to construct localization strings from %s in content pack %d!",
                  fileName ? fileName : "-", m_id);
        // A pack without a table for the language shows its text keys, like any missing text.
        table = TScSettings::create();
    }
    m_strings = table;
    m_registry->addStringTable(table);
    m_language = language;
}

GameResourceDatabase* ContentPack::getResource() {
    ensureLoaded();
    return m_data;
}

const char* ContentPack::getString(const char* key) {
    ensureLoaded();
    return stack()->getString(key);
}

int32_t ContentPack::getInt(const char* key) {
    ensureLoaded();
    return stack()->getInt(key);
}

// The format must take exactly one integer, as index + 1 is its only argument: index 0 with
// "track.%u.name" reads "track.1.name".
const char* ContentPack::getIndexedString(int32_t index, const char* format) {
    char key[kKeyCapacity];
    tscSnprintf(key, sizeof key, format, index + 1);
    return getString(key);
}

int32_t ContentPack::getIndexedInt(int32_t index, const char* format) {
    const char* value = getIndexedString(index, format);
    return value ? tscParseInt(value) : 0;
}

// An episode number of 5 comes back as 4; a missing key reads as 0 and gives -1.
int32_t ContentPack::getLeagueFinalEpisode(int32_t league) {
    return getIndexedInt(league, "championship.league.%u.finalepisode") - 1;
}

DriverCriteria ContentPack::getDriverCriteria(int32_t driver) {
    // A track number of 0 (or none) means the criterion names no track.
    auto track = [&](const char* format) -> uint16_t {
        const int32_t number = getIndexedInt(driver, format);
        return number == 0 ? 0xFFFF : static_cast<uint16_t>(number - 1);
    };
    DriverCriteria c;
    c.raceVictories = getIndexedInt(driver, "driver.%u.criterion.racevictories");
    c.lapTimeTrack = track("driver.%u.criterion.laptime.track");
    c.lapTime = getIndexedInt(driver, "driver.%u.criterion.laptime.time");
    c.raceTimeTrack = track("driver.%u.criterion.racetime.track");
    c.raceTime = getIndexedInt(driver, "driver.%u.criterion.racetime.time");
    c.stuntJumpPoints = getIndexedInt(driver, "driver.%u.criterion.stuntjumppoints");
    c.stuntPoints = getIndexedInt(driver, "driver.%u.criterion.stuntpoints");
    return c;
}

int32_t ContentPack::getEndOfChampionshipBoss() {
    return getInt("championship.endofchampionshipmonster") - 1;
}

int32_t ContentPack::getFinalTournamentEpisode() {
    return getInt("championship.finaltournamentepisode") - 1;
}

// Two lookups: the pack's key holds a text key, and the registry holds the text for it. The result
// is null only when the pack key itself has no value.
const char* ContentPack::getLeagueName(int32_t league) {
    const char* key = getIndexedString(league, "championship.league.%u.name");
    const char* text = key ? m_registry->getText(key) : nullptr;
    return text ? text : key;
}

const char* ContentPack::getChampionshipName() {
    if (!isChampionship())
        return nullptr;
    const char* key = getString("championship.name");
    const char* text = key ? m_registry->getText(key) : nullptr;
    return text ? text : key;
}

// The key's value is the image name here, while driverImage passes the key it makes to the stack
// as the name itself.
TSc2DImage* ContentPack::imageNamedBy(const char* key) {
    const char* name = getString(key);
    return name ? stack()->getImage(name, kImageFlags) : nullptr;
}

TSc2DImage* ContentPack::getLeagueDefaultBackground(int32_t league) {
    char key[kKeyCapacity];
    tscSnprintf(key, sizeof key, "championship.league.%u.background.default", league + 1);
    return imageNamedBy(key);
}

TSc2DImage* ContentPack::getLeagueOpenBackground(int32_t league) {
    char key[kKeyCapacity];
    tscSnprintf(key, sizeof key, "championship.league.%u.background.open", league + 1);
    return imageNamedBy(key);
}

TSc2DImage* ContentPack::getFinalTournamentBackground() {
    return imageNamedBy("championship.finaltournament.background");
}

TSc2DImage* ContentPack::getFinalTournamentWonBackground() {
    return imageNamedBy("championship.finaltournament.background.won");
}

const char* ContentPack::getTrackName(int32_t track) {
    // getIndexedString loads the pack, so m_strings is set by the time it is read; asking it
    // rather than the registry keeps other packs' texts out.
    const char* key = getIndexedString(track, "track.%u.name");
    return key && m_strings ? m_strings->getString(key) : nullptr;
}

// Nothing is loaded or moved here: the stack is searched as it stands, so the pack must have been
// brought to the top before.
TSc2DImage* ContentPack::driverImage(const char* format, int32_t driver, uint32_t flags) {
    char key[kKeyCapacity];
    tscSnprintf(key, sizeof key, format, driver + 1);
    return stack()->getImage(key, flags);
}

TSc2DImage* ContentPack::getMenuImage(int32_t driver) {
    return driverImage("championship.menuimage.%u", driver, kImageFlags);
}

TSc2DImage* ContentPack::getMenuMaskImage(int32_t driver) {
    return driverImage("championship.menumaskimage.%u", driver, kImageFlags | TSC_2D_KEEP_LOCKABLE);
}

TSc2DImage* ContentPack::getMenuDarkenedImage(int32_t driver) {
    return driverImage("championship.menudarkenedimage.%u", driver, kImageFlags);
}

TSc2DImage* ContentPack::getDialogueImage(int32_t driver) {
    return driverImage("championship.dialogueimage.%u", driver, kImageFlags);
}

const char* ContentPack::getDriverName(int32_t driver) {
    const char* format = stack()->getString("driver.name.key.format");
    if (!format)
        return nullptr;
    // The format comes from pack data: it may read one integer and nothing else.
    if (!tscCheckFormat(format, "d")) {
        gameTrace("driver.name.key.format \"%s\" of content pack %d does not read exactly one number", format,
                  m_id);
        return nullptr;
    }
    char key[kKeyCapacity];
    tscSnprintf(key, sizeof key, format, driver + 1);
    return m_registry->getText(key);
}

// The arguments are used up by this one call, so each caller starts and ends its own va_list.
// Numbers are taken as given: unlike getIndexedString, nothing adds 1.
const char* ContentPack::readFormatted(const char* format, va_list args) {
    char key[kKeyCapacity];
    tscVsnprintf(key, sizeof key, format, args);
    return stack()->getString(key);
}

int32_t ContentPack::getFormattedInt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* value = readFormatted(format, args);
    va_end(args);
    return value ? tscParseInt(value) : 0;
}

const char* ContentPack::getFormattedString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* value = readFormatted(format, args);
    va_end(args);
    return value;
}

int32_t ContentPack::getDriverSkill(int32_t driver) {
    return getIndexedInt(driver, "driver.%u.skill");
}

int32_t ContentPack::getDriverAccuracy(int32_t driver) {
    return getIndexedInt(driver, "driver.%u.accuracy");
}

int32_t ContentPack::getDriverNitroHappiness(int32_t driver) {
    return getIndexedInt(driver, "driver.%u.nitrohappiness");
}

int32_t ContentPack::getDriverAggression(int32_t driver) {
    return getIndexedInt(driver, "driver.%u.aggression");
}

// The list holds 1-based car numbers: picking 7 gives index 6. A missing list gives -1, which is
// no valid index.
int32_t ContentPack::pickDriverCar(int32_t driver) {
    return pickFromList(getIndexedString(driver, "driver.%u.car"), m_gameData->getRandom()) - 1;
}

// The text counts from 1, so "refers to 9 of 8" means the ninth of eight entries was asked for.
// Callers go on to use the index without another check, relying on this never returning.
void ContentPack::contentError(const char* key, int32_t value, int32_t count) const {
    char text[256];
    tscSnprintf(text, sizeof text, "Content pack %u: %s refers to %d of %d. Please reinstall the game.", m_id,
                key, value, count);
    TScCore::fatalError(text);
}
