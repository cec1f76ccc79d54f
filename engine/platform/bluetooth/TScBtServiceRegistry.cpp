/*
 * Keeps service registrations as files in the adapter's folder, which is the state all processes
 * share; in memory there is only a serial number for temporary names. A registration checks the
 * caller's block, clears out entries of ended processes, writes the new entry under a temporary
 * name and links it to the lowest free handle. A lookup scans the folder and decodes the SDP
 * record of each candidate. Both rely on the same reading of entry files and on the same test of
 * the owner, which compares process id and start time with /proc.
 */
#include "engine/platform/bluetooth/TScBtServiceRegistry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/platform/TScPosixSockets.h"
#include "engine/platform/bluetooth/TScBtAdapter.h"
#include "engine/platform/bluetooth/TScSdpRecord.h"

namespace {
// Handles are tried upwards from 1; a folder never holds anywhere near this many records.
constexpr uint32_t kMaxHandle = 4096;
// The size a query set must state in its size field; setService refuses any other.
constexpr uint32_t kQuerySetSize = 60;

// Tells apart the temporary files of registrations made by one process; the process id in the name
// tells processes apart.
std::atomic<uint32_t> g_tempSerial{0};

int32_t fail(TScSocketApi* errors, int32_t code) {
    errors->setLastError(code);
    return -1;
}

// Built byte by byte, so p needs no alignment and the host's byte order does not matter.
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The handle a registry file name stands for: "svc-" eight lower-case hexadecimal digits ".rec".
bool handleOfName(const char* name, uint32_t* handle) {
    // The length test comes first, so that name + 12 lies inside the string. "svc-0000001a.rec"
    // passes (4 + 8 + 4 characters) and gives handle 26.
    if (std::strlen(name) != 16 || std::strncmp(name, "svc-", 4) != 0 || std::strcmp(name + 12, ".rec") != 0)
        return false;
    uint32_t value = 0;
    for (int32_t i = 4; i < 12; ++i) {
        const char c = name[i];
        if (c >= '0' && c <= '9')
            value = value << 4 | static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value << 4 | static_cast<uint32_t>(c - 'a' + 10);
        else
            return false;
    }
    *handle = value;
    return true;
}

bool writeAll(int fd, const uint8_t* data, int32_t size) {
    // A write may take fewer bytes than offered, so the rest is offered again until nothing is
    // left.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too; retrying it could loop without progress.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<int32_t>(n);
    }
    return true;
}

// Removes the entries of processes that have ended.
void pruneDead(const TScBtAdapter& adapter) {
    DIR* dir = opendir(adapter.folder.c_str());
    if (!dir)
        return;
    TScBtRegistryEntry* entry = new (std::nothrow) TScBtRegistryEntry;
    // Without memory for the entry the loop is skipped, but the directory is still closed below.
    while (const dirent* d = entry ? readdir(dir) : nullptr) {
        uint32_t handle = 0;
        if (!handleOfName(d->d_name, &handle))
            continue;
        const std::string path = adapter.servicePath(handle);
        // A file that does not parse is left alone, since its owner cannot be told.
        if (TScBtServiceRegistry::readEntry(path, entry) && !TScBtServiceRegistry::isOwnerAlive(*entry))
            ::unlink(path.c_str());
    }
    delete entry;
    closedir(dir);
}

