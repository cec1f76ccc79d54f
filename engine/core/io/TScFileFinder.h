#pragma once
// Lists the names that match a wildcard pattern: the entries of the mounted libraries (merged
// list order) and then the entries of the data root folder (the executable's folder unless the
// data root was set elsewhere), in the order the system returns them. Folders and the special
// entries "." and ".." are reported like files. The owner deletes the finder when done; the
// pattern must outlive it, and libraries must not be mounted or cleared while it lives.

#include <cstdint>

struct TScCflEntry;
struct TScDiskScan;

enum TScFindFlags : uint32_t {
    TSC_FIND_DISK = 1,           // list the data root folder
    TSC_FIND_LIBRARIES = 2,      // list the mounted libraries
    TSC_FIND_SKIP_SHADOWED = 4,  // skip a disk name that a library entry of exactly that name shadows
    TSC_FIND_NO_CASE = 8,        // match without regard to ASCII case
};

class TScFileFinder {
public:
    // Null when out of memory.
    static TScFileFinder* begin(const char* pattern, uint32_t flags);
    ~TScFileFinder();

    // The next matching name, or null. A library name belongs to the library set; a disk name
    // stays valid until the next step or the finder's end.
    const char* next();
    // The next name without matching.
    const char* nextRaw();

private:
    TScFileFinder() = default;
    TScFileFinder(const TScFileFinder&) = delete;
    TScFileFinder& operator=(const TScFileFinder&) = delete;

    const TScCflEntry* libraryCursor = nullptr;
    uint32_t flags = 0;
    TScDiskScan* diskScan = nullptr;
    const char* pattern = nullptr;
};

// The scan of the data root folder behind TSC_FIND_DISK; null when out of memory.
TScDiskScan* tscDiskScanOpen();
// The next entry name (owned by the scan, replaced at every step), or null at the end.
const char* tscDiskScanNext(TScDiskScan* scan);
void tscDiskScanClose(TScDiskScan* scan);
