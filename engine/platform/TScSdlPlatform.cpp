/*
 * Runs the game in an SDL2 window and keeps one instance per title. findWindow() takes a lock file
 * or returns a handle holding the other instance's pid, which setForegroundWindow() turns into a
 * SIGUSR1 to that process. The signal only sets a flag; the next pumpNativeEvents() raises the
 * window. That same pump translates SDL events into the message queue of the base class, which
 * calls it when the queue is empty. open() must succeed before events are pumped, and
 * exitProcess() gives up the lock and SDL before handing over to the base.
 */
#include "engine/platform/TScSdlPlatform.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/shell/TScKeys.h"
#include "engine/core/text/TScUnicode.h"
#include "engine/platform/TScRuntimeFolder.h"

namespace {
// Set from the signal handler and consumed in pumpNativeEvents(), because SDL calls are not
// allowed inside a signal handler.
std::atomic<bool> g_raiseRequested{false};

void onRaiseSignal(int) {
    g_raiseRequested = true;
}

// True when process `pid` runs the same executable as this one.
bool isSameProgram(pid_t pid) {
    // readlink does not terminate its result, so the lengths are compared first and then exactly
    // that many bytes. A link that cannot be read gives -1 and counts as a different program.
    char self[PATH_MAX], other[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t a = readlink("/proc/self/exe", self, sizeof self);
    const ssize_t b = readlink(link.c_str(), other, sizeof other);
    return a > 0 && a == b && std::memcmp(self, other, size_t(a)) == 0;
}

// The title becomes a file name: letters and digits kept, everything else '_'.
std::string lockName(const char* title) {
    // "My Game 2" gives "tessera-My_Game_2.lock", or "tessera-My_Game_2-1000.lock" in /tmp for
    // user 1000. Titles that differ only in punctuation share one lock.
    std::string name = "tessera-";
    for (const char* p = title; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        name += (std::isalnum(c) ? static_cast<char>(c) : '_');
    }
    return tscRuntimeName(name) + ".lock";
}
}  // namespace

TScSdlPlatform::TScSdlPlatform() = default;

TScSdlPlatform::~TScSdlPlatform() {
    // The window goes before SDL_Quit, which shuts down the video subsystem it belongs to.
    if (m_sdlWindow)
        SDL_DestroyWindow(m_sdlWindow);
    if (m_open)
        SDL_Quit();
    // Closing the descriptor releases the flock; the file itself stays and can be locked again by
    // the next run.
    if (m_lockFd >= 0)
        close(m_lockFd);
}

bool TScSdlPlatform::open(std::string* why) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (why)
            *why = SDL_GetError();
        return false;
    }
    // Controllers are optional: a failure here leaves the keyboard.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    m_open = true;
    return true;
}

bool TScSdlPlatform::hasUsableDisplay(std::string* why) const {
    const char* driver = m_open ? SDL_GetCurrentVideoDriver() : nullptr;
    // The GL device opens on X11 windows only; on any other driver the window would stay blank.
    if (driver && std::strcmp(driver, "x11") == 0)
        return true;
    if (why)
        *why =
            driver ? std::string("SDL chose its \"") + driver + "\" video driver" : "SDL video is not open";
    return false;
}

// Null means that this process may run: it got the lock, or no usable lock file could be opened.
// Anything else is a handle for setForegroundWindow(), not a real window pointer.
void* TScSdlPlatform::findWindow(const char* title) {
    m_lockPath = tscRuntimeFolder() + "/" + lockName(title);
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_CLOEXEC keeps a program started
    // from here from inheriting the descriptor and with it the lock.
    int fd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;  // no lock possible: run rather than refuse
    // A lock file someone else planted (shared /tmp) is not ours to trust, nor its pid to signal.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        close(fd);
        return nullptr;
    }
    // The lock lasts as long as the descriptor is open, so m_lockFd keeps it for the whole run.
    // The kernel drops it when the process ends, even by a crash, so a leftover file does not
    // block the next start.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_lockFd = fd;
        char pid[32];
        int n = std::snprintf(pid, sizeof pid, "%d\n", static_cast<int>(getpid()));
        // A failed write is tolerated: the lock still holds, and a second instance that reads no
        // pid uses 1 instead.
        if (ftruncate(fd, 0) == 0 && write(fd, pid, static_cast<size_t>(n)) == n) {
        }
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = onRaiseSignal;
        sigaction(SIGUSR1, &sa, nullptr);
        return nullptr;
    }
    // Another instance holds the lock: its pid is the handle of the window to raise.
    char buffer[32] = {0};
    // One byte less than the buffer is read, so the zeroed last byte still ends the string for
    // strtol.
    ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
    close(fd);
    // Pid 4321 (0x10E1) becomes the handle 0x10E10. An unreadable pid becomes 1, which keeps the
    // handle non-null so that the other instance is still noticed.
    long pid = n > 0 ? std::strtol(buffer, nullptr, 10) : 0;
    // Low bits of the handle are the shell's; the pid is shifted clear of them.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(pid > 0 ? pid : 1) << 4);
}

