// The race messages' wire layout, written by hand from the layout tables, and the one gate that
// received bytes pass.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "game/race/multi/RaceMessage.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the bit pattern as it is, with no scaling, so a test can choose the four bytes a
// fixed-point field puts on the wire, the extremes INT32_MIN and INT32_MAX included.
TScFixed raw(int32_t v) {
    return TScFixed::fromRaw(v);
}

// The header every golden message starts with: the kind and five zero bytes.
Bytes header(uint8_t kind, const Bytes& payload) {
    // The zeros matter on the sending side: written() hands write() a buffer full of 0xA5, so a
    // message that left bytes 1-5 unset would differ from its golden.
    Bytes out(RACE_MSG_HEADER_BYTES + payload.size(), 0);
    out[0] = kind;
    for (size_t i = 0; i < payload.size(); ++i) out[RACE_MSG_HEADER_BYTES + i] = payload[i];
    return out;
}

// One row of the layout table: what filled() builds must write exactly `bytes`, and what empty()
// builds must end up with the same fields after reading them. Both are factories, not objects,
// because the tests need a new message for each row and each refused input.
struct Golden {
    const char* name;
    std::function<std::unique_ptr<RaceMessage>()> filled;  // the sender's fields
    std::function<std::unique_ptr<RaceMessage>()> empty;   // a receiver's fresh message
    Bytes bytes;
};

// Returns the base pointer so that it fits both factories of Golden. For a message without fields,
// or an empty pack list, it serves as the sender's side too.
template <typename M>
std::unique_ptr<RaceMessage> fresh() {
    return std::make_unique<M>();
}

// The values are picked so that a wrong width, sign, byte order or field order changes the bytes.
// They are shared by the golden table and the field-by-field check in ReadsSignedAndExtremeFields,
// so a change here must be made in both.
std::unique_ptr<RaceMessage> carState() {
    auto m = std::make_unique<CarStateMessage>();
    m->time = 0x01020304;
    m->segment = -1;
    m->steering = raw(0x7FFFFFFF);
    m->throttleMode = 2;
    // On the wire, lowest byte first: INT32_MIN is 00 00 00 80, 0x10000 is 00 00 01 00, and
    // -0x10000, which is 0xFFFF0000, is 00 00 FF FF.
    m->position.set(raw(INT32_MIN), raw(0x10000), raw(-0x10000));
    m->orientation.set(raw(0), raw(0x12345678), raw(-2), raw(0x10000));
    m->linearVelocity.set(raw(1), raw(2), raw(3));
    m->angularVelocity.set(raw(-1), raw(0x00FF00FF), raw(INT32_MAX));
    m->nitroBurning = 1;
    return m;
}

