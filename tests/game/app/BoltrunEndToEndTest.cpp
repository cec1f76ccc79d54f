// End to end: the real executable, headless and (under Xvfb) in a real window.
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

using tsc_test::kBoltrun;
using tsc_test::Result;
using tsc_test::shell;
using tsc_test::tempDir;

namespace {
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
}  // namespace

TEST(boltrun, HeadlessTwoHundredFramesEndsOrderly) {
    Result r = shell("env -u DISPLAY -u WAYLAND_DISPLAY " + kBoltrun + " --headless --frames 200 --step 16");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("boltrun: system event 4 (2)"), std::string::npos) << r.output;
    EXPECT_EQ(count(r.output, "boltrun: stopped after 200 frames\n"), 1) << r.output;
}

// --frames N runs exactly N frames of the application, and --capture writes every one of them.
// A capture folder that does not exist yet is made with its parents.
TEST(boltrun, HeadlessRunCapturesExactlyTheFramesItWasAskedFor) {
    const std::string root = tempDir();
    const std::string dir = root + "/new/frames";
    Result r = shell("env -u DISPLAY -u WAYLAND_DISPLAY " + kBoltrun +
                     " --headless --frames 120 --step 16 --capture " + dir);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(count(r.output, "boltrun: stopped after 120 frames\n"), 1) << r.output;
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 120u) << r.output;
    EXPECT_EQ(names.front(), "frame_000001.tga");
    EXPECT_EQ(names.back(), "frame_000120.tga");
    shell("rm -rf " + root);
}

// A frame that cannot be written later (here a file size limit stands for a full disk) ends the run
// through the fatal path, once, with the system's reason.
TEST(boltrun, CaptureWriteFailureIsFatalOnce) {
    const std::string dir = tempDir();
    Result r = shell("ulimit -f 100; trap '' XFSZ; env -u DISPLAY -u WAYLAND_DISPLAY " + kBoltrun +
                     " --headless --frames 20 --step 16 --capture " + dir);
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_EQ(count(r.output, "Cannot write the frame image " + dir + "/frame_000001.tga: File too large\n"),
              1)
        << r.output;
    EXPECT_EQ(count(r.output, "Cannot write"), 1) << r.output;
    EXPECT_EQ(r.output.find("stopped after"), std::string::npos) << r.output;
    EXPECT_FALSE(std::ifstream(dir + "/frame_000001.tga").good()) << "the broken image is removed";
    shell("rm -rf " + dir);
}

TEST(boltrun, ScriptedKeysReachTheApplicationAsEngineKeyCodes) {
    std::string dir = tempDir();
    std::ofstream(dir + "/keys.txt") << "# arrows, confirm and back\n"
                                        "2 key down up\n3 key up up\n4 key down enter\n5 key down escape\n"
                                        "6 key down space\n7 key down left\n8 char 65\n9 mouse down 10 20\n";
    Result r = shell(kBoltrun + " --headless --frames 20 --step 16 --script " + dir + "/keys.txt");
    EXPECT_EQ(r.code, 0) << r.output;
    // Engine codes as the translation gives them on a PC (a CE 4 class device).
    for (const char* line :
         {"key down raw=38 key=0xbc00000", "key up raw=38 key=0xbc00000", "key down raw=13 key=0xbc00009",
          "key down raw=27 key=0xbc00008", "key down raw=32 key=0xbc0000b", "key down raw=37 key=0xbc00002",
          "char 65", "pointer down 10,20"})
        EXPECT_EQ(count(r.output, line), 1) << line << "\n" << r.output;
    shell("rm -rf " + dir);
}

TEST(boltrun, ScriptedRunsRepeatExactly) {
    std::string dir = tempDir();
    std::ofstream(dir + "/s.txt") << "1 key down right\n40 focus lost\n45 focus gained\n50 key up right\n";
    std::string cmd = kBoltrun + " --headless --frames 60 --step 40 --script " + dir + "/s.txt";
    Result a = shell(cmd);
    Result b = shell(cmd);
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.output, b.output);
    EXPECT_NE(a.output.find("system event 1 (1)"), std::string::npos) << a.output;
    shell("rm -rf " + dir);
}

