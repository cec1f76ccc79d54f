/*
 * Turns the race's messages into bytes and back. write puts the kind and the zeroed header in
 * front and lets the message's own writePayload fill the rest; read has checkRaceMessage compare
 * kind and length first, so a readPayload can index its bytes without checks of its own. A field's
 * offset is therefore shared knowledge: changing one means changing writePayload, readPayload,
 * getSize and kKindBytes together.
 */
#include "game/race/multi/RaceMessage.h"

#include <cstring>

namespace {

// Low byte first: 0x1234 goes out as 34 12.
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before the shift; a byte of 0x80 or more shifted by 24 as a
// plain int would run into the sign bit.
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void putInt(uint8_t* p, int32_t v) {
    put32(p, static_cast<uint32_t>(v));
}

int32_t getInt(const uint8_t* p) {
    return static_cast<int32_t>(get32(p));
}

// Moves the caller's pointer past the four bytes, so the order of the calls is the layout.
void putFixed(uint8_t*& p, TScFixed v) {
    putInt(p, v.raw());
    p += 4;
}

TScFixed getFixed(const uint8_t*& p) {
    const TScFixed v = TScFixed::fromRaw(getInt(p));
    p += 4;
    return v;
}

void putVector(uint8_t*& p, const TScVector3& v) {
    putFixed(p, v.x);
    putFixed(p, v.y);
    putFixed(p, v.z);
}

// x and y are read into locals because C++ does not fix the order in which arguments are
// evaluated; three reads inside the call could swap the components.
TScVector3 getVector(const uint8_t*& p) {
    const TScFixed x = getFixed(p);
    const TScFixed y = getFixed(p);
    return TScVector3(x, y, getFixed(p));
}

// Bytes of each kind, 1-13; a pack list's ids come on top.
constexpr int32_t kKindBytes[RACE_MSG_KIND_COUNT + 1] = {0, 6, 14, 17, 10, 6, 10, 70, 11, 8, 9, 6, 7, 6};

}  // namespace

int32_t checkRaceMessage(const uint8_t* data, int32_t length) {
    if (!data || length < 1)
        return 0;
    // The range test comes before the table lookup, as kind is a raw byte of up to 255.
    const int32_t kind = data[0];
    if (kind < 1 || kind > RACE_MSG_KIND_COUNT || length < kKindBytes[kind])
        return 0;
    // The table covers a pack list only up to its count, 8 bytes. Three ids need 8 + 6 = 14 bytes,
    // and the maximum of 58 needs 124.
    if (kind == RACE_MSG_PACK_LIST) {
        const int32_t count = get16(data + RACE_MSG_HEADER_BYTES);
        if (count > RACE_MSG_MAX_PACK_IDS || 8 + 2 * count > length)
            return 0;
    }
    return kind;
}

// The last word goes first: for the race's id out[0] is 0x08, the low byte of d, and out[15] is
// 0x7A, the high byte of a.
void makeServiceId(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint8_t out[16]) {
    put32(out, d);
    put32(out + 4, c);
    put32(out + 8, b);
    put32(out + 12, a);
}

void makeRaceServiceId(uint8_t out[16]) {
    makeServiceId(0x7AA76D36u, 0x00E74C0Au, 0x8108229Du, 0x8E126A08u, out);
}

// --- RaceMessage -----------------------------------------------------------------------------

int32_t RaceMessage::write(uint8_t* buffer, int32_t capacity) const {
    const int32_t size = getSize();
    if (!buffer || capacity < size)
        return 0;
    buffer[0] = m_kind;
    std::memset(buffer + 1, 0, RACE_MSG_HEADER_BYTES - 1);
    writePayload(buffer + RACE_MSG_HEADER_BYTES);
    return size;
}

int32_t RaceMessage::read(const uint8_t* data, int32_t length) {
    // A refused message yields 0, which is no message's kind, so one comparison covers both bad
    // bytes and a wrong kind.
    if (checkRaceMessage(data, length) != m_kind)
        return 0;
    readPayload(data + RACE_MSG_HEADER_BYTES);
    // Taken after the payload is read, since a pack list's size follows from the count just
    // received. Surplus bytes are not included.
    return getSize();
}

// --- Payloads ---------------------------------------------------------------------------------

