/*
 * Keeps the settings, profiles, unlock flags and score tables in memory and moves them to and from
 * one file. create() settles the path, builds the defaults and then calls load(), which lets
 * read() fill the object and decides from its result whether the file stays, is moved aside or is
 * written anew. A null m_path turns saving off: load() and save() then return at once. The file
 * has no field tags, so write() must keep to the order in which readHead() and the score tables
 * read.
 */
#include "game/app/data/PersistentData.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <new>

#include "engine/core/containers/TScDynamicArray.h"
#include "engine/core/io/TScBoundedReader.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/math/TScFixed.h"
#include "engine/core/text/TScString.h"
#include "game/app/GameAudioControl.h"
#include "game/app/GameData.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/OwnedValues.h"
#include "game/app/data/Profile.h"
#include "game/app/data/SaveFormat.h"
#include "game/app/data/ScoreTable.h"

namespace {

// Files of this version lack the language field and are still read; the next save writes them as
// kVersion.
constexpr uint8_t kOldVersion = 5;
// 0.6 * 65536 is 39321.6, cut to a whole number.
constexpr int32_t kDefaultEffectsVolume = 39321;  // 0.6
constexpr int32_t kDefaultMusicVolume = 32768;    // 0.5
constexpr int32_t kDefaultVibrationStrength = 32768;
// The least a flag-list entry takes: pack id and an empty byte count.
constexpr uint32_t kMinFlagListBytes = 4;

// The save's name comes from data: only a file of the per-user folder itself is accepted.
bool isPlainFileName(const char* name) {
    // A separator or ".." could lead out of the folder. "save.dat" passes, "../save.dat" does not,
    // and neither does "a..b", since the two dots are refused anywhere.
    return name && *name && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

int32_t fixedFromFile(float value) {
    return TScFixed(value).raw();
}

// Volumes are floats in the file and 16.16 in memory: 32768 is written as 0.5. A float holds 24
// significant bits, so raw values up to 2^24 are written exactly.
float fixedToFile(int32_t value) {
    return static_cast<float>(value) / 65536.0f;
}

}  // namespace

PersistentData* PersistentData::create(GameData* gameData, const char* fileName) {
    PersistentData* data = new (std::nothrow) PersistentData(gameData);
    if (!data)
        return nullptr;
    if (fileName && !isPlainFileName(fileName)) {
        gameTrace("The save file name \"%s\" is not a plain file name: the game runs without saving",
                  fileName);
    } else if (fileName) {
        data->m_path = TScFileSystem::userDataName(fileName);
        if (!data->m_path)
            gameTrace(
                "The per-user folder for the save file %s is not available: the game runs without saving",
                fileName);
    }
    // Deleting runs the destructor, which saves. After a failed reset a profile or the score
    // tables are null, so write() refuses and the file on disk is kept.
    if (!data->resetToDefaults()) {
        delete data;
        return nullptr;
    }
    data->load();
    return data;
}

// The order matters: save() needs both the data and the path, so they are freed after it.
PersistentData::~PersistentData() {
    save();
    freeData();
    delete[] m_path;
}

// The pointers are nulled because resetToDefaults() can stop halfway: later calls then find null
// instead of freed objects, and write() recognises the incomplete state.
void PersistentData::freeData() {
    for (Profile*& profile : m_profiles) {
        delete profile;
        profile = nullptr;
    }
    delete m_scoreTables;
    m_scoreTables = nullptr;
    deleteOwned(m_carFlags);
    deleteOwned(m_trackFlags);
}

// On false the object is incomplete and must not be used as a set of defaults; the slots not
// reached stay null.
bool PersistentData::resetToDefaults() {
    freeData();
    m_effectsVolume = kDefaultEffectsVolume;
    m_musicVolume = kDefaultMusicVolume;
    m_vibrationStrength = kDefaultVibrationStrength;
    m_effectsOn = m_musicOn = m_vibrationOn = 1;
    m_currentProfile = -1;
    m_language = 1;
    for (Profile*& profile : m_profiles) {
        profile = Profile::create(m_gameData);
        if (!profile)
            return false;
    }
    m_scoreTables = ScoreTableSet::create();
    return m_scoreTables != nullptr;
}

void PersistentData::setDefaults() {
    resetToDefaults();
    save();
}

void PersistentData::load() {
    if (!m_path)
        return;
    TScFile* file = TScFile::open(m_path, "rb", TSC_FILE_SOURCE_HOST);
    if (!file) {
        // Normally the first start; a file that is there but unreadable is kept, not overwritten.
        keepBrokenFile("it cannot be opened");
        setDefaults();
        return;
    }
    const ReadResult result = read(file);
    // Closed before keepBrokenFile() moves it, since some platforms refuse to rename an open file.
    file->close();
    if (result == READ_COMPLETE)
        return;
    keepBrokenFile(m_readProblem);
    // A broken read starts over with the defaults, a partial one writes what is in memory, so the
    // next start finds a complete file. If keepBrokenFile() had to give up the path, both saves do
    // nothing.
    if (result == READ_BROKEN)
        setDefaults();
    else
        save();
}

void PersistentData::keepBrokenFile(const char* reason) {
    char* bad = tscConcat(m_path, ".bad", 0);
    // errno is looked at right after a failed move, before another call can change it. ENOENT
    // means there was no file: nothing is logged and the path stays, so the save that follows can
    // create it. Running out of memory for the new name counts as a failed move.
    if (bad && TScFile::replace(m_path, bad, TSC_FILE_SOURCE_HOST)) {
        gameTrace("The save file %s did not load (%s); it is kept as %s", m_path, reason, bad);
    } else if (!bad || errno != ENOENT) {
        gameTrace("The save file %s did not load (%s) and cannot be kept aside: the game runs without saving",
                  m_path, reason);
        // Dropped after the log line that still prints it. From here on save() returns false and
        // the file that could not be moved stays untouched.
        delete[] m_path;
        m_path = nullptr;
    }
    delete[] bad;
}

// Each step runs only if those before it succeeded. A failure in the score tables returns inside
// the chain and so skips the reset at the end; the other failures fall through to it.
// m_readProblem points to string literals and is not freed.
PersistentData::ReadResult PersistentData::read(TScFile* file) {
    TScBoundedReader reader;
    uint8_t version = 0;
    m_readProblem = nullptr;
    if (!resetToDefaults()) {
        m_readProblem = "out of memory";
    } else if (!reader.openRest(file) || !reader.readUInt8(&version)) {
        m_readProblem = "it is empty or cannot be read";
    } else if (version != kVersion && version != kOldVersion) {
        m_readProblem = "it has an unknown version";
    } else if (!readHead(reader, version)) {
        m_readProblem = "it ends early, holds an impossible count or a broken profile";
    } else if (!m_scoreTables->load(reader)) {
        m_readProblem = "its score-table list breaks off";
        return READ_PARTIAL;
    } else {
        return READ_COMPLETE;
    }
    // readHead() may have stopped after filling some settings and profiles; this throws that
    // mixture away.
    resetToDefaults();
    return READ_BROKEN;
}

bool PersistentData::readHead(TScBoundedReader& r, uint8_t version) {
    float effects = 0, music = 0, vibration = 0;
    bool ok = r.readFloat(&effects) && r.readFloat(&music) && r.readFloat(&vibration) &&
              r.readUInt8(&m_effectsOn) && r.readUInt8(&m_musicOn) && r.readUInt8(&m_vibrationOn) &&
              r.readInt8(&m_currentProfile);
    // Set here for files of the old version, which go on directly with the profiles.
    m_language = 1;
    if (ok && version == kVersion)
        ok = r.readUInt16(&m_language);
    if (!ok)
        return false;
    m_effectsVolume = fixedFromFile(effects);
    m_musicVolume = fixedFromFile(music);
    m_vibrationStrength = fixedFromFile(vibration);
    // A slot that does not exist selects no profile.
    if (m_currentProfile < -1 || m_currentProfile >= kProfileCount)
        m_currentProfile = -1;
    // The profiles exist here, because read() goes no further when resetToDefaults() fails.
    for (Profile* profile : m_profiles) {
        if (!profile->load(r))
            return false;
    }
    return readFlagLists(r, &m_carFlags) && readFlagLists(r, &m_trackFlags);
}

// The count is checked against the bytes left before the loop: 100 entries need at least 400
// bytes, so an impossible count fails at once.
bool PersistentData::readFlagLists(TScBoundedReader& r, FlagLists* lists) {
    uint16_t count = 0;
    if (!r.readUInt16(&count) || !r.canHold(count, kMinFlagListBytes))
        return false;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t packId = 0;
        TScDynamicArray* list = new (std::nothrow) TScDynamicArray(1);
        // Until storeOwned() gets the list, it belongs to this loop and is deleted here. If
        // storeOwned() fails, it has already deleted the list, so that path must not do it again.
        if (!list || !r.readUInt16(&packId) || !save_format::readByteList(r, list)) {
            delete list;
            return false;
        }
        // A repeated pack replaces its earlier list.
        if (!storeOwned(*lists, packId, list))
            return false;
    }
    return true;
}

