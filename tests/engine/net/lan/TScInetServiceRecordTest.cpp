/*
 * Pins the bytes of the LAN query and of the service record in both directions. One test fixes the
 * query text, one fills a record through its setters and compares serialise() with what replyBytes
 * builds, and one feeds raw bytes to parse() and reads the getters back. An entry is a type byte,
 * a length byte and the value: type 1 is the name, 2 the port, 3 the address and 4 the id. A
 * record has no buffer to serialise into until init() has run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/lan/TScInetServiceRecord.h"
#include "engine/net/lan/TScLanProtocol.h"
#include "tests/engine/net/lan/LanTestSupport.h"

namespace {
using tsc_test::replyBytes;

// Copies the bytes out at once, so that a later setter cannot change what a test compares. A
// record without a buffer gives an empty string.
std::string serialised(TScInetServiceRecord& record) {
    const TScInetServiceRecord::Bytes bytes = record.serialise();
    return bytes.data
               ? std::string(reinterpret_cast<const char*>(bytes.data), static_cast<size_t>(bytes.length))
               : std::string();
}

// Counts up from 0 to match the replyBytes calls below, which ask for an id whose first byte is 0.
const uint8_t kId[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
}  // namespace

TEST(TScInetServiceRecord, QueryIsTheTextWithoutItsZero) {
    const uint8_t expected[] = {'Q', 'u', 'e', 'r', 'y', ' ', 'f', 'o', 'r', ' ', 'a',
                                'd', 'v', 'e', 'r', 't', 'i', 's', 'i', 'n', 'g'};
    ASSERT_EQ(TSC_LAN_QUERY_LENGTH, 21);
    EXPECT_EQ(std::string(TSC_LAN_QUERY, TSC_LAN_QUERY_LENGTH), std::string(expected, expected + 21));
    EXPECT_TRUE(tscIsLanQuery(expected, 21));
    // The length must match exactly: one byte short and one byte long are both refused.
    EXPECT_FALSE(tscIsLanQuery(expected, 20));
    EXPECT_FALSE(tscIsLanQuery(reinterpret_cast<const uint8_t*>(TSC_LAN_QUERY), 22)) << "with its zero";
}

TEST(TScInetServiceRecord, SerialisesTheReplyForm) {
    TScInetServiceRecord record;
    EXPECT_EQ(record.serialise().data, nullptr) << "no buffer before init";
    ASSERT_TRUE(record.init());
    ASSERT_EQ(record.setName("BRD Server"), 0);
    record.setPort(29767);
    record.setIp(tscNetAddress(192, 168, 1, 20));
    record.setId(kId);
    const std::string bytes = serialised(record);
    // An entry costs two bytes besides its value, so 12 for the name, 4 for the port, 6 for the
    // address and 18 for the id make 40.
    EXPECT_EQ(bytes.size(), 40u);
    EXPECT_EQ(bytes, replyBytes("BRD Server", 29767, tscNetAddress(192, 168, 1, 20), 0));

    // The longest name that is accepted. Its entry takes 65 bytes, and the other three still take
    // 28, hence 93.
    const std::string longest(63, 'n');
    ASSERT_EQ(record.setName(longest.c_str()), 0);
    EXPECT_EQ(serialised(record).size(), 93u);
    EXPECT_EQ(serialised(record), replyBytes(longest, 29767, tscNetAddress(192, 168, 1, 20), 0));

    const std::string tooLong(64, 'x');
    // Success returns 0; this refusal returns 64.
    EXPECT_EQ(record.setName(tooLong.c_str()), 64);
    EXPECT_EQ(std::string(record.getName()), longest) << "a refused name leaves the old one";

    std::unique_ptr<TScInetAddress> address(record.makeAddress());
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->getIp(), tscNetAddress(192, 168, 1, 20));
    EXPECT_EQ(address->getPort(), 29767);
}

TEST(TScInetServiceRecord, ParseTakesWellFormedEntriesAndStopsAtTheEnd) {
    const std::string good = replyBytes("Host", 4660, tscNetAddress(10, 0, 0, 7), 0x20);
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        uint16_t port;
        uint32_t ip;
        uint8_t idFirst;  // 0xFF: the id stays zero
    };
    // A known type with a wrong length costs only its own entry: the walk steps over it by the
    // stated length, so the name after the three-byte port is still read. An entry that claims
    // more bytes than remain ends the walk, and the entries before it keep their effect.
    const Case cases[] = {
        {"every entry type", good, "Host", 4660, tscNetAddress(10, 0, 0, 7), 0x20},
        {"entries in any order", good.substr(6) + good.substr(0, 6), "Host", 4660, tscNetAddress(10, 0, 0, 7),
         0x20},
        {"a port of length 3 is skipped", std::string("\x02\x03\x01\x02\x03", 5) + good.substr(0, 6), "Host",
         0, 0, 0xFF},
        {"an address of length 5 is skipped", std::string("\x03\x05\x01\x02\x03\x04\x05", 7), "", 0, 0, 0xFF},
        {"an id of length 15 is skipped", std::string("\x04\x0f") + std::string(15, 'i'), "", 0, 0, 0xFF},
        {"a name of 64 characters is skipped", std::string("\x01\x40") + std::string(64, 'a'), "", 0, 0,
         0xFF},
        {"unknown types are skipped", std::string("\x09\x02zz", 4) + good, "Host", 4660,
         tscNetAddress(10, 0, 0, 7), 0x20},
        {"an entry past the end ends the walk", good.substr(0, 10) + std::string("\x03\x04\x0a\x00", 4),
         "Host", 4660, 0, 0xFF},
        {"a lone type byte at the end", good.substr(0, 6) + "\x02", "Host", 0, 0, 0xFF},
        {"empty", "", "", 0, 0, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScInetServiceRecord record;
        ASSERT_TRUE(record.init());
        record.parse(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<int32_t>(c.bytes.size()));
        EXPECT_STREQ(record.getName(), c.name);
        EXPECT_EQ(record.getPort(), c.port);
        EXPECT_EQ(record.getIp(), c.ip);
        // With idFirst 0x20 the id must run from 0x20 to 0x2F; with the marker 0xFF all sixteen
        // bytes must still be zero.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(record.getId()[i], c.idFirst == 0xFF ? 0 : c.idFirst + i) << "id byte " << i;
    }
}
