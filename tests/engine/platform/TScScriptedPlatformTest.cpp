#include <algorithm>

#include "engine/platform/TScHeadlessPlatform.h"
#include "tests/engine/core/ShellTestSupport.h"

namespace {
using Calls = std::vector<std::string>;

// The headless backend under the real shell, with the end of the process turned into an exception.
class UnwindingHeadless : public TScHeadlessPlatform {
public:
    UnwindingHeadless() : TScHeadlessPlatform(16) {}
    void exitProcess(int32_t code) override { throw TScFakeExit{code}; }
};

// Runs the shell over a fresh headless backend; the test application notes into the fake's record.
class TScScriptedPlatformTest : public TScWinceShell {
protected:
    int32_t runHeadless(UnwindingHeadless& headless) {
        tscWinceResetState();
        tscResetDeviceSettings();
        fake->calls.clear();
        // The GL modules are not needed and stay unloaded.
        testAppConfig().prefsFlags = TSC_PREFS_NO_GLES_CM | TSC_PREFS_NO_GLES_CL;
        tscSetPlatform(&headless);
        const int32_t code = run();
        tscSetPlatform(fake);
        return code;
    }
};
}  // namespace

// The window's first paint during start-up runs before the application exists; it must not count
// towards the frame limit or the script's frame numbers.
TEST_F(TScScriptedPlatformTest, FrameLimitAndScriptCountOnlyTheApplicationsFrames) {
    for (int32_t limit : {0, 1, 5}) {
        SCOPED_TRACE(limit);
        UnwindingHeadless headless;
        headless.setFrameLimit(limit);
        headless.setScript({{2, TScMessage{nullptr, TSC_WM_KEYDOWN, 38, 0}}});
        EXPECT_EQ(runHeadless(headless), 0);
        EXPECT_TRUE(exited);
        const Calls calls = fake->filtered({"app:onTick", "app:key-down"});
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "app:onTick"), limit);
        EXPECT_EQ(headless.frames(), limit);
        auto key = std::find(calls.begin(), calls.end(), "app:key-down(38)");
        if (limit < 2) {
            EXPECT_EQ(key, calls.end()) << "the run ended before frame 2";
        } else {
            ASSERT_NE(key, calls.end());
            EXPECT_EQ(std::count(calls.begin(), key, "app:onTick"), 2)
                << "delivered once two frames have run";
        }
    }
}
