/*
 * Checks the conversion of UTF-8 text to Latin-1 at three levels: settings made of KEY = VALUE
 * lines, plain text, and bare strings. The first two share a signature, so their cases are tables
 * run through one helper, which compares either the converted bytes or a part of the error
 * message. Bare strings report success or failure without a message and are checked directly.
 * Cases are independent of each other, as each call gets fresh output and error strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/lib/SettingsSource.h"

using tsc_tools::Bytes;
using tsc_tools::settingsToLatin1;
using tsc_tools::textToLatin1;
using tsc_tools::utf8ToLatin1;

namespace {

// With a null latin1, error is a part the message must contain; otherwise error is not looked at.
struct Conversion {
    const char* utf8;
    const char* latin1;  // null: refused
    const char* error;
};

template <size_t N>
void expectConversions(bool (*convert)(const Bytes&, Bytes*, std::string*), const Conversion (&cases)[N]) {
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.utf8);
        // Built from a C string, so an input ends at its first zero byte and no case can hold one.
        const std::string in = c.utf8;
        Bytes out;
        std::string error;
        const bool ok = convert(Bytes(in.begin(), in.end()), &out, &error);
        // Stops the helper at the first wrong outcome, which also keeps a null latin1 from
        // reaching the string comparison below.
        ASSERT_EQ(ok, c.latin1 != nullptr) << error;
        if (ok)
            EXPECT_EQ(std::string(out.begin(), out.end()), c.latin1);
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace

TEST(settingsToLatin1, ConvertsAndRefusesWhatTheGameWouldDrop) {
    const Conversion cases[] = {
        {"a = b\r\nc=d", "a = b\r\nc=d", ""},
        {"# only a comment\n\n  \t\n", "# only a comment\n\n  \t\n", ""},
        {"name = Zo\xC3\xAB\n", "name = Zo\xEB\n", ""},
        {"key =\n", "key =\n", ""},  // an empty value is a value
        {"a = 1\nb = 2 = 3\n", "a = 1\nb = 2 = 3\n", ""},
        {"", nullptr, "empty"},
        {"a = 1\nnovalue\n", nullptr, "line 2: expected KEY = VALUE"},
        {"a = 1\n = x\n", nullptr, "line 2: expected KEY = VALUE"},
        {"a = 1\n# c\n\na\t= 2\n", nullptr, "line 4: \"a\" repeats line 1"},
        {"A = 1\na = 2\n", "A = 1\na = 2\n", ""},  // keys are case-sensitive
        {"price = 5 \xE2\x82\xAC\n", nullptr, "line 1: U+20AC is not a Latin-1"},
        {"a = 1\nb = \xE9t\xE9\n", nullptr, "line 2: not UTF-8"},
        {"a = \xC0\xA9\n", nullptr, "not UTF-8"},  // an overlong form
        {"a = \x01\n", nullptr, "control character 0x01"},
        {"a = \xC2\x85\n", nullptr, "control character 0x85"},
    };
    expectConversions(settingsToLatin1, cases);
}

// Plain texts keep any line, repeated or not, and refuse what settings refuse below the line level.
TEST(textToLatin1, ConvertsAnyLinesAndRefusesControlsAndWideCharacters) {
    // Tab, carriage return and newline pass while 0x07 is refused.
    const Conversion cases[] = {
        {"Boltrun Derby\n\nno key here\nno key here\n", "Boltrun Derby\n\nno key here\nno key here\n", ""},
        {"Zo\xC3\xAB\tand \xC2\xA9 2026\r\n", "Zo\xEB\tand \xA9 2026\r\n", ""},
        {"", nullptr, "empty"},
        {"a\nb \xE2\x80\x94 c\n", nullptr, "line 2: U+2014 is not a Latin-1"},
        {"a\n\nb\x07\n", nullptr, "line 3: control character 0x07"},
    };
    expectConversions(textToLatin1, cases);
}

TEST(utf8ToLatin1, MapsTheFirst256CodePoints) {
    std::string out;
    // The two bytes C3 BF decode to 0x03 x 64 + 0x3F = 0xFF, the last code point that fits one
    // byte; C4 80 below is the first that does not.
    EXPECT_TRUE(utf8ToLatin1("Gr\xC3\xBC\xC3\x9F \xC3\xBF!", &out));
    EXPECT_EQ(out, "Gr\xFC\xDF \xFF!");
    EXPECT_FALSE(utf8ToLatin1("\xC4\x80", &out));  // U+0100
    // The byte 0xFF cannot occur in UTF-8 at all.
    EXPECT_FALSE(utf8ToLatin1("\xFF", &out));
}
