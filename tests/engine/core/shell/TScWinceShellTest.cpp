/*
 * Drives the whole Windows CE shell against a fake platform that records every noted call as text,
 * then compares the recorded sequence with the expected one. Most tests set up the fake and the
 * application's configuration, post window messages at chosen frames and call run(), which gives
 * back the exit code and notes in exited whether the process exit was reached. Others start the
 * shell without its loop and call single ticks. Order matters throughout: what start-up changes on
 * the device must be put back on each way out, whether orderly, fatal or failed.
 */
#include <thread>

#include "engine/core/io/TScFilter.h"
#include "engine/core/shell/TScListenerList.h"
#include "tests/engine/core/ShellTestSupport.h"

namespace {
using Calls = std::vector<std::string>;

// Picks the calls that the long sequence tests compare. A partial name covers a group: GX takes in
// GXOpenInput and GXCloseInput, app: takes in each application callback. A call that matches no
// entry here drops out of the comparison unnoticed, so a new platform call needs an entry before
// these tests can see it.
const Calls kRecorded = {"GetVersionEx",
                         "SystemParametersInfo",
                         "hook:",
                         "FindWindow",
                         "SetForegroundWindow",
                         "LoadLibrary",
                         "GetSystemMetrics",
                         "ChangeDisplaySettingsEx",
                         "RegisterClass",
                         "CreateWindow",
                         "ShowWindow",
                         "SHFullScreen",
                         "MoveWindow",
                         "UpdateWindow",
                         "InvalidateRect",
                         "ValidateRect",
                         "BeginPaint",
                         "EndPaint",
                         "RegOpenKey",
                         "RegQueryValue",
                         "RegSetValue",
                         "RegCloseKey",
                         "DMProcessConfigXML",
                         "GX",
                         "app:",
                         "MessageBox",
                         "DestroyWindow",
                         "ExitProcess",
                         "Sleep",
                         "SystemIdleTimerReset"};

// One frame in window mode with focus and nothing rendering by itself.
const Calls kFrame = {"InvalidateRect", "UpdateWindow", "BeginPaint",   "SystemIdleTimerReset",
                      "app:onTick",     "app:onRender", "ValidateRect", "EndPaint"};

// Start-up on a CE 4 Smartphone with a portrait 240 x 320 screen, one platform call at a time: the
// display is turned to landscape before the context exists, the window gets the turned size, and
// GAPI input opens last, just before the init hook.
Calls expectedSmartphoneStartup() {
    // The screen metrics are read twice: the first pair, 240 x 320, leads to the turn, and the
    // second pair, read after it, gives the 320 x 240 seen in CreateWindow and MoveWindow.
    return {
        "GetVersionEx",
        "SystemParametersInfo(platform)",
        "hook:prefs",
        "FindWindow(Boltrun Derby)",
        "LoadLibrary(aygshell.dll)",
        "LoadLibrary(gx.dll)",
        "LoadLibrary(HoldKit.dll)",
        "LoadLibrary(libGLES_CM.dll)",
        "LoadLibrary(libGLES_CL.dll)",
        "LoadLibrary(coredll.dll)",
        "GetSystemMetrics(width)",
        "GetSystemMetrics(height)",
        "ChangeDisplaySettingsEx(DISPLAY1,1,0x800000,0x40000000)",
        "GetSystemMetrics(width)",
        "GetSystemMetrics(height)",
        "RegisterClass(Boltrun Derby)",
        "CreateWindow(Boltrun Derby,Boltrun Derby,0x10000000,0,0,320,240)",
        "ShowWindow(5)",
        "SHFullScreen(0x2a)",
        "MoveWindow(0,0,320,240)",
        // The new window is invalid, so updating it runs a first tick (no application yet).
        "UpdateWindow",
        "BeginPaint",
        "SystemIdleTimerReset",
        "ValidateRect",
        "EndPaint",
        "RegOpenKey(ControlPanel\\Backlight)",
        "RegQueryValue(BatteryTimeout)",
        "RegQueryValue(ACTimeout)",
        "RegCloseKey",
        "RegOpenKey(ControlPanel\\Sounds\\Keypress)",
        "RegQueryValue(Script)",
        "RegQueryValue(BeepMode)",
        "RegCloseKey",
        "DMProcessConfigXML(mode=0,1)",
        "GXOpenInput",
        "GXGetDefaultKeys(2)",
        "hook:init",
        "app:onInit",
    };
}

Calls expectedOrderlyExit() {
    // The application goes first, while input and window still exist for its onDeinit. The window
    // is destroyed before the display is turned back, and ExitProcess comes last because nothing
    // after it would run. The values 30 and 60 go back to the two backlight timeouts that start-up
    // read.
    return {
        "app:onDeinit",
        "app:delete",
        "GXCloseInput",
        "DMProcessConfigXML(mode=2,1)",
        "DestroyWindow",
        "RegOpenKey(ControlPanel\\Backlight)",
        "RegSetValue(BatteryTimeout,30)",
        "RegSetValue(ACTimeout,60)",
        "RegCloseKey",
        "ChangeDisplaySettingsEx(null,0,0x800000,0x40000000)",
        "ExitProcess(0)",
    };
}

Calls concat(std::initializer_list<Calls> parts) {
    Calls out;
    for (const Calls& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
}  // namespace

TEST_F(TScWinceShell, StartupFramesAndOrderlyExitRunInTheirFixedOrder) {
    makeSmartphone();
    fake->screenWidth = 240;
    fake->screenHeight = 320;
    fake->postAtFrame(3, TSC_WM_CLOSE);  // after the start-up paint and two loop frames

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(exited);
    // The close message first reaches the application as system event 4,2,0. It is not consumed
    // there, so the orderly exit follows directly.
    Calls expected = concat(
        {expectedSmartphoneStartup(), kFrame, kFrame, {"app:onSystemEvent(4,2,0)"}, expectedOrderlyExit()});
    EXPECT_EQ(fake->filtered(kRecorded), expected);
    EXPECT_EQ(TScCore::getContext(), nullptr);
    // The shell's own state still holds the turned width of 320 after the exit, while the fake
    // display is back at 240.
    EXPECT_EQ(tscWinceState().screenWidth, 320);
    EXPECT_EQ(fake->screenWidth, 240) << "the display is turned back";
}

// An exit from inside onDeinit must not cut the stop short: the window, the display and the
// device settings are still put back and the context released.
TEST_F(TScWinceShell, ExitCalledAgainFromDeinitReturnsAndTheFirstCallFinishes) {
    makeSmartphone();
    fake->screenWidth = 240;
    fake->screenHeight = 320;
    testAppConfig().exitInOnDeinit = true;
    fake->postAtFrame(2, TSC_WM_CLOSE);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(exited);
    Calls all = fake->filtered(kRecorded);
    // Start-up and frames are covered by the test before, so the comparison begins just after the
    // close event.
    auto at = std::find(all.begin(), all.end(), "app:onSystemEvent(4,2,0)");
    ASSERT_NE(at, all.end());
    Calls expected = expectedOrderlyExit();
    // The nested exit call comes back to onDeinit and notes its return there, so the extra entry
    // sits at index 1, between app:onDeinit and app:delete. The rest of the sequence must stay as
    // in a plain exit.
    expected.insert(expected.begin() + 1, "app:exit returned");
    EXPECT_EQ(Calls(at + 1, all.end()), expected);
    EXPECT_EQ(TScCore::getContext(), nullptr);
    EXPECT_EQ(fake->screenWidth, 240) << "the display is turned back";
}

TEST_F(TScWinceShell, FatalErrorRestoresDeviceSettingsAndSkipsDeinit) {
    makeSmartphone();
    fake->screenWidth = 240;
    fake->screenHeight = 320;
    testAppConfig().fatalInOnInit = "Broken data. Please reinstall the game.";

    EXPECT_EQ(run(), TSC_EXIT_FATAL);
    EXPECT_TRUE(exited);
    Calls all = fake->filtered(kRecorded);
    auto at = std::find(all.begin(), all.end(), "app:onInit");
    ASSERT_NE(at, all.end());
    Calls tail(at + 1, all.end());
    // Shorter than the orderly exit: the filter would show app:onDeinit, app:delete, GXCloseInput
    // and DestroyWindow, so their absence here is part of the check. What outlasts the process,
    // meaning the backlight timeouts and the display's orientation, is still put back before
    // ExitProcess(1).
    Calls expected = {
        "MessageBox(Broken data. Please reinstall the game.|Tessera/WinCE|16)",
        "DMProcessConfigXML(mode=2,1)",
        "RegOpenKey(ControlPanel\\Backlight)",
        "RegSetValue(BatteryTimeout,30)",
        "RegSetValue(ACTimeout,60)",
        "RegCloseKey",
        "ChangeDisplaySettingsEx(null,0,0x800000,0x40000000)",
        "ExitProcess(1)",
    };
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(TScCore::getContext(), nullptr);
}

TEST_F(TScWinceShell, FatalTextIsCutAt511Characters) {
    std::string text(700, 'x');
    testAppConfig().fatalInOnInit = text.c_str();
    EXPECT_EQ(run(), TSC_EXIT_FATAL);
    Calls boxes = fake->filtered({"MessageBox"});
    ASSERT_EQ(boxes.size(), 1u);
    // Of the 700 characters, 511 remain. The caption and the icon value after them are unaffected
    // by the cut.
    EXPECT_EQ(boxes[0], "MessageBox(" + std::string(511, 'x') + "|Tessera/WinCE|16)");
}

TEST_F(TScWinceShell, FailedInitHookShowsMessageRestoresAndFailsTheProcess) {
    makeSmartphone();
    fake->screenWidth = 240;
    fake->screenHeight = 320;
    testAppConfig().initResult = false;

    EXPECT_EQ(run(), TSC_EXIT_INIT_FAILED);
    // A failed init hook makes the shell clean up and return its code to the caller; unlike a
    // fatal error, it does not go through ExitProcess.
    EXPECT_FALSE(exited);
    Calls all = fake->filtered({"hook:init", "MessageBox", "DMProcessConfigXML", "RegSetValue",
                                "ChangeDisplay", "DestroyWindow", "app:"});
    Calls tail(std::find(all.begin(), all.end(), "hook:init"), all.end());
    // The application object is deleted without an onDeinit, since it never had an onInit. Window
    // and device settings follow, with the display turned back last.
    Calls expected = {"hook:init",
                      "MessageBox(Application failed to initialize.|Init error|16)",
                      "app:delete",  // made by the hook, never initialised
                      "DMProcessConfigXML(mode=2,1)",
                      "DestroyWindow",
                      "RegSetValue(BatteryTimeout,30)",
                      "RegSetValue(ACTimeout,60)",
                      "ChangeDisplaySettingsEx(null,0,0x800000,0x40000000)"};
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(TScCore::getContext(), nullptr);
}

TEST_F(TScWinceShell, FailedWindowFailsTheProcessAndTurnsTheDisplayBack) {
    makeSmartphone();
    fake->screenWidth = 240;
    fake->screenHeight = 320;
    fake->createWindowFails = true;

    EXPECT_EQ(run(), TSC_EXIT_START_FAILED);
    // The display was already turned when the window failed, so exactly one turn and one turn back
    // must appear. Naming hook:init in the filter proves that the hook did not run.
    EXPECT_EQ(fake->filtered({"ChangeDisplaySettingsEx", "hook:init"}),
              (Calls{"ChangeDisplaySettingsEx(DISPLAY1,1,0x800000,0x40000000)",
                     "ChangeDisplaySettingsEx(null,0,0x800000,0x40000000)"}));
    EXPECT_EQ(TScCore::getContext(), nullptr);
}

TEST_F(TScWinceShell, SecondInstanceIsRefusedQuietlyAndRaisesTheFirst) {
    static char other;
    fake->otherInstance = &other;
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(exited);
    char expected[64];
    // The handle passed on is the address of the found window with its lowest bit set, so the
    // expected text is built from the address at run time.
    std::snprintf(expected, sizeof expected, "SetForegroundWindow(0x%llx)",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&other) | 1u));
    // LoadLibrary, CreateWindow and MessageBox are in the filter to show that they do not occur:
    // the second copy stops right after the search, before it loads or creates anything, and shows
    // no message.
    EXPECT_EQ(
        fake->filtered({"FindWindow", "SetForegroundWindow", "LoadLibrary", "CreateWindow", "MessageBox"}),
        (Calls{"FindWindow(Boltrun Derby)", expected}));
    EXPECT_EQ(TScCore::getContext(), nullptr);
}

