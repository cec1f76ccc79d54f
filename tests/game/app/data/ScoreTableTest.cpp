/*
 * Checks the arithmetic behind the score tables: how a record key is packed, where a new value is
 * placed and how a table is summed. Tables are filled with a worst value first and then changed
 * through insert, with a comparator deciding which of two values is better. The ranking test runs
 * the same steps for both directions, lap times and points.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/app/data/ScoreTable.h"

// The key is the pack shifted left by 16, the kind's low two bits shifted by 8, and track + 1 in
// the low byte. Track 255 becomes 256 and wraps to 0 without carrying into the kind, and kind 6 is
// stored as 2.
TEST(makeRecordKey, PutsPackKindAndTrackInTheirBits) {
    struct Case {
        int32_t track;
        int32_t kind;
        uint16_t pack;
        uint32_t key;
    };
    const Case cases[] = {
        {4, RECORD_BEST_LAP, 2, 0x00020005u},
        {4, RECORD_STUNT_POINTS, 2, 0x00020200u},
        {0, RECORD_HALL_OF_FAME, 2, 0x00020301u},
        {4, RECORD_RACE_TIME, 0xFFFF, 0xFFFF0105u},
        {255, RECORD_BEST_LAP, 1, 0x00010000u},  // the track number wraps within its byte
        {1, 6, 1, 0x00010202u},                  // the kind keeps two bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(makeRecordKey(c.track, c.kind, c.pack), c.key)
            << "track " << c.track << " kind " << c.kind << " pack " << c.pack;
    }
}

TEST(ScoreTable, FindRankAndInsertPlaceAValueAfterEqualOnesAndOnlyWhenItBeatsTheLast) {
    const uint32_t kNone = 0xFFFFFFFFu;
    struct Case {
        const char* what;
        std::vector<uint32_t> values;  // the table before
        ScoreComparator better;
        uint32_t value;
        int32_t rank;
        std::vector<uint32_t> after;
    };
    const std::vector<Case> cases = {
        {"a fresh lap table",
         {kNone, kNone, kNone, kNone, kNone},
         scoreLowerIsBetter,
         590,
         0,
         {590, kNone, kNone, kNone, kNone}},
        {"slower than the last",
         {500, 550, 560, 580, 600},
         scoreLowerIsBetter,
         610,
         -1,
         {500, 550, 560, 580, 600}},
        {"equal to the last",
         {500, 550, 560, 580, 600},
         scoreLowerIsBetter,
         600,
         -1,
         {500, 550, 560, 580, 600}},
        {"between", {500, 550, 560, 580, 600}, scoreLowerIsBetter, 590, 4, {500, 550, 560, 580, 590}},
        {"after equal values",
         {500, 550, 550, 580, 600},
         scoreLowerIsBetter,
         550,
         3,
         {500, 550, 550, 550, 580}},
        {"more points", {900, 500, 0, 0, 0}, scoreHigherIsBetter, 700, 1, {900, 700, 500, 0, 0}},
        {"no points", {900, 500, 0, 0, 0}, scoreHigherIsBetter, 0, -1, {900, 500, 0, 0, 0}},
        {"an empty table", {}, scoreLowerIsBetter, 1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is built from its worst entry up, then checked.
        const uint32_t worst = c.better == scoreLowerIsBetter ? kNone : 0;
        std::unique_ptr<ScoreTable> table(ScoreTable::create());
        ASSERT_TRUE(table);
        ASSERT_TRUE(table->fill(static_cast<int32_t>(c.values.size()), "-", worst));
        for (auto it = c.values.rbegin(); it != c.values.rend(); ++it) {
            // Filler values are already in place, and insert would refuse them anyway because they
            // only equal the last entry.
            if (*it != worst)
                table->insert(*it, "old", c.better);
        }
        std::vector<uint32_t> before;
        for (int32_t i = 0; i < table->getCount(); ++i) before.push_back(table->getValue(i));
        // The fixture is built with the method under test, so its order is confirmed before the
        // real check.
        ASSERT_EQ(before, c.values) << "fixture";

        // findRank runs first and must leave the table alone, since insert has to arrive at the
        // same rank. For 590 in 500, 550, 560, 580, 600 that is 4, and 600 drops out.
        EXPECT_EQ(table->findRank(c.value, c.better), c.rank);
        EXPECT_EQ(table->insert(c.value, "new", c.better), c.rank);
        std::vector<uint32_t> after;
        for (int32_t i = 0; i < table->getCount(); ++i) after.push_back(table->getValue(i));
        EXPECT_EQ(after, c.after);
        // Rank -1 means the value was not placed, so there is no row whose name could be read.
        if (c.rank >= 0) {
            EXPECT_STREQ(table->getName(c.rank), "new");
        }
    }
}

TEST(ScoreTable, ChecksumSumsSignedCharactersAndValuesUnderTheKey) {
    std::unique_ptr<ScoreTable> table(ScoreTable::create());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->checksum(), ScoreTable::kChecksumKey) << "an empty table sums to 0";
    ASSERT_TRUE(table->fill(2, "-", 7));
    // The value 3 beats 7 and takes the first row; one filler row moves down and the other drops
    // out, which leaves two rows to sum.
    table->insert(3, "A\xE9", scoreLowerIsBetter);
    // 'A' + (signed)0xE9 + 3, then '-' + 7.
    const uint32_t sum = 65u + static_cast<uint32_t>(-23) + 3u + 45u + 7u;
    EXPECT_EQ(table->checksum(), sum ^ ScoreTable::kChecksumKey);
}