bool PersistentData::save() {
    if (!m_path)
        return false;
    return TScFile::writeSafely(
        m_path, [this](TScFile* file) { return write(file); }, TSC_FILE_SOURCE_HOST);
}

// Refuses an object left incomplete by a failed reset, so that it cannot replace a good save.
bool PersistentData::write(TScFile* file) const {
    for (const Profile* profile : m_profiles) {
        if (!profile)
            return false;
    }
    if (!m_scoreTables)
        return false;
    save_format::Writer out(file);
    out.u8(kVersion);
    out.f32(fixedToFile(m_effectsVolume));
    out.f32(fixedToFile(m_musicVolume));
    out.f32(fixedToFile(m_vibrationStrength));
    out.u8(m_effectsOn);
    out.u8(m_musicOn);
    out.u8(m_vibrationOn);
    out.i8(m_currentProfile);
    out.u16(m_language);
    for (const Profile* profile : m_profiles) profile->save(out);
    // Car lists come before track lists, as readHead() expects. Each entry carries its pack id, so
    // the table's iteration order does not matter.
    for (const FlagLists* lists : {&m_carFlags, &m_trackFlags}) {
        out.u16(static_cast<uint16_t>(lists->size()));
        for (auto it = lists->begin(); !it.isEnd(); it.next()) {
            out.u16(it.key());
            out.byteList(it.value());
        }
    }
    m_scoreTables->save(out);
    // The calls above are not checked one by one; the writer is asked once at the end whether they
    // succeeded.
    return out.ok();
}