int32_t registerRecord(TScSocketApi* errors, const TScBtAdapter& adapter, const uint8_t* record,
                       int32_t length, uint32_t* handle) {
    TScBtRegistryEntry* entry = new (std::nothrow) TScBtRegistryEntry;
    uint8_t* image = new (std::nothrow) uint8_t[TScBtRegistryEntry::MAX_SIZE];
    int32_t size = -1;
    // size stays -1 when memory, the owner's start time or the image cannot be had, so the single
    // test below covers all of these.
    if (entry && image && TScBtServiceRegistry::describeThisProcess(entry)) {
        entry->device = adapter.device;
        entry->recordLength = length;
        // This copy comes before write checks the length, so it depends on setService having
        // limited length to 1 to MAX_RECORD.
        std::memcpy(entry->record, record, static_cast<size_t>(length));
        size = entry->write(image, TScBtRegistryEntry::MAX_SIZE);
    }
    if (size < 0) {
        delete entry;
        delete[] image;
        return fail(errors, TSC_WSAENOBUFS);
    }
    // Written aside first, then linked under the first free handle: link never replaces a file,
    // so two processes cannot take one handle, and readers never see half an entry.
    const std::string temp =
        adapter.folder + "/tmp-" + std::to_string(getpid()) + "-" + std::to_string(g_tempSerial.fetch_add(1));
    int32_t result = -1;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        result = fail(errors, TScPosixSockets::errorFromErrno(errno));
    } else {
        const bool written = writeAll(fd, image, size);
        // The close is the left operand so that it runs even after a failed write. Its own failure
        // counts as well, because a write error may be reported only then.
        if (::close(fd) != 0 || !written) {
            result = fail(errors, TSC_WSAENOBUFS);
        } else {
            // This is the outcome when all handles are taken; the loop replaces it on a successful
            // link or another error.
            result = fail(errors, TSC_WSAENOBUFS);
            // With handles 1 and 3 in use, 1 fails with EEXIST and 2 is taken.
            for (uint32_t h = 1; h <= kMaxHandle; ++h) {
                // The link gives the finished file a second name, so removing the temporary name
                // afterwards leaves the entry in place.
                if (::link(temp.c_str(), adapter.servicePath(h).c_str()) == 0) {
                    *handle = h;
                    result = 0;
                    break;
                }
                // Only EEXIST means that this handle is taken; any other error ends the search.
                if (errno != EEXIST) {
                    result = fail(errors, TScPosixSockets::errorFromErrno(errno));
                    break;
                }
            }
        }
        ::unlink(temp.c_str());
    }
    delete entry;
    delete[] image;
    return result;
}
}  // namespace

int32_t TScBtServiceRegistry::setService(TScSocketApi* errors, const TScServiceQuerySet* query,
                                         int32_t operation, uint32_t) {
    // The blob must cover everything before the record; the record itself is measured only for a
    // registration.
    if (!query || query->size != kQuerySetSize || query->nameSpace != TSC_NS_BTH || !query->blob ||
        query->blobSize < static_cast<uint32_t>(TSC_BTH_SERVICE_RECORD))
        return fail(errors, TSC_WSAEINVAL);
    const uint8_t* block = query->blob;
    // The block's version and handle fields must hold fixed markers; the actual version and handle
    // are taken from the query set.
    if (readU32(block + TSC_BTH_SERVICE_VERSION_REF) != TSC_BTH_REF_VERSION ||
        query->sdpVersion != TSC_BTH_SDP_VERSION ||
        readU32(block + TSC_BTH_SERVICE_HANDLE_REF) != TSC_BTH_REF_HANDLE || !query->recordHandle)
        return fail(errors, TSC_WSAEINVAL);
    TScBtAdapter adapter;
    int32_t error = 0;
    if (!TScBtAdapter::current(&adapter, &error))
        return fail(errors, error);

    // A deletion reads *recordHandle, while a registration writes the new handle there. The
    // block's record is not looked at here.
    if (operation == TSC_RNRSERVICE_DELETE) {
        if (::unlink(adapter.servicePath(*query->recordHandle).c_str()) == 0)
            return 0;
        return fail(errors,
                    errno == ENOENT ? TSC_WSASERVICE_NOT_FOUND : TScPosixSockets::errorFromErrno(errno));
    }
    if (operation != TSC_RNRSERVICE_REGISTER)
        return fail(errors, TSC_WSAEINVAL);
    // blobSize was found to be at least the record's offset above, so the subtraction cannot wrap,
    // whereas adding the offset to a huge length could.
    const uint32_t length = readU32(block + TSC_BTH_SERVICE_RECORD_LENGTH);
    if (length < 1 || length > static_cast<uint32_t>(TScBtRegistryEntry::MAX_RECORD) ||
        length > query->blobSize - static_cast<uint32_t>(TSC_BTH_SERVICE_RECORD))
        return fail(errors, TSC_WSAEINVAL);
    // Pruning comes first so that the handles of ended processes are free again for this
    // registration.
    pruneDead(adapter);
    return registerRecord(errors, adapter, block + TSC_BTH_SERVICE_RECORD, static_cast<int32_t>(length),
                          query->recordHandle);
}