TEST_F(TScWinceShell, TitleIsCutAt63Characters) {
    std::string longTitle(80, 'T');
    testAppConfig().title = longTitle.c_str();
    fake->postAtFrame(1, TSC_WM_CLOSE);
    run();
    std::string cut(63, 'T');
    // The 80 characters are cut to 63 in the search, the class name and the window title alike. If
    // the search used a different length from the registration, a running copy with a long title
    // would not be found.
    EXPECT_EQ(fake->filtered({"FindWindow", "RegisterClass", "CreateWindow"}),
              (Calls{"FindWindow(" + cut + ")", "RegisterClass(" + cut + ")",
                     "CreateWindow(" + cut + "," + cut + ",0x10000000,0,0,640,480)"}));
}

TEST_F(TScWinceShell, LandscapeScreenIsNotRotated) {
    // With the device services present and a default screen of 640 x 480, the shape of the screen
    // is what keeps the display from being turned.
    fake->provideAllHandheldServices();
    fake->postAtFrame(1, TSC_WM_CLOSE);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(fake->filtered({"ChangeDisplaySettingsEx"}).empty());
}

TEST_F(TScWinceShell, RotationRetriesOnceAndIsTurnedBackEvenWhenItFailed) {
    fake->provideAllHandheldServices();
    fake->screenWidth = 240;
    fake->screenHeight = 320;
    // Two failures use up both attempts: the first turn fails, the shell sleeps for 1000 ms, the
    // second fails too and no third follows. The exit still sends the call that turns the display
    // back.
    fake->rotationFailures = 2;
    fake->postAtFrame(1, TSC_WM_CLOSE);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake->filtered({"ChangeDisplaySettingsEx", "Sleep(1000)"}),
              (Calls{"ChangeDisplaySettingsEx(DISPLAY1,1,0x800000,0x40000000)", "Sleep(1000)",
                     "ChangeDisplaySettingsEx(DISPLAY1,1,0x800000,0x40000000)",
                     "ChangeDisplaySettingsEx(null,0,0x800000,0x40000000)"}));
}

