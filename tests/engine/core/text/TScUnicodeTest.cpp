/*
 * Checks conversions between UTF-8, UTF-16 and code pages, first one code point at a time and then
 * for whole texts. The single-step functions return the number of units read or written, with 0
 * for invalid input. The whole-text functions return a new array that the caller owns, or null for
 * null input.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/text/TScUnicode.h"

namespace {

TEST(TScUnicode, Utf8DecodeEdgeSequences) {
    struct Case {
        const char* bytes;
        int32_t len;
        uint32_t cp;
    };
    // C3 A9 decodes as 3 * 64 + 0x29 = 0xE9. An empty text gives length 1 because its terminator
    // is read as code point 0, so a length of 0 is left to mean an error.
    const Case cases[] = {
        {"A", 1, 0x41},
        {"", 1, 0},
        {"\xC3\xA9", 2, 0xE9},
        {"\xC0\x80", 2, 0},  // 0xC0/0xC1 leads are accepted
        {"\xDF\xBF", 2, 0x7FF},
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xE0\x9F\xBF", 0, 0},  // second byte below 0xA0 after 0xE0
        {"\xED\x9F\xBF", 3, 0xD7FF},
        {"\xED\xA0\x80", 0, 0},  // surrogate
        {"\xEF\xBF\xBF", 3, 0xFFFF},
        {"\xF0\x90\x80\x80", 4, 0x10000},
        {"\xF0\x8F\xBF\xBF", 0, 0},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xF4\x90\x80\x80", 0, 0},  // above 0x10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\x80", 0, 0},  // stray continuation byte
        {"\xC3", 0, 0},  // cut short by the terminator
        {"\xE2\x82", 0, 0},
        {"\xC3\x28", 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t cp = 0xDEAD;
        // The mask keeps a negative char from being printed with leading F digits.
        EXPECT_EQ(tscUtf8Decode(c.bytes, &cp), c.len) << std::hex << (c.bytes[0] & 0xFF);
        if (c.len) {
            EXPECT_EQ(cp, c.cp);
        }
    }
    EXPECT_EQ(tscUtf8Decode(nullptr, nullptr), 0);
}

TEST(TScUnicode, EncodeDecodeRoundTrip) {
    // Both sides of each change in encoded length, and the code points just outside the surrogate
    // range.
    const uint32_t points[] = {0x1, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x10FFFF};
    for (uint32_t cp : points) {
        char b8[4];
        char16_t b16[2];
        uint32_t back = 0;
        // The buffer has no terminator, so decoding must read no further than the lead byte asks.
        const int32_t n8 = tscUtf8Encode(b8, cp);
        EXPECT_EQ(tscUtf8Decode(b8, &back), n8) << std::hex << cp;
        EXPECT_EQ(back, cp);
        const int32_t n16 = tscUtf16Encode(b16, cp);
        EXPECT_EQ(n16, cp >= 0x10000 ? 2 : 1);
        EXPECT_EQ(tscUtf16Decode(b16, &back), n16);
        EXPECT_EQ(back, cp);
    }
    char b8[4];
    char16_t b16[2];
    for (uint32_t bad : {0xD800u, 0xDFFFu, 0x110000u}) {
        EXPECT_EQ(tscUtf8Encode(b8, bad), 0);
        EXPECT_EQ(tscUtf16Encode(b16, bad), 0);
    }
    // U+1F600 in UTF-16 is D83D DE00.
    EXPECT_EQ(tscUtf16Encode(b16, 0x1F600), 2);
    // 0x1F600 - 0x10000 is 0xF600; its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00.
    EXPECT_EQ(b16[0], 0xD83D);
    EXPECT_EQ(b16[1], 0xDE00);
    const char16_t loneLow[] = {0xDC00, 0};
    const char16_t highThenA[] = {0xD800, u'A', 0};
    uint32_t cp;
    EXPECT_EQ(tscUtf16Decode(loneLow, &cp), 0);
    EXPECT_EQ(tscUtf16Decode(highThenA, &cp), 0);
}

TEST(TScUnicode, WholeTextConversions) {
    std::unique_ptr<char16_t[]> wide(tscUtf8ToUtf16("a\xC3\xA9\xF0\x9F\x98\x80z"));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide.get()), u"a\u00E9\U0001F600z");
    std::unique_ptr<char[]> narrow(tscUtf16ToUtf8(wide.get()));
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow.get(), "a\xC3\xA9\xF0\x9F\x98\x80z");

    // Conversion stops at the first bad sequence (and at an overlong zero) with what came before.
    std::unique_ptr<char16_t[]> cut(tscUtf8ToUtf16("ok\xED\xA0\x80more"));
    EXPECT_EQ(std::u16string(cut.get()), u"ok");
    // The literal is split because c and d are hex digits and would otherwise become part of the
    // \x80 escape.
    std::unique_ptr<char16_t[]> zero(
        tscUtf8ToUtf16("ab\xC0\x80"
                       "cd"));
    EXPECT_EQ(std::u16string(zero.get()), u"ab");
    const char16_t badWide[] = {u'x', 0xDC01, u'y', 0};
    std::unique_ptr<char[]> cutNarrow(tscUtf16ToUtf8(badWide));
    EXPECT_STREQ(cutNarrow.get(), "x");
    EXPECT_EQ(tscUtf8ToUtf16(nullptr), nullptr);
    EXPECT_EQ(tscUtf16ToUtf8(nullptr), nullptr);

    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) table[i] = i;
    // The table is indexed by byte value. Here 0x80 becomes the three bytes E2 82 AC, while 0xE9
    // maps to itself and becomes C3 A9.
    table[0x80] = 0x20AC;  // euro sign, as in Windows-1252
    std::unique_ptr<char[]> mapped(tscCodePageToUtf8("A\x80\xE9", table));
    EXPECT_STREQ(mapped.get(), "A\xE2\x82\xAC\xC3\xA9");
    EXPECT_EQ(tscCodePageToUtf8(nullptr, table), nullptr);
    std::unique_ptr<char[]> empty(tscCodePageToUtf8("", table));
    EXPECT_STREQ(empty.get(), "");
}

}  // namespace
