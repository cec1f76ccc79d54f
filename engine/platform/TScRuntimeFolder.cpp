/*
 * Chooses the folder for per-user session files, marks names with the user id where that folder is
 * shared, and makes or checks a private folder. Folder and name follow the same environment
 * variable, so a path is built by joining the two.
 */
#include "engine/platform/TScRuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::string tscRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return runtime;
    return "/tmp";
}

std::string tscRuntimeName(const std::string& name) {
    if (tscRuntimeFolder() == "/tmp")
        return name + "-" + std::to_string(getuid());
    return name;
}

bool tscPrivateFolder(const std::string& path, std::string* why) {
    if (path.empty() || path[0] != '/') {
        if (why)
            *why = "\"" + path + "\" is not an absolute path";
        return false;
    }
    // An existing path is no failure here: it goes on to the checks below, since mkdir leaves its
    // mode alone.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        if (why)
            *why = "cannot make \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    // lstat: a link planted in a shared folder must not lead our files elsewhere.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (why)
            *why = "cannot read \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    // Mode 0750 & 077 leaves 050, so it is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
        if (why)
            *why = "\"" + path + "\" is not a folder of this user closed to others (mode 0700)";
        return false;
    }
    return true;
}