TEST_F(TScWinceShell, FocusLossStopsRenderingButKeepsTicking) {
    fake->postAtFrame(2, TSC_WM_KILLFOCUS);
    fake->postAtFrame(4, TSC_WM_SETFOCUS);
    fake->postAtFrame(5, TSC_WM_CLOSE);
    run();
    Calls all = fake->filtered({"app:", "Sleep", "ValidateRect"});
    // Skips start-up, whose own paint is frame 1, so the first tick in this sequence belongs to
    // frame 2.
    Calls loop(std::find(all.begin(), all.end(), "app:onInit") + 1, all.end());
    // Without focus a frame is a tick and a Sleep(10), with no render and no validation; with
    // focus it renders and does not sleep. Each focus event comes before the tick of the next
    // frame, so the change shows from that frame on.
    Calls expected = {
        "app:onTick",
        "app:onRender",
        "ValidateRect",              // frame 2
        "app:onSystemEvent(1,1,0)",  // focus lost
        "app:onTick",
        "Sleep(10)",  // frame 3
        "app:onTick",
        "Sleep(10)",                 // frame 4
        "app:onSystemEvent(2,0,0)",  // focus back
        "app:onTick",
        "app:onRender",
        "ValidateRect",  // frame 5
        "app:onSystemEvent(4,2,0)",
        "app:onDeinit",
        "app:delete",
    };
    EXPECT_EQ(loop, expected);
}

