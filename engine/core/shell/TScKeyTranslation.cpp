/*
 * Maps a platform key code to an engine key code using the shared shell state. While GAPI input is
 * open, only the device's reported button list counts. Otherwise a default table is applied first,
 * then tables chosen by the platform flags, each overriding the result so far. Codes without an
 * entry come back unchanged.
 */
#include "engine/core/shell/TScDeviceServices.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/core/shell/TScWinceShell.h"

uint32_t tscTranslateKey(uint32_t key) {
    const TScWinceState& st = tscWinceState();
    if (st.gapiInputOpen) {
        // Earlier in this order wins when two buttons report the same code.
        const TScGapiKeyList& g = st.gapiKeys;
        if (key == g.start.vkCode)
            return TSC_KEY_START;
        if (key == g.c.vkCode)
            return TSC_KEY_C;
        if (key == g.b.vkCode)
            return TSC_KEY_B;
        if (key == g.a.vkCode)
            return TSC_KEY_A;
        if (key == g.right.vkCode)
            return TSC_KEY_RIGHT;
        if (key == g.left.vkCode)
            return TSC_KEY_LEFT;
        if (key == g.down.vkCode)
            return TSC_KEY_DOWN;
        if (key == g.up.vkCode)
            return TSC_KEY_UP;
        // The tables below are not consulted in this mode, so an arrow key the list does not name
        // keeps its virtual key code.
        return key;
    }

    uint32_t result = key;
    switch (key) {
        case TSC_VK_RETURN:
            result = TSC_KEY_B;
            break;
        case TSC_VK_SPACE:
            result = TSC_KEY_A;
            break;
        case TSC_VK_LEFT:
            result = TSC_KEY_LEFT;
            break;
        case TSC_VK_UP:
            result = TSC_KEY_UP;
            break;
        case TSC_VK_RIGHT:
            result = TSC_KEY_RIGHT;
            break;
        case TSC_VK_DOWN:
            result = TSC_KEY_DOWN;
            break;
        default:
            break;
    }

    // Both tables below switch on the original key, not on result, so a later one replaces an
    // earlier mapping instead of translating it again.
    const uint32_t flags = st.platformFlags;
    if (flags & TSC_PLATFORM_SMARTPHONE) {
        switch (key) {
            case TSC_VK_F1:
                result = TSC_KEY_A;
                break;
            case TSC_VK_F2:
                result = TSC_KEY_B;
                break;
            case TSC_VK_F3:
                result = TSC_KEY_START;
                break;
            case TSC_VK_F5:
                result = TSC_KEY_C;
                break;
            default:
                break;
        }
    }
    // Runs last and therefore wins. Return gives B by default but C here; with the smartphone flag
    // also set, F1 goes from A to EXTRA3, while F5 stays C because this table has no entry for it.
    if (flags & (TSC_PLATFORM_HANDHELD | TSC_PLATFORM_CE4)) {
        switch (key) {
            case TSC_VK_TAB:
                result = TSC_KEY_A;
                break;
            case TSC_VK_RETURN:
                result = TSC_KEY_C;
                break;
            case TSC_VK_SHIFT:
                result = TSC_KEY_EXTRA2;
                break;
            case TSC_VK_CONTROL:
                result = TSC_KEY_START;
                break;
            case TSC_VK_ESCAPE:
                result = TSC_KEY_B;
                break;
            case TSC_VK_SPACE:
                result = TSC_KEY_EXTRA1;
                break;
            case TSC_VK_F1:
            case TSC_VK_F2:
                result = TSC_KEY_EXTRA3;
                break;
            case TSC_VK_F3:
            case TSC_VK_F4:
                result = TSC_KEY_EXTRA4;
                break;
            default:
                break;
        }
    }
    return result;
}
