#pragma once
// The two-device race's wire messages. Each writes itself into the session's send buffer and reads
// itself from received bytes, little-endian and byte by byte, so no alignment is assumed. Every
// message starts with its kind byte and five bytes that peers neither read nor rely on (written
// as zeros); the payload follows at byte 6.
//
// Received bytes are outside input: checkRaceMessage is the one gate both receivers (the race's
// and each remote car's) pass them through, and a message's read refuses anything it rejects.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScQuaternion.h"
#include "engine/core/math/TScVector.h"
#include "game/app/flow/MultiplayerSession.h"

enum RaceMessageKind : uint8_t {
    RACE_MSG_LEAVE = 1,
    RACE_MSG_CLOCK_SYNC = 2,
    RACE_MSG_HOST_SETUP = 3,
    RACE_MSG_CLIENT_CAR = 4,
    RACE_MSG_CLIENT_READY = 5,
    RACE_MSG_START_TIME = 6,
    RACE_MSG_CAR_STATE = 7,
    RACE_MSG_LAP = 8,
    RACE_MSG_PACK_LIST = 9,
    RACE_MSG_TRACK_SELECT = 10,
    RACE_MSG_KEEP_ALIVE = 11,
    RACE_MSG_CHECKPOINT = 12,
    RACE_MSG_QUIT_RACE = 13,
};

enum : int32_t {
    RACE_MSG_HEADER_BYTES = 6,
    RACE_MSG_KIND_COUNT = 13,
    // The session sends at most 125 payload bytes: 8 + 2 * 58 fits.
    RACE_MSG_MAX_PACK_IDS = 58,
};

// The kind of a received message when its bytes hold a whole message of that kind (longer is
// accepted), and for a pack list a count of at most RACE_MSG_MAX_PACK_IDS ids that all arrived;
// 0 for anything to drop.
int32_t checkRaceMessage(const uint8_t* data, int32_t length);

// The 16-byte service id: the words d, c, b, a, each little-endian.
void makeServiceId(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint8_t out[16]);
// The id under which a host advertises the race.
void makeRaceServiceId(uint8_t out[16]);

class RaceMessage : public SessionMessage {
public:
    ~RaceMessage() override = default;

    RaceMessageKind getKind() const { return m_kind; }
    // The message's size; 0 when capacity is too small (nothing written then).
    int32_t write(uint8_t* buffer, int32_t capacity) const final;
    // The bytes taken, or 0 when checkRaceMessage refuses them or names another kind (the
    // message then keeps its fields).
    int32_t read(const uint8_t* data, int32_t length);
    // Bytes this message writes.
    virtual int32_t getSize() const { return RACE_MSG_HEADER_BYTES; }

protected:
    explicit RaceMessage(RaceMessageKind kind) : m_kind(kind) {}
    // Payload at data + 6; the buffer holds getSize() bytes.
    virtual void writePayload(uint8_t* /*payload*/) const {}
    // The checked message's payload.
    virtual void readPayload(const uint8_t* /*payload*/) {}

private:
    RaceMessageKind m_kind;
};

// A message without payload of any kind.
class PlainRaceMessage : public RaceMessage {
public:
    explicit PlainRaceMessage(RaceMessageKind kind) : RaceMessage(kind) {}
};

class LeaveMessage : public PlainRaceMessage {
public:
    LeaveMessage() : PlainRaceMessage(RACE_MSG_LEAVE) {}
};

class ClientReadyMessage : public PlainRaceMessage {
public:
    ClientReadyMessage() : PlainRaceMessage(RACE_MSG_CLIENT_READY) {}
};

class KeepAliveMessage : public PlainRaceMessage {
public:
    KeepAliveMessage() : PlainRaceMessage(RACE_MSG_KEEP_ALIVE) {}
};

class QuitRaceMessage : public PlainRaceMessage {
public:
    QuitRaceMessage() : PlainRaceMessage(RACE_MSG_QUIT_RACE) {}
};

class ClockSyncMessage : public RaceMessage {
public:
    ClockSyncMessage() : RaceMessage(RACE_MSG_CLOCK_SYNC) {}
    int32_t getSize() const override { return 14; }

    int32_t hostClock = 0;
    // <= 0; 0 = none.
    int32_t correction = 0;

protected:
    void writePayload(uint8_t* payload) const override;
    void readPayload(const uint8_t* payload) override;
};

