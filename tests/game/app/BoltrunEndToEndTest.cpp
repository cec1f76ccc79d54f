// End to end: the real executable, headless and (under Xvfb) in a real window, on the demo set
// beside it and on small data sets the tests build with cfltool. Each run keeps its save file and
// log in a per-user folder of its own ($XDG_DATA_HOME), where the game's trace names every state
// whose screen does not exist yet: the start-up's states, from the splashes on, all have theirs.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/game/app/ProgramRun.h"
#include "tools/lib/Picture.h"
#include "tools/lib/TgaWriter.h"

using tsc_test::kBoltrun;
using tsc_test::Result;
using tsc_test::shell;
using tsc_test::tempDir;

namespace {

const std::string kCfltool = std::string(TESSERA_BINARY_DIR) + "/bin/cfltool";
const char kMissingScreen[] = "does not exist yet; no screen is shown";

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A run with a per-user folder of its own; the game's log is then readable with log().
class Boltrun : public ::testing::Test {
protected:
    void SetUp() override { home = tempDir(); }
    void TearDown() override { shell("rm -rf " + home); }

    // boltrun with the arguments, headless, without a display.
    Result run(const std::string& args, const std::string& prefix = "") {
        return shell(prefix + "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=" + home + " " + kBoltrun +
                     " " + args);
    }
    // Every line the game traced.
    std::string log() const {
        std::string text;
        for (const std::string& name : namesIn(home + "/boltrun-derby")) {
            if (name.rfind("TScLogger_", 0) == 0)
                text += readText(home + "/boltrun-derby/" + name);
        }
        return text;
    }
    // A data set of its own: the main library with the game settings, the two splash pictures,
    // the common menu look and English texts, and one content pack; enciphered with `key` when one
    // is given.
    std::string writeDataSet(const std::string& key = "") {
        const std::string data = home + "/data";
        const std::string src = home + "/src";
        shell("mkdir -p " + data + " " + src + "/game/menu " + src + "/game/text " + src + "/pack/p1");
        std::ofstream(src + "/game/BRD.ini")
            << "persistent.data.file = test.sav\nmenu.common = menu/common.ini\n"
               "lang.list = en\nlang.en = text/en.ini\n"
               "splash.tessera = engine.tga\nsplash.tessera.delay = 1000\n"
               "splash.game.title = title.tga\nsplash.game.title.delay = 1000\n";
        const tsc_tools::Bytes picture =
            tsc_tools::encodeTga(tsc_tools::Picture(64, 48, 0xFF2060A0), 24, false);
        for (const char* name : {"engine.tga", "title.tga"})
            std::ofstream(src + "/game/" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
        std::ofstream(src + "/game/menu/common.ini") << "default.label.printer = menu\n";
        std::ofstream(src + "/game/text/en.ini") << "language = English\ndrivername.1 = Ada\n";
        std::ofstream(src + "/pack/pack.ini") << "id = 1\nini = p1/data.ini\nchampionship = 0\n";
        std::ofstream(src + "/pack/p1/data.ini")
            << "driver.name.key.format = drivername.%u\ndriver.count = 1\n"
               "driver.1.skill = 50\ndriver.1.car = 1\n";
        std::string cipher;
        if (!key.empty()) {
            std::ofstream(home + "/key.txt") << key << "\n";
            cipher = "--key-file " + home + "/key.txt ";
        }
        const std::string filter = key.empty() ? "" : " --filter zlib+xor";
        for (const auto& library :
             {std::make_pair("BRD-mira.cfl", "game"), std::make_pair("BRD_pack_t.cfl", "pack")}) {
            Result r = shell(kCfltool + " " + cipher + "create " + data + "/" + library.first + " " + src +
                             "/" + library.second + filter);
            EXPECT_EQ(r.code, 0) << r.output;
        }
        return data;
    }

    std::string home;
};

}  // namespace

TEST_F(Boltrun, OnTheDemoSetAHeadlessRunEntersTheFlowAndStopsAfterItsFrames) {
    Result r = run("--headless --frames 300 --step 16");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(count(r.output, "boltrun: started (640x480)\n"), 1) << r.output;
    EXPECT_EQ(count(r.output, "boltrun: stopped after 300 frames\n"), 1) << r.output;
    EXPECT_EQ(count(r.output, "boltrun: heap peak "), 1) << r.output;
    EXPECT_EQ(count(log(), kMissingScreen), 0) << log();
    // The save data was made with its defaults.
    EXPECT_TRUE(std::ifstream(home + "/boltrun-derby/BRD.sav").good());
}

TEST_F(Boltrun, ADataSetWithItsOwnKeyStartsWithItsContentKey) {
    const std::string data = writeDataSet("our own demo key 9031");
    // Without the key file the built-in key cannot read the libraries.
    Result without = run("--headless --frames 5 --data " + data);
    EXPECT_EQ(without.code, 1) << without.output;
    std::ofstream(data + "/content.key") << "our own demo key 9031\n";
    Result r = run("--headless --frames 30 --step 16 --data " + data);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(count(r.output, "boltrun: stopped after 30 frames\n"), 1) << r.output;
    EXPECT_EQ(count(log(), kMissingScreen), 0) << log();
    EXPECT_TRUE(std::ifstream(home + "/boltrun-derby/test.sav").good());
    EXPECT_EQ(r.output.find("our own demo key"), std::string::npos) << "the key is never shown";
    EXPECT_EQ(log().find("our own demo key"), std::string::npos) << "the key is never written";

    // A key file without a usable key ends the game, naming the file.
    std::ofstream(data + "/content.key") << "abc\n";
    Result bad = run("--headless --frames 5 --data " + data);
    EXPECT_EQ(bad.code, 1) << bad.output;
    EXPECT_EQ(count(bad.output, "The content key file " + data + "/content.key holds no usable key."), 1)
        << bad.output;
}

TEST_F(Boltrun, WithoutTheMainLibraryTheGameEndsAskingForAReinstall) {
    const std::string empty = home + "/empty";
    shell("mkdir -p " + empty);
    Result r = run("--headless --frames 5 --data " + empty);
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_EQ(count(r.output, "Unable to open game data! Please reinstall the game."), 1) << r.output;
    EXPECT_EQ(r.output.find("stopped after"), std::string::npos) << r.output;
}

// --frames N runs exactly N frames, and --capture writes every one of them: the engine splash,
// which fades in from black (the first frame is black) and then shows its picture. A capture
// folder that does not exist yet is made with its parents.
TEST_F(Boltrun, AHeadlessRunCapturesExactlyTheFramesItWasAskedFor) {
    const std::string dir = home + "/new/frames";
    Result r = run("--headless --frames 120 --step 16 --capture " + dir);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(count(r.output, "boltrun: stopped after 120 frames\n"), 1) << r.output;
    const std::vector<std::string> names = namesIn(dir);
    ASSERT_EQ(names.size(), 120u) << r.output;
    EXPECT_EQ(names.front(), "frame_000001.tga");
    EXPECT_EQ(names.back(), "frame_000120.tga");
    auto litPixels = [&](const std::string& name) {
        const std::string tga = readText(dir + "/" + name);
        EXPECT_GE(tga.size(), 18u + 640u * 480u * 4u) << name;
        EXPECT_EQ(tga.size() > 16 ? uint8_t(tga[16]) : 0, 32) << name;
        int lit = 0;
        for (size_t i = 18 + uint8_t(tga.empty() ? 0 : tga[0]); i + 3 < tga.size(); i += 4)
            lit += (tga[i] | tga[i + 1] | tga[i + 2]) != 0;
        return lit;
    };
    EXPECT_EQ(litPixels("frame_000001.tga"), 0);
    // The splash's tiles and name cover far more than a tenth of the screen.
    EXPECT_GT(litPixels("frame_000120.tga"), 640 * 480 / 10);
}

// A frame that cannot be written later (here a file size limit stands for a full disk) ends the run
// through the fatal path, once, with the system's reason.
TEST_F(Boltrun, CaptureWriteFailureIsFatalOnce) {
    const std::string dir = home + "/frames";
    Result r = run("--headless --frames 20 --step 16 --capture " + dir, "ulimit -f 100; trap '' XFSZ; ");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_EQ(count(r.output, "Cannot write the frame image " + dir + "/frame_000001.tga: File too large\n"),
              1)
        << r.output;
    EXPECT_EQ(count(r.output, "Cannot write"), 1) << r.output;
    EXPECT_EQ(r.output.find("stopped after"), std::string::npos) << r.output;
    EXPECT_FALSE(std::ifstream(dir + "/frame_000001.tga").good()) << "the broken image is removed";
}

// Scripted keys, stylus, focus changes and a close: the keys and the stylus skip the splashes, the
// focus changes pause and resume the game, and the close ends it in order at its frame.
TEST_F(Boltrun, AScriptedCloseEndsTheGameInOrderAtItsFrame) {
    std::ofstream(home + "/s.txt") << "# arrows, confirm and back, then away and back, then close\n"
                                      "2 key down up\n3 key up up\n4 key down enter\n5 key down escape\n"
                                      "6 char 65\n7 mouse down 10 20\n8 mouse up 10 20\n"
                                      "10 focus lost\n15 focus gained\n40 close\n";
    Result r = run("--headless --frames 200 --step 16 --script " + home + "/s.txt");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(count(r.output, "boltrun: stopped after 40 frames\n"), 1) << r.output;
    EXPECT_EQ(count(log(), kMissingScreen), 0) << log();
}

TEST_F(Boltrun, SteppedScriptedRunsRepeatExactly) {
    std::ofstream(home + "/s.txt") << "1 key down right\n40 focus lost\n45 focus gained\n50 key up right\n";
    const std::string args = "--headless --frames 60 --step 40 --script " + home + "/s.txt --capture ";
    Result a = run(args + home + "/a");
    const std::string logA = log();
    shell("rm -rf " + home + "/boltrun-derby");
    Result b = run(args + home + "/b");
    EXPECT_EQ(a.code, 0) << a.output;
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(logA, log());
    // Frames 41 to 45, without the focus, are not presented.
    const std::vector<std::string> frames = namesIn(home + "/a");
    ASSERT_EQ(frames.size(), 55u);
    for (const std::string& frame : frames)
        ASSERT_EQ(readText(home + "/a/" + frame), readText(home + "/b/" + frame)) << frame;
}

TEST_F(Boltrun, BadOptionsAndScriptsFailWithAMessage) {
    struct Case {
        std::string args;
        std::string message;
    };
    std::ofstream(home + "/bad.txt") << "1 key down up\n2 key sideways up\n";
    const std::string file = home + "/bad.txt";
    const Case cases[] = {
        {"--frames", "--frames needs a value"},
        {"--frames -3", "whole number"},
        {"--audio tape", "--audio wants"},
        {"--headless --script " + home + "/missing.txt", "cannot open"},
        {"--headless --script " + file, "line 2"},
        {"--headless --frames 1 --data " + home + "/missing",
         "cannot use the data folder " + home + "/missing: No such file"},
        {"--headless --frames 1 --data " + file, "cannot use the data folder " + file + ": Not a directory"},
        {"--headless --frames 1 --capture " + file,
         "cannot use the capture folder " + file + ": Not a directory"},
        {"--headless --frames 1 --capture " + file + "/frames",
         "cannot create the capture folder " + file + "/frames: Not a directory"},
        // A folder nobody may create files in, root included.
        {"--headless --frames 1 --capture /proc/self", "cannot write to the capture folder /proc/self: "},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
        EXPECT_EQ(count(r.output, "\n"), 1) << "one line: " << r.output;
    }
    Result help = shell(kBoltrun + " --help");
    EXPECT_EQ(help.code, 0);
    for (const char* opt : {"--headless", "--frames", "--script", "--capture", "--data", "--step", "--audio"})
        EXPECT_NE(help.output.find(opt), std::string::npos) << opt;
}

TEST_F(Boltrun, WindowedUnderXvfbAndASecondInstanceIsRefused) {
    if (shell("command -v xvfb-run").code != 0)
        GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    // The lock lives in the runtime folder: a private one keeps a player's game out of it.
    std::string script = "unset SDL_VIDEODRIVER; export XDG_RUNTIME_DIR=" + home + " XDG_DATA_HOME=" + home +
                         "; B=" + kBoltrun +
                         "; "
                         "$B > " +
                         home +
                         "/first.txt 2>&1 & P=$!; "
                         "for i in $(seq 100); do grep -q started " +
                         home +
                         "/first.txt && break; sleep 0.1; done; "
                         "$B --frames 5 > " +
                         home +
                         "/second.txt 2>&1; echo second=$?; "
                         "kill -TERM $P; wait $P; echo first=$?; cat " +
                         home + "/first.txt; echo ---; cat " + home + "/second.txt";
    Result r = shell("xvfb-run -a -s '-screen 0 800x600x24' sh -c '" + script + "'");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("second=0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("first=0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("already running"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("running headless"), std::string::npos) << "a real window was wanted\n"
                                                                    << r.output;
    EXPECT_EQ(count(r.output, "boltrun: started"), 1) << r.output;
    EXPECT_EQ(count(r.output, "boltrun: stopped after "), 1) << r.output;
}

// A display variable that leads nowhere (no X server answers, or SDL is told to use a driver that
// shows nothing) is no window: the run says so and goes headless, with the exact frame count.
TEST_F(Boltrun, UnusableDisplayRunsHeadlessWithANote) {
    for (const char* display : {"DISPLAY=:65000", "DISPLAY=:65000 SDL_VIDEODRIVER=dummy"}) {
        Result r =
            shell("env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=" + home + " XDG_RUNTIME_DIR=" + home +
                  " " + display + " " + kBoltrun + " --frames 30 --step 16");
        EXPECT_EQ(r.code, 0) << display << "\n" << r.output;
        EXPECT_EQ(count(r.output, "boltrun: the display \":65000\" cannot be used: SDL chose its \""), 1)
            << display << "\n"
            << r.output;
        EXPECT_EQ(count(r.output, "; running headless (stop it with Ctrl-C)\n"), 1) << display << "\n"
                                                                                    << r.output;
        EXPECT_EQ(count(r.output, "boltrun: stopped after 30 frames\n"), 1) << display << "\n" << r.output;
    }
}

// Headless, the first SIGINT or SIGTERM closes the game in order, like the window's close button.
TEST_F(Boltrun, HeadlessTerminationSignalIsAnOrderlyClose) {
    Result r =
        shell("env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=" + home + " " + kBoltrun + " --headless > " +
              home + "/out.txt 2>&1 & P=$!; for i in $(seq 100); do grep -q started " + home +
              "/out.txt && break; sleep 0.1; done; kill -TERM $P; wait $P; echo \"code $?\"; cat " + home +
              "/out.txt");
    EXPECT_NE(r.output.find("code 0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("stopped after"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("heap peak"), std::string::npos) << r.output;
}
