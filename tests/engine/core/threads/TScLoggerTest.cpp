/*
 * Drives TScLogger against real files in a temporary folder and compares what it wrote byte for
 * byte. The fixture makes a fresh root, creates a logger on a subfolder and installs it as the
 * current one; the log calls then go through that current logger to a file named after the calling
 * thread's id. Level mask, size limit and trace depth belong to the calling thread, so one test's
 * settings are made and checked on the thread that logs. The tests outside the fixture cover file
 * naming, the default folder taken from the environment, and calls made with no current logger.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/threads/TScLogger.h"
#include "engine/core/threads/TScThread.h"

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// the \r\n pairs intact for the exact comparisons.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Expected at the start of each log file, before its first entry. SizeLimitSilencesTheThread also
// uses its length to work out a limit.
const std::string kHeader =
    "-------------------------------------------------\r\n"
    "[I] General info\r\n[D] General data\r\n[F] Program flow info\r\n"
    "[E] Error\r\n[W] Warning\r\n[!] Critical error\r\n\r\n"
    "------------------- log start -------------------\r\n\r\n";

class TScLoggerTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/tscLoggerXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The subfolder does not exist yet; the logger has to make it, which lets a test check the
        // permissions it gets.
        folder = root + "/logs";
        logger = TScLogger::create(folder.c_str());
        ASSERT_NE(logger, nullptr);
        TScLogger::setCurrent(logger);
    }
    void TearDown() override {
        // The logger goes first, so nothing still writes into the folder when it is removed.
        TScLogger::destroy(logger);
        std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // The name depends on the thread that calls this, so it finds a log only when called on the
    // thread that wrote it.
    std::string myFile() const {
        return folder + "/TScLogger_" + std::to_string(tscWinceGetCurrentThreadId()) + ".txt";
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        // A folder that cannot be opened counts as having no files. Names starting with a dot are
        // skipped, which drops the . and .. entries.
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* e = readdir(dir))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            closedir(dir);
        }
        return names;
    }
    std::string root, folder;
    TScLogger* logger = nullptr;
};

}  // namespace

TEST_F(TScLoggerTest, GoldenFile) {
    TScLogger::log("hello", TScLogger::kInfo);
    TScLogger::log("both", TScLogger::kError | TScLogger::kWarning);
    TScLogger::log("untagged", TScLogger::kIndentEntries);
    {
        TScLogTrace outer("outer", 1);
        TScLogger::log("inside", TScLogger::kData);
        {
            TScLogTrace middle("middle", 3);
            TScLogger::log("nested", TScLogger::kWarning);
            TScLogTrace deep("deep", 4);  // deeper than the default trace depth 3
        }
    }
    const unsigned char bytes[] = {0xab, 0x00, 0x7f, 0x10};
    TScLogger::logHex(bytes, 4, TScLogger::kCritical);
    // From here on only errors pass, so the earlier entries have to be logged before this line to
    // reach the file.
    TScLogger::setLevelMask(TScLogger::kError);
    TScLogger::log("info hidden", TScLogger::kInfo);
    TScLogger::log("error shown", TScLogger::kError);
    {
        TScLogTrace masked("masked", 1);  // neither logs nor indents
        TScLogger::log("error in a masked trace", TScLogger::kError);
    }
    std::string golden =
        readFile(std::string(TESSERA_SOURCE_DIR) + "/tests/engine/core/data/TScLogger_golden.txt");
    // readFile returns an empty string for a missing file, so without this check a missing golden
    // file and a missing log would compare equal.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(readFile(myFile()), golden);
}

TEST_F(TScLoggerTest, SettingsPerThreadAndDefaults) {
    EXPECT_EQ(TScLogger::getLevelMask(), -1);
    EXPECT_EQ(TScLogger::getSizeLimit(), -1);
    EXPECT_EQ(TScLogger::getTraceDepth(), 3);
    TScLogger::setLevelMask(0x18);
    TScLogger::setTraceDepth(5);
    // A new thread sees the defaults although the main thread has just changed its own values; the
    // checks after the join show that the main thread's values survived.
    std::thread other([] {
        EXPECT_EQ(TScLogger::getLevelMask(), -1) << "settings are per thread";
        EXPECT_EQ(TScLogger::getTraceDepth(), 3);
    });
    other.join();
    EXPECT_EQ(TScLogger::getLevelMask(), 0x18);
    EXPECT_EQ(TScLogger::getTraceDepth(), 5);
    // Reading and changing settings must not create a file; only the first entry does.
    EXPECT_TRUE(files().empty()) << "nothing written yet";
    TScLogger::unindent();  // never below 0
    TScLogger::log("x", TScLogger::kError);
    EXPECT_EQ(readFile(myFile()), kHeader + "[E]x\r\n");
}

TEST_F(TScLoggerTest, SizeLimitSilencesTheThread) {
    // The first entry adds 3 + 10 + 2 = 15 bytes, which takes the file from the header size to 5
    // bytes past this limit. The second call therefore writes the warning, and the third writes
    // nothing.
    TScLogger::setSizeLimit(static_cast<int32_t>(kHeader.size()) + 10);
    TScLogger::log("0123456789", TScLogger::kInfo);  // file at the limit: still written
    TScLogger::log("second", TScLogger::kInfo);      // file over it: the warning instead
    TScLogger::log("third", TScLogger::kInfo);
    EXPECT_EQ(readFile(myFile()), kHeader + "[I]0123456789\r\n" +
                                      "!!!! File size limit exceeded, log no longer written !!!!\r\n");
}

TEST_F(TScLoggerTest, TenThreadsAtMost) {
    // Holds the threads back until all 11 exist, so that they compete for the ten slots at once.
    // Which one loses is left open; only the number of files is checked.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 11; ++i)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            TScLogger::log("thread", TScLogger::kInfo);
            TScLogger::log("again", TScLogger::kInfo);
        });
    go.store(true);
    // All writers must have ended before the folder is listed and the files are read.
    for (auto& t : threads) t.join();
    std::vector<std::string> names = files();
    EXPECT_EQ(names.size(), 10u);
    // Each file must hold exactly one thread's two entries in order, which also shows that threads
    // do not write into each other's files.
    for (const std::string& name : names)
        EXPECT_EQ(readFile(folder + "/" + name), kHeader + "[I]thread\r\n[I]again\r\n") << name;
    TScLogger::log("main", TScLogger::kInfo);  // the main thread is the twelfth: no slot
    EXPECT_EQ(files().size(), 10u);
}

TEST_F(TScLoggerTest, FilesArePrivateAndLinksAreNotFollowed) {
    TScLogger::log("first", TScLogger::kInfo);
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(myFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Another thread's log name planted as a link to a victim file.
    std::string victim = root + "/victim.txt";
    { std::ofstream(victim) << "keep"; }
    std::atomic<int32_t> id{-1};
    std::thread other([&] {
        id.store(tscWinceGetCurrentThreadId());
        std::string link = folder + "/TScLogger_" + std::to_string(id.load()) + ".txt";
        // The link has to be in place before this thread's first entry, because that entry is what
        // makes the logger open the name.
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        TScLogger::log("must not land in the victim", TScLogger::kInfo);
    });
    other.join();
    // Either truncating or appending through the link would change this text.
    EXPECT_EQ(readFile(victim), "keep");
}

TEST(TScLoggerNames, FileNameAndPerUserFolder) {
    char* name = TScLogger::makeFileName(-42);
    EXPECT_STREQ(name, "TScLogger_-42.txt");
    // The name comes from new[] and belongs to the caller, as does the folder string below.
    delete[] name;

    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    // Copied at once, because a later setenv may invalidate the pointer getenv returned. After
    // that savedXdg serves only to tell whether the variable was set.
    std::string xdg = savedXdg ? savedXdg : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    char* folder = TScLogger::defaultFolder();
    EXPECT_STREQ(folder, "/data/home/boltrun-derby");
    delete[] folder;
    // A relative path is not accepted, so the folder falls back to the one under HOME.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    folder = TScLogger::defaultFolder();
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // With HOME unset or relative there is no expected path to compare with, so the check is left
    // out.
    if (!home.empty() && home[0] == '/') {
        EXPECT_EQ(std::string(folder), home + "/.local/share/boltrun-derby");
    }
    delete[] folder;
    if (savedXdg)
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(TScLoggerNames, PerUserFolderIsMadeWithParents) {
    char pattern[] = "/tmp/tscLoggerXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string root = pattern;
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    std::string xdg = savedXdg ? savedXdg : "";
    setenv("XDG_DATA_HOME", (root + "/share").c_str(), 1);
    // Neither share nor the folder below it exists yet, so create has to make both. The variable
    // is restored before the first assertion, so a failure cannot leave it changed for later
    // tests. The entry logged afterwards still lands under root, so the folder is settled at
    // creation.
    TScLogger* logger = TScLogger::create();
    if (savedXdg)
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    ASSERT_NE(logger, nullptr);
    TScLogger::log(logger, "x", TScLogger::kInfo);
    TScLogger::destroy(logger);
    struct stat info;
    ASSERT_EQ(stat((root + "/share/boltrun-derby").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::string file =
        root + "/share/boltrun-derby/TScLogger_" + std::to_string(tscWinceGetCurrentThreadId()) + ".txt";
    EXPECT_EQ(readFile(file), kHeader + "[I]x\r\n");
    EXPECT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
}

TEST(TScLoggerNames, NullLoggerDoesNothing) {
    // With no current logger the calls must simply return, and the getter must still give its
    // default of -1.
    TScLogger::setCurrent(nullptr);
    TScLogger::log("nowhere", TScLogger::kInfo);
    TScLogger::logHex("ab", 2, TScLogger::kInfo);
    TScLogger::indent();
    { TScLogTrace trace("t", 1); }
    EXPECT_EQ(TScLogger::getLevelMask(), -1);
}