TEST_F(TScWinceShell, ConsumedCloseKeepsRunningUnconsumedCloseExits) {
    testAppConfig().consumeClose = true;
    fake->postAtFrame(1, TSC_WM_CLOSE);
    // The consumed close would leave the loop without an end, so the fake stops it after four
    // frames, and run() reports that as -1 instead of an exit code.
    fake->frameLimit = 4;
    EXPECT_EQ(run(), -1) << "a consumed close keeps the loop running until the frame limit";
    EXPECT_EQ(fake->filtered({"app:onSystemEvent"}), (Calls{"app:onSystemEvent(4,2,0)"}));
    EXPECT_TRUE(fake->filtered({"app:onDeinit"}).empty());
}

TEST_F(TScWinceShell, CloseBeforeTheApplicationExistsEndsAtOnce) {
    testAppConfig().createApp = false;
    fake->postAtFrame(2, TSC_WM_CLOSE);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(exited);
    // Without an application there is nobody to ask about the close, so no app: entry appears, and
    // the shell goes straight to destroying the window and exiting with 0.
    EXPECT_EQ(fake->filtered({"app:", "DestroyWindow", "ExitProcess"}),
              (Calls{"DestroyWindow", "ExitProcess(0)"}));
}

TEST_F(TScWinceShell, RenderReturningTrueSuppressesThePresent) {
    testAppConfig().renderResult = true;
    fake->postAtFrame(2, TSC_WM_CLOSE);
    run();
    Calls all = fake->filtered({"app:", "ValidateRect"});
    Calls loop(std::find(all.begin(), all.end(), "app:onInit") + 1, all.end());
    // The one loop frame ticks and renders, but no ValidateRect follows: a render result of true
    // tells the shell that the frame needs no present.
    EXPECT_EQ(loop, (Calls{"app:onTick", "app:onRender", "app:onSystemEvent(4,2,0)", "app:onDeinit",
                           "app:delete"}));
}

