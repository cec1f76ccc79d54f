#pragma once
#include <cstdint>

// Engine key codes; codes below TSC_KEY_UP are platform virtual keys passed through.
enum : uint32_t {
    TSC_KEY_UP = 0xBC00000,
    TSC_KEY_DOWN = 0xBC00001,
    TSC_KEY_LEFT = 0xBC00002,
    TSC_KEY_RIGHT = 0xBC00003,
    TSC_KEY_A = 0xBC00007,
    TSC_KEY_B = 0xBC00008,
    TSC_KEY_C = 0xBC00009,
    TSC_KEY_START = 0xBC0000A,
    TSC_KEY_EXTRA1 = 0xBC0000B,
    TSC_KEY_EXTRA2 = 0xBC0000C,
    TSC_KEY_EXTRA3 = 0xBC0000D,
    TSC_KEY_EXTRA4 = 0xBC0000E,
};

// Virtual key codes the platform layer produces (Windows numbering, which the GUI relies on).
enum : uint32_t {
    TSC_VK_BACK = 8,
    TSC_VK_TAB = 9,
    TSC_VK_RETURN = 13,
    TSC_VK_SHIFT = 16,
    TSC_VK_CONTROL = 17,
    TSC_VK_PAUSE = 19,
    TSC_VK_ESCAPE = 27,
    TSC_VK_SPACE = 32,
    TSC_VK_LEFT = 37,
    TSC_VK_UP = 38,
    TSC_VK_RIGHT = 39,
    TSC_VK_DOWN = 40,
    TSC_VK_DELETE = 46,
    TSC_VK_F1 = 112,
    TSC_VK_F2 = 113,
    TSC_VK_F3 = 114,
    TSC_VK_F4 = 115,
    TSC_VK_F5 = 116,
};

// Maps a virtual key to an engine key code from the platform flags and the GAPI key list.
uint32_t tscTranslateKey(uint32_t virtualKey);
