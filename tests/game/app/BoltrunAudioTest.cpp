// The game's sound output from the command line: a headless run records its mix to a WAV file
// that sox accepts, the headless default is silent, and a window without a sound device starts.
// Each run keeps its save file in a folder of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/game/app/ProgramRun.h"

using tsc_test::kBoltrun;
using tsc_test::Result;
using tsc_test::shell;
using tsc_test::tempDir;

TEST(boltrunAudio, AHeadlessRunRecordsAWavFileThatSoxAccepts) {
    if (shell("command -v sox").code != 0)
        GTEST_SKIP() << "sox is not installed (Debian package sox)";
    const std::string dir = tempDir();
    for (const std::string step : {"", " --step 16"}) {
        SCOPED_TRACE(step);
        Result r = shell("cd " + dir + " && env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=" + dir + " " +
                         kBoltrun + " --headless --audio wav:out.wav --frames 100" + step);
        EXPECT_EQ(r.code, 0) << r.output;
        Result info = shell("sox --i " + dir + "/out.wav");
        EXPECT_EQ(info.code, 0) << info.output;
        EXPECT_NE(info.output.find("Sample Rate    : 22050"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Channels       : 2"), std::string::npos) << info.output;
    }
    // Stepped, the file holds the sound of 100 frames of 16 ms in whole blocks of 2048 frames.
    Result samples = shell("soxi -s " + dir + "/out.wav");
    EXPECT_EQ(samples.output, "34816\n");
    shell("rm -rf " + dir);
}

TEST(boltrunAudio, AHeadlessRunIsSilentByDefaultAndHelpSaysSo) {
    const std::string dir = tempDir();
    Result r = shell("env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=" + dir + " " + kBoltrun +
                     " --headless --frames 100");
    EXPECT_EQ(r.code, 0) << r.output;
    shell("rm -rf " + dir);
    Result help = shell(kBoltrun + " --help");
    EXPECT_NE(help.output.find("default: null when the"), std::string::npos) << help.output;
}

TEST(boltrunAudio, AWindowWithoutASoundDeviceStartsSilent) {
    if (shell("command -v xvfb-run").code != 0)
        GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    const std::string dir = tempDir();
    // No sound server and no usable ALSA device: every try fails and the game plays on silent.
    Result r = shell(
        "xvfb-run -a -s '-screen 0 800x600x24' sh -c 'unset SDL_VIDEODRIVER PULSE_SERVER; "
        "export XDG_RUNTIME_DIR=" +
        dir + " XDG_DATA_HOME=" + dir + " AUDIODEV=/nonexistent SDL_AUDIODRIVER=alsa; " + kBoltrun +
        " --frames 20'");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output.find("running headless"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("stopped after"), std::string::npos) << r.output;
    shell("rm -rf " + dir);
}