TEST_F(TScWinceShell, MouseMoveNeedsTheButtonAndAPointOnTheScreen) {
    struct Case {
        uint32_t message;
        uintptr_t wParam;
        int32_t x, y;
        const char* expected;
    };
    // The screen is 640 x 480, so 639,479 is the last point that passes and x 640 or y 480 is
    // already outside. A move also needs the button flag in wParam. Presses and releases are not
    // limited this way: 700,900 is delivered in both cases.
    const Case cases[] = {
        {TSC_WM_MOUSEMOVE, 1, 10, 20, "app:pointer-move(10,20)"},
        {TSC_WM_MOUSEMOVE, 0, 10, 20, nullptr},
        {TSC_WM_MOUSEMOVE, 1, 640, 20, nullptr},
        {TSC_WM_MOUSEMOVE, 1, 639, 479, "app:pointer-move(639,479)"},
        {TSC_WM_MOUSEMOVE, 1, 5, 480, nullptr},
        {TSC_WM_MOUSEMOVE, 1, -1, 5, nullptr},  // 0xFFFF as an unsigned coordinate
        {TSC_WM_LBUTTONDOWN, 0, 700, 900, "app:pointer-down(700,900)"},
        {TSC_WM_LBUTTONUP, 0, 700, 900, "app:pointer-up(700,900)"},
    };
    int frame = 1;
    // Each case gets its own frame, 1 to 8, with the close in frame 9, so the deliveries keep the
    // order of the table.
    for (const Case& c : cases) fake->postAtFrame(frame++, c.message, c.wParam, tscMakePointParam(c.x, c.y));
    fake->postAtFrame(frame, TSC_WM_CLOSE);
    run();
    Calls expected;
    for (const Case& c : cases)
        if (c.expected)
            expected.push_back(c.expected);
    EXPECT_EQ(fake->filtered({"app:pointer"}), expected);
}

TEST_F(TScWinceShell, KeysAndCharactersReachInputListenersUntranslated) {
    fake->postAtFrame(1, TSC_WM_KEYDOWN, 38);
    fake->postAtFrame(1, TSC_WM_KEYUP, 38);
    // 0x141 is 321, and the listener gets 65: only the low byte, 0x41, is passed on.
    fake->postAtFrame(1, TSC_WM_CHAR, 0x141);
    fake->postAtFrame(2, TSC_WM_CLOSE);
    run();
    EXPECT_EQ(fake->filtered({"app:key", "app:char"}),
              (Calls{"app:key-down(38)", "app:key-up(38)", "app:char(65)"}));
}

