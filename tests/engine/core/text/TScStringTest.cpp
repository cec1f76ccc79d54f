/*
 * Exercises the C string helpers: copying and joining, comparing, searching, changing case,
 * wildcard matching and number parsing. Most tests run a table of inputs, with null and empty
 * texts among them because the two often give different results. Helpers that return a new text
 * hand over ownership, which the tests hold in Owned. The number parsers report success through an
 * optional flag, separate from the value.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/text/TScString.h"

namespace {

using Owned = std::unique_ptr<char[]>;

// Copying the bytes reads the representation without breaking aliasing rules, so results can be
// compared down to the last bit.
uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

TEST(TScString, NullSafeBasics) {
    EXPECT_EQ(tscStrlen(nullptr), 0);
    EXPECT_EQ(tscStrlen("abc"), 3);
    EXPECT_EQ(tscStrdup(nullptr), nullptr);
    Owned copy(tscStrdup("hello"));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy.get(), "hello");

    struct Case {
        const char* a;
        const char* b;
        char sep;
        const char* want;
    };
    // A separator of 0 means none. Any other separator is written even when one side is null, and
    // two nulls still give an allocated empty text.
    const Case cases[] = {
        {"dir", "file", '/', "dir/file"}, {"ab", "cd", 0, "abcd"},   {nullptr, "x", '/', "/x"},
        {"x", nullptr, 0, "x"},           {nullptr, nullptr, 0, ""},
    };
    for (const Case& c : cases) {
        Owned out(tscConcat(c.a, c.b, c.sep));
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out.get(), c.want);
    }
}

TEST(TScString, CompareOrdersNullLastAndBytesSigned) {
    const char* same = "abc";
    struct Case {
        const char* a;
        const char* b;
        int want;
    };
    // The result is the difference of the first unequal bytes, not just a sign: for ab against abc
    // it is 0 minus 'c'. Null sorts after any text, even an empty one.
    const Case cases[] = {
        {same, same, 0},     {nullptr, nullptr, 0},     {"abc", "abc", 0},
        {nullptr, "", 1},    {"", nullptr, -1},         {"abc", "abd", 'c' - 'd'},
        {"ab", "abc", -'c'}, {"\x80", "a", -128 - 'a'},  // high bytes sort as negative
    };
    for (const Case& c : cases) EXPECT_EQ(tscStrcmp(c.a, c.b), c.want) << (c.a ? c.a : "null");

    EXPECT_EQ(tscStricmp("HeLLo", "hello"), 0);
    // Without folding the difference would be 97 - 66 = 31, putting a after B; with it the result
    // is -1.
    EXPECT_EQ(tscStricmp("a", "B"), 'A' - 'B');
    EXPECT_EQ(tscStricmp(nullptr, "x"), 1);
    // Only ASCII letters fold: '[' (0x5B) and '{' (0x7B) stay different.
    EXPECT_NE(tscStricmp("[", "{"), 0);
}

TEST(TScString, SearchAndCount) {
    const char* hay = "one.two.tga";
    EXPECT_EQ(tscStrstr(static_cast<const char*>(nullptr), "x"), nullptr);
    // A null needle matches at the start while an empty one finds nothing, unlike the standard
    // strstr.
    EXPECT_EQ(tscStrstr(hay, nullptr), hay);
    EXPECT_EQ(tscStrstr(hay, ""), nullptr);
    EXPECT_EQ(tscStrstr("", "a"), nullptr);
    EXPECT_EQ(tscStrstr(hay, "two"), hay + 4);
    EXPECT_EQ(tscStrstr(hay, "three"), nullptr);

    const char* tga = ".tga";
    // The match is at index 0, so a backward scan must include the first character.
    EXPECT_EQ(tscStrrchr(tga, '.'), tga);
    EXPECT_EQ(tscStrrchr("abc", '.'), nullptr);
    EXPECT_EQ(tscStrrchr(hay, '.'), hay + 7);
    // Searching for 0 finds the terminator itself.
    EXPECT_EQ(tscStrrchr(hay, 0), hay + std::strlen(hay));
    EXPECT_EQ(tscStrrchr(static_cast<const char*>(nullptr), 'a'), nullptr);

    // Matches do not overlap: after a hit the search goes on behind it, so aaa holds only one aa.
    EXPECT_EQ(tscCountOccurrences("aa", "aaaa"), 2);
    EXPECT_EQ(tscCountOccurrences("aa", "aaa"), 1);
    EXPECT_EQ(tscCountOccurrences("", "aaa"), 0);
    EXPECT_EQ(tscCountOccurrences("a", nullptr), 0);
    EXPECT_EQ(tscCountOccurrences("Ab", "xAbab"), 1);
    EXPECT_EQ(tscCountOccurrencesNoCase("ab", "xAbab"), 2);
    // The two bytes of the accented letter are above 0x7F and are not counted, leaving a and z.
    EXPECT_EQ(tscCountAscii("a\xC3\xA9z"), 2);
    EXPECT_EQ(tscCountAscii(nullptr), 0);
}

TEST(TScString, CaseChangesAndUnescape) {
    // An array, since the text is changed in place and a literal must not be written. The byte
    // 0xC9 has to survive both conversions because only ASCII letters change.
    char text[] = "MiXed 09_\xC9z";
    EXPECT_EQ(tscStrlwr(text), text);
    EXPECT_STREQ(text, "mixed 09_\xC9z");
    tscStrupr(text);
    EXPECT_STREQ(text, "MIXED 09_\xC9Z");
    EXPECT_EQ(tscStrupr(nullptr), nullptr);
    EXPECT_EQ(tscToUpper('q'), 'Q');
    EXPECT_EQ(tscToUpper('{'), '{');

    struct Case {
        const char* in;
        const char* want;
    };
    // Only a backslash followed by n becomes a line break. Before any other character the
    // backslash is dropped and the character kept, so \x\y gives xy; a lone backslash at the end
    // disappears.
    const Case cases[] = {
        {"a\\nb", "a\nb"}, {"a\\\\b", "a\\b"}, {"\\x\\y", "xy"}, {"end\\", "end"}, {"", ""},
    };
    for (const Case& c : cases) {
        Owned out(tscUnescapeNewlines(c.in));
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out.get(), c.want) << c.in;
    }
    EXPECT_EQ(tscUnescapeNewlines(nullptr), nullptr);
}

TEST(tscWildcardMatch, Patterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool want;
    };
    // A star may match nothing, and ? needs exactly one character. A star directly before ? takes
    // no characters in these rows: *? matches a but not ab, and **?x matches ax but not abx. The
    // *ab row needs a retry, since the first a of aab is followed by another a.
    const Case cases[] = {
        {"*.cfl", "x.cfl", true},   {"*.cfl", ".cfl", true},
        {"*.cfl", "x.cflz", false}, {"a?c", "abc", true},
        {"a?c", "ac", false},       {"", "", true},
        {"", "a", false},           {"*", "", true},
        {"*", "anything", true},    {"?", "", false},
        {"a**b", "axxb", true},     {"*?", "a", true},
        {"*?", "ab", false},        {"*?", "", false},
        {"**?x", "ax", true},       {"**?x", "abx", false},
        {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false},
        {"*ab", "aab", true},       {"*ab", "xa", false},
        {"**", "", true},           {"level*.gr?", "level12.grf", true},
        {"CASE", "case", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tscWildcardMatch(c.pattern, c.name), c.want) << c.pattern << " vs " << c.name;
    }
    // Null matches only null; it is not treated as an empty pattern or name.
    EXPECT_TRUE(tscWildcardMatch(nullptr, nullptr));
    EXPECT_FALSE(tscWildcardMatch(nullptr, ""));
    EXPECT_FALSE(tscWildcardMatch("", nullptr));

    EXPECT_TRUE(tscWildcardMatchNoCase("*.CFL", "Data.cfl"));
    EXPECT_TRUE(tscWildcardMatchNoCase("lEvEl?", "LEVEL1"));
    EXPECT_FALSE(tscWildcardMatchNoCase("*.cfl", "x.tga"));
}

TEST(tscWildcardMatch, ManyStarsStayFast) {
    // Backtracking into every star would take exponential time here.
    std::string name(2000, 'a');
    // The name has no b, so the mismatch shows only after the earlier stars have matched, the
    // worst case for a matcher that retries them all.
    EXPECT_FALSE(tscWildcardMatch("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", name.c_str()));
    name += 'b';
    EXPECT_TRUE(tscWildcardMatch("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", name.c_str()));
}

TEST(tscParseInt, Notations) {
    struct Case {
        const char* text;
        int32_t want;
        bool ok;
    };
    // A leading zero alone does not mean octal: 017 is 17, and octal needs 0o. A bare prefix or
    // sign counts as a valid 0, but an empty text fails. One bad character fails the whole text,
    // so 12a gives 0, not 12.
    const Case cases[] = {
        {"0x1F", 31, true},
        {"#1f", 31, true},
        {"0X1f", 31, true},
        {"0b101", 5, true},
        {"0B11", 3, true},
        {"0o17", 15, true},
        {"017", 17, true},
        {"-42", -42, true},
        {"+42", 42, true},
        {"0", 0, true},
        {"12a", 0, false},
        {"0x", 0, true},
        {"-", 0, true},
        {"#", 0, true},
        {"", 0, false},
        {" 1", 0, false},
        {"0b102", 0, false},
        {"0o8", 0, false},
        {"1.5", 0, false},
        {"0xg", 0, false},
        {"2147483647", INT32_MAX, true},
        {"-2147483648", INT32_MIN, true},
        {"4294967295", -1, true},
        {"0xFFFFFFFF", -1, true},
        {"4294967296", 0, true},  // wraps at 32 bits by design
        {"0x100000001", 1, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected flag, so the check fails if the parser leaves it
        // untouched.
        bool ok = !c.ok;
        EXPECT_EQ(tscParseInt(c.text, &ok), c.want) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    bool ok = true;
    EXPECT_EQ(tscParseInt(nullptr, &ok), 0);
    EXPECT_FALSE(ok);
    // The flag pointer may be left out.
    EXPECT_EQ(tscParseInt("77"), 77);
}

TEST(tscParseFloat, Notations) {
    struct Case {
        const char* text;
        float want;
        bool ok;
    };
    // Digits may be missing around the point or before the exponent, so a lone point and e3 are
    // valid zeros. After e at least one digit is required, and the exponent must be whole.
    const Case cases[] = {
        {"1.5e2", 150.0f, true}, {"-0.25", -0.25f, true},   {"1e", 0.0f, false},    {"3.", 3.0f, true},
        {".", 0.0f, true},       {"+", 0.0f, true},         {"", 0.0f, false},      {"2.5E-1", 0.25f, true},
        {"1e+2", 100.0f, true},  {"1e+", 0.0f, false},      {"1.2.3", 0.0f, false}, {"1x", 0.0f, false},
        {"1e2.5", 0.0f, false},  {" 1", 0.0f, false},       {".5", 0.5f, true},     {"e3", 0.0f, true},
        {"7", 7.0f, true},       {"-12.75", -12.75f, true},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(tscParseFloat(c.text, &ok), c.want) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    bool ok = true;
    EXPECT_EQ(tscParseFloat(nullptr, &ok), 0.0f);
    EXPECT_FALSE(ok);
}

// Within 9+9 digits the value is fraction/divisor + integer, then scaled, each step rounded to
// single precision. Bit patterns computed independently by emulating those steps.
TEST(tscParseFloat, ExactRangeFollowsSinglePrecisionSteps) {
    struct Case {
        const char* text;
        uint32_t bits;
    };
    // For 123.456 the parts are 456/1000 and 123. 16777217 is 2^24 + 1, which single precision
    // cannot hold, so it becomes 2^24; 2147483647.5 likewise becomes 2^31.
    const Case cases[] = {
        {"123.456", 0x42f6e979u},
        {"0.333333333", 0x3eaaaaabu},
        {"16777217", 0x4b800000u},
        {"1.5e-3", 0x3ac49ba6u},
        {"2147483647.5", 0x4f000000u},
        {"9.87654321e7", 0x4cbc614fu},
        // These differ by one unit in the last place from a correctly rounded parse.
        {"693.229408e-2", 0x40ddd55bu},
        {"0.903816624e-1", 0x3db91a06u},
        {"1793.3024e-1", 0x4333548au},
        {"680.2902582e4", 0x4acf9baeu},
    };
    for (const Case& c : cases) EXPECT_EQ(bitsOf(tscParseFloat(c.text)), c.bits) << c.text;
}

// A 32-bit divisor or power of ten used to wrap (1e10 read as ~1.41e9) or reach zero (32 fraction
// digits divided by zero).
TEST(tscParseFloat, LongTextsSaturateInsteadOfWrapping) {
    struct Case {
        const char* text;
        float want;
    };
    // Too large a result stops at FLT_MAX with its sign kept, and too small a one becomes 0; both
    // still count as valid. Zero must stay zero under a huge exponent, where multiplying by an
    // infinite power would give NaN.
    const Case cases[] = {
        {"1e10", 1e10f},
        {"1e11", 1e11f},
        {"12345678901", 12345678901.0f},
        {"4294967296", 4294967296.0f},
        {"0.12345678901234567890123456789012", 0.12345678901234567890123456789012f},
        {"0.00000000000000000000000000000001", 1e-32f},
        {"0.000000000001", 1e-12f},
        {"1234567890123456789012345", 1.234567890123456789012345e24f},
        {"3.4e38", 3.4e38f},
        {"1e-45", std::numeric_limits<float>::denorm_min()},
        {"2.5e-20", 2.5e-20f},
        {"1e40", FLT_MAX},
        {"-1e39", -FLT_MAX},
        {"1e999999999999", FLT_MAX},
        {"1e-50", 0.0f},
        {"0e99999", 0.0f},
        {"0.0000000000000000000000000e50", 0.0f},
    };
    for (const Case& c : cases) {
        bool ok = false;
        // Allows a few units in the last place, as these long inputs are not held to exact bit
        // patterns.
        EXPECT_FLOAT_EQ(tscParseFloat(c.text, &ok), c.want) << c.text;
        EXPECT_TRUE(ok) << c.text;
    }
}

}  // namespace