void TScSdlPlatform::setForegroundWindow(void* window) {
    // Undoes the shift made in findWindow(). Pid 1 stands for "unknown" and is never signalled;
    // the user then only gets the plain message.
    pid_t pid = static_cast<pid_t>(reinterpret_cast<uintptr_t>(window) >> 4);
    // Only a process running this very program is signalled: a stale pid may belong to anything.
    if (pid > 1 && isSameProgram(pid) && kill(pid, SIGUSR1) == 0)
        std::fprintf(stderr, "boltrun: already running (process %d); raised its window\n",
                     static_cast<int>(pid));
    else
        std::fprintf(stderr, "boltrun: already running\n");
}

void* TScSdlPlatform::createWindow(const char*, const char* name, uint32_t, int32_t, int32_t, int32_t width,
                                   int32_t height) {
    // Created hidden; showWindow() makes it visible.
    m_sdlWindow = SDL_CreateWindow(name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_HIDDEN);
    if (!m_sdlWindow) {
        std::fprintf(stderr, "boltrun: cannot create the window: %s\n", SDL_GetError());
        return nullptr;
    }
    // The base class stamps m_window on messages and holds back the input script until it is set.
    m_window = m_sdlWindow;
    m_invalid = true;
    return m_window;
}

void TScSdlPlatform::showWindow(void* window, int32_t) {
    // The second test matters when there is no window: a null argument would equal the null
    // m_sdlWindow.
    if (window == m_sdlWindow && m_sdlWindow) {
        SDL_ShowWindow(m_sdlWindow);
        SDL_RaiseWindow(m_sdlWindow);
    }
}

void TScSdlPlatform::destroyWindow(void* window) {
    if (window && window == m_sdlWindow) {
        SDL_DestroyWindow(m_sdlWindow);
        // Cleared so that neither the destructor nor a pending raise request uses the destroyed
        // window.
        m_sdlWindow = nullptr;
    }
    TScScriptedPlatform::destroyWindow(window);
}

TScWindowTarget TScSdlPlatform::getWindowTarget(void* window) {
    TScWindowTarget target;
    if (window == nullptr || window != m_sdlWindow)
        return target;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL reads this version to know the layout of the structure, so it must be filled in before
    // the query.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(m_sdlWindow, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return target;
    target.nativeDisplay = info.info.x11.display;
    target.nativeWindow = static_cast<uintptr_t>(info.info.x11.window);
    // Frames nobody can see are not drawn: one present per display refresh, where the driver can.
    target.swapInterval = 1;
#endif
    return target;
}

int32_t TScSdlPlatform::messageBox(const char* text, const char* caption, uint32_t style) {
    TScScriptedPlatform::messageBox(text, caption, style);
    uint32_t flags = (style & TSC_MB_ICONSTOP) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    // The variable only has to exist, even with an empty value, to suppress the box. The base
    // class has been told of the message by then, and the result is 1 either way.
    if (m_open && !std::getenv("TESSERA_NO_MESSAGE_BOX"))
        SDL_ShowSimpleMessageBox(flags, caption, text, m_sdlWindow);
    return 1;
}

void TScSdlPlatform::resetIdleTimer() {
    // The flag limits this to one SDL call, however often the timer is reset.
    if (!m_screenSaverOff && m_open) {
        SDL_DisableScreenSaver();
        m_screenSaverOff = true;
    }
}

void TScSdlPlatform::exitProcess(int32_t code) {
    if (m_lockFd >= 0) {
        // The name is removed while the lock is still held. After the close another instance could
        // lock the same file, and the unlink would then take away its lock file.
        unlink(m_lockPath.c_str());
        close(m_lockFd);
        m_lockFd = -1;
    }
    if (m_open)
        SDL_Quit();
    // With m_open false and m_lockFd at -1, a destructor that still runs does not release either
    // of them again.
    m_open = false;
    TScScriptedPlatform::exitProcess(code);
}

// Named keys go through the switch; the ranges below it rely on consecutive codes. SDLK_F5 gives
// TSC_VK_F1 + 4, and SDLK_d, a lower-case code, gives 'A' + 3 = 'D'. Digits already have their
// ASCII code and pass unchanged.
uint32_t TScSdlPlatform::virtualKeyFromSdl(int32_t k) {
    switch (k) {
        case SDLK_UP:
            return TSC_VK_UP;
        case SDLK_DOWN:
            return TSC_VK_DOWN;
        case SDLK_LEFT:
            return TSC_VK_LEFT;
        case SDLK_RIGHT:
            return TSC_VK_RIGHT;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return TSC_VK_RETURN;
        case SDLK_ESCAPE:
            return TSC_VK_ESCAPE;
        case SDLK_SPACE:
            return TSC_VK_SPACE;
        case SDLK_TAB:
            return TSC_VK_TAB;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return TSC_VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return TSC_VK_CONTROL;
        case SDLK_BACKSPACE:
            return TSC_VK_BACK;
        case SDLK_DELETE:
            return TSC_VK_DELETE;
        case SDLK_PAUSE:
            return TSC_VK_PAUSE;
        default:
            break;
    }
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return TSC_VK_F1 + static_cast<uint32_t>(k - SDLK_F1);
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<uint32_t>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<uint32_t>(k);
    return 0;
}