void ClockSyncMessage::writePayload(uint8_t* p) const {
    putInt(p, hostClock);
    putInt(p + 4, correction);
}

void ClockSyncMessage::readPayload(const uint8_t* p) {
    hostClock = getInt(p);
    correction = getInt(p + 4);
}

void HostSetupMessage::writePayload(uint8_t* p) const {
    putInt(p, hostClock);
    put16(p + 4, trackPackId);
    put16(p + 6, carPackId);
    p[8] = trackIndex;
    p[9] = carIndex;
    p[10] = carFlags;
}

void HostSetupMessage::readPayload(const uint8_t* p) {
    hostClock = getInt(p);
    trackPackId = get16(p + 4);
    carPackId = get16(p + 6);
    trackIndex = p[8];
    carIndex = p[9];
    carFlags = p[10];
}

void ClientCarMessage::writePayload(uint8_t* p) const {
    put16(p, carPackId);
    p[2] = carIndex;
    p[3] = carFlags;
}

void ClientCarMessage::readPayload(const uint8_t* p) {
    carPackId = get16(p);
    carIndex = p[2];
    carFlags = p[3];
}

void StartTimeMessage::writePayload(uint8_t* p) const {
    putInt(p, startTime);
}

void StartTimeMessage::readPayload(const uint8_t* p) {
    startTime = getInt(p);
}

// The fixed part takes 11 bytes, the 13 fixed-point values 52 and the nitro byte 1: 64 bytes, or
// 70 with the header.
void CarStateMessage::writePayload(uint8_t* p) const {
    putInt(p, time);
    put16(p + 4, static_cast<uint16_t>(segment));
    putInt(p + 6, steering.raw());
    p[10] = throttleMode;
    uint8_t* q = p + 11;
    putVector(q, position);
    putFixed(q, orientation.x);
    putFixed(q, orientation.y);
    putFixed(q, orientation.z);
    putFixed(q, orientation.w);
    putVector(q, linearVelocity);
    putVector(q, angularVelocity);
    *q = nitroBurning;
}

void CarStateMessage::readPayload(const uint8_t* p) {
    time = getInt(p);
    // The cast back to signed restores negative values: -1 travels as 0xFFFF.
    segment = static_cast<int16_t>(get16(p + 4));
    steering = TScFixed::fromRaw(getInt(p + 6));
    throttleMode = p[10];
    const uint8_t* q = p + 11;
    position = getVector(q);
    // Read one by one for the same reason as in getVector.
    const TScFixed x = getFixed(q);
    const TScFixed y = getFixed(q);
    const TScFixed z = getFixed(q);
    orientation.set(x, y, z, getFixed(q));
    linearVelocity = getVector(q);
    angularVelocity = getVector(q);
    nitroBurning = *q;
}

void LapMessage::writePayload(uint8_t* p) const {
    p[0] = lap;
    putInt(p + 1, stamp);
}

void LapMessage::readPayload(const uint8_t* p) {
    lap = p[0];
    stamp = getInt(p + 1);
}

bool PackListMessage::add(uint16_t packId) {
    if (m_count >= RACE_MSG_MAX_PACK_IDS)
        return false;
    m_ids[m_count++] = packId;
    return true;
}

void PackListMessage::writePayload(uint8_t* p) const {
    put16(p, static_cast<uint16_t>(m_count));
    for (int32_t i = 0; i < m_count; ++i) put16(p + 2 + 2 * i, m_ids[i]);
}

void PackListMessage::readPayload(const uint8_t* p) {
    m_count = get16(p);
    // checkRaceMessage has already held the count to the size of m_ids and to the bytes that
    // arrived.
    for (int32_t i = 0; i < m_count; ++i) m_ids[i] = get16(p + 2 + 2 * i);
}

void TrackSelectMessage::writePayload(uint8_t* p) const {
    put16(p, trackPackId);
    p[2] = trackIndex;
}

void TrackSelectMessage::readPayload(const uint8_t* p) {
    trackPackId = get16(p);
    trackIndex = p[2];
}

void CheckpointMessage::writePayload(uint8_t* p) const {
    p[0] = static_cast<uint8_t>(progress);
}

void CheckpointMessage::readPayload(const uint8_t* p) {
    progress = static_cast<int8_t>(p[0]);
}
