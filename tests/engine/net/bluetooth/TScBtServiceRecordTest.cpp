/*
 * Exercises the name limit of a service record and the independence of a record parsed from
 * another's serialised form. The second test fills a source, parses it into a copy, then changes
 * and destroys the source, so a value still shared between them would show up in the later checks.
 * A record needs init before parse, and a refused parse has to leave the earlier values whole.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/net/addresses/TScBluetoothAddress.h"
#include "engine/net/bluetooth/TScBtServiceRecord.h"

namespace {
const uint8_t kId[16] = {0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xAF};
}

TEST(TScBtServiceRecord, NamesUpTo62Characters) {
    TScBtServiceRecord record;
    ASSERT_TRUE(record.init());
    const std::string longest(62, 'b');
    EXPECT_EQ(record.setName(longest.c_str()), 0);
    EXPECT_EQ(std::string(record.getName()), longest);
    // 63 characters is one over the limit, and the nonzero return tells the refusal from the 0 of
    // an accepted name.
    EXPECT_EQ(record.setName(std::string(63, 'c').c_str()), 63);
    EXPECT_EQ(std::string(record.getName()), longest) << "a refused name leaves the old one";
    EXPECT_EQ(record.setName("BRD Server"), 0);
    EXPECT_STREQ(record.getName(), "BRD Server");
}

// A record copied from another's form holds values of its own: it outlives its source and owns
// nothing of it (the sanitizer leg sees a double free or a leak).
TEST(TScBtServiceRecord, CopyIsIndependentOfItsSource) {
    auto source = std::make_unique<TScBtServiceRecord>();
    ASSERT_TRUE(source->init());
    source->setName("BRD Server");
    source->setChannel(5);
    source->setId(kId);
    source->getDevice()->setDevice(0x001122334455ull);

    TScBtServiceRecord copy;
    EXPECT_FALSE(copy.parse(source->serialise())) << "not before init";
    ASSERT_TRUE(copy.init());
    ASSERT_TRUE(copy.parse(source->serialise()));
    EXPECT_NE(copy.getDevice(), source->getDevice());

    source->setName("changed");
    source->setChannel(9);
    source->getDevice()->setDevice(0x999999999999ull);
    source.reset();
    EXPECT_STREQ(copy.getName(), "BRD Server");
    EXPECT_EQ(copy.getChannel(), 5);
    EXPECT_EQ(std::memcmp(copy.getId(), kId, 16), 0);
    EXPECT_EQ(copy.getDevice()->getDevice(), 0x001122334455ull);
    ASSERT_TRUE(copy.parse(copy.serialise())) << "its own form";
    EXPECT_STREQ(copy.getName(), "BRD Server");

    std::unique_ptr<TScBluetoothAddress> address(copy.makeAddress());
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->getDevice(), 0x001122334455ull);
    EXPECT_EQ(address->getChannel(), 5);

    // A form naming more than 62 characters, or missing a part, changes nothing.
    const char longName[] = "this name is longer than sixty-two characters and so it is refused";
    // Working on a copy of the form lets one field be spoiled without touching the values the
    // record itself holds.
    TScBtServiceRecord::Form bad = *copy.serialise();
    bad.name = longName;
    EXPECT_FALSE(copy.parse(&bad));
    bad = *copy.serialise();
    bad.device = nullptr;
    // If the form were applied piece by piece, this 30 could reach the record before the null
    // device is noticed, and the check for 5 below would fail.
    bad.channel = 30;
    EXPECT_FALSE(copy.parse(&bad));
    EXPECT_FALSE(copy.parse(nullptr));
    EXPECT_STREQ(copy.getName(), "BRD Server");
    EXPECT_EQ(copy.getChannel(), 5);
}
