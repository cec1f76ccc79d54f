/*
 * Pins down the byte format of tagged packets by writing entries and comparing the whole content,
 * then by passing raw bytes through deliver and comparing the calls a FieldLog receives. A packet
 * is the bytes 0 and 2, an entry count, then the entries. An entry starts with id * 4 + size code:
 * 0 for one byte, 1 for two, 2 for four, 3 for a two-byte length followed by that many bytes.
 * Numbers go out low byte first. A packet is allocated before it is used, and finish cuts it back
 * to its committed entries.
 */
#include <functional>

#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/packets/TScTaggedPacket.h"
#include "tests/engine/net/packets/PacketTestSupport.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Calls = std::vector<std::string>;
using tsc_test::contentOf;

// A message of the delivery type with receiver id 0x0201 and payload bytes 0xA0, 0xA1, ...
struct Message : TScMessagePacket {
    // The receiver id comes out as 0x01, 0x02 ahead of the payload, so a message is payloadLength
    // + 2 bytes long. payloadLength must not be negative, since the cast to size_t would ask for a
    // huge vector.
    Message(int32_t payloadLength, int32_t deliveryType = TSC_DELIVERY_RELIABLE) {
        allocate(256);
        setReceiverId(0x0201);
        Bytes payload(static_cast<size_t>(payloadLength));
        for (int32_t i = 0; i < payloadLength; ++i) payload[i] = static_cast<uint8_t>(0xA0 + i);
        setPayload(payload.data(), payloadLength);
        setDeliveryType(deliveryType);
    }
};
}  // namespace

