// The demo content as the build makes it: contenttool's kinds, the two libraries in the runtime
// output folder read back through mount, list and extract, and the same bytes when the build's
// commands run again elsewhere. What the game needs of the set is the content check's
// (tests/data/).
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/core/CflTestSupport.h"
#include "tests/engine/graphics/ImageFileSupport.h"

using namespace tsc_test;
namespace fs = std::filesystem;

namespace {

const std::string kBin = TESSERA_BINARY_DIR "/bin";
const std::string kData = TESSERA_SOURCE_DIR "/data";
const char* const kLibraries[] = {"BRD-mira", "BRD_pack_demo"};

// Runs a shell command with its output in *log; the exit code, -1 when it did not exit.
int run(const std::string& command, std::string* log) {
    const std::string file = fs::temp_directory_path() / ("tessera-run-" + std::to_string(getpid()) + ".log");
    const int status = std::system((command + " >'" + file + "' 2>&1").c_str());
    log->clear();
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) log->push_back(static_cast<char>(c));
        std::fclose(f);
    }
    std::remove(file.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes readFile(const std::string& path) {
    Bytes out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return out;
}

// UTF-8 to Latin-1 by the C library, a converter independent of the tools.
Bytes latin1ByIconv(const Bytes& utf8) {
    iconv_t cd = iconv_open("ISO-8859-1", "UTF-8");
    Bytes out(utf8.size());
    char* in = const_cast<char*>(reinterpret_cast<const char*>(utf8.data()));
    char* to = reinterpret_cast<char*>(out.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != size_t(-1);
    iconv_close(cd);
    out.resize(ok ? out.size() - outLeft : 0);
    return out;
}

// Entry name -> source path of every source under data/<library>/, by the kinds' naming rule:
// settings and texts keep their names, fonts and textures become .tga, digit fonts .pcx, sounds
// .wav, scores .xm, car descriptions .model, level descriptions .lvl and showrooms .scene.
std::map<std::string, std::string> expectedEntries(const std::string& library) {
    const std::map<std::string, std::string> outputExtension = {
        {"settings", ""},     {"texts", ""},          {"fonts", ".tga"}, {"digits", ".pcx"},
        {"textures", ".tga"}, {"sounds", ".wav"},     {"music", ".xm"},  {"cars", ".model"},
        {"levels", ".lvl"},   {"showrooms", ".scene"}};
    std::map<std::string, std::string> entries;
    for (const auto& [kind, extension] : outputExtension) {
        const fs::path root = fs::path(kData) / library / kind;
        if (!fs::exists(root))
            continue;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file())
                continue;
            fs::path name = fs::relative(e.path(), root);
            if (!extension.empty())
                name.replace_extension(extension);
            entries[name.generic_string()] = e.path().string();
        }
    }
    return entries;
}

// One built library mounted as the only place files are read from.
class ContentLibraryTest : public testing::Test {
protected:
    ContentLibraryTest() : set(&game.filters) { files.fs.setLibrarySet(&set); }

    bool mount(const std::string& library) {
        set.clear();
        TScFile* f = TScFile::open((kBin + "/" + library + ".cfl").c_str(), "rb", TSC_FILE_SOURCE_HOST);
        const bool ok = f && set.mountStream(f);
        if (f && !ok)
            f->close();
        files.fs.setDefaultFileSource(TSC_FILE_SOURCE_LIBRARY);
        return ok;
    }

    GameFilters game;
    ImageFiles files;
    TScCflSet set;
};

}  // namespace

