/*
 * Pins down the engine's own printf formatter, whose output differs from standard C in several
 * places. The fmt helper formats into a local buffer and checks the returned count on the way;
 * fmtInto hands back the raw count for truncation cases. The count is the full length plus one for
 * the terminator, even when the buffer is too small. The last tests cover the allocating front end
 * and the checker that compares a format with a list of argument kinds.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/text/TScPrintf.h"

namespace {

// Not marked printf-like on purpose: the tests use conversions the compiler's printf checker does
// not know (%b) or that are meant to print literally.
std::string fmt(const char* format, ...) {
    // Expected texts must stay under 512 characters, or the count check below fails because the
    // text was cut.
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int32_t n = tscVsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    EXPECT_EQ(n, static_cast<int32_t>(std::strlen(buffer)) + 1) << format;
    return buffer;
}

// The same into a caller's buffer, returning the formatter's result.
int32_t fmtInto(char* buffer, int32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = tscVsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

TEST(tscVsnprintf, Integers) {
    // The sign counts toward the width and goes before the zeros: -42 in five columns is -0042.
    EXPECT_EQ(fmt("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042");
    EXPECT_EQ(fmt("%.3d", 7), "007");
    // A precision turns zero padding off: 7 becomes 007, then five spaces fill the eight columns.
    EXPECT_EQ(fmt("%08.3d", 7), "     007");
    EXPECT_EQ(fmt("%-6.3d|", -7), "-007  |");
    EXPECT_EQ(fmt("%x", -1), "ffffffff");
    EXPECT_EQ(fmt("%X", 0xABCDEF), "ABCDEF");
    EXPECT_EQ(fmt("%b", 5), "101");
    EXPECT_EQ(fmt("%o", 8), "10");
    EXPECT_EQ(fmt("%u", -1), "4294967295");
    EXPECT_EQ(fmt("%d", INT_MIN), "-2147483648");
    // The magnitude 2147483648 does not fit a signed 32-bit int, so negating the value as an int
    // would overflow.
    EXPECT_EQ(fmt("%012d", INT_MIN), "-02147483648");
    EXPECT_EQ(fmt("%+d %+d %+i", 5, 0, -5), "+5 +0 -5");
    EXPECT_EQ(fmt("%+u", 5), "5");
    EXPECT_EQ(fmt("%d %x", 0, 0), "0 0");
    // The modifiers l, h, # and L are accepted without effect: the arguments are still plain ints,
    // and # adds no 0x.
    EXPECT_EQ(fmt("%ld %hd %#x %Ld", 1, 2, 255, 3), "1 2 ff 3");
    EXPECT_EQ(fmt("%*d|%-*d|%.*d", 5, 42, 4, 1, 3, 7), "   42|1   |007");
    // A negative width taken from an argument means no padding here, not left alignment as in
    // standard C; a negative precision counts as none.
    EXPECT_EQ(fmt("%*d|%.*d", -3, 1, -2, 5), "1|5");
}

TEST(tscVsnprintf, PointersAreFullWidth) {
    // Needs 40 bits, so a formatter that kept only the low 32 would lose the leading DE.
    void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(0xDEADBEEF12ull));
    // The argument after the pointer must still line up.
    EXPECT_EQ(fmt("%p %d", p, 7), "DEADBEEF12 7");
    EXPECT_EQ(fmt("%12p", reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234abcd))), "    1234ABCD");
}

TEST(tscVsnprintf, CharsTextsAndLiterals) {
    EXPECT_EQ(fmt("%c%3c|%-3c|%03c", 'x', 'A', 'B', 'C'), "x  A|B  |00C");
    EXPECT_EQ(fmt("%.2s", "abc"), "ab");
    // A precision of zero counts as no limit, where standard C would print nothing.
    EXPECT_EQ(fmt("%.0s", "abc"), "abc");
    EXPECT_EQ(fmt("%.9s", "abc"), "abc");
    EXPECT_EQ(fmt("%5s|%-5s|%05s", "ab", "ab", "ab"), "   ab|ab   |000ab");
    EXPECT_EQ(fmt("[%s]", static_cast<const char*>(nullptr)), "[]");
    EXPECT_EQ(fmt("%s-flares.ini", "track3"), "track3-flares.ini");
    // A width on a percent sign is dropped.
    EXPECT_EQ(fmt("100%% %5%"), "100% %");
    // Not conversions: printed as they stand, consuming no argument.
    EXPECT_EQ(fmt("% d|%d", 9), "% d|9");
    EXPECT_EQ(fmt("%n|%5n|%-y|%d", 4), "%n|%5n|%-y|4");
    EXPECT_EQ(fmt("end%"), "end%");
    EXPECT_EQ(fmt("end%-5"), "end%-5");
}

TEST(tscVsnprintf, Floats) {
    // The half rounds up and the point stays even with no decimals; standard C prints 2 here.
    EXPECT_EQ(fmt("%.0f", 2.5), "3.");
    EXPECT_EQ(fmt("%f", 0.5), "0.500000");
    EXPECT_EQ(fmt("%e", 1234.5), "1.234500e+003");
    // %g switches to exponent form for this value but keeps 1234.5 in fixed form below. Both keep
    // six decimals, with no trailing zeros removed.
    EXPECT_EQ(fmt("%g", 12345678.0), "1.234568e+007");
    EXPECT_EQ(fmt("%G", 12345678.0), "1.234568E+007");
    EXPECT_EQ(fmt("%g", 1234.5), "1234.500000");
    EXPECT_EQ(fmt("%E", 0.00012345), "1.234500E-004");
    // Zero has no leading nonzero digit to scale to, so its exponent is expected to be 000.
    EXPECT_EQ(fmt("%.3e", 0.0), "0.000e+000");
    EXPECT_EQ(fmt("%f|%+f", -1.5, 1.5), "-1.500000|1.500000");
    EXPECT_EQ(fmt("%8.2f|%-8.2f|%08.2f", 3.14159, 3.14159, -3.14159), "    3.14|3.14    |-0003.14");
    EXPECT_EQ(fmt("%.1f", 0.05), "0.1");
    // Precision is capped, so fewer decimals come out than the 20 asked for.
    EXPECT_EQ(fmt("%.20f", 0.5), "0.500000000000000000");
    EXPECT_EQ(fmt("%f", 4611686018427387904.0), "4611686018427387904.000000");
    EXPECT_EQ(fmt("%g", 0.0), "0.000000");
    EXPECT_EQ(fmt("%f", -0.0), "0.000000");
}

// Infinities used to hang exponent notation, and huge values overflowed the 64-bit integer part.
TEST(tscVsnprintf, NonFiniteAndHugeFloats) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(fmt("%f|%e|%g|%E", inf, inf, inf, -inf), "inf|inf|inf|-inf");
    EXPECT_EQ(fmt("%f|%e", nan, nan), "nan|nan");
    // Names such as inf are padded with spaces even when the zero flag is set.
    EXPECT_EQ(fmt("%6f|%-6e|%06g", -inf, nan, inf), "  -inf|nan   |   inf");
    // 2 to the power 63 is one more than the largest signed 64-bit value, so the integer part
    // stops at that maximum. Exponent form has no such limit, as 1e300 shows below.
    EXPECT_EQ(fmt("%f", 9223372036854775808.0), "9223372036854775807.000000");
    EXPECT_EQ(fmt("%.2f", -1e300), "-9223372036854775807.00");
    EXPECT_EQ(fmt("%e", 1e300), "1.000000e+300");
    EXPECT_EQ(fmt("%e", 4.9e-324), "4.940656e-324");
}

TEST(tscVsnprintf, TruncationAndMeasuring) {
    char buf[8];
    // Six characters plus the terminator need 7. Only three characters fit in a size of 4, because
    // the terminator is always stored when the size is not zero.
    EXPECT_EQ(tscSnprintf(buf, 4, "abcdef"), 7);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(tscSnprintf(buf, 4, "%d", 123456), 7);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(tscSnprintf(buf, 8, "%20d", 1), 21);
    EXPECT_STREQ(buf, "       ");
    EXPECT_EQ(tscSnprintf(buf, 1, "abc"), 4);
    EXPECT_STREQ(buf, "");

    // The filler makes a stray write visible in the size 0 case.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(tscSnprintf(buf, 0, "%s=%d", "key", 12), 7);
    EXPECT_EQ(buf[0], '#');  // size 0 stores nothing, not even a terminator
    EXPECT_EQ(tscSnprintf(nullptr, 0, "abc"), 4);

    // Seven characters and the terminator fill the buffer exactly, with nothing cut.
    EXPECT_EQ(tscSnprintf(buf, 8, "exact77"), 8);
    EXPECT_STREQ(buf, "exact77");
    EXPECT_EQ(fmtInto(buf, 8, "%s", static_cast<const char*>(nullptr)), 1);
}

TEST(tscVsnprintf, HugeFieldsSaturateTheCount) {
    char buf[16];
    // Widths stop at 100,000,000; padding past the buffer costs no time.
    EXPECT_EQ(fmtInto(buf, sizeof buf, "%99999999999999999999d", 1), 100000001);
    EXPECT_STREQ(buf, "               ");
    std::string many;
    // Thirty fields of 99,999,999 columns add up to 2,999,999,970, past INT32_MAX, so the count
    // must stop there instead of turning negative. The calls below must pass thirty arguments to
    // match.
    for (int i = 0; i < 30; ++i) many += "%99999999d";
    EXPECT_EQ(fmtInto(buf, sizeof buf, many.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                      17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30),
              INT32_MAX);
    // A saturated count is no usable size, so the allocating form gives null.
    EXPECT_EQ(tscFormatAlloc(many.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                             20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30),
              nullptr);
}

TEST(tscVsnprintf, FrontEnds) {
    char buf[64];
    EXPECT_EQ(tscSprintf(buf, "%s:%d", "lap", 3), 6);
    EXPECT_STREQ(buf, "lap:3");

    // The caller owns the returned array and must release it with delete[], which
    // unique_ptr<char[]> does.
    std::unique_ptr<char[]> text(tscFormatAlloc("%s-flares.ini", "level1"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "level1-flares.ini");
    std::unique_ptr<char[]> wide(tscFormatAlloc("[%1000d]", 5));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::strlen(wide.get()), 1002u);
    // The bracket is at index 0 and the field covers 1 to 1000, so the digit sits in its last
    // column.
    EXPECT_EQ(wide[1000], '5');
    std::unique_ptr<char[]> empty(tscFormatAlloc("%s", ""));
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty.get(), "");
}

// The second text lists the expected arguments in order, separated by commas. Kinds are compared,
// not letters: integer conversions and %c match d, and e, f and G stand for any floating
// conversion.
TEST(tscCheckFormat, MatchesArgumentKinds) {
    struct Case {
        const char* format;
        const char* expected;
        bool want;
    };
    // Each star takes a d of its own before the value, so %-*.*s needs d,d,s. Sequences printed
    // literally take no argument, and null means an empty format or list. Spaces in the list are
    // skipped, but an unknown letter, a missing comma or a trailing comma makes the check fail.
    const Case cases[] = {
        {"%d of %d: %s", "d,d,s", true},
        {"%s-flares.ini", "s", true},
        {"%x %c %u %i %o %b", "d,d,d,d,d,d", true},
        {"%5.2f %g %E", "f,e,G", true},
        {"%*d", "d,d", true},
        {"%-*.*s", "d,d,s", true},
        {"%p", "p", true},
        {"no arguments 100%%", "", true},
        {"% d %n %5n", nullptr, true},
        {nullptr, "", true},
        {"%d", " d ", true},
        {"%d", "s", false},
        {"%s", "d", false},
        {"%p", "s", false},
        {"%g", "d", false},
        {"%d %d", "d", false},
        {"%d", "d,d", false},
        {"%*d", "d", false},
        {"%s", nullptr, false},
        {"%d", "q", false},
        {"%d", "dd", false},
        {"%d", "%", false},
        {"%d", "n", false},
        {"%d", "d,", false},
        {"%d %s", "d , s", true},
        {"%s %d", "d,s", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tscCheckFormat(c.format, c.expected), c.want)
            << (c.format ? c.format : "null") << " vs " << (c.expected ? c.expected : "null");
    }
}

}  // namespace