// Asking for an unknown pack adds an empty list, which is then saved too. When storing fails,
// storeOwned() has deleted the new list, so null is returned without a leak.
TScDynamicArray* PersistentData::listOf(FlagLists* lists, uint16_t packId) {
    if (TScDynamicArray* list = lists->find(packId).value())
        return list;
    TScDynamicArray* list = new (std::nothrow) TScDynamicArray(1);
    return list && storeOwned(*lists, packId, list) ? list : nullptr;
}

TScDynamicArray* PersistentData::getCarFlagList(uint16_t packId) {
    return listOf(&m_carFlags, packId);
}

TScDynamicArray* PersistentData::getTrackFlagList(uint16_t packId) {
    return listOf(&m_trackFlags, packId);
}

Profile* PersistentData::getProfile(int32_t slot) const {
    return slot >= 0 && slot < kProfileCount ? m_profiles[slot] : nullptr;
}

// -1 deselects and leaves the roster as it is; 3 is ignored, as the slots are 0 to 2. The slot is
// taken even when the roster or registry is missing. Nothing is saved here.
void PersistentData::selectProfile(int32_t slot) {
    if (slot < -1 || slot >= kProfileCount)
        return;
    m_currentProfile = static_cast<int8_t>(slot);
    Profile* profile = getProfile(slot);
    if (!profile || !m_gameData || !m_gameData->getOpponentRoster() || !m_gameData->getContentRegistry())
        return;
    m_gameData->getOpponentRoster()->loadPackDrivers(
        m_gameData->getContentRegistry()->getPack(profile->getCurrentPack()), profile);
}

void PersistentData::setSoundEnabled(bool on) {
    // Taken before the switch changes, because audioSwitched() compares the state before and
    // after.
    const bool wasOn = m_effectsOn || m_musicOn;
    m_effectsOn = on ? 1 : 0;
    audioSwitched(wasOn);
}

void PersistentData::setMusicEnabled(bool on) {
    const bool wasOn = m_effectsOn || m_musicOn;
    m_musicOn = on ? 1 : 0;
    audioSwitched(wasOn);
}

// Acts only when the combined state flips. With both switches on, turning music off changes
// nothing here; turning effects off as well stops the audio.
void PersistentData::audioSwitched(bool wasOn) {
    const bool isOn = m_effectsOn || m_musicOn;
    GameAudioControl* audio = m_gameData ? m_gameData->getAudio() : nullptr;
    if (!audio || wasOn == isOn)
        return;
    if (isOn) {
        audio->resumeAudio();
    } else {
        audio->stopAll();
        audio->suspendOutput();
    }
}