// Buttons become the same virtual keys as the keyboard, so the game needs no controller code. Some
// share a key: B and BACK are both escape, and both shoulders are shift.
uint32_t TScSdlPlatform::virtualKeyFromButton(int32_t b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return TSC_VK_UP;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return TSC_VK_DOWN;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return TSC_VK_LEFT;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return TSC_VK_RIGHT;
        case SDL_CONTROLLER_BUTTON_A:
            return TSC_VK_RETURN;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK:
            return TSC_VK_ESCAPE;
        case SDL_CONTROLLER_BUTTON_X:
            return TSC_VK_SPACE;
        case SDL_CONTROLLER_BUTTON_Y:
            return TSC_VK_TAB;
        case SDL_CONTROLLER_BUTTON_START:
            return TSC_VK_CONTROL;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return TSC_VK_SHIFT;
        default:
            return 0;
    }
}

void TScSdlPlatform::postText(const char* utf8) {
    // The game's text is 8-bit Latin-1: printable ASCII and U+00A0-U+00FF arrive as their byte, so
    // names with accents can be typed; other characters have no byte and are dropped.
    uint32_t c = 0;
    // "é" (U+00E9) is posted as 0xE9, while "€" (U+20AC) is skipped. A decode result of zero or
    // less ends the loop and drops the rest of the text.
    for (int32_t n; *utf8 && (n = tscUtf8Decode(utf8, &c)) > 0; utf8 += n) {
        if ((c >= 0x20 && c < 0x80) || (c >= 0xA0 && c <= 0xFF))
            post(TScMessage{m_window, TSC_WM_CHAR, c, 0});
    }
}

void TScSdlPlatform::pumpNativeEvents() {
    if (!m_open)
        return;
    // exchange reads and clears the flag in one step, so a signal arriving meanwhile is kept for
    // the next pump. Several signals between two pumps raise the window once.
    if (g_raiseRequested.exchange(false) && m_sdlWindow)
        SDL_RaiseWindow(m_sdlWindow);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                post(TScMessage{m_window, TSC_WM_CLOSE, 0, 0});
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                    post(TScMessage{m_window, TSC_WM_CLOSE, 0, 0});
                else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                    post(TScMessage{m_window, TSC_WM_SETFOCUS, 0, 0});
                else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    post(TScMessage{m_window, TSC_WM_KILLFOCUS, 0, 0});
                else if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
                    m_invalid = true;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // The key is taken by its meaning in the current layout, not by its position.
                // Repeats are not filtered, so a held key posts further key-down messages.
                uint32_t vk = virtualKeyFromSdl(e.key.keysym.sym);
                if (!vk)
                    break;
                const bool down = e.type == SDL_KEYDOWN;
                post(TScMessage{m_window, down ? TSC_WM_KEYDOWN : TSC_WM_KEYUP, vk, 0});
                // Control characters come with the key, as text input does not report them.
                if (down &&
                    (vk == TSC_VK_RETURN || vk == TSC_VK_BACK || vk == TSC_VK_ESCAPE || vk == TSC_VK_TAB))
                    post(TScMessage{m_window, TSC_WM_CHAR, vk, 0});
                break;
            }
            case SDL_TEXTINPUT:
                postText(e.text.text);
                break;
            case SDL_MOUSEMOTION:
                post(TScMessage{m_window, TSC_WM_MOUSEMOVE, m_leftHeld ? TSC_MK_LBUTTON : 0u,
                                tscMakePointParam(e.motion.x, e.motion.y)});
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT)
                    break;
                // Remembered beyond this event because mouse moves report the held button from it.
                m_leftHeld = e.type == SDL_MOUSEBUTTONDOWN;
                post(TScMessage{m_window, m_leftHeld ? TSC_WM_LBUTTONDOWN : TSC_WM_LBUTTONUP,
                                m_leftHeld ? TSC_MK_LBUTTON : 0u, tscMakePointParam(e.button.x, e.button.y)});
                break;
            case SDL_CONTROLLERDEVICEADDED:
                // SDL sends button events only for opened controllers. It also reports those
                // already connected at start as added, so they are opened here too.
                SDL_GameControllerOpen(e.cdevice.which);
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                uint32_t vk = virtualKeyFromButton(e.cbutton.button);
                if (vk)
                    post(TScMessage{
                        m_window, e.type == SDL_CONTROLLERBUTTONDOWN ? TSC_WM_KEYDOWN : TSC_WM_KEYUP, vk, 0});
                break;
            }
            default:
                break;
        }
    }
}
