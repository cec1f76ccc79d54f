/*
 * Checks the Bluetooth address class against fixed values: its 40-byte raw record, the text it
 * reads and the text it prints. Text is read most significant digit first but printed least
 * significant byte first, so printed text does not in general parse back to the same device. The
 * channel doubles as the port, and equality looks at the device alone.
 */
#include <cstring>

#include "engine/net/addresses/TScBluetoothAddress.h"
#include "engine/net/addresses/TScInetAddress.h"
#include "gtest/gtest.h"

TEST(TScBluetoothAddress, StructureIsTheFortyByteRecord) {
    TScBluetoothAddress a;
    EXPECT_EQ(a.getKind(), TScAddress::KIND_BLUETOOTH);
    EXPECT_EQ(a.getLength(), 40);
    a.setDevice(0x0000112233445566ull);
    a.setChannel(7);
    uint8_t raw[40];
    std::memcpy(raw, a.getRaw(), 40);
    EXPECT_EQ(raw[0] | raw[1] << 8, 32);
    uint64_t device;
    std::memcpy(&device, raw + 8, 8);
    EXPECT_EQ(device, 0x0000112233445566ull);
    uint32_t channel;
    std::memcpy(&channel, raw + 32, 4);
    EXPECT_EQ(channel, 7u);
    EXPECT_EQ(a.getPort(), 7);

    TScBluetoothAddress b;
    EXPECT_FALSE(b.setFromRaw(raw, 16));
    EXPECT_TRUE(b.setFromRaw(raw, 40));
    b.setChannel(9);
    EXPECT_TRUE(a.equals(&b)) << "same device, channels differ";
    TScInetAddress inet;
    EXPECT_FALSE(a.equals(&inet));
}

TEST(TScBluetoothAddress, ParseAndPrint) {
    struct Case {
        const char* text;
        bool parsed;
        uint64_t device;      // after the parse (the old 0xABCDEF when refused)
        const char* printed;  // least significant byte first
    };
    // Colons are skipped wherever they stand and the hex digits run together, so "::1:2::" gives
    // 0x12, while ":::" has no digit and is refused. Printing covers the low six bytes only:
    // 0x1122334455667788 comes out as "88:77:66:55:44:33", without 22 and 11.
    const Case cases[] = {
        {"0x0011223344AA", true, 0x0011223344AAull, "aa:44:33:22:11:00"},
        {"00:11:22:33:44:AA", true, 0x0011223344AAull, "aa:44:33:22:11:00"},
        {"00:11:22:33:44:55", true, 0x001122334455ull, "55:44:33:22:11:00"},
        {"0X0011223344aa", true, 0x0011223344AAull, "aa:44:33:22:11:00"},
        {"001122334455", true, 0x001122334455ull, "55:44:33:22:11:00"},
        {"::1:2::", true, 0x12ull, "12:00:00:00:00:00"},
        {"0x1", true, 0x1ull, "01:00:00:00:00:00"},
        {"00:11:22:33:44:AG", false, 0xABCDEFull, "ef:cd:ab:00:00:00"},
        {"0x00:11", false, 0xABCDEFull, nullptr},  // no colons after the prefix
        {"0x", false, 0xABCDEFull, nullptr},       // too short for a prefix, and x is no digit
        {"", false, 0xABCDEFull, nullptr},
        {":::", false, 0xABCDEFull, nullptr},
        {"11:22:33:44:55:66:77:88:99", false, 0xABCDEFull, nullptr},  // more than 64 bits
        {"1122334455667788", true, 0x1122334455667788ull, "88:77:66:55:44:33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TScBluetoothAddress a;
        // A known device set beforehand shows that a refused parse leaves the old value in place.
        a.setDevice(0xABCDEF);
        EXPECT_EQ(a.parse(c.text), c.parsed);
        EXPECT_EQ(a.getDevice(), c.device);
        if (c.printed) {
            char text[18];
            ASSERT_TRUE(a.print(text, sizeof text));
            EXPECT_STREQ(text, c.printed);
        }
    }
    TScBluetoothAddress a;
    EXPECT_FALSE(a.parse(nullptr));
}

TEST(TScBluetoothAddress, PrintNeedsRoomForTheTextAndItsZero) {
    TScBluetoothAddress a;
    a.setDevice(0x001122334455ull);
    // The text takes 17 characters and its zero, 18 bytes in all; the 19th byte stays 'x' unless
    // print() writes too far.
    char text[19];
    std::memset(text, 'x', sizeof text);
    EXPECT_FALSE(a.print(text, 17));
    EXPECT_EQ(text[0], 'x') << "nothing written";
    EXPECT_TRUE(a.print(text, 18));
    EXPECT_STREQ(text, "55:44:33:22:11:00");
    EXPECT_EQ(text[18], 'x');
}