TEST(contenttool, KindsExitCodesAndFailedSteps) {
    ScratchFileSystem scratch;
    const std::string tool = "'" + kBin + "/contenttool' ";
    std::string log;
    EXPECT_EQ(run(tool, &log), 2);
    EXPECT_NE(log.find("settings"), std::string::npos) << log;
    EXPECT_EQ(run(tool + "mesh a b", &log), 2);
    EXPECT_NE(log.find("unknown kind \"mesh\""), std::string::npos) << log;
    EXPECT_EQ(run(tool + "--help", &log), 0);

    scratch.put("good.ini", "name = Zo\xC3\xAB\n");
    scratch.put("bad.ini", "name = 1\nname = 2\n");
    EXPECT_EQ(run(tool + "settings '" + scratch.path("good.ini") + "' '" + scratch.path("out/good.ini") + "'",
                  &log),
              0)
        << log;
    EXPECT_EQ(scratch.get("out/good.ini"), bytesOf("name = Zo\xEB\n"));
    EXPECT_EQ(
        run(tool + "settings '" + scratch.path("bad.ini") + "' '" + scratch.path("out/bad.ini") + "'", &log),
        1);
    EXPECT_NE(log.find("bad.ini: line 2: \"name\" repeats line 1"), std::string::npos) << log;
    EXPECT_FALSE(scratch.has("out/bad.ini"));
    // A plain text has no keys: repeated lines are its own business.
    scratch.put("credits.txt", "Zo\xC3\xAB\nZo\xC3\xAB\n");
    EXPECT_EQ(
        run(tool + "text '" + scratch.path("credits.txt") + "' '" + scratch.path("out/credits.txt") + "'",
            &log),
        0)
        << log;
    EXPECT_EQ(scratch.get("out/credits.txt"), bytesOf("Zo\xEB\nZo\xEB\n"));
    EXPECT_EQ(run(tool + "font '" + scratch.path("none.font") + "' '" + scratch.path("x.tga") + "'", &log),
              1);
    EXPECT_NE(log.find("cannot open"), std::string::npos) << log;
}

TEST_F(ContentLibraryTest, EverySourceMountsListsAndExtracts) {
    for (const char* library : kLibraries) {
        SCOPED_TRACE(library);
        const std::map<std::string, std::string> expected = expectedEntries(library);
        ASSERT_FALSE(expected.empty());
        ASSERT_TRUE(mount(library));
        std::set<std::string> mounted;
        for (const TScCflEntry* e = set.getEntries(); e; e = e->next) mounted.insert(e->name);
        std::set<std::string> names;
        for (const auto& entry : expected) names.insert(entry.first);
        EXPECT_EQ(mounted, names);

        const std::string path = kBin + "/" + library + ".cfl";
        std::string log;
        ASSERT_EQ(run("'" + kBin + "/cfltool' list '" + path + "'", &log), 0) << log;
        for (const std::string& name : names)
            EXPECT_NE(log.find("0x00000001 " + name + "\n"), std::string::npos)
                << name << " not compressed:\n"
                << log;

        ASSERT_EQ(run("'" + kBin + "/cfltool' extract '" + path + "' '" + files.path(library) + "'", &log), 0)
            << log;
        for (const auto& [name, source] : expected) {
            bool ok = false;
            const Bytes entry = loadEntry(set, name.c_str(), &ok);
            ASSERT_TRUE(ok) << name;
            EXPECT_EQ(files.get(std::string(library) + "/" + name), entry) << name;
            // Settings and text sources are UTF-8 in the repository and Latin-1 in the game.
            if (source.find("/settings/") != std::string::npos ||
                source.find("/texts/") != std::string::npos) {
                EXPECT_EQ(entry, latin1ByIconv(readFile(source))) << name;
            }
        }
    }
}

TEST(ContentBuild, BuildingAgainGivesTheSameBytes) {
    ScratchFileSystem scratch;
    std::string log;
    ASSERT_EQ(run("'" TESSERA_CMAKE_COMMAND "' -DSTAGE='" + scratch.path("stage") + "' -DBIN='" +
                      scratch.path("bin") + "' -P '" TESSERA_BINARY_DIR "/data/replay-content.cmake'",
                  &log),
              0)
        << log;
    std::set<std::string> built;
    for (const auto& e : fs::directory_iterator(scratch.path("bin")))
        built.insert(e.path().filename().string());
    std::set<std::string> expected;
    for (const char* library : kLibraries) expected.insert(std::string(library) + ".cfl");
    EXPECT_EQ(built, expected);
    for (const std::string& name : expected) {
        const Bytes again = scratch.get("bin/" + name);
        EXPECT_FALSE(again.empty()) << name;
        EXPECT_TRUE(again == readFile(kBin + "/" + name)) << name << " differs from the build's";
    }
}
