/*
 * Keeps a profile's standing in one championship pack, filled from the pack's data by reset() or
 * from the save file by load(). Both settle m_loaded as their last step, and Profile resets a
 * progress that lacks it before handing it out. The driver data lies in three parallel arrays that
 * share m_driverCount, so one hasDriver() check covers them all. The record in the file has no
 * field tags: load() and save() must go through the fields in the same order and widths.
 */
#include "game/app/data/PackProgress.h"

#include <cstring>
#include <new>

#include "engine/core/io/TScBoundedReader.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/Profile.h"
#include "game/app/data/SaveFormat.h"
#include "game/app/data/UnlockStore.h"

namespace {

// A driver's bytes in the file: state, car, stunt points.
constexpr uint32_t kDriverRecordBytes = PackProgress::kDriverStateBytes + 2 + 4;
// The save stores the driver count in 16 bits, so a larger count would be cut when written.
constexpr int32_t kMaxDrivers = UINT16_MAX;

// Bounds counts that come from pack data: with a maximum of 256, -3 gives 0 and 300 gives 256.
int32_t clampCount(int32_t value, int32_t max) {
    return value < 0 ? 0 : value > max ? max : value;
}

}  // namespace

PackProgress* PackProgress::create(uint16_t packId) {
    return new (std::nothrow) PackProgress(packId);
}

PackProgress::~PackProgress() {
    freeDrivers();
}

// Setting the count to 0 along with the pointers makes hasDriver() refuse each index, so no
// accessor reaches a freed array.
void PackProgress::freeDrivers() {
    delete[] m_driverStates;
    delete[] m_driverCars;
    delete[] m_driverStuntPoints;
    m_driverStates = nullptr;
    m_driverCars = nullptr;
    m_driverStuntPoints = nullptr;
    m_driverCount = 0;
}

// The old arrays go first, and m_driverCount stays 0 until the three new ones exist. Three drivers
// take 15 state bytes, 3 cars and 3 point totals.
bool PackProgress::allocateDrivers(int32_t count) {
    freeDrivers();
    if (count <= 0)
        return true;
    m_driverStates = new (std::nothrow) uint8_t[static_cast<size_t>(count) * kDriverStateBytes]();
    m_driverCars = new (std::nothrow) uint16_t[count]();
    m_driverStuntPoints = new (std::nothrow) uint32_t[count]();
    if (!m_driverStates || !m_driverCars || !m_driverStuntPoints) {
        freeDrivers();
        return false;
    }
    m_driverCount = count;
    return true;
}

bool PackProgress::reset(ContentPack* pack, Profile* profile) {
    // Cleared first, so that a failed allocation leaves the progress unloaded and
    // Profile::getPackProgress() tries the reset again at the next query.
    m_loaded = false;
    m_eventTrack = -1;
    m_points = 0;
    m_episode = 0;
    m_wins = 0;
    m_league = 0;
    m_reserved = 0;
    m_advance = 0;
    m_tournamentWon = 0;
    m_championshipCar = 0;
    m_bestStuntJump = 0;
    if (profile)
        profile->resetPackRecords(m_packId);

    const int32_t drivers = clampCount(pack->getInt("driver.count"), kMaxDrivers);
    if (!allocateDrivers(drivers))
        return false;
    for (int32_t n = 0; n < drivers; ++n) {
        uint8_t* state = m_driverStates + n * kDriverStateBytes;
        // The pack counts names and images from 1, the state from 0: a 3 is stored as 2, and a 0
        // wraps to 255 in the byte.
        state[0] = static_cast<uint8_t>(pack->getIndexedInt(n, "driver.%u.name") - 1);
        state[1] = static_cast<uint8_t>(pack->getIndexedInt(n, "driver.%u.menuimage") - 1);
        state[2] = static_cast<uint8_t>(pack->getIndexedInt(n, "driver.%u.dialogueimage") - 1);
        state[3] = static_cast<uint8_t>(pack->getIndexedInt(n, "driver.%u.activestate"));
        state[4] = 0;
        // Cut to one byte to keep the high byte free for the flag bit: car 7 with flag bit 2 is
        // stored as 7 + 512 = 519.
        const uint8_t car = static_cast<uint8_t>(pack->pickDriverCar(n));
        m_driverCars[n] = static_cast<uint16_t>(car | (pack->getDriverCarFlagBit(n) << 8));
        m_driverStuntPoints[n] = static_cast<uint32_t>(pack->getIndexedInt(n, "driver.%u.stuntpoints"));
    }

    m_carFlags.clear();
    m_trackFlags.clear();
    // Without a default car (no key) nothing is unlocked here.
    const int32_t defaultCar = pack->getInt("championship.defaultcar") - 1;
    if (defaultCar >= 0)
        setCarFlag(defaultCar, 1, true);
    const int32_t tracks = clampCount(pack->getInt("tracks"), 256);
    for (int32_t t = 0; t < tracks; ++t) {
        if (pack->getIndexedInt(t, "track.%u.locked") == 0)
            unlockTrack(t);
    }
    m_loaded = true;
    return true;
}

