/*
 * Checks the IPv4 address class and the parser for dotted text. The class is held to its 16-byte
 * socket structure, to comparing hosts without ports, and to leaving its value alone when input is
 * refused. The parser has no table of expected results: each text also goes to the C library's
 * inet_addr, and the two answers must agree.
 */
#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "engine/net/addresses/TScInetAddress.h"
#include "gtest/gtest.h"

TEST(TScInetAddress, NewAddressAndRawStructure) {
    TScInetAddress a;
    EXPECT_EQ(a.getKind(), TScAddress::KIND_INET);
    EXPECT_EQ(a.getLength(), 16);
    EXPECT_EQ(a.getIp(), 0u);
    EXPECT_EQ(a.getPort(), 0);
    a.setPort(0x1234);
    a.setIp(tscNetAddress(192, 168, 1, 2));
    // Family 2 in host order, then port and address in network order.
    const uint8_t expected[16] = {2, 0, 0x12, 0x34, 192, 168, 1, 2};
    // Compares all 16 bytes, so the eight after the address must be zero. The port 0x1234 has two
    // different bytes, which would expose a wrong byte order.
    EXPECT_EQ(std::memcmp(a.getRaw(), expected, 16), 0);
    EXPECT_EQ(a.getPort(), 0x1234);

    // Only a 16-byte structure is taken.
    uint8_t raw[17] = {2, 0, 0, 80, 10, 0, 0, 1};
    // One byte too few and one too many. The array holds 17 bytes, so even the longer length stays
    // inside it.
    for (const int32_t length : {15, 17}) {
        EXPECT_FALSE(a.setFromRaw(raw, length)) << length;
        EXPECT_EQ(a.getIp(), tscNetAddress(192, 168, 1, 2)) << length;
    }
    EXPECT_TRUE(a.setFromRaw(raw, 16));
    EXPECT_EQ(a.getIp(), tscNetAddress(10, 0, 0, 1));
    EXPECT_EQ(a.getPort(), 80);
}

TEST(TScInetAddress, EqualsComparesHostsOnly) {
    TScInetAddress a, b, c;
    a.setIp(tscNetAddress(10, 1, 2, 3));
    b.setIp(tscNetAddress(10, 1, 2, 3));
    c.setIp(tscNetAddress(10, 1, 2, 4));
    a.setPort(1000);
    b.setPort(2000);
    EXPECT_TRUE(a.equals(&b));
    EXPECT_FALSE(a.equals(&c));
    EXPECT_FALSE(a.equals(nullptr));
}

TEST(TScInetAddress, TextFitsOrLeavesTheBufferEmpty) {
    TScInetAddress a;
    a.setIp(tscNetAddress(192, 168, 100, 200));  // 15 characters
    // The text needs 15 characters and a zero, so 16 is the smallest size that works and 15 is one
    // short.
    char buffer[17];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_TRUE(a.toText(buffer, 16));
    EXPECT_STREQ(buffer, "192.168.100.200");
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_FALSE(a.toText(buffer, 15));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 'x') << "nothing written past the empty text";
    EXPECT_FALSE(a.toText(buffer, 0));
    EXPECT_EQ(buffer[1], 'x');

    char* text = tscInetNtoa(tscNetAddress(0, 10, 255, 7));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "0.10.255.7");
    // The text is allocated for the caller, who frees it with delete[].
    delete[] text;
}

TEST(TScInetAddress, SetFromTextRefusesWhatIsNotAnAddress) {
    TScInetAddress a;
    a.setIp(tscNetAddress(1, 2, 3, 4));
    const char* const bad[] = {"255.255.255.255", "", "host.example", "1.2.3.256", nullptr};
    for (const char* text : bad) {
        EXPECT_EQ(a.setFromText(text), -1) << (text ? text : "null");
        EXPECT_EQ(a.getIp(), tscNetAddress(1, 2, 3, 4));
    }
    EXPECT_EQ(a.setFromText("127.0.0.1"), 0);
    EXPECT_EQ(a.getIp(), tscNetAddress(127, 0, 0, 1));
}

// The host C library's inet_addr is the reference for every form of dotted text.
TEST(tscInetAddr, ReadsDottedTextAsTheCLibraryDoes) {
    const char* texts[] = {
        "127.0.0.1", "0.0.0.0",      "10.1",         "10.1.2",     "1.16777215",   "1.16777216",
        "1.2.65535", "1.2.65536",    "0x7f.1",       "0X7F.0.0.1", "017.0.0.1",    "08.1.1.1",
        "0x",        "4294967295",   "4294967296",   "0xffffffff", "1.2.3.256",    "256.1.2.3",
        "1.2.3.4.5", "1..2.3",       "1.2.3.",       ".1.2.3",     "1.2.3.4 tail", "1.2.3.4\tx",
        " 1.2.3.4",  "1.2.3.4x",     "abc",          "",           "-1.2.3.4",     "1.2.3.0x10",
        "00000001",  "0x0000000001", "999999999999", "1.0x",       "1.2.3.09",     "0.0.0.010",
    };
    for (const char* text : texts) EXPECT_EQ(tscInetAddr(text), ::inet_addr(text)) << '"' << text << '"';
    // Checked apart from the table, as inet_addr cannot be given a null pointer.
    EXPECT_EQ(tscInetAddr(nullptr), TSC_INADDR_NONE);
}