class HostSetupMessage : public RaceMessage {
public:
    HostSetupMessage() : RaceMessage(RACE_MSG_HOST_SETUP) {}
    int32_t getSize() const override { return 17; }

    int32_t hostClock = 0;
    uint16_t trackPackId = 0;
    uint16_t carPackId = 0;
    uint8_t trackIndex = 0;
    uint8_t carIndex = 0;
    uint8_t carFlags = 0;

protected:
    void writePayload(uint8_t* payload) const override;
    void readPayload(const uint8_t* payload) override;
};

class ClientCarMessage : public RaceMessage {
public:
    ClientCarMessage() : RaceMessage(RACE_MSG_CLIENT_CAR) {}
    int32_t getSize() const override { return 10; }

    uint16_t carPackId = 0;
    uint8_t carIndex = 0;
    uint8_t carFlags = 0;

protected:
    void writePayload(uint8_t* payload) const override;
    void readPayload(const uint8_t* payload) override;
};

class StartTimeMessage : public RaceMessage {
public:
    StartTimeMessage() : RaceMessage(RACE_MSG_START_TIME) {}
    int32_t getSize() const override { return 10; }

    // Simulation time.
    int32_t startTime = 0;

protected:
    void writePayload(uint8_t* payload) const override;
    void readPayload(const uint8_t* payload) override;
};

// A car's state as its own device simulated it; vectors and the quaternion are the body's, 16.16.
class CarStateMessage : public RaceMessage {
public:
    CarStateMessage() : RaceMessage(RACE_MSG_CAR_STATE) {}
    int32_t getSize() const override { return 70; }

    // Simulation time of the state.
    int32_t time = 0;
    int16_t segment = 0;
    TScFixed steering = TScFixed::fromRaw(0);
    uint8_t throttleMode = 0;
    TScVector3 position{TScFixed::fromRaw(0), TScFixed::fromRaw(0), TScFixed::fromRaw(0)};
    TScQuaternion orientation{TScFixed::fromRaw(0), TScFixed::fromRaw(0), TScFixed::fromRaw(0),
                              TScFixed::fromRaw(TSC_FIXED_ONE)};
    TScVector3 linearVelocity{TScFixed::fromRaw(0), TScFixed::fromRaw(0), TScFixed::fromRaw(0)};
    TScVector3 angularVelocity{TScFixed::fromRaw(0), TScFixed::fromRaw(0), TScFixed::fromRaw(0)};
    uint8_t nitroBurning = 0;

protected:
    void writePayload(uint8_t* payload) const override;
    void readPayload(const uint8_t* payload) override;
};

class LapMessage : public RaceMessage {
public:
    LapMessage() : RaceMessage(RACE_MSG_LAP) {}
    int32_t getSize() const override { return 11; }

    // The sender's current lap; informative only.
    uint8_t lap = 0;
    // Simulation time.
    int32_t stamp = 0;

protected:
    void writePayload(uint8_t* payload) const override;
    void readPayload(const uint8_t* payload) override;
};

class PackListMessage : public RaceMessage {
public:
    PackListMessage() : RaceMessage(RACE_MSG_PACK_LIST) {}
    int32_t getSize() const override { return 8 + 2 * m_count; }

    // False when the list already holds RACE_MSG_MAX_PACK_IDS ids.
    bool add(uint16_t packId);
    int32_t getCount() const { return m_count; }
    uint16_t getPackId(int32_t index) const { return m_ids[index]; }

protected:
    void writePayload(uint8_t* payload) const override;
    void readPayload(const uint8_t* payload) override;

private:
    int32_t m_count = 0;
    uint16_t m_ids[RACE_MSG_MAX_PACK_IDS] = {};
};

class TrackSelectMessage : public RaceMessage {
public:
    TrackSelectMessage() : RaceMessage(RACE_MSG_TRACK_SELECT) {}
    int32_t getSize() const override { return 9; }

    uint16_t trackPackId = 0;
    uint8_t trackIndex = 0;

protected:
    void writePayload(uint8_t* payload) const override;
    void readPayload(const uint8_t* payload) override;
};

class CheckpointMessage : public RaceMessage {
public:
    CheckpointMessage() : RaceMessage(RACE_MSG_CHECKPOINT) {}
    int32_t getSize() const override { return 7; }

    // Sent as one byte; a received one is read signed.
    int8_t progress = 0;

protected:
    void writePayload(uint8_t* payload) const override;
    void readPayload(const uint8_t* payload) override;
};