// Covers kinds 1 to 13, with two rows for kind 9 because its length varies. The kinds are written
// as plain numbers, so renumbering a message breaks its row instead of changing both sides
// together.
std::vector<Golden> goldens() {
    std::vector<Golden> g;
    g.push_back({"leave", [] { return fresh<LeaveMessage>(); }, fresh<LeaveMessage>, header(1, {})});
    // The correction is signed: -30 is 0xFFFFFFE2, sent as E2 FF FF FF.
    g.push_back({"clock sync",
                 [] {
                     auto m = std::make_unique<ClockSyncMessage>();
                     m->hostClock = 0x11223344;
                     m->correction = -30;
                     return std::unique_ptr<RaceMessage>(std::move(m));
                 },
                 fresh<ClockSyncMessage>, header(2, {0x44, 0x33, 0x22, 0x11, 0xE2, 0xFF, 0xFF, 0xFF})});
    // The pack ids take two bytes each, the indexes and flags one, so the payload is 4 + 2 + 2 + 1
    // + 1 + 1 = 11 bytes.
    g.push_back({"host setup",
                 [] {
                     auto m = std::make_unique<HostSetupMessage>();
                     m->hostClock = 0x01020304;
                     m->trackPackId = 3;
                     m->carPackId = 1;
                     m->trackIndex = 2;
                     m->carIndex = 5;
                     m->carFlags = 0;
                     return std::unique_ptr<RaceMessage>(std::move(m));
                 },
                 fresh<HostSetupMessage>,
                 header(3, {0x04, 0x03, 0x02, 0x01, 0x03, 0x00, 0x01, 0x00, 0x02, 0x05, 0x00})});
    g.push_back({"client car",
                 [] {
                     auto m = std::make_unique<ClientCarMessage>();
                     m->carPackId = 0xFEDC;
                     m->carIndex = 7;
                     m->carFlags = 1;
                     return std::unique_ptr<RaceMessage>(std::move(m));
                 },
                 fresh<ClientCarMessage>, header(4, {0xDC, 0xFE, 0x07, 0x01})});
    g.push_back({"client ready", fresh<ClientReadyMessage>, fresh<ClientReadyMessage>, header(5, {})});
    // 7000 is 0x1B58, hence 58 1B and two zero bytes.
    g.push_back({"start time",
                 [] {
                     auto m = std::make_unique<StartTimeMessage>();
                     m->startTime = 7000;
                     return std::unique_ptr<RaceMessage>(std::move(m));
                 },
                 fresh<StartTimeMessage>, header(6, {0x58, 0x1B, 0x00, 0x00})});
    // The payload is 4 + 2 + 4 + 1 + 12 + 16 + 12 + 12 + 1 = 64 bytes, 70 with the header.
    g.push_back({"car state", carState, fresh<CarStateMessage>,
                 header(7, {0x04, 0x03, 0x02, 0x01,                          // time
                            0xFF, 0xFF,                                      // segment -1
                            0xFF, 0xFF, 0xFF, 0x7F,                          // steering
                            0x02,                                            // throttle mode
                            0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00,  // position
                            0x00, 0x00, 0xFF, 0xFF,                          //
                            0x00, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12,  // orientation
                            0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00,  //
                            0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // linear velocity
                            0x03, 0x00, 0x00, 0x00,                          //
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00,  // angular velocity
                            0xFF, 0xFF, 0xFF, 0x7F,                          //
                            0x01})});                                        // nitro
    // The stamp follows the one-byte lap without padding, so it starts at byte 7 of the message,
    // and the whole takes 11 bytes.
    g.push_back({"lap",
                 [] {
                     auto m = std::make_unique<LapMessage>();
                     m->lap = 2;
                     m->stamp = 0x00012345;
                     return std::unique_ptr<RaceMessage>(std::move(m));
                 },
                 fresh<LapMessage>, header(8, {0x02, 0x45, 0x23, 0x01, 0x00})});
    // The two-byte count is sent even when it is zero, which makes 8 bytes the shortest pack list.
    g.push_back({"empty pack list", fresh<PackListMessage>, fresh<PackListMessage>, header(9, {0x00, 0x00})});
    // The count comes first and sets the length: 6 + 2 + 3 * 2 = 14 bytes.
    g.push_back({"pack list",
                 [] {
                     auto m = std::make_unique<PackListMessage>();
                     m->add(1);
                     m->add(0x0203);
                     m->add(0xFFFF);
                     return std::unique_ptr<RaceMessage>(std::move(m));
                 },
                 fresh<PackListMessage>, header(9, {0x03, 0x00, 0x01, 0x00, 0x03, 0x02, 0xFF, 0xFF})});
    g.push_back({"track select",
                 [] {
                     auto m = std::make_unique<TrackSelectMessage>();
                     m->trackPackId = 0x0104;
                     m->trackIndex = 9;
                     return std::unique_ptr<RaceMessage>(std::move(m));
                 },
                 fresh<TrackSelectMessage>, header(10, {0x04, 0x01, 0x09})});
    g.push_back({"keep-alive", fresh<KeepAliveMessage>, fresh<KeepAliveMessage>, header(11, {})});
    // Progress travels as one signed byte: -56 is 256 - 56 = 200 on the wire.
    g.push_back({"checkpoint",
                 [] {
                     auto m = std::make_unique<CheckpointMessage>();
                     m->progress = -56;
                     return std::unique_ptr<RaceMessage>(std::move(m));
                 },
                 fresh<CheckpointMessage>, header(12, {200})});
    g.push_back({"quit race", fresh<QuitRaceMessage>, fresh<QuitRaceMessage>, header(13, {})});
    return g;
}

