/*
 * Feeds small key=value texts to TScSettings, from memory buffers and from scratch files, and
 * checks which pairs it stores and how it reads them back as strings, integers and floats. Parsing
 * splits a line at its first equals sign and trims both sides, and each pair goes through the
 * virtual set, which ignores calls until a load has succeeded. Settings from the create functions
 * are heap objects that each test deletes, and they stay readable after their stream is closed.
 * Further tests cover path limits and the static trim and readLine helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScSettings.h"
#include "tests/engine/core/FileTestSupport.h"

namespace {

using tsc_test::ScratchFileSystem;

// The array is handed to openMemory and not freed here, so it must come from new[]. The spare byte
// keeps the allocation non-empty for empty text and is not counted in the size passed on. The
// caller deletes the returned settings.
TScSettings* parse(const std::string& text) {
    uint8_t* buf = new uint8_t[text.size() + 1];
    std::memcpy(buf, text.data(), text.size());
    TScFile* f = TScFile::openMemory("settings", buf, static_cast<int32_t>(text.size()));
    TScSettings* s = TScSettings::createFromStream(f);
    f->close();
    return s;
}

TEST(TScSettings, KeepsOnlyWellFormedLines) {
    // The first line splits at its first equals sign, so the value keeps the second one: "b = c".
    // The others store nothing: a leading # marks a comment, "=y" has no key and "z" has no equals
    // sign.
    TScSettings* s = parse("a = b = c\n#x=1\n=y\nz\n\n");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->getString("a"), "b = c");
    for (const char* absent : {"#x", "x", "", "y", "z", "a "})
        EXPECT_EQ(s->getString(absent), nullptr) << absent;
    delete s;
}

TEST(TScSettings, LineEndingsDoNotChangeTheResult) {
    const std::string lines[] = {"speed = 12",         "name=Boltrun # not a comment",
                                 "\t ratio = -2.5 \t", "empty=",
                                 "Speed=other case",   "speed=13",
                                 "tail=last"};
    std::string lf, crlf;
    for (const std::string& l : lines) {
        lf += l + "\n";
        crlf += l + "\r\n";
    }
    lf.pop_back();  // the last line without any ending
    // Takes off two characters, since the last ending here is a carriage return plus a line feed.
    crlf.resize(crlf.size() - 2);
    for (const std::string& text : {lf, crlf}) {
        TScSettings* s = parse(text);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getInt("speed"), 13);  // the later line wins
        EXPECT_STREQ(s->getString("Speed"), "other case");
        EXPECT_STREQ(s->getString("name"), "Boltrun # not a comment");
        EXPECT_FLOAT_EQ(s->getFloat("ratio"), -2.5f);
        EXPECT_STREQ(s->getString("empty"), "");
        EXPECT_EQ(s->getInt("empty"), 0);
        EXPECT_STREQ(s->getString("tail"), "last");
        // Text that is not a number reads as 0, just like an empty value or a missing key, so a
        // caller that must tell these apart has to look at getString.
        EXPECT_EQ(s->getInt("name"), 0);
        EXPECT_EQ(s->getFloat("missing"), 0.0f);
        delete s;
    }
    // A carriage return elsewhere is an ordinary character.
    TScSettings* s = parse("k=v\rw\nlast=x\r");
    // A carriage return is dropped when a line feed follows it directly. Here one sits inside a
    // value and one ends the text with no line feed after it, so both stay.
    EXPECT_STREQ(s->getString("k"), "v\rw");
    EXPECT_STREQ(s->getString("last"), "x\r");
    delete s;
}

TEST(TScSettings, SetStoresNothingBeforeALoad) {
    TScSettings* s = TScSettings::create();
    ASSERT_NE(s, nullptr);
    s->set("a", "1");
    EXPECT_EQ(s->getString("a"), nullptr);
    uint8_t* buf = new uint8_t[1];
    TScFile* f = TScFile::openMemory("empty", buf, 0);
    EXPECT_TRUE(s->loadFromFile(f));  // an empty file loads
    f->close();
    s->set("a", "1");
    s->set("a", "2");
    s->set(nullptr, "x");
    s->set("b", nullptr);
    EXPECT_STREQ(s->getString("a"), "2");
    EXPECT_EQ(s->getString("b"), nullptr);
    // Clearing also returns the object to its state before a load, so the next set is ignored
    // again.
    s->clear();
    EXPECT_EQ(s->getString("a"), nullptr);
    s->set("a", "3");
    EXPECT_EQ(s->getString("a"), nullptr);
    EXPECT_FALSE(s->loadFromFile(nullptr));
    delete s;
}

TEST(TScSettings, SubclassSeesEveryKey) {
    // Loading must call the virtual set for each pair, or the map stays empty. The override
    // receives trimmed text, as "b = 2" arrives as "b" and "2".
    struct Recording : TScSettings {
        std::map<std::string, std::string> seen;
        void set(const char* key, const char* value) override {
            seen[key] = value;
            TScSettings::set(key, value);
        }
    } r;
    uint8_t* buf = new uint8_t[16];
    std::memcpy(buf, "a=1\nb = 2\n", 10);
    TScFile* f = TScFile::openMemory("s", buf, 10);
    ASSERT_TRUE(r.loadFromFile(f));
    f->close();
    EXPECT_EQ(r.seen, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
}

TEST(TScSettings, LoadsFilesThroughTheFileLayer) {
    ScratchFileSystem scratch;
    scratch.put("game.ini", "first=1\n");
    scratch.put("more.ini", "first=2\nsecond=two\n");
    TScSettings* s = TScSettings::createFromFile("game.ini");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getInt("first"), 1);
    ASSERT_TRUE(s->load("more.ini"));  // adds keys, replaces values
    EXPECT_EQ(s->getInt("first"), 2);
    EXPECT_STREQ(s->getString("second"), "two");
    EXPECT_FALSE(s->load("missing.ini"));
    EXPECT_FALSE(s->load("../game.ini"));
    delete s;
    EXPECT_EQ(TScSettings::createFromFile("missing.ini"), nullptr);
    EXPECT_EQ(TScSettings::createFromFile(nullptr), nullptr);
}

TEST(TScSettings, StreamsAreReadFromTheirPosition) {
    ScratchFileSystem scratch;
    const std::string text = "before=1\nshared=old\n[header]\nafter=2\nshared=new\n";
    // The two lines and the header before "after" take 9 + 11 + 9 bytes, so reading starts at
    // offset 29.
    const int32_t start = static_cast<int32_t>(text.find("after"));
    scratch.put("mixed.bin", text);
    uint8_t* buf = new uint8_t[text.size()];
    std::memcpy(buf, text.data(), text.size());
    TScFile* files[] = {TScFile::openMemory("mixed", buf, static_cast<int32_t>(text.size())),
                        TScFile::open("mixed.bin", "rb", TSC_FILE_SOURCE_DISK)};
    for (TScFile* f : files) {
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->seek(start, 0), 0);
        TScSettings* s = TScSettings::createFromStream(f);
        ASSERT_NE(s, nullptr);
        // This key lies before the start offset, so finding it would mean the parser had rewound
        // the stream. The name in the message tells the memory run from the disk run.
        EXPECT_EQ(s->getString("before"), nullptr) << f->getName();
        EXPECT_EQ(s->getInt("after"), 2) << f->getName();
        EXPECT_STREQ(s->getString("shared"), "new") << f->getName();
        delete s;
        f->close();
    }
}

TEST(TScSettings, NamesFromDataStayInsideTheDataRoot) {
    ScratchFileSystem scratch;
    ASSERT_TRUE(scratch.fs.setDataRoot(scratch.path("data").c_str()));
    scratch.put("outside.ini", "secret=1\n");
    std::vector<tsc_test::DataSpelling> spellings =
        tsc_test::doubleSlashSpellings(scratch.path("outside.ini"));
    for (const auto& s : tsc_test::doubleSlashSpellings("/etc/hostname")) spellings.push_back(s);
    for (const tsc_test::DataSpelling& s : spellings) {
        ASSERT_TRUE(scratch.fs.setWorkingDirectory(s.workingDirectory));
        // The working directory may be null, and building a std::string from a null pointer is
        // undefined, hence the substitute text.
        const std::string where =
            std::string(s.workingDirectory ? s.workingDirectory : "(none)") + " + " + s.name;
        TScSettings* settings = TScSettings::createFromFile(s.name.c_str());
        EXPECT_EQ(settings, nullptr) << where;
        // Deleting null does nothing; the call frees the object if the expectation above fails and
        // the loop goes on.
        delete settings;
        TScSettings loaded;
        EXPECT_FALSE(loaded.load(s.name.c_str())) << where;
        EXPECT_EQ(loaded.getString("secret"), nullptr) << where;
    }
}

TEST(TScSettings, TrimAndReadLine) {
    const struct {
        const char* in;
        // Spaces and tabs are cut from the ends, while a carriage return counts as content and
        // also shields the space beside it.
        const char* out;
    } trims[] = {{"  a b \t", "a b"}, {" \t ", ""}, {"", ""}, {"x", "x"}, {"\r x \r", "\r x \r"}};
    for (const auto& t : trims) {
        char* r = TScSettings::trim(t.in);
        EXPECT_STREQ(r, t.out) << t.in;
        delete[] r;
    }
    EXPECT_EQ(TScSettings::trim(nullptr), nullptr);

    const char text[] = "one\r\ntwo\n\nthree";
    uint8_t* buf = new uint8_t[sizeof(text)];
    std::memcpy(buf, text, sizeof(text) - 1);
    TScFile* f = TScFile::openMemory("lines", buf, sizeof(text) - 1);
    // The text holds four lines, and the fifth read, at the end of the data, gives an empty string
    // rather than null. A blank line gives the same result, so the return value alone cannot
    // signal the end.
    for (const char* want : {"one", "two", "", "three", ""}) {
        char* line = TScSettings::readLine(f);
        EXPECT_STREQ(line, want);
        delete[] line;
    }
    f->close();
}

}  // namespace
