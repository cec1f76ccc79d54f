/*
 * Exercises the input script parser, the port's command-line options, the headless platform and
 * the base platform's library slots without needing a display. The parser and the platform share
 * one event type: what a script yields as frame-stamped messages is what setScript takes and
 * peekMessage later hands out. onFrameEnd drives the headless side, since it counts frames and,
 * with a fixed step, moves the clock. A test therefore drains the messages of a frame before it
 * ends that frame.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/platform/TScHeadlessPlatform.h"
#include "engine/platform/TScInputScript.h"
#include "engine/platform/TScPortOptions.h"

TEST(tscParseInputScript, EventsBecomeWindowMessagesSortedByFrame) {
    const char* text =
        "# comment\n"
        "5 key down Enter   # trailing comment\n"
        "\n"
        "2 mouse move 300 200\n"
        "2 key up 0x41\n"
        "7 char 97\n"
        "9 focus lost\n"
        "9 close\n";
    // Eight lines give six events, because the comment line and the blank line produce none. The
    // two events of frame 2 come before the earlier-written one of frame 5 and keep their order in
    // the text.
    std::vector<TScScriptEvent> ev;
    std::string error;
    ASSERT_TRUE(tscParseInputScript(text, std::strlen(text), &ev, &error)) << error;
    ASSERT_EQ(ev.size(), 6u);
    EXPECT_EQ(ev[0].frame, 2);
    EXPECT_EQ(ev[0].message.message, TSC_WM_MOUSEMOVE);
    // A scripted move reports the left button as held although the script never pressed it.
    EXPECT_EQ(ev[0].message.wParam, TSC_MK_LBUTTON);
    // The point is packed with y in the high 16 bits and x in the low 16, so 300,200 becomes 200 *
    // 65536 + 300 = 13107500.
    EXPECT_EQ(ev[0].message.lParam, (200 << 16) | 300);
    EXPECT_EQ(ev[1].message.message, TSC_WM_KEYUP);
    EXPECT_EQ(ev[1].message.wParam, 0x41u);
    EXPECT_EQ(ev[2].frame, 5);
    EXPECT_EQ(ev[2].message.wParam, 13u);
    EXPECT_EQ(ev[3].message.message, TSC_WM_CHAR);
    EXPECT_EQ(ev[4].message.message, TSC_WM_KILLFOCUS);
    EXPECT_EQ(ev[5].message.message, TSC_WM_CLOSE);
}

TEST(tscParseInputScript, BadLinesAreRefusedWithTheirNumber) {
    // Each entry breaks one rule: a bad frame number, a missing or surplus word, an unknown name,
    // or a value out of range. 70000 is refused as coordinate, character and key alike, being
    // above the 16-bit limit of 65535.
    const char* bad[] = {
        "x key down up",
        "1",
        "1 key down",
        "1 key press up",
        "1 key down nosuchkey",
        "1 mouse down 1",
        "1 mouse drag 1 2",
        "1 mouse down -1 2",
        "1 mouse down 1 70000",
        "1 char",
        "1 char 70000",
        "1 focus away",
        "1 close now",
        "1 jump",
        "-1 close",
        "99999999999 close",
        "1 key down 70000",
    };
    for (const char* line : bad) {
        std::string text = std::string("0 close\n") + line + "\n";
        std::vector<TScScriptEvent> ev;
        std::string error;
        EXPECT_FALSE(tscParseInputScript(text.data(), text.size(), &ev, &error)) << line;
        EXPECT_EQ(error.compare(0, 7, "line 2:"), 0) << line << " -> " << error;
        EXPECT_TRUE(ev.empty());
    }
}

TEST(tscParsePortOptions, PortOptionsAreTakenOffTheCommandLine) {
    // Options may be written as "--name=value" or as two words, and both forms are mixed here with
    // arguments meant for the engine. Those must survive in their order, without the program name,
    // to form "-level 3 extra".
    const char* argv[] = {"boltrun",       "--headless", "-level",         "3",      "--frames=25",
                          "--script",      "s.txt",      "--capture",      "/tmp/c", "--data",
                          "/opt/data/",    "--audio",    "wav:/tmp/a.wav", "--step", "40",
                          "--frame-ms=12", "extra"};
    TScPortOptions o;
    std::string error;
    ASSERT_TRUE(tscParsePortOptions(int(sizeof argv / sizeof *argv), argv, &o, &error)) << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 25);
    EXPECT_EQ(o.stepMs, 40);
    EXPECT_EQ(o.frameMs, 12);
    EXPECT_EQ(o.script, "s.txt");
    EXPECT_EQ(o.capture, "/tmp/c");
    EXPECT_EQ(o.data, "/opt/data/");
    EXPECT_EQ(o.audio, "wav:/tmp/a.wav");
    EXPECT_EQ(tscJoinCommandLine(o.rest), "-level 3 extra");

    // These cover trailing characters after a number, a negative number, no number at all, a wav
    // prefix without a path, and an empty value. Only the refusal is checked, as the options
    // object is reused from the successful parse.
    const char* bad[][2] = {
        {"--frames", "1x"}, {"--step", "-1"}, {"--frame-ms", "x"}, {"--audio", "wav:"}, {"--data", ""}};
    for (auto& b : bad) {
        const char* args[] = {"boltrun", b[0], b[1]};
        EXPECT_FALSE(tscParsePortOptions(3, args, &o, &error)) << b[0] << " " << b[1];
    }
}

TEST(TScHeadlessPlatform, FixedStepClockScriptAndFrameLimit) {
    TScHeadlessPlatform p(40);
    // The events carry no window. The platform has to fill in the one created below, which the
    // loop checks for each message.
    std::vector<TScScriptEvent> ev{{0, {nullptr, TSC_WM_KEYDOWN, 38, 0}},
                                   {2, {nullptr, TSC_WM_KEYUP, 38, 0}}};
    p.setScript(ev);
    p.setFrameLimit(3);
    p.registerClass("t", [](void*, uint32_t, uintptr_t, intptr_t) { return 0; });
    void* w = p.createWindow("t", "t", 0, 0, 0, 640, 480);
    ASSERT_NE(w, nullptr);
    std::vector<std::pair<int, uint32_t>> seen;
    uint32_t t0 = p.getTickCount();
    p.sleep(5000);  // advances nothing
    EXPECT_EQ(p.getTickCount(), t0);
    // The loop runs two frames past the limit of 3. The close message is due once three frames
    // have ended, and the single entry in the expected list shows that it is not repeated in frame
    // 4.
    for (int frame = 0; frame < 5; ++frame) {
        TScMessage m;
        while (p.peekMessage(&m)) {
            EXPECT_EQ(m.window, w);
            seen.emplace_back(frame, m.message);
        }
        p.onFrameEnd();
    }
    // Five ended frames of 40 ms make 200 ms; neither the sleep nor the polling added to it.
    EXPECT_EQ(p.getTickCount(), t0 + 200);
    EXPECT_EQ(seen, (std::vector<std::pair<int, uint32_t>>{
                        {0, TSC_WM_KEYDOWN}, {2, TSC_WM_KEYUP}, {3, TSC_WM_CLOSE}}));
    TScSystemTime a, b;
    ASSERT_TRUE(p.getLocalTime(&a));
    // Ending a frame moves the tick count but must leave the calendar date alone, so that runs are
    // repeatable.
    p.onFrameEnd();
    ASSERT_TRUE(p.getLocalTime(&b));
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "the date is fixed";
    EXPECT_EQ(a.year, 2026);
}

// Only a lower bound is checked: a loaded machine may make frames longer, never shorter.
TEST(TScHeadlessPlatform, RealClockFramesLastAtLeastTheLeastFrameTime) {
    // Built without a step, the platform runs on real time, which also makes it the stopwatch for
    // the stepped platform further down.
    TScHeadlessPlatform p;
    p.setLeastFrameTime(30);
    const uint32_t t0 = p.getTickCount();
    for (int frame = 0; frame < 4; ++frame) p.onFrameEnd();
    // The first frame's start is unknown; the three after it are paced.
    EXPECT_GE(p.getTickCount() - t0, 90u);

    // Paced, the stepped run below would take twenty seconds.
    TScHeadlessPlatform stepped(40);
    stepped.setLeastFrameTime(10000);
    const uint32_t s0 = stepped.getTickCount(), w0 = p.getTickCount();
    // Three steps of 40 ms give 120 on the stepped clock. The elapsed real time is read from the
    // other platform, because the stepped clock cannot show whether the calls actually waited.
    for (int frame = 0; frame < 3; ++frame) stepped.onFrameEnd();
    EXPECT_EQ(stepped.getTickCount() - s0, 120u);
    EXPECT_LT(p.getTickCount() - w0, 10000u) << "the stepped clock is not paced";
}

TEST(TScHeadlessPlatform, FrameCaptureWritesTopDownTga) {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/tessera-capture-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    TScHeadlessPlatform p(16);
    EXPECT_FALSE(p.wantsFrameCapture());
    p.setCaptureFolder(dir);
    EXPECT_TRUE(p.wantsFrameCapture());
    // Pixels are 0xAARRGGBB, while the file stores blue, green, red, alpha. 0xFF112233 is
    // therefore expected as 33 22 11 FF.
    const uint32_t pixels[] = {0xFF112233, 0x80445566};
    p.captureFrame(pixels, 2, 1);
    std::string path = std::string(dir) + "/frame_000001.tga";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The buffer is larger than the expected 26 bytes, so a file with surplus data fails the size
    // check instead of being cut to fit.
    unsigned char data[64];
    size_t n = std::fread(data, 1, sizeof data, f);
    std::fclose(f);
    ASSERT_EQ(n, 18u + 8u);
    // In the TGA header, byte 2 is the image type (2 is uncompressed true colour), bytes 12 and 14
    // start the width and height, and byte 16 is the pixel depth. Descriptor 0x28 combines 0x20,
    // first row on top, with 8 alpha bits.
    EXPECT_EQ(data[2], 2);
    EXPECT_EQ(data[12], 2);
    EXPECT_EQ(data[14], 1);
    EXPECT_EQ(data[16], 32);
    EXPECT_EQ(data[17], 0x28);
    const unsigned char expected[] = {0x33, 0x22, 0x11, 0xFF, 0x66, 0x55, 0x44, 0x80};
    EXPECT_EQ(std::memcmp(data + 18, expected, 8), 0);
    // rmdir removes only an empty folder, so the image has to go first.
    std::remove(path.c_str());
    rmdir(dir);
}

TEST(TScPlatform, GlModuleSlotsOpenFixedSystemLibraries) {
    TScPlatform p;
    EXPECT_EQ(p.loadLibrary("aygshell.dll"), nullptr) << "no handheld libraries on a PC";
    // A path is refused even though its last part looks like a GLES library; the two names below
    // are the ones that open something.
    EXPECT_EQ(p.loadLibrary("/tmp/libGLESv1_CM.so.1"), nullptr);
    void* gles = p.loadLibrary("libGLES_CM.dll");
    void* egl = p.loadLibrary("libGLES_CL.dll");
    // The refusals above are checked on every machine, and only the lookups that need installed
    // libraries are skipped.
    if (!gles || !egl)
        GTEST_SKIP() << "Mesa's GLES 1 or EGL library is not installed";
    EXPECT_NE(p.getProcAddress(gles, "glClear"), nullptr);
    EXPECT_NE(p.getProcAddress(egl, "eglGetDisplay"), nullptr);
    EXPECT_EQ(p.getProcAddress(gles, "noSuchEntryPoint"), nullptr);
}
