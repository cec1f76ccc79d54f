// The naming rules of level scenes as parsed values: segment names, path-node attributes and the
// track's names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/race/track/TrackNames.h"

// Runs the name parsers on tables of inputs and compares the parsed values, without a graph or a
// level. A segment name is five characters of prefix, the number, then tokens parted by
// underscores. Two depths come first and count only as a pair, so TRACK1_7 keeps 2 and 4. After
// them a plain number is a forward link, a plus an extra visible segment and a minus a hidden one.
// With no plain link the next number is used, modulo the count: TRACK4 of five leads to 0.
TEST(parseSegmentName, EveryTokenForm) {
    struct Case {
        const char* name;
        int32_t number, firstDepth, secondDepth;
        std::vector<int32_t> forward, extraVisible, hidden;
    };
    // Five segments.
    const Case cases[] = {
        {"TRACK2", 2, 2, 4, {3}, {}, {}},
        {"TRACK4", 4, 2, 4, {0}, {}, {}},
        {"TRACK1_7", 1, 2, 4, {2}, {}, {}},  // two tokens: the depths stay
        {"TRACK1_3_6", 1, 3, 6, {2}, {}, {}},
        {"TRACK0_3_5_2", 0, 3, 5, {2}, {}, {}},
        {"TRACK0_2_4_1_3", 0, 2, 4, {1, 3}, {}, {}},
        {"TRACK0_2_4_1_3_4", 0, 2, 4, {1, 3}, {}, {}},  // the first two links count
        {"TRACK0_2_4_+3_-4", 0, 2, 4, {1}, {3}, {4}},
        {"TRACK3_1_1_+0_+1_-2_-4_0", 3, 1, 1, {0}, {0, 1}, {2, 4}},
        {"Seg..2 _ 3 \t_ 5_ 4", 2, 3, 5, {4}, {}, {}},  // spaces and tabs trimmed
        {"TRACK0x2_2_4_0x4", 2, 2, 4, {4}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentName parsed;
        // The preset text shows that a successful parse leaves the caller's token buffer
        // untouched.
        char token[16] = "unset";
        // This must stop the case on failure, since the counts in parsed are used below as the
        // ends of ranges.
        ASSERT_EQ(parseSegmentName(c.name, 5, &parsed, token, sizeof token), SEGMENT_NAME_OK);
        EXPECT_STREQ(token, "unset");
        EXPECT_EQ(parsed.number, c.number);
        EXPECT_EQ(parsed.firstDepth, c.firstDepth);
        EXPECT_EQ(parsed.secondDepth, c.secondDepth);
        EXPECT_EQ(std::vector<int32_t>(parsed.forward, parsed.forward + parsed.forwardCount), c.forward);
        EXPECT_EQ(std::vector<int32_t>(parsed.extraVisible, parsed.extraVisible + parsed.extraVisibleCount),
                  c.extraVisible);
        EXPECT_EQ(std::vector<int32_t>(parsed.hidden, parsed.hidden + parsed.hiddenCount), c.hidden);
    }
}

// A bad number is reported without a token, a bad token with its text. Numbers must lie from 0 to
// 4 here, as the count is 5. A surplus plain link is ignored but must still be a number, so the x
// after four links is refused, whereas a third plus or minus entry is refused even when it is in
// range.
TEST(parseSegmentName, NamesThatBreakTheRules) {
    struct Case {
        const char* name;
        SegmentNameResult result;
        const char* token;
    };
    const Case cases[] = {
        {nullptr, SEGMENT_NAME_INVALID_NUMBER, ""},
        {"", SEGMENT_NAME_INVALID_NUMBER, ""},
        {"TRK1", SEGMENT_NAME_INVALID_NUMBER, ""},
        {"TRACK", SEGMENT_NAME_INVALID_NUMBER, ""},
        {"TRACKx", SEGMENT_NAME_INVALID_NUMBER, ""},
        {"TRACK5", SEGMENT_NAME_INVALID_NUMBER, ""},
        {"TRACK-1", SEGMENT_NAME_INVALID_NUMBER, ""},
        {"TRACK_1", SEGMENT_NAME_INVALID_NUMBER, ""},
        {"TRACK0_2_4_5", SEGMENT_NAME_INVALID_TOKEN, "5"},
        {"TRACK0_2_4_abc", SEGMENT_NAME_INVALID_TOKEN, "abc"},
        {"TRACK0_2_4_", SEGMENT_NAME_INVALID_TOKEN, ""},
        {"TRACK0_2_4_+", SEGMENT_NAME_INVALID_TOKEN, "+"},
        {"TRACK0_2_4_++1", SEGMENT_NAME_INVALID_TOKEN, "++1"},
        {"TRACK0_2_4_+7", SEGMENT_NAME_INVALID_TOKEN, "+7"},
        {"TRACK0_2_4_+1_+2_+3", SEGMENT_NAME_INVALID_TOKEN, "+3"},
        {"TRACK0_2_4_-1_-2_-3", SEGMENT_NAME_INVALID_TOKEN, "-3"},
        {"TRACK0_2_4_1_2_3_4_x", SEGMENT_NAME_INVALID_TOKEN, "x"},
        {"TRACK0_2_4_a_very_long_token_that_runs_on_and_on", SEGMENT_NAME_INVALID_TOKEN, "a"},
        {"TRACK0_2_4_averylongtokenthatrunsonandonandon", SEGMENT_NAME_INVALID_TOKEN, "averylongtoken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        SegmentName parsed;
        // Fifteen bytes hold 14 characters and the closing zero, which is where the long token is
        // cut: "averylongtoken" has exactly 14.
        char token[15] = "";
        EXPECT_EQ(parseSegmentName(c.name, 5, &parsed, token, sizeof token), c.result);
        EXPECT_STREQ(token, c.token);
    }
}

TEST(parsePathAttribute, KindsLengthsAndBlobs) {
    struct Case {
        const char* name;
        // A string with an explicit length, so that a zero inside or at the end of the blob is
        // kept: "next WP01" and its zero make 10 bytes.
        std::string blob;
        PathAttributeKind kind;
        // Null stands for a name of 255 times 'w', the longest that fits.
        const char* node;
        int32_t speed;  // raw 16.16
    };
    // A keyword needs its separator and at least one more character, hence the minimum lengths of
    // 6 for next, 5 for bad and 7 for speed. An overlong name keeps its kind but comes out empty
    // instead of cut. The literal with the inner zero is split in two because "\001" would be read
    // as a single octal escape. A speed of 12.5 is 12 * 65536 + 32768 = 819200 raw.
    const Case cases[] = {
        {"next", std::string("next WP01\0", 10), PATH_ATTRIBUTE_NEXT, "WP01", 0},
        {"any separator", std::string("next=WP01\0", 10), PATH_ATTRIBUTE_NEXT, "WP01", 0},
        {"no terminating zero", "next WP01", PATH_ATTRIBUTE_NEXT, "WP01", 0},
        {"a zero ends the text",
         std::string("next WP\0"
                     "01",
                     10),
         PATH_ATTRIBUTE_NEXT, "WP", 0},
        {"next of five characters", "next ", PATH_ATTRIBUTE_NONE, "", 0},
        {"next of six characters", "next W", PATH_ATTRIBUTE_NEXT, "W", 0},
        {"bad", std::string("bad:B7\0", 7), PATH_ATTRIBUTE_BAD, "B7", 0},
        {"bad of four characters", "bad ", PATH_ATTRIBUTE_NONE, "", 0},
        {"bad of five characters", "bad B", PATH_ATTRIBUTE_BAD, "B", 0},
        {"speed", "speed 12.5", PATH_ATTRIBUTE_SPEED, "", 12 * 65536 + 32768},
        {"speed of six characters", "speed ", PATH_ATTRIBUTE_NONE, "", 0},
        {"speed that is no number", "speed fast", PATH_ATTRIBUTE_SPEED, "", 0},
        {"a negative speed", "speed -2.25", PATH_ATTRIBUTE_SPEED, "", -(2 * 65536 + 16384)},
        {"other text", "colour red", PATH_ATTRIBUTE_NONE, "", 0},
        {"case counts", "NEXT WP01", PATH_ATTRIBUTE_NONE, "", 0},
        {"empty", "", PATH_ATTRIBUTE_NONE, "", 0},
        {"a name longer than any node name", "next " + std::string(300, 'w'), PATH_ATTRIBUTE_NEXT, "", 0},
        {"the longest node name", "next " + std::string(255, 'w'), PATH_ATTRIBUTE_NEXT, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathAttribute attribute;
        EXPECT_EQ(parsePathAttribute(reinterpret_cast<const uint8_t*>(c.blob.data()),
                                     static_cast<uint32_t>(c.blob.size()), &attribute),
                  c.kind);
        EXPECT_EQ(attribute.kind, c.kind);
        EXPECT_EQ(std::string(attribute.name), c.node ? std::string(c.node) : std::string(255, 'w'));
        EXPECT_EQ(attribute.speed.raw(), c.speed);
    }
    PathAttribute attribute;
    // A null blob is refused even with a length above zero.
    EXPECT_EQ(parsePathAttribute(nullptr, 5, &attribute), PATH_ATTRIBUTE_NONE);
}

TEST(makeTrackNames, FolderAndExtensionGo) {
    struct Case {
        const char* file;
        const char* track;
        const char* flares;
    };
    // Both kinds of slash end a folder. The last four characters go whatever they are, so "abcd"
    // leaves nothing, as does a name shorter than four. In the long case 29 characters less four
    // leave 25, and the flares name, 25 + 11 = 36 characters, is cut to 29 again and ends in
    // "-fla".
    const Case cases[] = {
        {"levels/harbour.lvl", "harbour", "harbour-flares.ini"},
        {"a\\b/c\\dunes.bin", "dunes", "dunes-flares.ini"},
        {"canyon.lvl", "canyon", "canyon-flares.ini"},
        {"levels/abcd", "", "-flares.ini"},
        {"abc", "", "-flares.ini"},
        {"levels/", "", "-flares.ini"},
        {nullptr, "", "-flares.ini"},
        // Cut to 29 characters first, then the last four go.
        {"levels/a_long_track_name_of_forty_characters.lvl", "a_long_track_name_of_fort",
         "a_long_track_name_of_fort-fla"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "null");
        char track[30];
        char flares[30];
        // The buffers start full of 'x', so a result without its closing zero would not compare
        // equal.
        std::memset(track, 'x', sizeof track);
        std::memset(flares, 'x', sizeof flares);
        makeTrackNames(c.file, track, flares, 30);
        EXPECT_STREQ(track, c.track);
        EXPECT_STREQ(flares, c.flares);
    }
}
