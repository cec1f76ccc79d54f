#pragma once
#include <string>

#include "engine/platform/TScScriptedPlatform.h"

struct SDL_Window;
struct _SDL_GameController;

// A real window through SDL2: keyboard, mouse as the stylus, game controllers, focus and close.
// One instance per title: a lock file in $XDG_RUNTIME_DIR refuses a second one and asks the
// first to come to the front.
class TScSdlPlatform : public TScScriptedPlatform {
public:
    TScSdlPlatform();
    ~TScSdlPlatform() override;

    // False with SDL's reason when it cannot open its video subsystem.
    bool open(std::string* why = nullptr);
    // True when SDL shows its windows on a display the GL device can draw on (X11). SDL falls back
    // to its offscreen or dummy driver when no window system answers: those show nothing.
    bool hasUsableDisplay(std::string* why) const;

    void* findWindow(const char* title) override;
    void setForegroundWindow(void* window) override;
    void* createWindow(const char* className, const char* name, uint32_t style, int32_t x, int32_t y,
                       int32_t width, int32_t height) override;
    void showWindow(void* window, int32_t showCommand) override;
    void destroyWindow(void* window) override;
    // The X11 display and window behind the SDL window, presented once per display refresh.
    TScWindowTarget getWindowTarget(void* window) override;
    int32_t messageBox(const char* text, const char* caption, uint32_t style) override;
    void resetIdleTimer() override;
    void exitProcess(int32_t code) override;

    // SDL key code -> virtual key, 0 for keys the game does not see.
    static uint32_t virtualKeyFromSdl(int32_t sdlKey);
    // SDL game controller button -> virtual key, 0 when unmapped.
    static uint32_t virtualKeyFromButton(int32_t button);

protected:
    void pumpNativeEvents() override;

private:
    // Queues the characters of a text-input event (UTF-8) that the game can hold.
    void postText(const char* utf8);

    bool m_open = false;
    SDL_Window* m_sdlWindow = nullptr;
    int m_lockFd = -1;
    bool m_screenSaverOff = false;
    bool m_leftHeld = false;
    std::string m_lockPath;
};
