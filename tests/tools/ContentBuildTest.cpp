// The demo content as the build makes it: contenttool's kinds, the two libraries in the runtime
// output folder read back through mount, list and extract, the base of the set that start-up and
// the first screens read, and the same bytes when the build's commands run again elsewhere.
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

#include "engine/core/io/TScResourceDatabase.h"
#include "engine/core/io/TScSettings.h"
#include "engine/graphics/layer2d/TScGraphicsResourceBuilder.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "tests/engine/core/CflTestSupport.h"
#include "tests/engine/graphics/Fake2DLayer.h"
#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/tools/ContentTestSupport.h"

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
// settings keep their names, fonts and textures become .tga, digit fonts .pcx, sounds .wav and
// scores .xm.
std::map<std::string, std::string> expectedEntries(const std::string& library) {
    const std::map<std::string, std::string> outputExtension = {{"settings", ""},   {"fonts", ".tga"},
                                                                {"digits", ".pcx"}, {"textures", ".tga"},
                                                                {"sounds", ".wav"}, {"music", ".xm"}};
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

// One built library mounted as the only place files are read from, with the image loaders and a
// 2D image manager for fonts and pictures.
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

    std::unique_ptr<TScSettings> settings(const char* name) {
        return std::unique_ptr<TScSettings>(TScSettings::createFromFile(name));
    }

    GameFilters game;
    ImageFiles files;
    FakeImageManager manager;
    TScCflSet set;
};

std::vector<std::string> splitList(const char* text) {
    std::vector<std::string> out;
    std::string item;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == ',') {
            out.push_back(item);
            item.clear();
        } else if (*p != ' ' && *p != '\t') {
            item += *p;
        }
    }
    if (text && *text)
        out.push_back(item);
    return out;
}

// A plain integer conversion and no other: what the game formats driver numbers with.
bool oneIntegerConversion(const std::string& format) {
    size_t conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 < format.size() && (format[i + 1] == 'u' || format[i + 1] == 'd'))
            ++conversions;
        else
            return false;
        ++i;
    }
    return conversions == 1;
}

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
            // Settings sources are UTF-8 in the repository and Latin-1 in the game.
            if (source.find("/settings/") != std::string::npos) {
                EXPECT_EQ(entry, latin1ByIconv(readFile(source))) << name;
            }
        }
    }
}