// The && chains stop at the first failed read. Fields read until then keep their new values, so
// the caller has to discard the object on false. The pack id given to create() is replaced by the
// file's.
bool PackProgress::load(TScBoundedReader& r) {
    uint16_t drivers = 0;
    bool ok = r.readUInt16(&m_packId) && r.readUInt32(&m_points) && r.readUInt16(&m_episode) &&
              r.readUInt16(&m_wins) && r.readUInt8(&m_league) && r.readUInt8(&m_reserved) &&
              r.readInt16(&m_eventTrack) && r.readUInt8(&m_advance) && r.readUInt8(&m_tournamentWon) &&
              r.readUInt16(&drivers);
    // The count sizes three arrays: the file must hold that many drivers.
    ok = ok && r.canHold(drivers, kDriverRecordBytes) && allocateDrivers(drivers);
    ok = ok && r.read(m_driverStates, static_cast<int64_t>(drivers) * kDriverStateBytes);
    for (int32_t n = 0; ok && n < drivers; ++n) ok = r.readUInt16(&m_driverCars[n]);
    for (int32_t n = 0; ok && n < drivers; ++n) ok = r.readUInt32(&m_driverStuntPoints[n]);
    ok = ok && save_format::readByteList(r, &m_carFlags) && save_format::readByteList(r, &m_trackFlags) &&
         r.readUInt32(&m_bestStuntJump) && r.readUInt16(&m_championshipCar);
    m_loaded = ok;
    return ok;
}

// The wagers and the previous event track are not written, so a progress made from the file starts
// with their defaults.
void PackProgress::save(save_format::Writer& out) const {
    out.u16(m_packId);
    out.u32(m_points);
    out.u16(m_episode);
    out.u16(m_wins);
    out.u8(m_league);
    out.u8(m_reserved);
    out.i16(m_eventTrack);
    out.u8(m_advance);
    out.u8(m_tournamentWon);
    out.u16(static_cast<uint16_t>(m_driverCount));
    out.bytes(m_driverStates, m_driverCount * kDriverStateBytes);
    for (int32_t n = 0; n < m_driverCount; ++n) out.u16(m_driverCars[n]);
    for (int32_t n = 0; n < m_driverCount; ++n) out.u32(m_driverStuntPoints[n]);
    out.byteList(&m_carFlags);
    out.byteList(&m_trackFlags);
    out.u32(m_bestStuntJump);
    out.u16(m_championshipCar);
}

// Without a pack the count is 0, so setEpisode() takes nothing and advanceEpisode() compares with
// -1 and stays.
int32_t PackProgress::episodeCount(ContentPack* pack) const {
    return pack ? pack->getIndexedInt(m_league, "championship.league.%u.episodecount") : 0;
}

void PackProgress::setEpisode(int32_t episode, ContentPack* pack) {
    if (episode >= 0 && episode < episodeCount(pack))
        m_episode = static_cast<uint16_t>(episode);
}

// In a league of 5 episodes this goes from 3 to 4 and then stays at 4.
void PackProgress::advanceEpisode(ContentPack* pack) {
    if (m_episode < episodeCount(pack) - 1)
        ++m_episode;
}

// -1 means no track and is not remembered: after 7, -1 and 9 the previous track is still 7.
void PackProgress::setEventTrack(int16_t track) {
    if (m_eventTrack != -1)
        m_previousEventTrack = m_eventTrack;
    m_eventTrack = track;
}

void PackProgress::getDriverState(int32_t driver, uint8_t out[kDriverStateBytes]) const {
    if (hasDriver(driver))
        std::memcpy(out, m_driverStates + driver * kDriverStateBytes, kDriverStateBytes);
    else
        std::memset(out, 0, kDriverStateBytes);
}

void PackProgress::setDriverState(int32_t driver, const uint8_t state[kDriverStateBytes]) {
    if (hasDriver(driver))
        std::memcpy(m_driverStates + driver * kDriverStateBytes, state, kDriverStateBytes);
}

// The beaten flag is the last of the driver's five bytes; for driver 2 that is byte 2 * 5 + 4 =
// 14.
bool PackProgress::isDriverBeaten(int32_t driver) const {
    return hasDriver(driver) && m_driverStates[driver * kDriverStateBytes + 4] != 0;
}

void PackProgress::setDriverBeaten(int32_t driver, uint8_t beaten) {
    if (hasDriver(driver))
        m_driverStates[driver * kDriverStateBytes + 4] = beaten;
}

uint16_t PackProgress::getDriverCar(int32_t driver) const {
    return hasDriver(driver) ? m_driverCars[driver] : 0;
}

void PackProgress::setDriverCar(int32_t driver, uint16_t car) {
    if (hasDriver(driver))
        m_driverCars[driver] = car;
}

uint32_t PackProgress::getDriverStuntPoints(int32_t driver) const {
    return hasDriver(driver) ? m_driverStuntPoints[driver] : 0;
}

void PackProgress::setDriverStuntPoints(int32_t driver, uint32_t points) {
    if (hasDriver(driver))
        m_driverStuntPoints[driver] = points;
}

// A negative amount subtracts through 32-bit wrap-around: 100 and -30 give 70, but 10 and -20 give
// 4294967286.
void PackProgress::addDriverStuntPoints(int32_t driver, int32_t amount) {
    if (hasDriver(driver))
        m_driverStuntPoints[driver] += static_cast<uint32_t>(amount);
}

uint8_t PackProgress::getCarFlag(int32_t car) const {
    return UnlockStore::byteAt(&m_carFlags, car);
}

uint8_t PackProgress::getTrackFlag(int32_t track) const {
    return UnlockStore::byteAt(&m_trackFlags, track);
}

// Takes the bit's number, not a mask. Other bits of the car's byte stay, while unlockTrack() sets
// the track's whole byte.
void PackProgress::setCarFlag(int32_t car, int32_t bit, bool on) {
    UnlockStore::changeBits(&m_carFlags, car, UnlockStore::bitMask(bit), on);
}

void PackProgress::unlockTrack(int32_t track) {
    UnlockStore::setByte(&m_trackFlags, track, 1);
}
