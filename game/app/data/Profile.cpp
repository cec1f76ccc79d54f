/*
 * Holds one player's choices, records and championship progress, with the progress made on demand
 * per pack. getPackProgress() is the way in: it creates a missing progress or resets an unloaded
 * one, and that reset calls back into resetPackRecords(). The flag lists are reached through it as
 * well. m_progress owns its values, and load() must read in the order in which save() writes.
 */
#include "game/app/data/Profile.h"

#include <cstring>
#include <new>

#include "engine/core/io/TScBoundedReader.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/OwnedValues.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/ScoreTable.h"

Profile* Profile::create(GameData* gameData) {
    return new (std::nothrow) Profile(gameData);
}

Profile::~Profile() {
    dropPackProgress();
}

void Profile::dropPackProgress() {
    deleteOwned(m_progress);
}

void Profile::reset() {
    m_records.clear();
    dropPackProgress();
    std::memset(m_name, 0, sizeof m_name);
    m_currentPack = 1;
    m_quickRaceCarPack = 1;
    m_quickRaceCar = 0;
    m_quickRaceTrackPack = 1;
    m_quickRaceTrack = 0;
    m_difficulty = 0;
    m_inUse = 0;
}

// strncpy() adds no terminator to a name cut at kMaxNameLength. The ending zero then comes from
// the memset, so m_name needs at least one byte beyond that length.
void Profile::setName(const char* name) {
    std::memset(m_name, 0, sizeof m_name);
    if (name)
        std::strncpy(m_name, name, kMaxNameLength);
}

// A null value just asks whether the record exists, as load() does.
bool Profile::getRecord(uint32_t key, uint32_t* value) const {
    auto it = m_records.find(key);
    if (it.isEnd())
        return false;
    if (value)
        *value = it.value();
    return true;
}

void Profile::setRecord(uint32_t key, uint32_t value) {
    m_records.insert(key, value);
}

// The pack id is in the key's upper 16 bits and the kind in bits 8 and 9: key 0x00020105 is pack
// 2, kind 1. Entries keep their place and only change value, so the iteration is not disturbed.
void Profile::resetPackRecords(uint16_t packId) {
    for (auto it = m_records.begin(); !it.isEnd(); it.next()) {
        const uint32_t key = it.key();
        if ((key >> 16) != packId)
            continue;
        const int32_t kind = static_cast<int32_t>((key >> 8) & 3);
        it.setValue(kind == RECORD_STUNT_POINTS || kind == RECORD_HALL_OF_FAME ? 0u : 0xFFFFFFFFu);
    }
}

// Takes ownership even on failure, when the progress is already deleted. The key comes from the
// progress, so its pack id must be final by now.
bool Profile::addPackProgress(PackProgress* progress) {
    return storeOwned(m_progress, progress->getPackId(), progress);
}

PackProgress* Profile::findPackProgress(uint16_t packId) const {
    return m_progress.find(packId).value();
}

// A loaded progress is returned without needing the registry or the pack. Null means no pack, a
// pack that is not a championship, or no memory.
PackProgress* Profile::getPackProgress(uint16_t packId) {
    PackProgress* progress = findPackProgress(packId);
    ContentPack* pack = nullptr;
    if (!progress || !progress->isLoaded()) {
        ContentRegistry* registry = m_gameData ? m_gameData->getContentRegistry() : nullptr;
        pack = registry ? registry->getPack(packId) : nullptr;
        if (!pack)
            return nullptr;
        // Must come before isChampionship() and reset(), which ask the pack about its contents.
        pack->ensureLoaded();
    }
    if (!progress) {
        if (!pack->isChampionship())
            return nullptr;
        progress = PackProgress::create(packId);
        if (!progress || !addPackProgress(progress))
            return nullptr;
    }
    // The reset happens in place, so pointers to this progress stay valid. If it fails, the
    // progress stays in the table unloaded.
    if (!progress->isLoaded() && !progress->reset(pack, this))
        return nullptr;
    return progress;
}

TScDynamicArray* Profile::getCarFlagList(uint16_t packId) {
    PackProgress* progress = getPackProgress(packId);
    return progress ? progress->getCarFlags() : nullptr;
}

TScDynamicArray* Profile::getTrackFlagList(uint16_t packId) {
    PackProgress* progress = getPackProgress(packId);
    return progress ? progress->getTrackFlags() : nullptr;
}

// On false the profile holds whatever was read until then; PersistentData::read() replaces it with
// defaults.
bool Profile::load(TScBoundedReader& r) {
    reset();
    uint8_t version = 0;
    if (!r.readUInt8(&version) || version != kRecordVersion)
        return false;
    bool ok = r.readUInt8(&m_inUse) && r.readUInt16(&m_quickRaceCarPack) && r.readUInt16(&m_quickRaceCar) &&
              r.readUInt16(&m_quickRaceTrackPack) && r.readUInt8(&m_quickRaceTrack) &&
              r.readUInt8(&m_difficulty) && save_format::readName(r, m_name, sizeof m_name, nullptr) &&
              r.readUInt16(&m_currentPack);
    uint16_t records = 0;
    // A record is a 4-byte key and a 4-byte value: 100 records need 800 bytes left.
    ok = ok && r.readUInt16(&records) && r.canHold(records, 8);
    for (uint16_t i = 0; ok && i < records; ++i) {
        uint32_t key = 0, value = 0;
        ok = r.readUInt32(&key) && r.readUInt32(&value);
        if (ok) {
            setRecord(key, value);
            ok = getRecord(key, nullptr);  // out of memory otherwise
        }
    }
    uint16_t progressCount = 0;
    ok = ok && r.readUInt16(&progressCount);
    for (uint16_t i = 0; ok && i < progressCount; ++i) {
        // The id 0 is a placeholder until load() reads the real one, so the progress enters the
        // table only afterwards. A repeated pack replaces the earlier progress.
        PackProgress* progress = PackProgress::create(0);
        ok = progress && progress->load(r);
        if (!ok) {
            delete progress;
            break;
        }
        ok = addPackProgress(progress);
    }
    return ok;
}

void Profile::save(save_format::Writer& out) const {
    out.u8(kRecordVersion);
    out.u8(m_inUse);
    out.u16(m_quickRaceCarPack);
    out.u16(m_quickRaceCar);
    out.u16(m_quickRaceTrackPack);
    out.u8(m_quickRaceTrack);
    out.u8(m_difficulty);
    out.name(m_name);
    out.u16(m_currentPack);
    out.u16(static_cast<uint16_t>(m_records.size()));
    // Each record is written with its key, so the order in which the table yields them is free.
    for (auto it = m_records.begin(); !it.isEnd(); it.next()) {
        out.u32(it.key());
        out.u32(it.value());
    }
    out.u16(static_cast<uint16_t>(m_progress.size()));
    for (auto it = m_progress.begin(); !it.isEnd(); it.next()) it.value()->save(out);
}
