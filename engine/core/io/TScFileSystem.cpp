/*
 * Turns names into host paths and keeps the state this depends on in one installed object, which
 * the static functions reach through g_current. On the disk route a name gets the working
 * directory in front, is checked as a whole by isSafeDataName(), and is then put behind the data
 * root or the executable's folder. Built paths come back as new[] text that the caller must
 * delete[], and null stands for refusal as well as lack of memory.
 */
#include "engine/core/io/TScFileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/text/TScString.h"

namespace {

TScFileSystem* g_current = nullptr;

// The copy is made before the old text is freed, so a failure leaves the slot as it was, and
// `text` may even be the slot's own text. Null skips the copy and clears the slot.
bool replaceText(char*& slot, const char* text) {
    char* copy = nullptr;
    if (text && !(copy = tscStrdup(text)))
        return false;
    delete[] slot;
    slot = copy;
    return true;
}

// a + (separator when a does not end in '/') + b, as new text; null when out of memory or the
// result would not fit a host path.
char* joinPaths(const char* a, const char* b) {
    // "/data" and "a.png" give 5 + 1 + 5 = 11 characters plus the terminator. An empty `b` still
    // gets the separator, so "/data" becomes "/data/", which some callers rely on.
    const size_t na = std::strlen(a), nb = std::strlen(b);
    const bool slash = na > 0 && a[na - 1] != '/';
    const size_t n = na + (slash ? 1 : 0) + nb;
    if (n >= PATH_MAX)
        return nullptr;
    char* out = new (std::nothrow) char[n + 1];
    if (!out)
        return nullptr;
    std::memcpy(out, a, na);
    if (slash)
        out[na] = '/';
    std::memcpy(out + na + (slash ? 1 : 0), b, nb + 1);
    return out;
}

}  // namespace

TScFileSystem::~TScFileSystem() {
    // Destroying a file system that has already been replaced must leave its successor installed.
    if (g_current == this)
        g_current = nullptr;
    delete[] workingDirectory;
    delete[] dataRoot;
    delete[] userDataFolder;
}

bool TScFileSystem::setDefaultFileSource(int32_t source) {
    if (source < 1 || source > 4)
        return false;
    defaultFileSource = source;
    return true;
}

bool TScFileSystem::setWorkingDirectory(const char* directory) {
    return replaceText(workingDirectory, directory);
}

bool TScFileSystem::setDataRoot(const char* directory) {
    return replaceText(dataRoot, directory);
}

bool TScFileSystem::setUserDataFolder(const char* folder) {
    return replaceText(userDataFolder, folder);
}

TScFileSystem* TScFileSystem::getCurrent() {
    return g_current;
}
void TScFileSystem::setCurrent(TScFileSystem* fileSystem) {
    g_current = fileSystem;
}

int32_t TScFileSystem::resolveSource(int32_t source) {
    if (source != 0)
        return source;
    return g_current ? g_current->defaultFileSource : 1;
}

TScCflSet* TScFileSystem::currentLibraries() {
    return g_current ? g_current->librarySet : nullptr;
}

char* TScFileSystem::joinWorkingDirectory(const char* name) {
    if (!name)
        return nullptr;
    const char* wd = g_current ? g_current->workingDirectory : nullptr;
    return wd ? joinPaths(wd, name) : tscStrdup(name);
}

bool TScFileSystem::isSafeDataName(const char* name) {
    if (!name || !*name || name[0] == '/')
        return false;
    if (std::strchr(name, '\\'))
        return false;
    // Setting bit 0x20 folds ASCII capitals to small letters: 'C' (0x43) becomes 'c' (0x63), so
    // "C:x" is refused like "c:x".
    if (((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z') && name[1] == ':')
        return false;
    for (const char* p = name; *p;) {
        const char* end = std::strchr(p, '/');
        const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // Only a component of exactly two dots is refused: "a/../b" fails, while "a..b" and "..."
        // pass.
        if (len == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p += len;
        if (*p == '/')
            ++p;
    }
    return true;
}

char* TScFileSystem::resolveDiskPath(const char* name) {
    char* joined = joinWorkingDirectory(name);
    if (!joined)
        return nullptr;
    // The check runs on the joined text, so an absolute working directory or one with ".." is
    // refused too.
    if (!isSafeDataName(joined)) {
        delete[] joined;
        return nullptr;
    }
    char* path = nullptr;
    const char* root = g_current ? g_current->dataRoot : nullptr;
    if (root) {
        path = joinPaths(root, joined);
    } else {
        path = tscWinceGetExePath(joined);
    }
    delete[] joined;
    return path;
}

char* TScFileSystem::currentDataRoot() {
    const char* root = g_current ? g_current->dataRoot : nullptr;
    return root ? joinPaths(root, "") : tscWinceGetExePath("");
}

char* TScFileSystem::defaultUserDataFolder(const char* appName) {
    // The name has to be a single component. This only composes text; userDataName() creates
    // folders on use.
    if (!isSafeDataName(appName) || std::strchr(appName, '/'))
        return nullptr;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // XDG rules: a relative value is ignored.
    if (xdg && xdg[0] == '/')
        return joinPaths(xdg, appName);
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return nullptr;
    char* share = joinPaths(home, ".local/share");
    char* folder = share ? joinPaths(share, appName) : nullptr;
    delete[] share;
    return folder;
}

char* TScFileSystem::userDataName(const char* name) {
    const char* folder = g_current ? g_current->userDataFolder : nullptr;
    if (!folder || !isSafeDataName(name))
        return nullptr;
    // Every missing folder on the way is created private to the user.
    char* path = joinPaths(folder, "");
    if (!path)
        return nullptr;
    // Cuts the path at each '/' in turn and makes that prefix: "/home/u/app/" makes "/home",
    // "/home/u" and "/home/u/app", and EEXIST lets existing ones pass. The trailing '/' from
    // joinPaths() gets the last folder made, and starting at path + 1 steps over the leading '/',
    // whose prefix would be empty.
    for (char* p = path + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = '\0';
        const bool ok = ::mkdir(path, 0700) == 0 || errno == EEXIST;
        *p = '/';
        if (!ok) {
            delete[] path;
            return nullptr;
        }
    }
    char* full = joinPaths(path, name);
    delete[] path;
    return full;
}

char* tscWinceGetExePath(const char* relativePath) {
    if (!relativePath)
        return nullptr;
    char exe[PATH_MAX];
    // readlink() writes no terminator, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0)
        return nullptr;
    exe[n] = '\0';
    char* slash = std::strrchr(exe, '/');
    if (slash) {
        // Cutting after the last '/' keeps the separator: "/opt/game/run" with "a.png" gives
        // "/opt/game/a.png".
        slash[1] = '\0';
    } else {
        exe[0] = '\0';
    }
    const size_t ne = std::strlen(exe), nr = std::strlen(relativePath);
    if (ne + nr >= PATH_MAX)
        return nullptr;
    char* out = new (std::nothrow) char[ne + nr + 1];
    if (!out)
        return nullptr;
    std::memcpy(out, exe, ne);
    std::memcpy(out + ne, relativePath, nr + 1);
    return out;
}
