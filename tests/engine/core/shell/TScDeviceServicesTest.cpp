/*
 * Checks the services that depend on the handheld they run on: device detection, battery, date,
 * vibration, key clicks, backlight and system memory. Detection turns the system version and
 * platform type into flags, and the later services choose their behaviour by these flags, which
 * some tests write directly. The fake records system calls as text and holds registry values, so a
 * test sets up a device, calls a service and compares the log. Key clicks and backlight follow a
 * save, change and restore sequence, and nothing is written when the old value could not be read.
 */
#include "tests/engine/core/ShellTestSupport.h"

namespace {
using Calls = std::vector<std::string>;
class TScDeviceServices : public TScWinceShell {
protected:
    // Detection has to come after the type and version are set, as it reads both. The log is
    // cleared last so that a test sees only the calls it causes itself.
    void startWith(const char* type, int32_t major) {
        fake->platformType = type;
        fake->versionMajor = major;
        tscWinceDetectDevice();
        for (int i = 0; i < TSC_MODULE_COUNT; ++i) {
            // The position in this list is the module's index in the state, so it must follow the
            // order of the module constants and have a name for each one up to TSC_MODULE_COUNT.
            static const char* names[] = {"aygshell.dll",   "gx.dll",         "HoldKit.dll",
                                          "libGLES_CM.dll", "libGLES_CL.dll", "coredll.dll"};
            tscWinceState().modules[i] = fake->loadLibrary(names[i]);
        }
        fake->calls.clear();
    }
};
}  // namespace

TEST_F(TScDeviceServices, DetectDeviceTable) {
    struct Case {
        int32_t major;
        const char* type;  // null = the query fails
        uint32_t error;
        uint32_t flags;
    };
    // The flags join a version part (0x100 for major 3, 0x200 for 4 and 5) with a device part, and
    // the type is matched without regard to case. When the query fails, error 5, access denied,
    // counts as a smartphone (0x04) and other errors as the general 0x01. Major 2 gets 0x1
    // whatever its type says.
    const Case cases[] = {
        {3, "PocketPC", 0, 0x102}, {3, "smartphone", 0, 0x104}, {3, "Holdaway", 0, 0x101},
        {3, nullptr, 5, 0x104},    {3, nullptr, 2, 0x101},      {4, "POCKETPC", 0, 0x202},
        {4, "Tactelle", 0, 0x210}, {5, "Holdaway", 0, 0x210},   {4, "Smartphone", 0, 0x204},
        {4, "Linux PC", 0, 0x201}, {4, nullptr, 5, 0x204},      {4, nullptr, 6, 0x201},
        {2, "PocketPC", 0, 0x1},
    };
    for (const Case& c : cases) {
        fake->versionMajor = c.major;
        fake->platformTypeFails = c.type == nullptr;
        fake->platformType = c.type ? c.type : "";
        fake->lastError = c.error;
        tscWinceDetectDevice();
        EXPECT_EQ(tscWinceState().platformFlags, c.flags) << c.major << " " << (c.type ? c.type : "(fails)");
    }
}

TEST_F(TScDeviceServices, DeviceIdFromOemTextOrPlatform) {
    struct Case {
        const char* oem;
        uint32_t flags;
        int32_t id;
    };
    // On the PocketPC flags the four digits of the model are taken over as hex digits: H3600 gives
    // 0x4110000 + 0x3600 = 0x4113600. H39 has too few digits and gives 0x4400000. The remaining
    // rows depend on the flags alone.
    const Case cases[] = {
        {"Compaq iPAQ H3600 series", 0x102, 0x4113600},
        {"Compaq iPAQ H3800", 0x202, 0x4113800},
        {"Compaq iPAQ H39", 0x202, 0x4400000},
        {"x", 0x210, 0x4000067},
        {"x", 0x102, 0x4100000},
        {"x", 0x104, 0x4200000},
        {"x", 0x204, 0x4800000},
        {"x", 0x201, 0x4000000},
    };
    for (const Case& c : cases) {
        fake->oemInfo = c.oem;
        tscWinceState().platformFlags = c.flags;
        EXPECT_EQ(TScCore::getDeviceId(), c.id) << c.oem << " " << std::hex << c.flags;
    }
}

TEST_F(TScDeviceServices, BatteryLevelAndDate) {
    tscWinceState().platformFlags = 0x202;
    EXPECT_EQ(TScCore::getBatteryLevel(), 65536) << "no status: full";
    fake->batteryPercent = 37;
    // Levels are 16.16 fractions with 65536 as full; 37 percent comes to 24248 after integer
    // division.
    EXPECT_EQ(TScCore::getBatteryLevel(), 37 * 65536 / 100);
    // The fake still reports 37 percent, but with these flags it is not used and the level counts
    // as full.
    tscWinceState().platformFlags = 0x1;
    EXPECT_EQ(TScCore::getBatteryLevel(), 65536);

    // The caller owns the returned object and deletes it.
    TScDateTime* d = TScCore::getDateTime();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->year, 2026);
    EXPECT_EQ(d->month, 12);
    EXPECT_EQ(d->day, 17);
    EXPECT_EQ(d->hour, 20);
    EXPECT_EQ(d->minute, 15);
    EXPECT_EQ(d->second, 30);
    EXPECT_EQ(d->millisecond, 250);
    delete d;
}