TEST(boltrun, BadOptionsAndScriptsFailWithAMessage) {
    struct Case {
        std::string args;
        std::string message;
    };
    std::string dir = tempDir();
    std::ofstream(dir + "/bad.txt") << "1 key down up\n2 key sideways up\n";
    const std::string file = dir + "/bad.txt";
    const Case cases[] = {
        {"--frames", "--frames needs a value"},
        {"--frames -3", "whole number"},
        {"--audio tape", "--audio wants"},
        {"--headless --script " + dir + "/missing.txt", "cannot open"},
        {"--headless --script " + file, "line 2"},
        {"--headless --frames 1 --data " + dir + "/missing",
         "cannot use the data folder " + dir + "/missing: No such file"},
        {"--headless --frames 1 --data " + file, "cannot use the data folder " + file + ": Not a directory"},
        {"--headless --frames 1 --capture " + file,
         "cannot use the capture folder " + file + ": Not a directory"},
        {"--headless --frames 1 --capture " + file + "/frames",
         "cannot create the capture folder " + file + "/frames: Not a directory"},
        // A folder nobody may create files in, root included.
        {"--headless --frames 1 --capture /proc/self", "cannot write to the capture folder /proc/self: "},
    };
    for (const Case& c : cases) {
        Result r = shell("env -u DISPLAY -u WAYLAND_DISPLAY " + kBoltrun + " " + c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
        EXPECT_EQ(count(r.output, "\n"), 1) << "one line: " << r.output;
    }
    Result help = shell(kBoltrun + " --help");
    EXPECT_EQ(help.code, 0);
    for (const char* opt : {"--headless", "--frames", "--script", "--capture", "--data", "--step", "--audio"})
        EXPECT_NE(help.output.find(opt), std::string::npos) << opt;
    shell("rm -rf " + dir);
}

TEST(boltrun, WindowedUnderXvfbAndASecondInstanceIsRefused) {
    if (shell("command -v xvfb-run").code != 0)
        GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    std::string dir = tempDir();
    // The lock lives in the runtime folder: a private one keeps a player's game out of it.
    std::string script = "unset SDL_VIDEODRIVER; export XDG_RUNTIME_DIR=" + dir + "; B=" + kBoltrun +
                         "; "
                         "$B --frames 100 > " +
                         dir +
                         "/first.txt 2>&1 & P=$!; "
                         "for i in $(seq 100); do grep -q started " +
                         dir +
                         "/first.txt && break; sleep 0.1; done; "
                         "$B --frames 5 > " +
                         dir +
                         "/second.txt 2>&1; echo second=$?; "
                         "wait $P; echo first=$?; cat " +
                         dir + "/first.txt; echo ---; cat " + dir + "/second.txt";
    Result r = shell("xvfb-run -a -s '-screen 0 800x600x24' sh -c '" + script + "'");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("second=0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("first=0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("already running"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("running headless"), std::string::npos) << "a real window was wanted\n"
                                                                    << r.output;
    EXPECT_EQ(count(r.output, "boltrun: started"), 1) << r.output;
    shell("rm -rf " + dir);
}

// A display variable that leads nowhere (no X server answers, or SDL is told to use a driver that
// shows nothing) is no window: the run says so and goes headless, with the exact frame count.
TEST(boltrun, UnusableDisplayRunsHeadlessWithANote) {
    const std::string dir = tempDir();
    for (const char* display : {"DISPLAY=:65000", "DISPLAY=:65000 SDL_VIDEODRIVER=dummy"}) {
        Result r = shell("env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=" + dir + " " + display + " " +
                         kBoltrun + " --frames 30 --step 16");
        EXPECT_EQ(r.code, 0) << display << "\n" << r.output;
        EXPECT_EQ(count(r.output, "boltrun: the display \":65000\" cannot be used: SDL chose its \""), 1)
            << display << "\n"
            << r.output;
        EXPECT_EQ(count(r.output, "; running headless (stop it with Ctrl-C)\n"), 1) << display << "\n"
                                                                                    << r.output;
        EXPECT_EQ(count(r.output, "boltrun: stopped after 30 frames\n"), 1) << display << "\n" << r.output;
    }
    shell("rm -rf " + dir);
}

// The captured frames show what the stand-in application draws: a triangle through the device,
// then through the 2D layer a 64x64 chequered badge (half of it yellow), a dark bar and a line.
TEST(boltrun, CapturedFramesShowTheDeviceAndThe2DLayer) {
    std::string dir = tempDir();
    Result r = shell("env -u DISPLAY -u WAYLAND_DISPLAY " + kBoltrun +
                     " --headless --frames 6 --step 40 --capture " + dir);
    ASSERT_EQ(r.code, 0) << r.output;
    std::ifstream file(dir + "/frame_000005.tga", std::ios::binary);
    std::vector<unsigned char> tga((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(tga.size(), 18u + 640u * 480u * 4u) << r.output;
    ASSERT_EQ(tga[16], 32);
    ASSERT_EQ(tga[17] & 0x20, 0x20);  // rows stored top down
    auto pixel = [&](int x, int y) {
        const unsigned char* p = &tga[18 + tga[0] + (size_t(y) * 640 + x) * 4];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    // Within one step of a 5- or 6-bit channel.
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16}) {
            const int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
            if (d > 8 || d < -8)
                return false;
        }
        return true;
    };
    int yellow = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) yellow += near(pixel(x, y), 0xF0C020);
    }
    EXPECT_EQ(yellow, 64 * 64 / 2);
    // The bar is three-quarters opaque black over the background.
    const uint32_t bar = pixel(4, 462), background = pixel(600, 200);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int(bar >> shift & 0xFF), int(background >> shift & 0xFF) / 4, 8) << std::hex << bar;
    EXPECT_FALSE(near(pixel(320, 250), background)) << "no triangle over the background";
    shell("rm -rf " + dir);
}

// Headless, the first SIGINT or SIGTERM closes the game in order, like the window's close button.
TEST(boltrun, HeadlessTerminationSignalIsAnOrderlyClose) {
    std::string dir = tempDir();
    Result r = shell("env -u DISPLAY -u WAYLAND_DISPLAY " + kBoltrun + " --headless > " + dir +
                     "/out.txt 2>&1 & P=$!; for i in $(seq 100); do grep -q started " + dir +
                     "/out.txt && break; sleep 0.1; done; kill -TERM $P; wait $P; echo \"code $?\"; cat " +
                     dir + "/out.txt");
    EXPECT_NE(r.output.find("code 0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("system event 4 (2)"), std::string::npos) << r.output;  // the close
    EXPECT_NE(r.output.find("stopped after"), std::string::npos) << r.output;
    shell("rm -rf " + dir);
}