TEST_F(ContentLibraryTest, TheBaseOfTheSetIsComplete) {
    ASSERT_TRUE(mount("BRD-mira"));
    auto game = settings("BRD.ini");
    ASSERT_TRUE(game);
    // The save file is a plain name in the player's folder.
    const std::string save =
        game->getString("persistent.data.file") ? game->getString("persistent.data.file") : "";
    EXPECT_FALSE(save.empty());
    EXPECT_EQ(save.find_first_of("/\\"), std::string::npos) << save;
    // Every language has a text table that names the language.
    const std::vector<std::string> languages = splitList(game->getString("lang.list"));
    ASSERT_FALSE(languages.empty());
    for (const std::string& code : languages) {
        const char* table = game->getString(("lang." + code).c_str());
        ASSERT_NE(table, nullptr) << code;
        auto texts = settings(table);
        ASSERT_TRUE(texts) << table;
        EXPECT_NE(texts->getString("language"), nullptr) << table;
    }

    // The common menu resources: every type default and picture loads, and the widget types that
    // print get a printer over a readable font.
    const char* common = game->getString("menu.common");
    ASSERT_NE(common, nullptr);
    std::unique_ptr<TScResourceDatabase> menu(TScResourceDatabase::create());
    ASSERT_TRUE(menu);
    menu->setBuilder(TScGraphicsResourceBuilder::get());
    menu->setLazyLoading(true);
    ASSERT_TRUE(menu->load(common));
    bool ok = false;
    const Bytes text = loadEntry(set, common, &ok);
    ASSERT_TRUE(ok);
    std::set<std::string> printed;
    std::string all(text.begin(), text.end());
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        end = end == std::string::npos ? all.size() : end;
        const std::string line = all.substr(at, end - at);
        at = end + 1;
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        key.erase(key.find_last_not_of(" \t") + 1);
        // Typed keys are stored under their short type letter.
        const size_t colon = key.find(':');
        if (colon != std::string::npos) {
            std::string name = key.substr(colon + 1);
            name.erase(0, name.find_first_not_of(" \t"));
            const std::string type = key.substr(0, colon);
            if (type == "image" || type == "i") {
                EXPECT_NE(menu->getImage(name.c_str(), 0x1008), nullptr) << key;
            } else if (type == "printer" || type == "p") {
                EXPECT_NE(menu->getPrinter(name.c_str()), nullptr) << key;
            }
            continue;
        }
        const char* value = menu->getString(key.c_str());
        ASSERT_NE(value, nullptr) << key;
        if (key.rfind("default.", 0) != 0)
            continue;
        if (key.find(".image") != std::string::npos) {
            EXPECT_NE(menu->getImage(value, 0x1008), nullptr) << key;
        } else if (key.size() > 8 && key.substr(key.size() - 8) == ".printer") {
            TScFontPrinter* printer = menu->getPrinter(value);
            ASSERT_NE(printer, nullptr) << key;
            auto* font = static_cast<TScGridFont*>(printer->getFont());
            ASSERT_NE(font, nullptr) << key;
            EXPECT_GT(font->getGlyphCount(), 0) << key;
            printed.insert(key.substr(8, key.size() - 16));
            expectReadableGridFont(font->getName());
        }
    }
    for (const char* type : {"button", "label", "textfield"}) EXPECT_EQ(printed.count(type), 1u) << type;
    expectDigitFontLayout("numeric_font.pcx");

    // The demo pack: id 1, its data under p1/, a text table per language, and drivers the race
    // modes can draw from.
    ASSERT_TRUE(mount("BRD_pack_demo"));
    auto descriptor = settings("pack.ini");
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->getInt("id"), 1);
    ASSERT_NE(descriptor->getString("ini"), nullptr);
    EXPECT_EQ(descriptor->getInt("championship"), 0);
    for (const TScCflEntry* e = set.getEntries(); e; e = e->next) {
        if (std::string(e->name) != "pack.ini") {
            EXPECT_EQ(std::string(e->name).rfind("p1/", 0), 0u) << e->name;
        }
    }
    auto data = settings(descriptor->getString("ini"));
    ASSERT_TRUE(data);
    const char* format = data->getString("driver.name.key.format");
    ASSERT_NE(format, nullptr);
    EXPECT_TRUE(oneIntegerConversion(format)) << format;
    const int32_t drivers = data->getInt("driver.count");
    EXPECT_GE(drivers, 3);
    for (const std::string& code : languages) {
        const char* table = data->getString(("pack.lang." + code).c_str());
        ASSERT_NE(table, nullptr) << code;
        auto texts = settings(table);
        ASSERT_TRUE(texts) << table;
        for (int32_t n = 1; n <= drivers; ++n) {
            char key[64];
            std::snprintf(key, sizeof key, format, unsigned(n));
            EXPECT_NE(texts->getString(key), nullptr) << key;
        }
    }
    for (int32_t n = 1; n <= drivers; ++n) {
        const std::string prefix = "driver." + std::to_string(n) + ".";
        for (const char* value : {"skill", "accuracy", "nitrohappiness", "aggression"}) {
            const char* v = data->getString((prefix + value).c_str());
            ASSERT_NE(v, nullptr) << prefix << value;
            EXPECT_GE(data->getInt((prefix + value).c_str()), 0) << prefix << value;
            EXPECT_LE(data->getInt((prefix + value).c_str()), 100) << prefix << value;
        }
        const std::vector<std::string> cars = splitList(data->getString((prefix + "car").c_str()));
        EXPECT_FALSE(cars.empty()) << prefix << "car";
        for (const std::string& car : cars) EXPECT_GT(std::atoi(car.c_str()), 0) << prefix << "car " << car;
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
