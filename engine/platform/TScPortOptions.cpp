/*
 * Turns the command line into a record of options and that record into a running platform backend.
 * The parser keeps the options it knows and collects every other word for the game; creation then
 * checks the folders and the script, tries an SDL window and falls back to a headless backend. One
 * record in this file is shared by the accessors: creation fills it and may still change its
 * headless and audio settings, so before that call they see plain defaults. Failures come back as
 * a message in the caller's string, with false or null as the result.
 */
#include "engine/platform/TScPortOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/platform/TScHeadlessPlatform.h"
#include "engine/platform/TScSdlPlatform.h"

namespace {
// Can differ from the parsed options: tscCreatePlatform records a fallback to headless and the
// resolved audio choice here.
TScPortOptions g_options;

// Accepts a decimal number from 0 to INT32_MAX and leaves *out alone on failure. "60" passes; "",
// "-1" and "12ms" do not.
bool parseCount(const char* text, int32_t* out) {
    if (!text || !*text)
        return false;
    // strtol sets errno on overflow but never clears it, so an old error would make a good number
    // look out of range.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // For "12ms" `end` stops at 'm', so the text is refused. Where long has 64 bits, 3000000000
    // converts without an error, which is why the upper limit is tested separately.
    if (errno != 0 || *end != 0 || v < 0 || v > INT32_MAX)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Makes `path` and its missing parents, as mkdir -p does; errno tells why when it fails.
bool makeFolders(const std::string& path) {
    // Starting at 1 skips the leading '/' of an absolute path, which would give an empty first
    // part. For "/a/b" the parts are "/a" and then, with no slash left, the whole path.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // EEXIST also comes back when a plain file has the name; the stat in checkFolder catches
        // that for the last part.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// A folder named by an option: it must be a folder; a `writable` one is made when missing and
// must take a new file. False with one line naming the folder and the system's reason.
bool checkFolder(const char* role, const std::string& path, bool writable, std::string* error) {
    // The code is passed by value, so errno is read before the string building, which could change
    // it. A message reads "cannot use the data folder /x: " plus the system's text.
    auto fail = [&](const char* what, int code) {
        *error = std::string("cannot ") + what + " the " + role + " " + path + ": " + std::strerror(code);
        return false;
    };
    if (writable && !makeFolders(path))
        return fail("create", errno);
    struct stat st;
    // stat follows symbolic links, so a link to a folder is accepted.
    if (stat(path.c_str(), &st) != 0)
        return fail("use", errno);
    if (!S_ISDIR(st.st_mode))
        return fail("use", ENOTDIR);
    if (writable) {
        // Permission bits alone do not tell (root ignores them, a read-only mount does not show).
        std::string probe = path + "/.boltrun-XXXXXX";
        // mkstemp writes the final name over the X's, so it needs a mutable buffer, and it creates
        // a new file, so nothing already in the folder is touched.
        const int fd = mkstemp(&probe[0]);
        if (fd < 0)
            return fail("write to", errno);
        close(fd);
        unlink(probe.c_str());
    }
    return true;
}
}  // namespace

// Starts from defaults, so nothing survives from an earlier call. On false, *out holds what was
// read before the bad option. A repeated option replaces its earlier value.
bool tscParsePortOptions(int argc, const char* const* argv, TScPortOptions* out, std::string* error) {
    *out = TScPortOptions{};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Both "--opt value" and "--opt=value".
        std::string name = a, value;
        bool inlineValue = false;
        size_t eq = a.find('=');
        // Only words that start with "--" are split, so a game argument such as "a=b" stays whole.
        // The first '=' counts: "--data=/x=y" gives the value "/x=y".
        if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        // Advances the loop's own index when the value is the next word, so that word is not
        // parsed as an option afterwards.
        auto takeValue = [&](std::string* dst) {
            if (inlineValue) {
                *dst = value;
            } else if (i + 1 < argc) {
                *dst = argv[++i];
            } else {
                *error = name + " needs a value";
                return false;
            }
            // An empty string means "not given" in TScPortOptions, so "--data=" would otherwise be
            // ignored without a word.
            if (dst->empty()) {
                *error = name + " needs a value";
                return false;
            }
            return true;
        };
        std::string v;
        if (name == "--help" || name == "-h") {
            out->help = true;
        } else if (name == "--headless") {
            out->headless = true;
        } else if (name == "--frames" || name == "--step" || name == "--frame-ms") {
            if (!takeValue(&v))
                return false;
            int32_t n;
            // Negative numbers are refused, so the -1 that means "run until closed" is reached
            // only by leaving --frames out.
            if (!parseCount(v.c_str(), &n)) {
                *error = name + " wants a whole number of at least 0, not \"" + v + "\"";
                return false;
            }
            (name == "--frames" ? out->frames : name == "--step" ? out->stepMs : out->frameMs) = n;
        } else if (name == "--script") {
            if (!takeValue(&out->script))
                return false;
        } else if (name == "--capture") {
            if (!takeValue(&out->capture))
                return false;
        } else if (name == "--data") {
            if (!takeValue(&out->data))
                return false;
        } else if (name == "--audio") {
            if (!takeValue(&out->audio))
                return false;
            // The size test refuses a bare "wav:", which names no file.
            if (out->audio != "sdl" && out->audio != "null" &&
                !(out->audio.compare(0, 4, "wav:") == 0 && out->audio.size() > 4)) {
                *error = "--audio wants sdl, null or wav:FILE, not \"" + out->audio + "\"";
                return false;
            }
        } else {
            // The whole word is kept, not the split name, so an unknown "--foo=1" reaches the game
            // uncut and is no error.
            out->rest.push_back(a);
        }
    }
    return true;
}

void tscPrintPortHelp(FILE* out, const char* program) {
    // The text is a printf format, so a literal percent sign added to it must be doubled.
    std::fprintf(out,
                 "Usage: %s [options]\n"
                 "\n"
                 "Options:\n"
                 "  --headless        run without a window (also chosen when no display is available)\n"
                 "  --frames N        quit after N frames (an orderly close)\n"
                 "  --step MS         headless: the clock advances MS milliseconds per frame and the\n"
                 "                    date is fixed, so scripted runs repeat exactly\n"
                 "  --frame-ms MS     headless on the real clock: each frame lasts at least MS\n"
                 "                    milliseconds (by default frames run as fast as they can)\n"
                 "  --script FILE     play timed input events from FILE\n"
                 "  --capture DIR     write every presented frame to DIR as frame_NNNNNN.tga, numbered\n"
                 "                    from 1 (DIR is made when missing)\n"
                 "  --audio OUT       sound output: sdl, null or wav:FILE (default: null when the\n"
                 "                    run is headless, sdl in a window)\n"
                 "  --data DIR        read the game data from DIR (default: the program's folder)\n"
                 "  --help            show this text\n"
                 "\n"
                 "Script lines: <frame> key down|up <key> | char <code> | mouse down|move|up <x> <y>\n"
                 "              | focus lost|gained | close        ('#' starts a comment)\n",
                 program);
}

// Adds no quotes, so an argument that contains a space cannot be told from two arguments
// afterwards.
std::string tscJoinCommandLine(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) {
        if (!s.empty())
            s += ' ';
        s += a;
    }
    return s;
}

