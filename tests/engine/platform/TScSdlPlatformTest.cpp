#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/shell/TScKeys.h"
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

namespace {
// Opens SDL on one of its video drivers that need no display; false with SDL's reason.
bool openOnDriver(TScSdlPlatform& p, const char* driver, std::string* why) {
    // Set only while SDL starts: processes spawned by later tests must see the real display.
    setenv("SDL_VIDEODRIVER", driver, 1);
    const bool opened = p.open(why);
    unsetenv("SDL_VIDEODRIVER");
    return opened;
}

SDL_Event keyEvent(uint32_t type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}
}  // namespace

// SDL events become the shell's window messages (dummy video driver: no display needed).
TEST(TScSdlPlatform, NativeEventsBecomeWindowMessages) {
    TScSdlPlatform p;
    std::string why;
    if (!openOnDriver(p, "dummy", &why))
        GTEST_SKIP() << "SDL cannot start its dummy video driver: " << why;
    void* w = p.createWindow("t", "t", TSC_WS_VISIBLE, 0, 0, 640, 480);
    ASSERT_NE(w, nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    std::vector<SDL_Event> events;
    events.push_back(keyEvent(SDL_KEYDOWN, SDLK_UP));
    events.push_back(keyEvent(SDL_KEYDOWN, SDLK_RETURN));
    events.push_back(keyEvent(SDL_KEYUP, SDLK_CAPSLOCK));  // not a game key: dropped
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "q");
    events.push_back(text);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.x = 12;
    button.button.y = 34;
    events.push_back(button);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 15;
    motion.motion.y = 40;
    events.push_back(motion);
    button.type = SDL_MOUSEBUTTONUP;
    events.push_back(button);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    events.push_back(focus);
    focus.window.event = SDL_WINDOWEVENT_CLOSE;
    events.push_back(focus);
    for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1);

    struct Expected {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    const Expected expected[] = {
        {TSC_WM_KEYDOWN, 38, 0},
        {TSC_WM_KEYDOWN, 13, 0},
        {TSC_WM_CHAR, 13, 0},
        {TSC_WM_CHAR, 'q', 0},
        {TSC_WM_LBUTTONDOWN, 1, tscMakePointParam(12, 34)},
        {TSC_WM_MOUSEMOVE, 1, tscMakePointParam(15, 40)},
        {TSC_WM_LBUTTONUP, 0, tscMakePointParam(12, 34)},
        {TSC_WM_KILLFOCUS, 0, 0},
        {TSC_WM_CLOSE, 0, 0},
    };
    std::vector<TScMessage> got;
    TScMessage m;
    while (p.peekMessage(&m)) got.push_back(m);
    ASSERT_EQ(got.size(), sizeof expected / sizeof *expected);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].window, w) << i;
        EXPECT_EQ(got[i].message, expected[i].message) << i;
        EXPECT_EQ(got[i].wParam, expected[i].wParam) << i;
        EXPECT_EQ(got[i].lParam, expected[i].lParam) << i;
    }
}