TEST_F(TScWinceShell, StartupMemoryTestFailureIsFatal) {
    // 0x9000 is 36864 bytes, which is the 36 KB in the message. The fake refuses just this size,
    // so other allocations go on working.
    testAppConfig().startupMemory = 0x9000;
    fake->allocFails = [](size_t n) { return n == 0x9000; };
    EXPECT_EQ(run(), TSC_EXIT_FATAL);
    EXPECT_EQ(fake->filtered({"MessageBox"}),
              (Calls{"MessageBox(Out of memory. 36 KB more required.|Tessera/WinCE|16)"}));
    // The memory test comes before the window, so a device with too little memory never sees one
    // created.
    EXPECT_TRUE(fake->filtered({"CreateWindow"}).empty());

    // The preferences' own text replaces the built-in one.
    TearDown();
    SetUp();
    testAppConfig().startupMemory = 0x9000;
    testAppConfig().outOfMemoryText = "Close other programs.";
    fake->allocFails = [](size_t n) { return n == 0x9000; };
    EXPECT_EQ(run(), TSC_EXIT_FATAL);
    EXPECT_EQ(fake->filtered({"MessageBox"}), (Calls{"MessageBox(Close other programs.|Tessera/WinCE|16)"}));
}

TEST_F(TScWinceShell, SecondApplicationObjectEndsTheProgramThroughTheFirst) {
    testAppConfig().registerListeners = false;
    fake->postAtFrame(1, TSC_WM_CLOSE);
    struct Second : TScApp {};
    TestAppConfig& cfg = testAppConfig();
    cfg.createApp = true;
    // The init hook builds the first application; a second one stops the program at once.
    exited = false;
    // A start value that no exit uses here, so a missing exit cannot pass for code 0.
    int32_t code = -2;
    try {
        tscWinceMain(
            nullptr, 5,
            [](TScNullCompressor*) {
                new TestApp();
                // Building this object ends the program from inside the hook, and the return below
                // is not reached. The first application gets its onDeinit and delete although its
                // onInit never ran, and the exit code is 0.
                new Second();
                return true;
            },
            testPrefsHook, "");
    } catch (const TScFakeExit& e) {
        exited = true;
        code = e.code;
    }
    EXPECT_TRUE(exited);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fake->filtered({"app:"}), (Calls{"app:onDeinit", "app:delete"}));
}

TEST_F(TScWinceShell, GetProcAddressSearchesTheNamedSlotFirstThenAll) {
    fake->provideAllHandheldServices();
    fake->postAtFrame(1, TSC_WM_CLOSE);
    testAppConfig().createApp = false;
    testAppConfig().initResult = false;
    // Keep the modules loaded: stop right after start-up.
    tscWinceDetectDevice();
    ASSERT_TRUE(tscWinceStart(nullptr, 5, testPrefsHook));
    // The slot number sets where the search begins and does not limit it. The result is null only
    // when none of the slots has the entry.
    EXPECT_NE(tscWinceGetProcAddress("Vibrate", TSC_MODULE_AYGSHELL), nullptr);
    EXPECT_NE(tscWinceGetProcAddress("Vibrate", TSC_MODULE_GX), nullptr) << "found in another slot";
    EXPECT_NE(tscWinceGetProcAddress("Vibrate", 42), nullptr) << "a slot outside 0-5 counts as 0";
    EXPECT_EQ(tscWinceGetProcAddress("NoSuchEntry", 0), nullptr);
}

TEST_F(TScWinceShell, ModulesAreSkippedByPreferenceFlags) {
    testAppConfig().prefsFlags = TSC_PREFS_NO_GX | TSC_PREFS_NO_AYGSHELL | TSC_PREFS_NO_HOLDKIT |
                                 TSC_PREFS_NO_GLES_CM | TSC_PREFS_NO_GLES_CL;
    fake->postAtFrame(1, TSC_WM_CLOSE);
    run();
    // Five flags leave out five of the six libraries that start-up normally loads; coredll.dll is
    // still loaded with all of them set.
    EXPECT_EQ(fake->filtered({"LoadLibrary"}), (Calls{"LoadLibrary(coredll.dll)"}));
}