bool TScBtServiceRegistry::find(const uint8_t classId[16], uint64_t* device, int32_t* channel) {
    TScBtAdapter adapter;
    int32_t error = 0;
    if (!TScBtAdapter::current(&adapter, &error))
        return false;
    DIR* dir = opendir(adapter.folder.c_str());
    if (!dir)
        return false;
    TScBtRegistryEntry* entry = new (std::nothrow) TScBtRegistryEntry;
    bool found = false;
    uint32_t best = 0;
    // The directory is read in no particular order, so the lowest match so far is kept. With
    // matching handles 5, 2 and 9 met in that order, 5 is taken, 2 replaces it and 9 is skipped
    // without opening its file.
    while (const dirent* d = entry ? readdir(dir) : nullptr) {
        uint32_t handle = 0;
        TScSdpService service;
        if (!handleOfName(d->d_name, &handle) || (found && handle >= best) ||
            !readEntry(adapter.servicePath(handle), entry) || !isOwnerAlive(*entry) ||
            !tscSdpReadService(entry->record, entry->recordLength, &service) ||
            std::memcmp(service.classId, classId, 16) != 0)
            continue;
        found = true;
        best = handle;
        *device = entry->device;
        *channel = service.channel;
    }
    delete entry;
    closedir(dir);
    return found;
}

bool TScBtServiceRegistry::readEntry(const std::string& path, TScBtRegistryEntry* out) {
    // O_NONBLOCK keeps the open from waiting when the name belongs to a FIFO, and O_NOFOLLOW
    // refuses a symbolic link; the fstat below then admits regular files only.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    uint8_t* data = nullptr;
    bool ok = false;
    // One byte more than the largest entry is read, so an oversized file is seen as such.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= TScBtRegistryEntry::MAX_SIZE &&
        (data = new (std::nothrow) uint8_t[TScBtRegistryEntry::MAX_SIZE + 1])) {
        int32_t size = 0;
        for (;;) {
            // The total never exceeds 1057 bytes, the size of the buffer, even when the file grows
            // after the fstat.
            const ssize_t n =
                ::read(fd, data + size, static_cast<size_t>(TScBtRegistryEntry::MAX_SIZE + 1 - size));
            if (n < 0 && errno == EINTR)
                continue;
            // End of file and a read error both end the loop; parse then decides whether the bytes
            // so far make a whole entry.
            if (n <= 0)
                break;
            size += static_cast<int32_t>(n);
            if (size > TScBtRegistryEntry::MAX_SIZE)
                break;
        }
        ok = out->parse(data, size);
    }
    delete[] data;
    ::close(fd);
    return ok;
}

bool TScBtServiceRegistry::describeThisProcess(TScBtRegistryEntry* entry) {
    entry->ownerPid = static_cast<uint32_t>(getpid());
    return processStartTime(entry->ownerPid, &entry->ownerStart);
}

// Process id and start time must both match: an entry of process 700 started at tick 5000 counts
// as dead once 700 is a process started at tick 9000. Id 0 is never alive.
bool TScBtServiceRegistry::isOwnerAlive(const TScBtRegistryEntry& entry) {
    uint64_t start = 0;
    return entry.ownerPid > 0 && processStartTime(entry.ownerPid, &start) && start == entry.ownerStart;
}

bool TScBtServiceRegistry::processStartTime(uint32_t pid, uint64_t* out) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    char text[1024];
    // One byte is kept back for the terminating zero that the string searches below need.
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    // The command name in parentheses may hold anything, spaces and ')' included: fields are
    // counted from the last ')'. The start time is field 22, the 20th after the name.
    const char* p = std::strrchr(text, ')');
    if (!p)
        return false;
    // p starts on the ')'. The first pass stops at the space before field 3, the twentieth at the
    // space before field 22.
    for (int32_t field = 0; field < 20; ++field) {
        p = std::strchr(p + 1, ' ');
        if (!p)
            return false;
    }
    char* end = nullptr;
    const unsigned long long start = std::strtoull(p + 1, &end, 10);
    // No digits were found; *out is left untouched, as on the other failures.
    if (end == p + 1)
        return false;
    *out = start;
    return true;
}