TEST_F(TScDeviceServices, VibrationPatternsOnASmartphone) {
    fake->provideAllHandheldServices();
    startWith("Smartphone", 4);
    EXPECT_EQ(tscWinceGetVibrationLevels(), 3);

    // Plays a pattern and returns its notes as text, 1 for full amplitude and 0 for silence. Any
    // other amplitude shows up as a question mark, and no vibration at all gives an empty string.
    auto pattern = [&](int32_t steps, int32_t level) {
        fake->vibrations.clear();
        TScCore::vibrate(steps, level);
        std::string bits;
        if (!fake->vibrations.empty())
            for (const TScVibrateNote& n : fake->vibrations.back()) {
                EXPECT_EQ(n.duration, 10);
                EXPECT_EQ(n.frequency, 255);
                bits += n.amplitude == 7 ? '1' : (n.amplitude == 0 ? '0' : '?');
            }
        return bits;
    };
    EXPECT_EQ(pattern(16, 8), std::string(16, '0'));
    EXPECT_EQ(pattern(16, 255), std::string(16, '1'));
    EXPECT_EQ(pattern(16, 24), "0000000100000000");       // line 16-31: 1 at 7
    EXPECT_EQ(pattern(20, 152), "11010110101101011101");  // line 144-159 (0 at 2,4,7,9,12,14), then wraps
    // Longer requests are cut to 44 notes.
    EXPECT_EQ(pattern(300, 200).size(), 44u);
    EXPECT_EQ(pattern(16, 256 + 24), "0000000100000000") << "level taken modulo 256";
    EXPECT_EQ(fake->filtered({"Vibrate("}).back(), "Vibrate(16,0,0xffffffff)");

    fake->calls.clear();
    // Two pulses make four notes, on and off in turn, and any vibration still running is stopped
    // first.
    tscWinceVibratePulses(3, 1, 2);
    ASSERT_FALSE(fake->vibrations.empty());
    const auto& notes = fake->vibrations.back();
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].duration, 300);  // 3 x 10 units of 10 ms
    EXPECT_EQ(notes[0].amplitude, 4);   // 128 >> 5
    EXPECT_EQ(notes[1].duration, 100);
    EXPECT_EQ(notes[1].amplitude, 0);
    EXPECT_EQ(fake->filtered({"Vibrate", "VibrateStop"}).front(), "VibrateStop");

    fake->vibrations.clear();
    // The length is also taken modulo 256: 261 becomes 5, which gives 50. Strength 255 >> 5 is the
    // top amplitude, 7.
    tscWinceVibrateOnce(256 + 5, 255);
    ASSERT_EQ(fake->vibrations.size(), 1u);
    EXPECT_EQ(fake->vibrations[0][0].duration, 50);
    EXPECT_EQ(fake->vibrations[0][0].amplitude, 7);
}

TEST_F(TScDeviceServices, NoVibrationOnAPocketPc) {
    // With every service present, only the platform flags can be what keeps the calls from being
    // made.
    fake->provideAllHandheldServices();
    startWith("PocketPC", 4);
    TScCore::vibrate(16, 255);
    tscWinceVibrateOnce(5, 255);
    tscWinceVibratePulses(1, 1, 3);
    tscWinceStopVibration();
    // The filter text also matches VibrateStop, so even the stop request must not reach the
    // system.
    EXPECT_TRUE(fake->filtered({"Vibrate"}).empty());
    EXPECT_EQ(tscWinceGetVibrationLevels(), 0);
}

