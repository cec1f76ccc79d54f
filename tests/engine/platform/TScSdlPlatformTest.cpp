#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/core/TScKeys.h"
#include "engine/platform/TScSdlPlatform.h"

// The PC key table as documented in the README: SDL key -> virtual key -> engine key on a PC.
TEST(TScSdlPlatform, KeyboardAndControllerMapping) {
    struct Case {
        int32_t sdl;
        uint32_t vk;
    };
    const Case keys[] = {
        {SDLK_UP, 38},       {SDLK_DOWN, 40},     {SDLK_LEFT, 37},    {SDLK_RIGHT, 39}, {SDLK_RETURN, 13},
        {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27},   {SDLK_SPACE, 32},   {SDLK_TAB, 9},    {SDLK_LSHIFT, 16},
        {SDLK_RCTRL, 17},    {SDLK_F1, 112},      {SDLK_F4, 115},     {SDLK_a, 'A'},    {SDLK_z, 'Z'},
        {SDLK_7, '7'},       {SDLK_BACKSPACE, 8}, {SDLK_CAPSLOCK, 0},
    };
    for (const Case& c : keys) EXPECT_EQ(TScSdlPlatform::virtualKeyFromSdl(c.sdl), c.vk) << c.sdl;
    const Case buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 38}, {SDL_CONTROLLER_BUTTON_A, 13},
        {SDL_CONTROLLER_BUTTON_B, 27},       {SDL_CONTROLLER_BUTTON_X, 32},
        {SDL_CONTROLLER_BUTTON_START, 17},   {SDL_CONTROLLER_BUTTON_GUIDE, 0},
    };
    for (const Case& c : buttons) EXPECT_EQ(TScSdlPlatform::virtualKeyFromButton(c.sdl), c.vk) << c.sdl;
}
