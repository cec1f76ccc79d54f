/*
 * Walks names from two sources in turn and hands back those that fit a wildcard. begin() prepares
 * the sources its flags ask for, next() filters what nextRaw() supplies, and nextRaw() drains the
 * library list before it steps the folder scan. The scan opens its folder lazily, so the data root
 * that counts is the one current at the first disk step, not at begin().
 */
#include "engine/core/io/TScFileFinder.h"

#include <dirent.h>

#include <new>

#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/text/TScString.h"

struct TScDiskScan {
    DIR* handle = nullptr;  // opened at the first step
    bool finished = false;
    char* current = nullptr;
};

TScDiskScan* tscDiskScanOpen() {
    return new (std::nothrow) TScDiskScan();
}

const char* tscDiskScanNext(TScDiskScan* scan) {
    if (!scan || scan->finished)
        return nullptr;
    if (!scan->handle) {
        char* root = TScFileSystem::currentDataRoot();
        scan->handle = root ? opendir(root) : nullptr;
        delete[] root;
        if (!scan->handle) {
            scan->finished = true;
            return nullptr;
        }
    }
    const dirent* entry = readdir(scan->handle);
    // The copy keeps the name independent of readdir's own storage. A failed copy ends the scan
    // just as the last entry does.
    char* name = entry ? tscStrdup(entry->d_name) : nullptr;
    delete[] scan->current;
    scan->current = name;
    if (!name)
        scan->finished = true;
    return name;
}

void tscDiskScanClose(TScDiskScan* scan) {
    if (!scan)
        return;
    if (scan->handle)
        closedir(scan->handle);
    delete[] scan->current;
    delete scan;
}

TScFileFinder* TScFileFinder::begin(const char* pattern, uint32_t flags) {
    TScFileFinder* finder = new (std::nothrow) TScFileFinder();
    if (!finder)
        return nullptr;
    finder->pattern = pattern;
    finder->flags = flags;
    if ((flags & TSC_FIND_DISK) && !(finder->diskScan = tscDiskScanOpen())) {
        delete finder;
        return nullptr;
    }
    if (flags & TSC_FIND_LIBRARIES) {
        const TScCflSet* set = TScFileSystem::currentLibraries();
        finder->libraryCursor = set ? set->getEntries() : nullptr;
    }
    return finder;
}

TScFileFinder::~TScFileFinder() {
    tscDiskScanClose(diskScan);
}

const char* TScFileFinder::nextRaw() {
    if (libraryCursor) {
        const char* name = libraryCursor->name;
        libraryCursor = libraryCursor->next;
        return name;
    }
    // The set is fetched whether or not libraries are listed, so a disk-only search can still skip
    // shadowed names.
    const TScCflSet* set = TScFileSystem::currentLibraries();
    // Without TSC_FIND_DISK the scan is null, and tscDiskScanNext() then returns null at once.
    for (const char* name; (name = tscDiskScanNext(diskScan));) {
        if ((flags & TSC_FIND_SKIP_SHADOWED) && set && set->exists(name))
            continue;
        return name;
    }
    return nullptr;
}

const char* TScFileFinder::next() {
    const bool noCase = (flags & TSC_FIND_NO_CASE) != 0;
    for (const char* name; (name = nextRaw());) {
        if (noCase ? tscWildcardMatchNoCase(pattern, name) : tscWildcardMatch(pattern, name))
            return name;
    }
    return nullptr;
}