TEST_F(TScDeviceServices, KeyClicksSaveTurnOffAndRestore) {
    fake->provideAllHandheldServices();
    startWith("Smartphone", 4);
    tscWinceSetKeyClicks(true);
    EXPECT_TRUE(fake->filtered({"DMProcess"}).empty()) << "restore before any off does nothing";

    // The value exists but holds only its terminator, which differs from a value that cannot be
    // read. It settles mode 0 without a query of BeepMode, as the log below shows.
    const uint16_t emptyScript[] = {0};
    fake->regSeed(TSC_KEYPRESS_KEY, "Script", emptyScript, sizeof emptyScript);
    tscWinceSetKeyClicks(false);
    EXPECT_EQ(tscDeviceSettings().keyClickMode, 0);
    tscWinceSetKeyClicks(true);
    EXPECT_EQ(
        fake->filtered({"DMProcess", "RegQueryValue"}),
        (Calls{"RegQueryValue(Script)", "DMProcessConfigXML(mode=0,1)", "DMProcessConfigXML(mode=0,1)"}))
        << "an empty script saves mode 0, so restoring leaves clicks off";

    const uint16_t script[] = {'s', 0};
    const uint16_t beepOn[] = {1};
    fake->regSeed(TSC_KEYPRESS_KEY, "Script", script, sizeof script);
    fake->regSeed(TSC_KEYPRESS_KEY, "BeepMode", beepOn, sizeof beepOn);
    // Turning clicks off reads the registry afresh, so the 0 saved earlier is replaced. With a
    // script present, BeepMode decides, and 1 is saved.
    tscWinceSetKeyClicks(false);
    EXPECT_EQ(tscDeviceSettings().keyClickMode, 1);

    char doc[1024];
    tscWinceFormatKeyClickDocument(doc, 2);
    EXPECT_STREQ(doc,
                 "<wap-provisioningdoc><characteristic type=\"Sounds\">"
                 "<characteristic type=\"ControlPanel\\Sounds\\KeyPress\"><parm name=\"Mode\" value=\"2\"/>"
                 "</characteristic></characteristic></wap-provisioningdoc>");
}

TEST_F(TScDeviceServices, KeyClicksLeftAloneWhenTheKeyCannotBeRead) {
    fake->provideAllHandheldServices();
    startWith("Smartphone", 4);
    // Nothing was seeded, so the old mode is unknown. Clicks stay on, since there would be nothing
    // to restore them from, and the saved mode remains -1.
    tscWinceSetKeyClicks(false);
    EXPECT_TRUE(fake->filtered({"DMProcess"}).empty());
    EXPECT_EQ(tscDeviceSettings().keyClickMode, -1);
}

TEST_F(TScDeviceServices, BacklightSavedAtStartAndSwitchedByPowerMode) {
    uint32_t battery = 30, ac = 60;
    fake->regSeed(TSC_BACKLIGHT_KEY, "BatteryTimeout", &battery, 4);
    fake->regSeed(TSC_BACKLIGHT_KEY, "ACTimeout", &ac, 4);
    TScAppPrefs prefs{};
    TScCore::createContext(&prefs);
    // The time-outs must be read before the first change of power mode, which overwrites them with
    // 0; afterwards the registry no longer holds the user's values.
    tscWinceReadBacklight();
    fake->calls.clear();
    // In hex the two modes are 0x4AAA and 0xF7E4; bit 12 is 0x1000, clear in the first and set in
    // the second.
    TScCore::setPowerMode(19114);  // bit 12 clear: keep lit
    TScCore::setPowerMode(63460);  // bit 12 set: saved time-outs back
    EXPECT_EQ(fake->filtered({"RegSetValue"}),
              (Calls{"RegSetValue(BatteryTimeout,0)", "RegSetValue(ACTimeout,0)",
                     "RegSetValue(BatteryTimeout,30)", "RegSetValue(ACTimeout,60)"}));
    EXPECT_TRUE(TScCore::getContext()->powerSaving);
}

TEST_F(TScDeviceServices, UnreadableBacklightIsNeverWritten) {
    uint32_t battery = 30;
    fake->regSeed(TSC_BACKLIGHT_KEY, "BatteryTimeout", &battery, 4);  // ACTimeout missing
    TScAppPrefs prefs{};
    TScCore::createContext(&prefs);
    tscWinceReadBacklight();
    // Both values must be readable for either to count as saved. With one missing, the mode
    // changes below do not even open the key, so the 30 stays untouched.
    EXPECT_FALSE(tscDeviceSettings().backlightSaved);
    fake->calls.clear();
    TScCore::setPowerMode(19114);
    TScCore::setPowerMode(63460);
    EXPECT_TRUE(fake->filtered({"RegOpenKey", "RegSetValue"}).empty());
}

TEST_F(TScDeviceServices, SystemMemoryRetriesNineTimes) {
    int attempts = 0;
    // The first try and eight retries fail, and the tenth attempt succeeds. Between these ten
    // attempts the allocator sleeps only eight times.
    fake->allocFails = [&](size_t) { return ++attempts <= 9; };
    void* p = tscWinceAllocSystem(64);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(attempts, 10);
    tscWinceFreeSystem(p);
    EXPECT_EQ(fake->filtered({"Sleep(1)"}).size(), 8u);

    attempts = 0;
    // Always true, but written this way so that attempts are still counted: after ten the
    // allocator gives up and returns null.
    fake->allocFails = [&](size_t) { return ++attempts > 0; };
    EXPECT_EQ(tscWinceAllocSystem(64), nullptr);
    EXPECT_EQ(attempts, 10);
    EXPECT_EQ(tscWinceAllocSystem(0), nullptr);
}