TEST_F(TScWinceShell, WithoutControllersEveryTickPresentsAndValidates) {
    testAppConfig().registerListeners = false;
    static int presents;
    presents = 0;
    testAppConfig().createApp = true;
    fake->postAtFrame(4, TSC_WM_CLOSE);
    tscWinceDetectDevice();
    ASSERT_TRUE(tscWinceStart(nullptr, 5, testPrefsHook));
    TScContext* c = TScCore::getContext();
    static char device;
    // The address merely makes the device pointer non-null, so that the tick presents. The
    // replaced function below ignores its argument, and it must capture nothing to fit a function
    // pointer, which is why the counter is static.
    c->graphicsDevice = reinterpret_cast<TScGraphicsDevice*>(&device);
    c->foreign.presentGraphicsDevice = [](TScGraphicsDevice*) {
        ++presents;
        fakeNote("present");
    };
    // Drops the calls recorded during start-up, whose paint has a ValidateRect of its own.
    fake->calls.clear();
    for (int i = 0; i < 3; ++i) tscWinceTick();
    EXPECT_EQ(presents, 3);
    EXPECT_EQ(fake->filtered({"present", "ValidateRect"}),
              (Calls{"present", "ValidateRect", "present", "ValidateRect", "present", "ValidateRect"}));
    // Taken out again so that nothing after the test treats the placeholder as a real device.
    c->graphicsDevice = nullptr;
}

TEST_F(TScWinceShell, PowerSavingStopsIdleTimerResets) {
    tscWinceDetectDevice();
    ASSERT_TRUE(tscWinceStart(nullptr, 5, testPrefsHook));
    fake->calls.clear();
    tscWinceTick();
    TScCore::setPowerMode(63460);
    tscWinceTick();
    TScCore::setPowerMode(19114);
    tscWinceTick();
    // Three ticks give two resets: the first and the third. The middle one runs under the mode set
    // just before it and leaves the idle timer alone.
    EXPECT_EQ(fake->filtered({"SystemIdleTimerReset"}).size(), 2u);
}

TEST_F(TScWinceShell, InitHookGetsTheRegisteredNullCompressorAndTheCommandLine) {
    static TScNullCompressor* given;
    given = nullptr;
    int32_t code = -2;
    fake->postAtFrame(1, TSC_WM_CLOSE);
    try {
        tscWinceMain(
            nullptr, 5,
            [](TScNullCompressor* none) {
                given = none;
                EXPECT_STREQ(TScCore::getCommandLine(), "-level 2");
                // The hook's result carries the check: if the lookup under id 0 did not find the
                // same object, the hook would return false, start-up would fail without a process
                // exit, and code would stay at -2.
                return TScCore::getFilters() && TScCore::getFilters()->find(0) == none;
            },
            testPrefsHook, "-level 2");
    } catch (const TScFakeExit& e) {
        code = e.code;
    }
    EXPECT_NE(given, nullptr);
    EXPECT_EQ(code, 0) << "the hook found the compressor registered under id 0";
}

TEST_F(TScWinceShell, FrameTickOrder) {
    struct Controller : TScFrameController {
        std::string name;
        Controller* addOnTick = nullptr;
        Controller* removeOnTick = nullptr;
        void onTick() override {
            fakeNote(name + ":tick");
            if (addOnTick)
                TScCore::addFrameController(addOnTick, -5);
            if (removeOnTick)
                TScCore::removeFrameController(removeOnTick);
            // Cleared after one use, so the second tick runs with the changed list and does not
            // change it again.
            addOnTick = removeOnTick = nullptr;
        }
        bool onRender(void* target) override {
            // The expected entries carry no "(target)", so the shell passes a null target to every
            // render in this test.
            fakeNote(name + ":render" + (target ? "(target)" : ""));
            return false;
        }
    } first, second, late;
    first.name = "first";
    second.name = "second";
    late.name = "late";
    first.addOnTick = &late;
    first.removeOnTick = &second;

    fake->tickCount = 100;
    tscWinceDetectDevice();
    ASSERT_TRUE(tscWinceStart(nullptr, 5, testPrefsHook));
    TScContext* c = TScCore::getContext();
    static char net, device;
    c->networkScheduler = reinterpret_cast<TScNetScheduler*>(&net);
    c->foreign.tickNetScheduler = [](TScNetScheduler*) {
        fakeNote("net:tick(clock=" + std::to_string(TScCore::getContext()->clock) + ")");
    };
    c->graphicsDevice = reinterpret_cast<TScGraphicsDevice*>(&device);
    c->foreign.presentGraphicsDevice = [](TScGraphicsDevice*) { fakeNote("present"); };
    TScCore::addFrameController(&second, 1);
    TScCore::addFrameController(&first, 2);
    fake->calls.clear();
    // The shell started at tick 100, so 140 gives a clock of 40. The count is not advanced between
    // the two ticks, which is why both report the same clock.
    fake->tickCount = 140;
    tscWinceTick();
    tscWinceTick();
    // Network first, then the idle timer, then a full round of ticks before the first render, then
    // the present. The controller removed during the first round still ticks and renders in it,
    // and the one added has to wait for the next.
    EXPECT_EQ(
        fake->filtered({"net", "SystemIdleTimerReset", "first", "second", "late", "present", "ValidateRect"}),
        (Calls{
            "net:tick(clock=40)",
            "SystemIdleTimerReset",
            "first:tick",
            "second:tick",
            "first:render",
            "second:render",
            "present",
            "ValidateRect",
            // The next tick's commit shows the change made during the first.
            "net:tick(clock=40)",
            "SystemIdleTimerReset",
            "first:tick",
            "late:tick",
            "first:render",
            "late:render",
            "present",
            "ValidateRect",
        }));
    c->networkScheduler = nullptr;
    c->graphicsDevice = nullptr;
}