// Writes the message into a buffer that first held junk, as the session's buffer does.
Bytes written(const RaceMessage& m) {
    // Holds the longest message written here, a full pack list of 124 bytes.
    uint8_t buffer[128];
    std::fill(std::begin(buffer), std::end(buffer), 0xA5);
    const int32_t n = m.write(buffer, sizeof buffer);
    // A write that gives 0 becomes an empty vector, and a negative result cannot turn into a bad
    // range.
    return Bytes(buffer, buffer + (n > 0 ? n : 0));
}

}  // namespace

TEST(RaceMessage, WritesAndReadsEveryKindByTheLayout) {
    for (const Golden& g : goldens()) {
        SCOPED_TRACE(g.name);
        const std::unique_ptr<RaceMessage> sent = g.filled();
        EXPECT_EQ(written(*sent), g.bytes);
        EXPECT_EQ(sent->getSize(), static_cast<int32_t>(g.bytes.size()));

        // A peer's bytes 1-5 hold anything and are never looked at; a longer datagram is fine.
        Bytes received = g.bytes;
        // Bytes 1-5 become 0x5B to 0x5F, so none of them keeps its zero.
        for (int32_t i = 1; i < RACE_MSG_HEADER_BYTES; ++i) received[i] = static_cast<uint8_t>(0x5A + i);
        received.push_back(0xEE);
        const std::unique_ptr<RaceMessage> got = g.empty();
        EXPECT_EQ(checkRaceMessage(received.data(), static_cast<int32_t>(received.size())), g.bytes[0]);
        // The result is the message's own size, not the datagram's: the extra 0xEE is not counted.
        EXPECT_EQ(got->read(received.data(), static_cast<int32_t>(received.size())),
                  static_cast<int32_t>(g.bytes.size()));
        // Writing the received message again compares all its fields at once, and shows that the
        // junk header bytes were not carried over.
        EXPECT_EQ(written(*got), g.bytes);
    }
}

TEST(RaceMessage, ReadsSignedAndExtremeFields) {
    const Bytes checkpoint = header(12, {200});
    CheckpointMessage c;
    ASSERT_EQ(c.read(checkpoint.data(), 7), 7);
    EXPECT_EQ(c.progress, -56);

    const Bytes empty = header(9, {0, 0});
    PackListMessage packs;
    // An id is already in the list, so the read has to replace the old content and not append to
    // it.
    packs.add(5);
    ASSERT_EQ(packs.read(empty.data(), 8), 8);
    EXPECT_EQ(packs.getCount(), 0);

    const std::unique_ptr<RaceMessage> sent = carState();
    const Bytes bytes = written(*sent);
    CarStateMessage s;
    ASSERT_EQ(s.read(bytes.data(), static_cast<int32_t>(bytes.size())), 70);
    EXPECT_EQ(s.time, 0x01020304);
    EXPECT_EQ(s.segment, -1);
    EXPECT_EQ(s.steering.raw(), INT32_MAX);
    EXPECT_EQ(s.throttleMode, 2);
    EXPECT_EQ(s.position, TScVector3(raw(INT32_MIN), raw(0x10000), raw(-0x10000)));
    EXPECT_EQ(s.orientation, TScQuaternion(raw(0), raw(0x12345678), raw(-2), raw(0x10000)));
    EXPECT_EQ(s.linearVelocity, TScVector3(raw(1), raw(2), raw(3)));
    EXPECT_EQ(s.angularVelocity, TScVector3(raw(-1), raw(0x00FF00FF), raw(INT32_MAX)));
    EXPECT_EQ(s.nitroBurning, 1);
}