// An entry is refused if it would fill the packet to its last byte. For the u8 that is 3 header
// bytes + 1 tag + 1 value = 5, so capacity 6 is enough and 5 is not.
TEST(TScTaggedPacket, PutsWriteEntriesThatFitWithAByteToSpare) {
    struct Case {
        const char* what;
        int32_t capacity;
        std::function<bool(TScTaggedPacket&)> put;
        bool accepted;
        Bytes content;  // after the put
    };
    // The lambdas in the table capture these messages by reference, so they must outlive it.
    const Message twoBytePayload(2), oneBytePayload(1);
    const Message urgent(1, TSC_DELIVERY_RELIABLE_URGENT), unreliable(1, TSC_DELIVERY_UNRELIABLE),
        replacing(1, TSC_DELIVERY_UNRELIABLE_REPLACE);
    // A refused first put leaves the content empty, without even the header. The tag 0xFF is 63 *
    // 4 + 3, the largest a byte can hold, which is why id 64 is refused. Reliable messages go out
    // under id 6 (0x1B = 6 * 4 + 3), urgent ones under id 7 (0x1F), and both unreliable kinds
    // share id 8 (0x23).
    const Case cases[] = {
        {"u8", 5 + 1, [](TScTaggedPacket& p) { return p.putU8(1, 0xAB); }, true, {0, 2, 1, 0x04, 0xAB}},
        {"u8 without the spare byte", 5, [](TScTaggedPacket& p) { return p.putU8(1, 0xAB); }, false, {}},
        {"u16",
         6 + 1,
         [](TScTaggedPacket& p) { return p.putU16(3, 0x1234); },
         true,
         {0, 2, 1, 0x0D, 0x34, 0x12}},
        {"u16 without the spare byte", 6, [](TScTaggedPacket& p) { return p.putU16(3, 0x1234); }, false, {}},
        {"u32",
         8 + 1,
         [](TScTaggedPacket& p) { return p.putU32(4, 0x11223344); },
         true,
         {0, 2, 1, 0x12, 0x44, 0x33, 0x22, 0x11}},
        {"u32 without the spare byte", 8, [](TScTaggedPacket& p) { return p.putU32(4, 1); }, false, {}},
        {"bytes",
         9 + 1,
         [](TScTaggedPacket& p) { return p.putBytes(5, "xyz", 3); },
         true,
         {0, 2, 1, 0x17, 3, 0, 'x', 'y', 'z'}},
        {"bytes without the spare byte",
         9,
         [](TScTaggedPacket& p) { return p.putBytes(5, "xyz", 3); },
         false,
         {}},
        {"empty bytes",
         7,
         [](TScTaggedPacket& p) { return p.putBytes(63, nullptr, 0); },
         true,
         {0, 2, 1, 0xFF, 0, 0}},
        {"id above 63", 64, [](TScTaggedPacket& p) { return p.putU8(64, 1); }, false, {}},
        {"negative length", 64, [](TScTaggedPacket& p) { return p.putBytes(5, "x", -1); }, false, {}},
        // Messages always carry their length, whatever their size.
        {"4-byte reliable message",
         64,
         [&](TScTaggedPacket& p) { return p.putMessage(&twoBytePayload); },
         true,
         {0, 2, 1, 0x1B, 4, 0, 0x01, 0x02, 0xA0, 0xA1}},
        {"3-byte message",
         64,
         [&](TScTaggedPacket& p) { return p.putMessage(&oneBytePayload); },
         true,
         {0, 2, 1, 0x1B, 3, 0, 0x01, 0x02, 0xA0}},
        {"urgent message",
         64,
         [&](TScTaggedPacket& p) { return p.putMessage(&urgent); },
         true,
         {0, 2, 1, 0x1F, 3, 0, 0x01, 0x02, 0xA0}},
        {"unreliable message",
         64,
         [&](TScTaggedPacket& p) { return p.putMessage(&unreliable); },
         true,
         {0, 2, 1, 0x23, 3, 0, 0x01, 0x02, 0xA0}},
        {"replacing message",
         64,
         [&](TScTaggedPacket& p) { return p.putMessage(&replacing); },
         true,
         {0, 2, 1, 0x23, 3, 0, 0x01, 0x02, 0xA0}},
        {"message without the spare byte",
         9,
         [&](TScTaggedPacket& p) { return p.putMessage(&oneBytePayload); },
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScTaggedPacket p;
        ASSERT_TRUE(p.allocate(c.capacity));
        EXPECT_EQ(c.put(p), c.accepted);
        EXPECT_EQ(contentOf(p), c.content);
    }
}

TEST(TScTaggedPacket, EntriesFollowEachOtherUpTo255) {
    TScTaggedPacket p;
    ASSERT_TRUE(p.allocate(1024));
    ASSERT_TRUE(p.putU8(1, 0xAB));
    ASSERT_TRUE(p.putU16(3, 0x1234));
    ASSERT_TRUE(p.putU32(4, 0x11223344));
    ASSERT_TRUE(p.putBytes(5, "xyz", 3));
    EXPECT_EQ(contentOf(p), (Bytes{0, 2, 4, 0x04, 0xAB, 0x0D, 0x34, 0x12, 0x12, 0x44, 0x33, 0x22, 0x11, 0x17,
                                   3, 0, 'x', 'y', 'z'}));
    // Four entries are in, so i from 4 to 254 adds 251 more and reaches 255, the most a one-byte
    // count can hold. The size is then 19 + 251 * 2 = 521 of 1024 bytes, so the refusals that
    // follow come from the count and not from a lack of room.
    for (int32_t i = 4; i < 255; ++i) ASSERT_TRUE(p.putU8(1, static_cast<uint8_t>(i))) << i;
    EXPECT_EQ(p.getEntryCount(), 255);
    const int32_t size = p.getSize();
    EXPECT_FALSE(p.putU8(1, 0));
    EXPECT_FALSE(p.putBytes(1, "a", 1));
    EXPECT_EQ(p.getSize(), size);
    EXPECT_EQ(p.getEntryCount(), 255);
}

// finish drops what was put after the last message: of the five entries the id 2 number and both
// messages stay, while the id 1 and id 4 numbers go.
TEST(TScTaggedPacket, FinishKeepsTheCommittedEntries) {
    TScTaggedPacket p;
    ASSERT_TRUE(p.allocate(256));
    const Message first(1), second(2);
    ASSERT_TRUE(p.putU16(2, 0x0506));   // sequence number
    ASSERT_TRUE(p.putMessage(&first));  // reliable messages
    ASSERT_TRUE(p.putMessage(&second));
    ASSERT_TRUE(p.putU16(1, 0x0708));      // acknowledgement
    ASSERT_TRUE(p.putU32(4, 0x01020304));  // time stamp
    EXPECT_EQ(p.getEntryCount(), 5);
    p.finish();
    EXPECT_EQ(contentOf(p), (Bytes{0, 2, 3, 0x09, 0x06, 0x05, 0x1B, 3, 0, 0x01, 0x02, 0xA0, 0x1B, 4, 0, 0x01,
                                   0x02, 0xA0, 0xA1}));
    EXPECT_EQ(p.getCommittedCount(), 3);
    // Fresh acknowledgements go after the kept entries.
    ASSERT_TRUE(p.putU16(1, 0x0909));
    EXPECT_EQ(p.getEntryCount(), 4);
}

TEST(TScTaggedPacket, ParseChecksThePacketBeforeDeliveringAnything) {
    struct Case {
        const char* what;
        Bytes data;
        Calls calls;
    };
    // A good packet is reported as its header, 0x0200 = 512, the count, then id and value for each
    // entry. A bad one must give error(1) and nothing else: in the u32 case the first entry is
    // sound, yet its calls are absent because the second has only three of its four bytes. Bytes
    // left over behind the counted entries are ignored.
    const Case cases[] = {
        {"every size code",
         {0, 2, 4, 0x04, 0xAB, 0x0D, 0x34, 0x12, 0x12, 0x44, 0x33, 0x22, 0x11, 0x1B, 3, 0, 1, 2, 3},
         {"u16(512)", "u8(4)", "u8(1)", "u8(171)", "u8(3)", "u16(4660)", "u8(4)", "u32(287454020)", "u8(6)",
          "bytes(010203)"}},
        {"no entries", {0, 2, 0}, {"u16(512)", "u8(0)"}},
        {"an empty byte entry", {0, 2, 1, 0x07, 0, 0}, {"u16(512)", "u8(1)", "u8(1)", "bytes()"}},
        {"bytes after the entries",
         {0, 2, 1, 0x04, 0xAB, 0xFF, 0xFF},
         {"u16(512)", "u8(1)", "u8(1)", "u8(171)"}},
        {"empty", {}, {"error(1)"}},
        {"short", {0, 2}, {"error(1)"}},
        {"wrong header", {1, 2, 0}, {"error(1)"}},
        {"wrong header byte 2", {0, 3, 0}, {"error(1)"}},
        {"count beyond the entries", {0, 2, 3, 0x04, 0xAB, 0x04, 0xCD}, {"error(1)"}},
        {"u16 past the end", {0, 2, 1, 0x05, 0xAB}, {"error(1)"}},
        {"u32 past the end", {0, 2, 2, 0x04, 0xAB, 0x06, 1, 2, 3}, {"error(1)"}},
        {"length past the end", {0, 2, 1, 0x07, 5, 0, 1, 2}, {"error(1)"}},
        {"length field cut", {0, 2, 1, 0x07, 5}, {"error(1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScTaggedPacket p;
        ASSERT_TRUE(p.allocate(64));
        // set takes malformed data too; the check is left to deliver. In the empty case the length
        // is 0 and data() may be null.
        ASSERT_TRUE(p.set(c.data.data(), static_cast<int32_t>(c.data.size())));
        tsc_test::FieldLog log;
        p.deliver(&log);
        EXPECT_EQ(log.calls, c.calls);
    }
}

TEST(TScTaggedPacket, WrittenPacketsParseBack) {
    TScTaggedPacket p;
    ASSERT_TRUE(p.allocate(512));
    const Message message(5);
    // With all bits set, the value must come back unsigned, as 4294967295 and not as -1.
    ASSERT_TRUE(p.putU32(4, 0xFFFFFFFF));
    ASSERT_TRUE(p.putMessage(&message));
    tsc_test::FieldLog log;
    p.deliver(&log);
    EXPECT_EQ(log.calls,
              (Calls{"u16(512)", "u8(2)", "u8(4)", "u32(4294967295)", "u8(6)", "bytes(0102a0a1a2a3a4)"}));
}