// Typed text arrives as UTF-8; Latin-1 characters reach the game as their byte, others are dropped.
TEST(TScSdlPlatform, TextInputDeliversLatin1CharactersAsTheirByte) {
    TScSdlPlatform p;
    std::string why;
    if (!openOnDriver(p, "dummy", &why))
        GTEST_SKIP() << "SDL cannot start its dummy video driver: " << why;
    ASSERT_NE(p.createWindow("t", "t", TSC_WS_VISIBLE, 0, 0, 640, 480), nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    struct Case {
        const char* text;
        std::vector<uintptr_t> chars;
    };
    const Case cases[] = {
        {"q", {'q'}},
        {"\xC3\xA9", {0xE9}},                             // e acute
        {"\xC3\xBF", {0xFF}},                             // y diaeresis, the last Latin-1 character
        {"\xC2\xA0", {0xA0}},                             // no-break space, the first printable one
        {"\xC2\x85", {}},                                 // a C1 control character
        {"\xE2\x82\xAC", {}},                             // the euro sign is not Latin-1
        {"\xF0\x9F\x98\x80", {}},                         // nor is an emoji
        {"a\xC3\xA9\xE2\x82\xAC\x62", {'a', 0xE9, 'b'}},  // one event, several characters ("b" last)
        {"\xC3", {}},                                     // a cut sequence
    };
    for (const Case& c : cases) {
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        std::strcpy(text.text.text, c.text);
        ASSERT_EQ(SDL_PushEvent(&text), 1);
        std::vector<uintptr_t> got;
        TScMessage m;
        while (p.peekMessage(&m)) {
            EXPECT_EQ(m.message, TSC_WM_CHAR);
            got.push_back(m.wParam);
        }
        EXPECT_EQ(got, c.chars) << c.text;
    }
}

// SDL falls back to drivers that show nothing when no window system answers; such a display is no
// window, and there is no native window for the GL device to open on.
TEST(TScSdlPlatform, OffscreenAndDummyDriversAreNoUsableDisplayAndGiveNoWindowTarget) {
    for (const char* driver : {"dummy", "offscreen"}) {
        SCOPED_TRACE(driver);
        TScSdlPlatform p;
        std::string why;
        if (!openOnDriver(p, driver, &why))
            GTEST_SKIP() << "SDL cannot start its " << driver << " video driver: " << why;
        EXPECT_FALSE(p.hasUsableDisplay(&why));
        EXPECT_NE(why.find(std::string("\"") + driver + "\""), std::string::npos) << why;
        void* w = p.createWindow("t", "t", TSC_WS_VISIBLE, 0, 0, 64, 48);
        ASSERT_NE(w, nullptr);
        const TScWindowTarget target = p.getWindowTarget(w);
        EXPECT_EQ(target.nativeDisplay, nullptr);
        EXPECT_EQ(target.nativeWindow, 0u);
    }
    TScPlatform plain;
    EXPECT_EQ(plain.getWindowTarget(plain.createWindow("t", "t", 0, 0, 0, 64, 48)).nativeWindow, 0u);
}

namespace {
// A private runtime folder for the instance lock, restored on destruction.
struct LockFolder {
    std::string dir;
    std::string saved;
    bool hadSaved;
    LockFolder() {
        char pattern[] = "/tmp/tessera-lock-XXXXXX";
        dir = mkdtemp(pattern);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadSaved = old != nullptr;
        saved = old ? old : "";
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    ~LockFolder() {
        if (hadSaved)
            setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::system(("rm -rf " + dir).c_str());
    }
    std::string lockPath() const { return dir + "/tessera-Lock_test.lock"; }
};
}  // namespace

// The lock names the running instance by its pid; a pid that does not run this program (a stale
// or planted one) is never signalled, and a lock file owned by another user is not trusted.
TEST(TScSdlPlatform, InstanceLockSignalsOnlyThisProgram) {
    LockFolder folder;
    pid_t sleeper = fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Another holder of the lock, whose file names the sleeping process.
    int holder = open(folder.lockPath().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string pid = std::to_string(sleeper) + "\n";
    ASSERT_EQ(write(holder, pid.data(), pid.size()), ssize_t(pid.size()));

    TScSdlPlatform platform;
    void* running = platform.findWindow("Lock test");
    ASSERT_NE(running, nullptr);  // refused: someone holds the lock
    usleep(100 * 1000);           // let /bin/sleep replace the forked image
    platform.setForegroundWindow(running);
    usleep(100 * 1000);
    EXPECT_EQ(waitpid(sleeper, nullptr, WNOHANG), 0) << "the foreign process was signalled";
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
    close(holder);

    if (geteuid() == 0) {
        // Planted by another user: not trusted, so this process runs instead of being refused.
        const int fd = open(folder.lockPath().c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fchown(fd, 12345, 12345), 0);
        close(fd);
        TScSdlPlatform second;
        EXPECT_EQ(second.findWindow("Lock test"), nullptr);
    }
}
