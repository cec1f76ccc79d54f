/*
 * Checks how raw key codes become TSC_KEY_ values under different platform flags, with and without
 * GAPI input. tscTranslateKey gets only the key as an argument; flags, the GAPI switch and the
 * GAPI key list come from the global tscWinceState(). The test therefore fills that state before
 * each call and puts the old state back at the end.
 */
#include <gtest/gtest.h>

#include "engine/core/shell/TScDeviceServices.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/core/shell/TScWinceShell.h"

namespace {
struct KeyCase {
    uint32_t flags;
    bool gapi;
    uint32_t key;
    // Equals key itself where the code is expected to pass through untranslated.
    uint32_t expected;
};

TScGapiKeyList gapiList(uint16_t up, uint16_t down, uint16_t left, uint16_t right, uint16_t a, uint16_t b,
                        uint16_t c, uint16_t start) {
    TScGapiKeyList k{};
    k.up.vkCode = up;
    k.down.vkCode = down;
    k.left.vkCode = left;
    k.right.vkCode = right;
    k.a.vkCode = a;
    k.b.vkCode = b;
    k.c.vkCode = c;
    k.start.vkCode = start;
    return k;
}
}  // namespace

TEST(tscTranslateKey, PlatformFlagsByGapiByKey) {
    // The CE 4 and handheld values share bit 0x200, the two Smartphone values share bit 0x4. sp4
    // has both, so it picks up both sets of replacements: 112 ends as EXTRA3, while 116, which the
    // CE 4 rows leave alone, stays C.
    const uint32_t ppc3 = 0x102, ppc4 = 0x202, sp3 = 0x104, sp4 = 0x204, hh = 0x210, other2 = 0x1;
    const KeyCase cases[] = {
        // Base table (CE 3 Pocket PC).
        {ppc3, false, 13, TSC_KEY_B},
        {ppc3, false, 32, TSC_KEY_A},
        {ppc3, false, 37, TSC_KEY_LEFT},
        {ppc3, false, 38, TSC_KEY_UP},
        {ppc3, false, 39, TSC_KEY_RIGHT},
        {ppc3, false, 40, TSC_KEY_DOWN},
        {ppc3, false, 9, 9},
        {ppc3, false, 27, 27},
        {ppc3, false, 112, 112},
        {ppc3, false, 65, 65},
        {other2, false, 13, TSC_KEY_B},
        {other2, false, 17, 17},
        // CE 4 replaces.
        {ppc4, false, 13, TSC_KEY_C},
        {ppc4, false, 32, TSC_KEY_EXTRA1},
        {ppc4, false, 9, TSC_KEY_A},
        {ppc4, false, 16, TSC_KEY_EXTRA2},
        {ppc4, false, 17, TSC_KEY_START},
        {ppc4, false, 27, TSC_KEY_B},
        {ppc4, false, 112, TSC_KEY_EXTRA3},
        {ppc4, false, 113, TSC_KEY_EXTRA3},
        {ppc4, false, 114, TSC_KEY_EXTRA4},
        {ppc4, false, 115, TSC_KEY_EXTRA4},
        {ppc4, false, 38, TSC_KEY_UP},
        {ppc4, false, 116, 116},
        // Smartphone function keys.
        {sp3, false, 112, TSC_KEY_A},
        {sp3, false, 113, TSC_KEY_B},
        {sp3, false, 114, TSC_KEY_START},
        {sp3, false, 116, TSC_KEY_C},
        {sp3, false, 115, 115},
        {sp3, false, 13, TSC_KEY_B},
        // CE 4 Smartphone: step 4 wins over step 3.
        {sp4, false, 112, TSC_KEY_EXTRA3},
        {sp4, false, 114, TSC_KEY_EXTRA4},
        {sp4, false, 116, TSC_KEY_C},
        {sp4, false, 13, TSC_KEY_C},
        // The handheld alone selects step 4 too.
        {hh, false, 27, TSC_KEY_B},
        {hh, false, 32, TSC_KEY_EXTRA1},
        // GAPI keys replace everything.
        {ppc4, true, 200, TSC_KEY_UP},
        {ppc4, true, 201, TSC_KEY_DOWN},
        {ppc4, true, 202, TSC_KEY_LEFT},
        {ppc4, true, 203, TSC_KEY_RIGHT},
        {ppc4, true, 204, TSC_KEY_A},
        {ppc4, true, 205, TSC_KEY_B},
        {ppc4, true, 206, TSC_KEY_C},
        {ppc4, true, 207, TSC_KEY_START},
        {ppc4, true, 38, 38},
        {ppc4, true, 13, 13},
        {sp4, true, 112, 112},
    };
    // A copy, not a reference, since the loop overwrites the global. The checks below are EXPECT,
    // not ASSERT, so a mismatch still reaches the restore.
    TScWinceState saved = tscWinceState();
    for (const KeyCase& c : cases) {
        tscWinceState().platformFlags = c.flags;
        tscWinceState().gapiInputOpen = c.gapi ? 1 : 0;
        // Codes 200 to 207 appear in no other row, so a translated result for them can only come
        // from this list.
        tscWinceState().gapiKeys = gapiList(200, 201, 202, 203, 204, 205, 206, 207);
        EXPECT_EQ(tscTranslateKey(c.key), c.expected)
            << "flags 0x" << std::hex << c.flags << " gapi " << c.gapi << " key " << std::dec << c.key;
    }
    // Two GAPI buttons with one code: start is compared first.
    tscWinceState().gapiInputOpen = 1;
    // A and start both hold 210, and the other buttons hold codes that cannot match it.
    tscWinceState().gapiKeys = gapiList(1, 2, 3, 4, 210, 5, 6, 210);
    EXPECT_EQ(tscTranslateKey(210), TSC_KEY_START);
    tscWinceState() = saved;
}
