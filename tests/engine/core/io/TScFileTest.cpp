/*
 * Exercises TScFile streams, typed values, strings and file management, and the name rules of
 * TScFileSystem, on real files in a scratch folder and on memory buffers. Most tests write through
 * one side and check through the other: bytes written by a stream are compared raw, and prepared
 * bytes are read back through a stream. Names that come from data are confined to the data root,
 * while host paths need their own source value. The scratch file system, the environment and the
 * current file system are shared state, so tests that change the latter two put them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFileSystem.h"
#include "tests/engine/core/FileTestSupport.h"

namespace {

using tsc_test::Bytes;
using tsc_test::ScratchFileSystem;

TScFile* memoryFile(const Bytes& data) {
    // One spare byte keeps the allocation non-empty for empty data; the length passed on leaves it
    // out. The copy is skipped for empty data because data() may then be null. The array goes to
    // the file and is not deleted by callers.
    uint8_t* buf = new uint8_t[data.size() + 1];
    if (!data.empty())
        std::memcpy(buf, data.data(), data.size());
    return TScFile::openMemory("mem", buf, static_cast<int32_t>(data.size()));
}

TEST(TScMemoryFile, ClampsPositionAndRefusesWrites) {
    TScFile* f = memoryFile({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getKind(), TScFile::KIND_MEMORY);
    EXPECT_STREQ(f->getName(), "mem");
    const struct {
        // Origins 0, 1 and 2 count from the start, the current position and the end. The rows run
        // in sequence, so order matters: after 3, moving by 2 gives 5, then moving by -9 would
        // give -4 and is clamped to 0. From the end, 5 would give 15 and is clamped to 10.
        int32_t offset, origin, expected;
    } seeks[] = {{-5, 0, 0}, {20, 0, 10}, {3, 0, 3}, {2, 1, 5}, {-9, 1, 0}, {-4, 2, 6}, {5, 2, 10}};
    for (const auto& s : seeks) {
        // A clamped seek still reports success, so callers learn the real position only from tell.
        EXPECT_EQ(f->seek(s.offset, s.origin), 0);
        EXPECT_EQ(f->tell(), s.expected) << s.offset << "," << s.origin;
    }
    f->seek(4, 0);
    uint8_t buf[12] = {};
    EXPECT_EQ(f->read(buf, 4, 3), 1);  // six bytes copied, one whole item
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(buf[5], 9);
    // The position moves by the six bytes copied, 4 + 6 = 10, and not by the one whole item, which
    // would give 8.
    EXPECT_EQ(f->tell(), 10);
    EXPECT_TRUE(f->isEof());
    EXPECT_EQ(f->getChar(), -1);
    EXPECT_EQ(f->read(buf, 0, 3), 0);
    EXPECT_EQ(f->putChar('x'), -1);
    EXPECT_EQ(f->write(buf, 1, 1), -1);
    // Seeking back from the end makes reading possible again.
    f->seek(9, 0);
    EXPECT_EQ(f->getChar(), 9);
    f->close();
}

TEST(TScFile, TypedValuesAreLittleEndianOnDisk) {
    ScratchFileSystem scratch;
    const std::string name = "typed.bin";
    TScFile* w = TScFile::open(name.c_str(), "wb", TSC_FILE_SOURCE_DISK);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getKind(), TScFile::KIND_DISK);
    EXPECT_EQ(w->writeInt32(-2), 1);
    EXPECT_EQ(w->writeInt16(-3), 1);
    EXPECT_EQ(w->writeInt8(-4), 1);
    EXPECT_EQ(w->writeInt64(0x0102030405060708LL), 1);
    EXPECT_EQ(w->writeUInt32(0xA1B2C3D4u), 1);
    EXPECT_EQ(w->writeUInt16(0xBEEF), 1);
    EXPECT_EQ(w->writeUInt8(0xF0), 1);
    EXPECT_EQ(w->writeFloat(1.5f), 1);
    w->close();
    // 26 bytes without padding between values. Negative numbers are in two's complement, so -2 is
    // FE FF FF FF, and 1.5f is 0x3FC00000, stored as 00 00 C0 3F.
    const Bytes expected = {0xFE, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xFC, 8,    7,    6, 5, 4,    3,
                            2,    1,    0xD4, 0xC3, 0xB2, 0xA1, 0xEF, 0xBE, 0xF0, 0, 0, 0xC0, 0x3F};
    EXPECT_EQ(scratch.get("typed.bin"), expected);

    TScFile* r = TScFile::open(name.c_str(), "rb", TSC_FILE_SOURCE_DISK);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->readInt32(), -2);
    EXPECT_EQ(r->readInt16(), -3);
    EXPECT_EQ(r->readInt8(), -4);
    EXPECT_EQ(r->readInt64(), 0x0102030405060708LL);
    EXPECT_EQ(r->readUInt32(), 0xA1B2C3D4u);
    uint16_t u16 = 0;
    // This form returns the item count and stores the value through the pointer, so a stored zero
    // can be told from a failed read.
    EXPECT_EQ(r->readUInt16(&u16), 1);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(r->readUInt8(), 0xF0);
    float f = 0;
    EXPECT_EQ(r->readFloat(&f), 1);
    EXPECT_EQ(f, 1.5f);
    // At the end: value readers give 0, variable readers 0 and leave the variable alone.
    int32_t v = 77;
    EXPECT_EQ(r->readInt32(&v), 0);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(r->readUInt32(), 0u);
    EXPECT_TRUE(r->isEof());
    r->close();
}

// Positioned reads leave the stream where it was, on disk and in memory alike.
TEST(TScFile, PositionedReadsAndLength) {
    ScratchFileSystem scratch;
    Bytes data(5000);
    // Because 31 is odd, the pattern repeats only after 256 bytes. Neighbouring bytes differ, so a
    // read that is off by one is caught.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
    scratch.put("pread.bin", data);
    TScFile* files[] = {TScFile::open("pread.bin", "rb", TSC_FILE_SOURCE_DISK), memoryFile(data)};
    for (TScFile* f : files) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->getLength(), 5000);
        // Moves the stream to 1 first; at 0, a positioned read that wrongly rewound the stream
        // would go unnoticed.
        EXPECT_EQ(f->readUInt8(), data[0]);
        uint8_t buf[64];
        // Only 5000 - 4990 = 10 bytes remain of the 64 asked for. Starting beyond the end gives 0,
        // while a negative offset is an error and gives -1.
        EXPECT_EQ(f->readAt(4990, buf, 64), 10) << "short at the end";
        EXPECT_EQ(Bytes(buf, buf + 10), Bytes(data.end() - 10, data.end()));
        EXPECT_EQ(f->readAt(1000, buf, 64), 64);
        EXPECT_EQ(Bytes(buf, buf + 64), Bytes(data.begin() + 1000, data.begin() + 1064));
        EXPECT_EQ(f->readAt(6000, buf, 4), 0);
        EXPECT_EQ(f->readAt(-1, buf, 4), -1);
        EXPECT_EQ(f->tell(), 1);
        EXPECT_EQ(f->readUInt8(), data[1]) << "the stream reads on where it was";
        f->close();
    }
}

TEST(TScFile, SignAndZeroExtensionOfShortValues) {
    TScFile* f = memoryFile({0x80, 0xFF, 0x80, 0x7F});
    EXPECT_EQ(f->readInt8(), -128);
    f->seek(0, 0);
    EXPECT_EQ(f->readUInt8(), 0x80);
    f->seek(0, 0);
    // The bytes 80 FF form 0xFF80, which is -128 when signed and 65408 when unsigned.
    EXPECT_EQ(f->readInt16(), -128);  // 0xFF80
    f->seek(0, 0);
    EXPECT_EQ(f->readUInt16(), 0xFF80);
    // The unsigned read left the position at 2, so this takes the last two bytes, 80 7F.
    EXPECT_EQ(f->readInt16(), 0x7F80);
    EXPECT_EQ(f->readInt16(), 0);  // nothing left
    f->close();
}

TEST(TScFile, StringsAndTheirTerminators) {
    ScratchFileSystem scratch;
    const std::string name = "strings.bin";
    TScFile* w = TScFile::open(name.c_str(), "wb", TSC_FILE_SOURCE_DISK);
    ASSERT_NE(w, nullptr);
    // The closing 0 is needed, since the writer receives no length.
    const uint16_t unicode[] = {0x263A, 0x41, 0};
    EXPECT_EQ(w->writeString("abc"), 1);
    // The hex escape ends at E9 because z is not a hex digit, so this is two characters.
    EXPECT_EQ(w->writeWideString("\xE9z"), 1);
    EXPECT_EQ(w->writeUnicodeString(unicode), 1);
    EXPECT_EQ(w->writeString(""), 1);
    w->close();
    // Wide text takes two bytes a character, and E9 is widened with its sign to FFE9, stored as E9
    // FF, while z gets a zero high byte. Its terminator is two bytes as well. The empty string at
    // the end adds a single zero.
    const Bytes expected = {'a', 'b', 'c', 0, 0xE9, 0xFF, 'z', 0, 0, 0, 0x3A, 0x26, 0x41, 0, 0, 0, 0};
    EXPECT_EQ(scratch.get("strings.bin"), expected);

    TScFile* r = TScFile::open(name.c_str(), "rb", TSC_FILE_SOURCE_DISK);
    ASSERT_NE(r, nullptr);
    char* s = r->readString();
    EXPECT_STREQ(s, "abc");
    delete[] s;
    s = r->readWideString();
    EXPECT_STREQ(s, "\xE9z");
    delete[] s;
    uint16_t* u = r->readUnicodeString();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u[0], 0x263A);
    EXPECT_EQ(u[1], 0x41);
    EXPECT_EQ(u[2], 0);
    delete[] u;
    s = r->readString();
    EXPECT_STREQ(s, "");
    delete[] s;
    // Reaching the end exactly here shows that the readers consumed the terminators along with the
    // text.
    EXPECT_EQ(r->getChar(), -1);
    r->close();
}

TEST(TScFile, StringReadersStopAtTheEndWithoutTerminator) {
    TScFile* f = memoryFile({'A', 'B'});
    char* s = f->readString();
    EXPECT_STREQ(s, "AB");
    delete[] s;
    EXPECT_EQ(f->tell(), 2);
    f->close();

    f = memoryFile({'x', 0xFF, 'y', 0, 'z'});  // two units, then half of one
    // The high byte is dropped, so x with FF still reads as x, and the lone z is not returned as a
    // character.
    s = f->readWideString();
    EXPECT_STREQ(s, "xy");
    delete[] s;
    f->close();

    f = memoryFile({0x41, 0x00, 0x42});
    uint16_t* u = f->readUnicodeString();
    ASSERT_NE(u, nullptr);
    // Units 0x0041 is complete, 0x42 is half a unit and is left out, and the result still ends in
    // a zero unit.
    EXPECT_EQ(u[0], 0x41);
    EXPECT_EQ(u[1], 0);
    delete[] u;
    f->close();

    f = memoryFile({});
    // Empty input gives an empty string rather than null, and the caller frees it like the others.
    s = f->readWideString();
    EXPECT_STREQ(s, "");
    delete[] s;
    f->close();
}

TEST(TScFileSystem, ResolvesNamesInsideTheDataRoot) {
    ScratchFileSystem scratch;
    scratch.put("data/x.dat", "inside");
    scratch.put("top.txt", "top");
    uint32_t size = 0;
    uint8_t* data = TScFile::loadFile("data/x.dat", TSC_FILE_SOURCE_DISK, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), "inside");  // zero after the content
    delete[] data;
    EXPECT_EQ(TScFile::getSize("data/x.dat", 0), 6u);
    EXPECT_EQ(TScFile::exists("data/x.dat"), 2);
    EXPECT_EQ(TScFile::exists("data/none"), 0);

    // Names that come from data may not leave the root.
    for (const char* bad :
         {"/etc/passwd", "../top.txt", "data/../../top.txt", "..", "data\\x.dat", "C:x.dat", "", "data/.."}) {
        // Absolute paths, climbing, backslashes, a drive prefix and the empty name are refused. So
        // is "data/..", although it would end at the root itself: a parent step is rejected
        // wherever it leads.
        EXPECT_EQ(TScFile::open(bad, "rb", TSC_FILE_SOURCE_DISK), nullptr) << bad;
        EXPECT_EQ(TScFile::exists(bad), 0) << bad;
    }
    // Dots are refused only when ".." is a whole path component; here they are part of longer
    // names.
    EXPECT_TRUE(TScFileSystem::isSafeDataName("a/..b/c..d/.hidden"));

    // The program's own host paths go through their own source, used as written.
    const std::string host = scratch.path("top.txt");
    TScFile* f = TScFile::open(host.c_str(), "rb", TSC_FILE_SOURCE_HOST);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->getName(), host.c_str());
    f->close();
    EXPECT_EQ(TScFile::getSize(host.c_str(), TSC_FILE_SOURCE_HOST), 3u);
    data = TScFile::loadFile(host.c_str(), TSC_FILE_SOURCE_HOST, &size);
    EXPECT_STREQ(reinterpret_cast<char*>(data), "top");
    delete[] data;
    // The file exists under the data root, but a host path is not looked up there.
    EXPECT_EQ(TScFile::open("top.txt", "rb", TSC_FILE_SOURCE_HOST), nullptr) << "relative to the data root";

    // A working directory is joined in front of the name.
    ASSERT_TRUE(scratch.fs.setWorkingDirectory("data"));
    char* joined = TScFile::makePath("x.dat");
    EXPECT_STREQ(joined, "data/x.dat");
    delete[] joined;
    EXPECT_EQ(TScFile::getSize("x.dat", TSC_FILE_SOURCE_DISK), 6u);
    // A trailing slash must give the same result as none.
    ASSERT_TRUE(scratch.fs.setWorkingDirectory("data/"));
    EXPECT_EQ(TScFile::getSize("x.dat", TSC_FILE_SOURCE_DISK), 6u);
    // From "data" this would reach the existing top.txt inside the root, yet the parent step is
    // still refused and the size comes back as 0.
    EXPECT_EQ(TScFile::getSize("../top.txt", TSC_FILE_SOURCE_DISK), 0u);
    // Null removes the working directory, so the names below start from the root again.
    ASSERT_TRUE(scratch.fs.setWorkingDirectory(nullptr));

    // A folder is not a file.
    EXPECT_EQ(TScFile::open("data", "rb", TSC_FILE_SOURCE_DISK), nullptr);
    EXPECT_EQ(TScFile::open(nullptr, "rb", 0), nullptr);
    EXPECT_EQ(TScFile::open("top.txt", nullptr, 0), nullptr);
    EXPECT_EQ(TScFile::open("top.txt", "rb", 9), nullptr);
}

// A leading "//" once meant a host path; a name from data must not reach outside the data root
// that way, through any operation, alone or after the working directory is joined.
TEST(TScFileSystem, DoubleSlashNamesStayInsideTheDataRoot) {
    ScratchFileSystem scratch;
    // The root moves down to "data", which leaves outside.txt in the scratch folder but outside
    // the root. The put and get helpers still count from the scratch folder.
    ASSERT_TRUE(scratch.fs.setDataRoot(scratch.path("data").c_str()));
    scratch.put("data/inside.txt", "in");
    scratch.put("outside.txt", "out");
    // Only the scratch file is offered to the operations that change files.
    std::vector<std::pair<tsc_test::DataSpelling, bool>> cases;
    for (const auto& s : tsc_test::doubleSlashSpellings(scratch.path("outside.txt")))
        cases.push_back({s, true});
    // A real system file, marked false so that the calls which write, move or delete are not tried
    // on it.
    for (const auto& s : tsc_test::doubleSlashSpellings("/etc/hostname")) cases.push_back({s, false});
    for (const auto& [s, changing] : cases) {
        ASSERT_TRUE(scratch.fs.setWorkingDirectory(s.workingDirectory));
        const char* name = s.name.c_str();
        const std::string where =
            std::string(s.workingDirectory ? s.workingDirectory : "(none)") + " + " + name;
        // Covers the default, 0, and the four lookup orders. The host source is left out because
        // it takes paths as written.
        for (int32_t source = 0; source <= 4; ++source) {
            TScFile* f = TScFile::open(name, "rb", source);
            EXPECT_EQ(f, nullptr) << where << " source " << source;
            if (f)
                f->close();
            uint32_t size = 0;
            uint8_t* data = TScFile::loadFile(name, source, &size);
            EXPECT_EQ(data, nullptr) << where << " source " << source;
            delete[] data;
            EXPECT_EQ(TScFile::getSize(name, source), 0u) << where << " source " << source;
        }
        EXPECT_EQ(TScFile::openDisk(name, "rb"), nullptr) << where;
        EXPECT_EQ(TScFile::exists(name), 0) << where;
        char* path = TScFileSystem::resolveDiskPath(name);
        EXPECT_EQ(path, nullptr) << where << " -> " << (path ? path : "");
        delete[] path;
        if (!changing)
            continue;
        // These modes update, append and truncate. The content checks after the loop also catch a
        // change made before null was returned.
        for (const char* mode : {"r+b", "ab", "wb"}) {
            TScFile* f = TScFile::open(name, mode, TSC_FILE_SOURCE_DISK);
            EXPECT_EQ(f, nullptr) << where << " " << mode;
            if (f)
                f->close();
        }
        EXPECT_FALSE(TScFile::remove(name)) << where;
        EXPECT_FALSE(TScFile::rename(name, "moved.txt")) << where;
        EXPECT_FALSE(TScFile::replace(name, "moved.txt")) << where;
        // The outside name is tried as the target too, since replacing would overwrite it;
        // inside.txt must therefore survive unchanged.
        EXPECT_FALSE(TScFile::replace("inside.txt", name)) << where;
        EXPECT_FALSE(TScFile::makeDirectory((s.name + "-made").c_str())) << where;
    }
    EXPECT_EQ(scratch.get("outside.txt"), Bytes({'o', 'u', 't'}));
    EXPECT_EQ(scratch.get("data/inside.txt"), Bytes({'i', 'n'}));
    EXPECT_FALSE(scratch.has("outside.txt-made"));
}

TEST(TScFileSystem, DefaultsWithoutAnInstalledFileSystem) {
    // The current file system is shared by the process, so it is saved here and put back before
    // the second half.
    TScFileSystem* previous = TScFileSystem::getCurrent();
    TScFileSystem::setCurrent(nullptr);
    // With nothing installed, the default 0 resolves to 1, while an explicit source passes through
    // unchanged.
    EXPECT_EQ(TScFileSystem::resolveSource(0), 1);
    EXPECT_EQ(TScFileSystem::resolveSource(4), 4);
    char* exe = tscWinceGetExePath("data/x.dat");
    char* resolved = TScFileSystem::resolveDiskPath("data/x.dat");
    ASSERT_NE(exe, nullptr);
    EXPECT_STREQ(resolved, exe);
    const std::string s(exe);
    // The expected ending has 11 characters. The part before it depends on where the test program
    // lies, so it is not compared.
    EXPECT_EQ(s.substr(s.size() - 11), "/data/x.dat");
    delete[] exe;
    delete[] resolved;
    TScFileSystem::setCurrent(previous);

    // Every lookup order may be the default, libraries only included; a host path never is.
    TScFileSystem fs;
    const struct {
        int32_t source;
        bool accepted;
    } sources[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {3, true}, {4, true}, {5, false}};
    for (const auto& c : sources) {
        // Set to 3 before each row, so a refused value can be seen to leave the earlier setting
        // alone.
        ASSERT_TRUE(fs.setDefaultFileSource(3));
        EXPECT_EQ(fs.setDefaultFileSource(c.source), c.accepted) << c.source;
        EXPECT_EQ(fs.getDefaultFileSource(), c.accepted ? c.source : 3) << c.source;
    }
}

TEST(TScFile, DirectoryAndFileManagement) {
    ScratchFileSystem scratch;
    EXPECT_TRUE(TScFile::makeDirectory("saves"));
    EXPECT_FALSE(TScFile::makeDirectory("saves"));
    TScFile* f = TScFile::open("saves/a.sav", "wb", TSC_FILE_SOURCE_DEFAULT);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->putChar('A'), 'A');
    f->close();
    scratch.put("saves/b.sav", "B");

    // The refusal leaves the source in place too, which the successful rename to c.sav relies on.
    EXPECT_FALSE(TScFile::rename("saves/a.sav", "saves/b.sav"));  // never replaces
    EXPECT_EQ(scratch.get("saves/b.sav"), Bytes{'B'});
    EXPECT_TRUE(TScFile::rename("saves/a.sav", "saves/c.sav"));
    EXPECT_EQ(scratch.get("saves/c.sav"), Bytes{'A'});
    EXPECT_FALSE(scratch.has("saves/a.sav"));
    EXPECT_FALSE(TScFile::rename("saves/c.sav", "../escaped.sav"));

    EXPECT_FALSE(TScFile::removeDirectory("saves"));  // not empty
    // The folder must be emptied before it can go; removing c.sav twice shows that a missing file
    // is reported as failure.
    EXPECT_TRUE(TScFile::remove("saves/b.sav"));
    EXPECT_TRUE(TScFile::remove("saves/c.sav"));
    EXPECT_FALSE(TScFile::remove("saves/c.sav"));
    EXPECT_TRUE(TScFile::removeDirectory("saves"));
    EXPECT_FALSE(scratch.has("saves"));
    EXPECT_FALSE(TScFile::remove("../x"));

    // Host paths, with their own source: as written, whatever the data root.
    const std::string dir = scratch.path("host"), a = dir + "/a", b = dir + "/b";
    EXPECT_TRUE(TScFile::makeDirectory(dir.c_str(), TSC_FILE_SOURCE_HOST));
    scratch.put("host/a", "A");
    EXPECT_TRUE(TScFile::rename(a.c_str(), b.c_str(), TSC_FILE_SOURCE_HOST));
    // The rename moved "a" away, so it is made again. Now "b" exists: rename refuses it, while
    // replace overwrites it with the new content.
    scratch.put("host/a", "new");
    EXPECT_FALSE(TScFile::rename(a.c_str(), b.c_str(), TSC_FILE_SOURCE_HOST));
    EXPECT_TRUE(TScFile::replace(a.c_str(), b.c_str(), TSC_FILE_SOURCE_HOST));
    EXPECT_EQ(scratch.get("host/b"), Bytes({'n', 'e', 'w'}));
    EXPECT_TRUE(TScFile::remove(b.c_str(), TSC_FILE_SOURCE_HOST));
    EXPECT_TRUE(TScFile::removeDirectory(dir.c_str(), TSC_FILE_SOURCE_HOST));
    EXPECT_FALSE(scratch.has("host"));
}

}  // namespace

namespace {

TEST(TScFileSystem, PerUserFolderAndSafeSaving) {
    ScratchFileSystem scratch;
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. The pointer
    // itself is kept only to tell an unset variable from an empty one.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_DATA_HOME", scratch.path("xdg").c_str(), 1);
    char* folder = TScFileSystem::defaultUserDataFolder("boltrun-derby");
    EXPECT_STREQ(folder, scratch.path("xdg/boltrun-derby").c_str());
    for (const char* bad : {"", "../x", "a/b", "/abs"})
        EXPECT_EQ(TScFileSystem::defaultUserDataFolder(bad), nullptr) << bad;
    // A relative value is ignored, and the folder falls back to .local/share.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    char* fallback = TScFileSystem::defaultUserDataFolder("game");
    ASSERT_NE(fallback, nullptr);
    EXPECT_NE(std::string(fallback).find("/.local/share/game"), std::string::npos);
    delete[] fallback;
    if (oldXdg) {
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    } else {
        // Setting an empty string instead would leave the variable defined, which is not how the
        // test found it.
        unsetenv("XDG_DATA_HOME");
    }

    EXPECT_EQ(TScFileSystem::userDataName("save.dat"), nullptr);  // no folder yet
    ASSERT_TRUE(scratch.fs.setUserDataFolder(folder));
    // Freed while the setting stays in use, so the file system does not depend on this array.
    // Setting the folder also created it, as the stat below shows.
    delete[] folder;
    EXPECT_EQ(TScFileSystem::userDataName("../save.dat"), nullptr);
    char* save = TScFileSystem::userDataName("save.dat");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(std::string(save), scratch.path("xdg/boltrun-derby/save.dat"));
    EXPECT_EQ(TScFile::open(save, "wb", TSC_FILE_SOURCE_DISK), nullptr) << "a host path, not a data name";
    struct stat st;
    ASSERT_EQ(stat(scratch.path("xdg/boltrun-derby").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Written to a temporary file, then moved over the old save in one step.
    char* temp = TScFileSystem::userDataName("save.tmp");
    // The first round moves the file to a free name, the second over an existing save.
    for (const char* content : {"first", "second"}) {
        TScFile* f = TScFile::open(temp, "wb", TSC_FILE_SOURCE_HOST);
        ASSERT_NE(f, nullptr);
        // The terminating zero is written with the text, so the loaded bytes can be compared as a
        // C string.
        f->writeString(content);
        f->close();
        EXPECT_TRUE(TScFile::replace(temp, save, TSC_FILE_SOURCE_HOST));
        char* text = reinterpret_cast<char*>(TScFile::loadFile(save, TSC_FILE_SOURCE_HOST, nullptr));
        EXPECT_STREQ(text, content);
        delete[] text;
    }
    EXPECT_FALSE(scratch.has("xdg/boltrun-derby/save.tmp"));

    // Writing does not follow a link planted at the file.
    scratch.put("victim.txt", "keep");
    // This works only because replace moved save.tmp away; symlink fails if the name is taken.
    ASSERT_EQ(symlink(scratch.path("victim.txt").c_str(), scratch.path("xdg/boltrun-derby/save.tmp").c_str()),
              0);
    // Opening refuses the link outright, for truncating as well as appending, and the target keeps
    // its content.
    EXPECT_EQ(TScFile::open(temp, "wb", TSC_FILE_SOURCE_HOST), nullptr);
    EXPECT_EQ(TScFile::open(temp, "ab", TSC_FILE_SOURCE_HOST), nullptr);
    EXPECT_EQ(scratch.get("victim.txt"), Bytes({'k', 'e', 'e', 'p'}));
    delete[] temp;
    delete[] save;
}

}  // namespace
