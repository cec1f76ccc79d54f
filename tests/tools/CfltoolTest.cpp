/*
 * Runs the built cfltool as a separate process and judges it by its exit code, its printed text
 * and the files it leaves. The fixture fills a scratch folder with a small source tree and a key
 * file, and each test builds its libraries there. Every run replaces the same out.log, which log()
 * reads back, so a test has to look at the log before it starts the next run. Extracted trees are
 * compared with the source through sameTree().
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/io/TScCflWriter.h"
#include "tests/engine/core/CflTestSupport.h"

namespace {

using namespace tsc_test;
namespace fs = std::filesystem;

// Runs the built tool with the scratch folder as working directory; the exit code.
int cfltool(const ScratchFileSystem& scratch, const std::string& args) {
    // The paths are quoted but args is not, so the shell splits it into words and a name with a
    // space would need its own quotes. The cd makes relative names in args resolve inside the
    // scratch folder.
    const std::string cmd = "cd '" + scratch.root + "' && '" TESSERA_BINARY_DIR "/bin/cfltool' " + args +
                            " >'" + scratch.root + "/out.log' 2>&1";
    const int status = std::system(cmd.c_str());
    // std::system() returns a wait status, not the exit code, so it has to be unpacked. A shell
    // that could not start or was killed gives -1, which matches none of the codes expected here.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string log(const ScratchFileSystem& scratch) {
    const Bytes b = scratch.get("out.log");
    return std::string(b.begin(), b.end());
}

// Same set of files with the same bytes.
bool sameTree(const std::string& a, const std::string& b) {
    // Names are taken relative to each root so that the two lists can be equal. Only regular files
    // count, so an empty folder present on one side goes unnoticed.
    std::vector<std::string> left, right;
    for (const auto& e : fs::recursive_directory_iterator(a))
        if (e.is_regular_file())
            left.push_back(fs::relative(e.path(), a).string());
    for (const auto& e : fs::recursive_directory_iterator(b))
        if (e.is_regular_file())
            right.push_back(fs::relative(e.path(), b).string());
    // Directory iteration has no defined order; without sorting, equal trees could compare as
    // different.
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    if (left != right)
        return false;
    for (const std::string& name : left) {
        // cmp -s exits with 0 only for identical files, so an unreadable file also counts as a
        // difference. The quotes carry names with spaces, but a name holding a single quote would
        // break the command.
        const std::string cmd = "cmp -s '" + a + "/" + name + "' '" + b + "/" + name + "'";
        if (std::system(cmd.c_str()) != 0)
            return false;
    }
    return true;
}

class CfltoolTest : public ::testing::Test {
protected:
    CfltoolTest() {
        Bytes noise(70000);
        uint32_t x = 7;
        // A fixed-seed generator in wrapping 32-bit arithmetic, so the bytes are the same on every
        // run. Bits 23 to 30 are kept because the low bits repeat quickly: from 7 the first state
        // is 3429651764, shifted to 408 and cut to the byte 152. Such data gains nothing from
        // compression, which the listing check for noise.bin relies on.
        for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 23);
        scratch.put("src/noise.bin", noise);
        std::string text;
        // Highly repetitive, so compression clearly pays; the round trip test expects a different
        // filter word here than for the noise.
        for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " of the track list\n";
        scratch.put("src/tracks/list.txt", text);
        scratch.put("src/tracks/deep/with space.ini", "key = value\r\n");
        scratch.put("src/x", "1");
        scratch.put("key.txt", "configured content key\n");
    }
    ScratchFileSystem scratch;
};

TEST_F(CfltoolTest, RoundTripsAFolderBitForBit) {
    ASSERT_EQ(cfltool(scratch, "create lib.cfl src"), 0) << log(scratch);
    ASSERT_EQ(cfltool(scratch, "list lib.cfl"), 0) << log(scratch);
    const std::string listing = log(scratch);
    EXPECT_NE(listing.find("tracks/deep/with space.ini"), std::string::npos) << listing;
    EXPECT_NE(listing.find("0x00000001 tracks/list.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("0x00000000 noise.bin"), std::string::npos) << listing;  // best: stored plainly
    ASSERT_EQ(cfltool(scratch, "extract lib.cfl out"), 0) << log(scratch);
    EXPECT_TRUE(sameTree(scratch.path("src"), scratch.path("out")));

    // Enciphered: unreadable without the key, identical with it; the key never shows.
    ASSERT_EQ(cfltool(scratch, "--key-file key.txt create enc.cfl src --filter zlib+xor"), 0) << log(scratch);
    EXPECT_EQ(cfltool(scratch, "extract enc.cfl nokey"), 1);
    ASSERT_EQ(cfltool(scratch, "--key-file key.txt list enc.cfl"), 0) << log(scratch);
    // Even the one-byte file carries the filter word asked for, although it has nothing to gain
    // from compression.
    EXPECT_NE(log(scratch).find("0x03000001 x"), std::string::npos) << log(scratch);
    // The log is that of the list run just above, so this covers what the tool prints, not the
    // bytes in enc.cfl.
    EXPECT_EQ(log(scratch).find("configured"), std::string::npos);
    ASSERT_EQ(cfltool(scratch, "--key-file key.txt extract enc.cfl out2"), 0) << log(scratch);
    EXPECT_TRUE(sameTree(scratch.path("src"), scratch.path("out2")));
}

TEST_F(CfltoolTest, AppendedLibraryMountsFromTheHostsEnd) {
    scratch.put("host.bin", Bytes(3333, 0x5A));
    ASSERT_EQ(cfltool(scratch, "create lib.cfl src --filter zlib"), 0) << log(scratch);
    ASSERT_EQ(cfltool(scratch, "append host.bin lib.cfl"), 0) << log(scratch);
    // The library goes on without padding or extra bytes. It therefore starts at the odd offset
    // 3333, and mounting cannot depend on alignment.
    EXPECT_EQ(scratch.get("host.bin").size(), 3333u + scratch.get("lib.cfl").size());
    ASSERT_EQ(cfltool(scratch, "extract host.bin out"), 0) << log(scratch);
    EXPECT_TRUE(sameTree(scratch.path("src"), scratch.path("out")));
    // A host that is a library itself would hide the appended one.
    EXPECT_EQ(cfltool(scratch, "append lib.cfl lib.cfl"), 1);
    EXPECT_NE(log(scratch).find("begins with a library header"), std::string::npos);
}

TEST_F(CfltoolTest, BadInputGivesAMessageAndAnExitCode) {
    ASSERT_EQ(cfltool(scratch, "create lib.cfl src"), 0) << log(scratch);
    Bytes cut = scratch.get("lib.cfl");
    // Half the file keeps the beginning of the library but loses its end, unlike key.txt, which
    // was never a library.
    cut.resize(cut.size() / 2);
    scratch.put("cut.cfl", cut);
    scratch.put("empty/none", Bytes{});
    const struct {
        const char* args;
        int code;
        const char* message;  // the first line; the usage text follows for code 2
    } cases[] = {
        {"", 2, "usage: cfltool"},
        {"list", 2, "cfltool: list needs LIBRARY"},
        {"frobnicate lib.cfl", 2, "cfltool: unknown command \"frobnicate\""},
        {"list lib.cfl stray", 2, "cfltool: unexpected argument \"stray\""},
        {"append a b c", 2, "cfltool: unexpected argument \"c\""},
        {"list --filter", 2, "cfltool: --filter needs a value"},
        {"create x.cfl src --filter nonsense", 2, "cfltool: bad filter word \"nonsense\""},
        {"create x.cfl src --filter 0x42", 2, "cfltool: filter word 0x00000042 names a filter"},
        {"create x.cfl src --bogus", 2, "cfltool: unknown option --bogus"},
        {"create x.cfl missing-folder", 1,
         "cfltool: cannot open folder missing-folder: No such file or directory"},
        {"create x.cfl empty", 1, "cfltool: empty/none is empty"},
        {"create x.cfl src --filter xor", 1, "cfltool: enciphering needs --key-file"},
        {"create no-folder/x.cfl src", 1,
         "cfltool: cannot create no-folder/x.cfl: No such file or directory"},
        {"--key-file missing.txt list lib.cfl", 1,
         "cfltool: key file: cannot open missing.txt: No such file or directory"},
        {"list missing.cfl", 1, "cfltool: cannot open missing.cfl: No such file or directory"},
        {"list src", 1, "cfltool: cannot open src: Is a directory"},
        {"list cut.cfl", 1, "cfltool: cut.cfl is not a readable library"},
        {"list key.txt", 1, "cfltool: key.txt is not a readable library"},
        {"extract cut.cfl out", 1, "cfltool: cut.cfl is not a readable library"},
        {"extract lib.cfl key.txt/out", 1, "cfltool: cannot create folder key.txt/out: Not a directory"},
        {"append key.txt cut.cfl", 1, "cfltool: cut.cfl is not a whole library"},
        {"append missing.bin lib.cfl", 1, "cfltool: cannot open missing.bin: No such file or directory"},
        {"append src lib.cfl", 1, "cfltool: src is not a regular file"},
    };
    // The rows run in order in one folder and use EXPECT, so a failing row is reported with its
    // arguments and the rest still run.
    for (const auto& c : cases) {
        EXPECT_EQ(cfltool(scratch, c.args), c.code) << c.args << "\n" << log(scratch);
        const std::string out = log(scratch);
        // rfind with position 0 matches only at the very start, so the message must be the first
        // thing printed.
        EXPECT_EQ(out.rfind(c.message, 0), 0u) << c.args << "\n" << out;
        if (c.code == 2) {
            EXPECT_NE(out.find("usage: cfltool"), std::string::npos) << c.args << "\n" << out;
        }
    }
    EXPECT_FALSE(scratch.has("x.cfl"));  // nothing half-written is left behind
}

// Listing reads every entry's stored size through the one open library, not a fresh open each.
TEST_F(CfltoolTest, ListOpensTheLibraryOnce) {
    // With 300 entries, an open for each entry would show up as hundreds of events instead of one.
    for (int i = 0; i < 300; ++i) scratch.put("many/" + std::to_string(i), std::to_string(i));
    ASSERT_EQ(cfltool(scratch, "create lib.cfl many"), 0) << log(scratch);
    // Non-blocking, so the read loop below ends once the queue is empty instead of waiting
    // forever. The watch is added after create, whose own opens must not count.
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    // Each open is followed by its close, so the kernel never merges two opens into one event.
    ASSERT_GE(inotify_add_watch(watcher, scratch.path("lib.cfl").c_str(), IN_OPEN | IN_CLOSE), 0);
    ASSERT_EQ(cfltool(scratch, "list lib.cfl"), 0) << log(scratch);
    int opens = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = read(watcher, buffer, sizeof buffer)) > 0;) {
        // One read can return several events of varying size, so each step is the header plus the
        // name length stored in it.
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            opens += (event->mask & IN_OPEN) ? 1 : 0;
            // An overflow means the kernel dropped events, and the count of opens would prove
            // nothing.
            EXPECT_FALSE(event->mask & IN_Q_OVERFLOW);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watcher);
    EXPECT_EQ(opens, 1);
    // The last name shows that the single open served a complete listing.
    EXPECT_NE(log(scratch).find(" 299\n"), std::string::npos);
}

TEST_F(CfltoolTest, ExtractRefusesNamesThatLeaveTheFolder) {
    GameFilters game;
    // From the folder out, "../evil" and "sub/../../evil" both lead to evil in the scratch root,
    // which is checked after the loop along with the absolute path.
    for (const char* bad : {"../evil", "/tmp/evil", "a\\..\\evil", "sub/../../evil"}) {
        ASSERT_TRUE(writeLibrary(game.filters, "bad.cfl",
                                 {{"fine", bytesOf("ok"), 0}, {bad, bytesOf("evil"), 0}}, 0));
        EXPECT_EQ(cfltool(scratch, "extract bad.cfl out"), 1) << bad;
        EXPECT_NE(log(scratch).find("refusing entry name"), std::string::npos) << bad;
    }
    EXPECT_FALSE(fs::exists(scratch.root + "/evil"));
    EXPECT_FALSE(fs::exists("/tmp/evil"));
}

}  // namespace