TEST(RaceMessage, DropsWhatDoesNotHoldAWholeMessage) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Cutting one byte hits each layout differently: a message with no payload is left with 5
    // bytes, less than a header, the empty pack list with half its count, and the longer one with
    // half its last id.
    for (const Golden& g : goldens()) cases.push_back({g.name, Bytes(g.bytes.begin(), g.bytes.end() - 1)});
    cases.push_back({"nothing", {}});
    // Kinds 0 and 14 lie just outside the valid range of 1 to 13, and 255 is the largest value the
    // byte can hold.
    cases.push_back({"kind 0", header(0, {0, 0, 0, 0})});
    cases.push_back({"kind 14", header(14, {0, 0, 0, 0})});
    cases.push_back({"kind 255", header(255, {0, 0, 0, 0})});
    // Three ids need 14 bytes and only 12 are there.
    cases.push_back({"ids beyond the datagram", header(9, {3, 0, 1, 0, 2, 0})});
    Bytes tooMany = header(9, {59, 0});
    // All 59 ids are present, 126 bytes in total, so only the limit of 58 can refuse this one.
    tooMany.resize(8 + 2 * 59, 1);
    cases.push_back({"59 ids", tooMany});
    // This count asks for 8 + 2 * 65535 = 131078 bytes. Cut to 16 bits that would be 6 and seem to
    // fit, so the length check has to be done in a wider type.
    Bytes hugeCount = header(9, {0xFF, 0xFF});
    hugeCount.resize(128, 1);
    cases.push_back({"a count of 65535", hugeCount});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t length = static_cast<int32_t>(c.bytes.size());
        EXPECT_EQ(checkRaceMessage(c.bytes.data(), length), 0);
        // No message of the kind takes the bytes, and a refusing message keeps its fields.
        for (Golden& g : goldens()) {
            // Starts from a filled message, since in an empty one a partly applied read could go
            // unnoticed.
            const std::unique_ptr<RaceMessage> m = g.filled();
            EXPECT_EQ(m->read(c.bytes.data(), length), 0);
            EXPECT_EQ(written(*m), g.bytes);
        }
    }
    // A null pointer is refused even when the length claims a whole header.
    EXPECT_EQ(checkRaceMessage(nullptr, 6), 0);
}

TEST(RaceMessage, TakesOnlyItsOwnKindAndHoldsAtMost58PackIds) {
    // At 11 bytes this is longer than the 10 a start time needs, so the refusal below comes from
    // the kind and not from the length.
    const Bytes lap = header(8, {1, 2, 3, 4, 5});
    StartTimeMessage start;
    start.startTime = 9;
    EXPECT_EQ(start.read(lap.data(), 11), 0);
    EXPECT_EQ(start.startTime, 9);

    PackListMessage full;
    for (int32_t i = 0; i < RACE_MSG_MAX_PACK_IDS; ++i) ASSERT_TRUE(full.add(static_cast<uint16_t>(i)));
    // The refused id must leave the list as it was: the size below is 6 + 2 + 58 * 2 = 124, with
    // no room for a 59th.
    EXPECT_FALSE(full.add(99));
    const Bytes bytes = written(full);
    ASSERT_EQ(bytes.size(), 124u);
    PackListMessage got;
    ASSERT_EQ(got.read(bytes.data(), 124), 124);
    ASSERT_EQ(got.getCount(), RACE_MSG_MAX_PACK_IDS);
    EXPECT_EQ(got.getPackId(57), 57);

    uint8_t small[16];
    // A buffer too small for the whole message gives 0, not a shortened list.
    EXPECT_EQ(full.write(small, sizeof small), 0);
}

TEST(makeServiceId, StoresTheWordsLastFirstEachLittleEndian) {
    uint8_t id[16];
    // The last argument, 0x14131211, comes out first as 11 12 13 14, and the first argument ends
    // the id as 41 42 43 44.
    makeServiceId(0x44434241u, 0x34333231u, 0x24232221u, 0x14131211u, id);
    const Bytes expected{0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24,
                         0x31, 0x32, 0x33, 0x34, 0x41, 0x42, 0x43, 0x44};
    EXPECT_EQ(Bytes(id, id + 16), expected);

    // The buffer still holds the previous id, so a byte left unwritten shows up wherever the two
    // ids differ.
    makeRaceServiceId(id);
    const Bytes race{0x08, 0x6A, 0x12, 0x8E, 0x9D, 0x22, 0x08, 0x81,
                     0x0A, 0x4C, 0xE7, 0x00, 0x36, 0x6D, 0xA7, 0x7A};
    EXPECT_EQ(Bytes(id, id + 16), race);
}