TEST_F(TScWinceShell, FocusChangesSwitchKeyClicksAndGapi) {
    makeSmartphone();
    fake->postAtFrame(1, TSC_WM_KILLFOCUS);
    fake->postAtFrame(2, TSC_WM_SETFOCUS);
    fake->postAtFrame(3, TSC_WM_CLOSE);
    tscWinceState().displayMode = 1;  // never entered by the game; its focus calls still hold
    run();
    Calls all = fake->filtered(
        {"app:onSystemEvent", "DMProcessConfigXML", "GXSuspend", "GXResume", "GXCloseDisplay", "HKIT"});
    // On losing focus, GAPI is suspended before the application hears of it, and the configuration
    // call with mode=2 comes after. On regaining it the order is the same, with GXResume and
    // mode=0. The exit sends mode=2 once more, and display mode 1 adds the GXCloseDisplay.
    Calls expected = {
        "DMProcessConfigXML(mode=0,1)",  // start-up
        "GXSuspend",
        "app:onSystemEvent(1,1,0)",
        "DMProcessConfigXML(mode=2,1)",
        "GXResume",
        "app:onSystemEvent(2,0,0)",
        "DMProcessConfigXML(mode=0,1)",
        "app:onSystemEvent(4,2,0)",
        "GXCloseDisplay",
        "DMProcessConfigXML(mode=2,1)",
    };
    EXPECT_EQ(all, expected);
}

TEST_F(TScWinceShell, FatalErrorFromAnotherThreadLeavesTheMainThreadsStateAlone) {
    // Makes the fake end the process for real. An exception thrown on the worker thread could not
    // reach the test and would terminate the program, so the exit is checked from outside, in a
    // child process.
    fake->realExit = true;
    // The calling thread becomes the main one, which makes the worker below a foreign thread to
    // the shell.
    tscSetMainThread();
    EXPECT_EXIT(
        {
            std::thread worker([] { TScCore::fatalError("loader failed"); });
            worker.join();
        },
        ::testing::ExitedWithCode(TSC_EXIT_FATAL), "Tessera/WinCE: loader failed\nExitProcess\\(1\\)");
    fake->realExit = false;
}

TEST_F(TScWinceShell, WindowModeBackBufferIsScreenSizedAndReleasedOnce) {
    tscWinceResetState();
    TScWinceState& s = tscWinceState();
    // 64 x 32 makes 2048 pixels of 16 bits, so the last valid index is 2047. The size comes
    // straight from the state; no shell has been started here.
    s.screenWidth = 64;
    s.screenHeight = 32;
    tscWinceCreateBackBuffer();
    ASSERT_NE(s.backBuffer, nullptr);
    uint16_t* first = s.backBuffer;
    EXPECT_EQ(first[64 * 32 - 1], 0);  // zeroed, and the last pixel is inside the block (ASan)
    tscWinceCreateBackBuffer();        // a second request keeps the buffer
    EXPECT_EQ(s.backBuffer, first);
    tscWinceFreeBackBuffer();
    EXPECT_EQ(s.backBuffer, nullptr);
    tscWinceFreeBackBuffer();  // releasing nothing is harmless
    s.displayMode = 1;         // other display modes have no back buffer
    tscWinceCreateBackBuffer();
    EXPECT_EQ(s.backBuffer, nullptr);
    tscWinceResetState();
}
