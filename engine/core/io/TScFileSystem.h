#pragma once
// The file-resolution state that the engine context owns: the default file source, the working
// directory, the data root and the library set that file lookups read through. The context makes
// one and installs it with setCurrent(); without one, lookups use source 1, no working
// directory, the executable's folder as data root, and no libraries.
//
// Names resolve as follows: the working directory (when set) is joined in front, and the joined
// name resolves inside the data root; absolute names (a leading "//" included), drive letters,
// ".." components and backslashes are refused, since any name may come from data. The program's
// own host paths never pass through here: they go to the file operations with
// TSC_FILE_SOURCE_HOST.

#include <cstdint>

class TScCflSet;

class TScFileSystem {
public:
    TScFileSystem() = default;
    ~TScFileSystem();

    int32_t getDefaultFileSource() const { return defaultFileSource; }
    // Accepts sources 1-4; false (unchanged) otherwise.
    bool setDefaultFileSource(int32_t source);
    // A copy is kept; null clears. False when out of memory.
    bool setWorkingDirectory(const char* directory);
    const char* getWorkingDirectory() const { return workingDirectory; }
    // The folder relative names resolve in; null returns to the executable's folder.
    bool setDataRoot(const char* directory);
    const char* getDataRoot() const { return dataRoot; }
    // The per-user folder that saves and logs go to (a host path); a copy is kept, null clears.
    bool setUserDataFolder(const char* folder);
    const char* getUserDataFolder() const { return userDataFolder; }
    // Not owned: the context owns the set.
    void setLibrarySet(TScCflSet* set) { librarySet = set; }
    TScCflSet* getLibrarySet() const { return librarySet; }

    static TScFileSystem* getCurrent();
    static void setCurrent(TScFileSystem* fileSystem);

    // Source 0 replaced by the current default.
    static int32_t resolveSource(int32_t source);
    // The current library set, or null.
    static TScCflSet* currentLibraries();
    // Working directory joined with the name (new text), or null.
    static char* joinWorkingDirectory(const char* name);
    // The host path a data name opens on disk (new text), or null when the name is refused.
    static char* resolveDiskPath(const char* name);
    // The folder relative names resolve in (new text, ends with '/'), or null.
    static char* currentDataRoot();
    // $XDG_DATA_HOME/<appName>, else $HOME/.local/share/<appName> (new text), or null.
    static char* defaultUserDataFolder(const char* appName);
    // The host path of `name` inside the current per-user folder, for the file operations with
    // TSC_FILE_SOURCE_HOST, after creating the folder (mode 0700) when it is missing. Null without
    // a folder, for a name that is not a safe relative name, or when the folder cannot be made.
    static char* userDataName(const char* name);
    // True for a relative name without ".." components, backslashes or a drive letter.
    static bool isSafeDataName(const char* name);

private:
    TScFileSystem(const TScFileSystem&) = delete;
    TScFileSystem& operator=(const TScFileSystem&) = delete;

    int32_t defaultFileSource = 1;
    char* workingDirectory = nullptr;
    char* dataRoot = nullptr;
    char* userDataFolder = nullptr;
    TScCflSet* librarySet = nullptr;
};

// The executable's folder followed by `relativePath` (new text), or null. '/' separators stay.
char* tscWinceGetExePath(const char* relativePath);