const TScPortOptions& tscPortOptions() {
    return g_options;
}

// Worked out anew on each call. Trailing slashes go, so "/data//" becomes "/data", while a lone
// "/" is kept.
std::string tscPortDataRoot() {
    std::string root = g_options.data;
    if (root.empty()) {
        char path[4096];
        // readlink does not terminate its result; the byte held back here is where the 0 goes.
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n > 0) {
            path[n] = 0;
            root = path;
            // Cuts off the program's own name: "/opt/game/run" gives "/opt/game".
            size_t slash = root.rfind('/');
            root = slash == std::string::npos ? "." : root.substr(0, slash);
        } else {
            root = ".";
        }
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// The folder and script checks come before any backend is made, so a refusal has no backend to
// undo. The result comes from new and no pointer to it is kept here.
TScPlatform* tscCreatePlatform(const TScPortOptions& options, std::string* error) {
    // Stored before the checks, so the accessors show these options even when null is returned.
    g_options = options;
    if (!options.data.empty() && !checkFolder("data folder", options.data, false, error))
        return nullptr;
    std::vector<TScScriptEvent> script;
    if (!options.script.empty() && !tscLoadInputScript(options.script.c_str(), &script, error)) {
        *error = "script " + options.script + ": " + *error;
        return nullptr;
    }
    // Made last, so that a run refused for another reason leaves no folder behind.
    if (!options.capture.empty() && !checkFolder("capture folder", options.capture, true, error))
        return nullptr;

    // Both backends are handled through this base type, so the settings at the end apply to
    // whichever was made.
    TScScriptedPlatform* platform = nullptr;
    std::string why = "no display: DISPLAY and WAYLAND_DISPLAY are not set";
    const char* display = std::getenv("DISPLAY");
    if (!display)
        display = std::getenv("WAYLAND_DISPLAY");
    if (!options.headless && display) {
        auto* sdl = new TScSdlPlatform();
        std::string reason;
        // The display is questioned only after open succeeds; whichever step fails leaves its text
        // for the fallback message.
        if (sdl->open(&reason) && sdl->hasUsableDisplay(&reason)) {
            platform = sdl;
        } else {
            delete sdl;
            why = std::string("the display \"") + display + "\" cannot be used: " + reason;
        }
    }
    if (!platform) {
        // A window that shows nothing would only spin: say so and run as without a display.
        if (!options.headless)
            std::fprintf(stderr, "boltrun: %s; running headless (stop it with Ctrl-C)\n", why.c_str());
        // Goes into the shared copy because `options` is const. The audio default below reads it
        // there, so a fallback run becomes silent as well.
        g_options.headless = true;
        auto* headless = new TScHeadlessPlatform(options.stepMs);
        headless->setLeastFrameTime(options.frameMs);
        platform = headless;
        TScHeadlessPlatform::closeOnSignals();
    }
    // An explicit choice wins; a headless run (asked for or fallen back to) is silent by default.
    if (g_options.audio.empty())
        g_options.audio = g_options.headless ? "null" : "sdl";
    // Follows the default above, so the backend never receives an empty choice.
    platform->setAudioOutput(g_options.audio);
    platform->setScript(std::move(script));
    platform->setFrameLimit(options.frames);
    platform->setCaptureFolder(options.capture);
    return platform;
}
