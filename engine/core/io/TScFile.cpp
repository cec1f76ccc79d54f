/*
 * Turns names into open files, whole-file buffers or disk operations, and moves typed
 * little-endian data through the open ones. A name becomes a host path in diskPath or is asked of
 * the current library set, whose loaded entries are wrapped as memory files. The typed readers and
 * writers use the virtual read, write, seek and tell, so they work the same over a stdio stream or
 * a buffer. Files live on the heap and delete themselves in close, so no pointer may be used after
 * it. writeSafely combines these parts: new file, sync, checked close, rename.
 */
#include "engine/core/io/TScFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/text/TScString.h"

namespace {

FILE* asStream(void* p) {
    return static_cast<FILE*>(p);
}

// The mode may hold any of these letters at any place, so "r+b" counts as writing although it
// starts with r.
bool isWritingMode(const char* mode) {
    return std::strpbrk(mode, "+aAwW") != nullptr;
}

TScFile* openFromLibraries(const char* name, const char* mode) {
    TScCflSet* set = TScFileSystem::currentLibraries();
    if (!set || isWritingMode(mode))
        return nullptr;
    uint32_t size = 0;
    uint8_t* data = set->load(name, &size);
    if (!data)
        return nullptr;
    // The memory file takes the loaded array over only when it is created; if that fails the array
    // still belongs here and is freed below.
    TScFile* file = TScMemoryFile::create(name, data, static_cast<int32_t>(size));
    if (!file)
        delete[] data;
    return file;
}

// 16-bit units up to a zero unit or the end of the data, into a new[] array of T (a char keeps
// each unit's low byte); the terminator is consumed when there is one.
template <class T>
T* readUnitString(TScFile& file) {
    // Works in two passes: count the units, go back to the start, then read them into an array of
    // exactly count + 1. For the units 0x41, 0x42, 0 the count is 2, three elements are allocated,
    // and a last read steps over the zero unit so that the next reader starts behind it.
    const int32_t start = file.tell();
    if (start < 0)
        return nullptr;
    uint32_t count = 0;
    uint16_t unit = 0;
    bool terminated = false;
    while (file.readUInt16(&unit) == 1) {
        if (unit == 0) {
            terminated = true;
            break;
        }
        ++count;
    }
    if (file.seek(start, 0) != 0)
        return nullptr;
    T* text = new (std::nothrow) T[count + 1];
    if (!text)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (file.readUInt16(&unit) != 1) {
            // A second pass that ends early shortens the text to the units actually read, so the
            // terminator below still lands right after them.
            count = i;
            break;
        }
        text[i] = static_cast<T>(sizeof(T) == 1 ? unit & 0xFF : unit);
    }
    text[count] = 0;
    if (terminated)
        file.readUInt16(&unit);
    return text;
}

// The host path a disk operation works on (new text), or null when the name is refused.
char* diskPath(const char* name, int32_t source) {
    // Every source except the host one goes through the file system's name resolution. A host name
    // is only copied, and an empty or null one is refused. Callers free the result with delete[].
    if (source != TSC_FILE_SOURCE_HOST)
        return TScFileSystem::resolveDiskPath(name);
    return name && *name ? tscStrdup(name) : nullptr;
}

// The disk file's whole content; null when it does not open or does not read completely.
uint8_t* loadDisk(const char* name, int32_t source, uint32_t* outSize, bool* opened) {
    *opened = false;
    // The opened flag tells a missing file from one that opened but could not be read, a
    // difference the null result cannot carry. loadFile needs it to decide whether the libraries
    // may be tried.
    TScFile* file = TScFile::openDisk(name, "rb", source);
    if (!file)
        return nullptr;
    *opened = true;
    uint8_t* data = nullptr;
    if (file->seek(0, 2) == 0) {
        const int32_t size = file->tell();
        // tell gives -1 for a position beyond INT32_MAX, so a file too large for the 32-bit size
        // is rejected here before anything is allocated.
        if (size >= 0 && file->seek(0, 0) == 0) {
            data = new (std::nothrow) uint8_t[static_cast<uint32_t>(size) + 1];
            // An empty file skips the read, because asking for one item of size zero would return
            // 0 and look like a failure. It still yields a one-byte array holding the terminator.
            if (data && size > 0 && file->read(data, static_cast<uint32_t>(size), 1) != 1) {
                delete[] data;
                data = nullptr;
            }
            if (data) {
                data[size] = 0;
                *outSize = static_cast<uint32_t>(size);
            }
        }
    }
    file->close();
    return data;
}

uint8_t* loadLibrary(const char* name, uint32_t* outSize) {
    TScCflSet* set = TScFileSystem::currentLibraries();
    if (!set)
        return nullptr;
    uint32_t size = 0;
    uint8_t* data = set->load(name, &size);
    if (!data)
        return nullptr;
    // Same shape as a disk load: one zero byte after the content.
    uint8_t* terminated = new (std::nothrow) uint8_t[size + 1u];
    if (terminated) {
        std::memcpy(terminated, data, size);
        terminated[size] = 0;
        *outSize = size;
    }
    // The array from the set is released whether or not the larger copy could be made; the caller
    // sees only the copy or null.
    delete[] data;
    return terminated;
}

int32_t diskSize(const char* name, int32_t source, bool* opened) {
    *opened = false;
    // The size alone cannot tell an empty file from a missing one, since both give 0, so opened
    // reports which it was.
    TScFile* file = TScFile::openDisk(name, "rb", source);
    if (!file)
        return 0;
    *opened = true;
    int32_t size = 0;
    if (file->seek(0, 2) == 0)
        size = file->tell();
    file->close();
    return size < 0 ? 0 : size;
}

// True for a host path inside the current per-user folder.
bool isInUserFolder(const char* path) {
    const TScFileSystem* fs = TScFileSystem::getCurrent();
    const char* folder = fs ? fs->getUserDataFolder() : nullptr;
    if (!folder || !*folder)
        return false;
    size_t n = std::strlen(folder);
    while (n > 1 && folder[n - 1] == '/') --n;
    // Trailing slashes were trimmed so that the next character of the path can be tested. With the
    // folder "/data/user/", n is 10: "/data/user/a.sav" has a slash at index 10 and matches, while
    // "/data/user2/a.sav" has a 2 there and does not.
    return std::strncmp(path, folder, n) == 0 && path[n] == '/';
}

// Saves and logs are the user's own business: what the engine creates in the per-user folder
// only its owner may read.
mode_t creationMode(const char* path, bool folder) {
    // These bits matter only when the file or folder is created; an existing file keeps its own
    // permissions, and the process umask can still remove bits.
    if (isInUserFolder(path))
        return folder ? 0700 : 0600;
    return folder ? 0755 : 0644;
}

// fopen, except that a writing mode refuses to follow a symbolic link at the file.
FILE* openStream(const char* path, const char* mode) {
    if (!std::strpbrk(mode, "wa+"))
        return std::fopen(path, mode);
    // Translates the stdio mode into open flags, because fopen has no portable way to ask for
    // O_NOFOLLOW. "wbx" becomes write-only, create, truncate and exclusive; "r+b" becomes
    // read-write without O_CREAT, so a missing file still fails as it does with fopen.
    int flags = std::strchr(mode, '+') ? O_RDWR : O_WRONLY;
    if (mode[0] == 'w')
        flags |= O_CREAT | O_TRUNC;
    if (mode[0] == 'a')
        flags |= O_CREAT | O_APPEND;
    if (std::strchr(mode, 'x'))
        flags |= O_EXCL;
    const int fd = ::open(path, flags | O_NOFOLLOW | O_CLOEXEC, creationMode(path, false));
    if (fd < 0)
        return nullptr;
    FILE* fp = fdopen(fd, mode);
    // fdopen takes over the descriptor only on success, so a failure must close it here.
    if (!fp)
        ::close(fd);
    return fp;
}

}  // namespace

// ---- disk file --------------------------------------------------------------------------------

TScFile::~TScFile() {
    delete[] name;
}

int32_t TScFile::seek(int32_t offset, int32_t origin) {
    // Origins other than 0, 1 and 2 map to -1, which the check below rejects before stdio sees
    // them.
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0 || !stream)
        return -1;
    return std::fseek(asStream(stream), offset, whence) == 0 ? 0 : -1;
}

int32_t TScFile::tell() {
    if (!stream)
        return -1;
    const long pos = std::ftell(asStream(stream));
    // The interface counts in 32 bits, so a position it cannot express is reported as an error
    // instead of being cut down to a wrong number.
    return (pos < 0 || pos > INT32_MAX) ? -1 : static_cast<int32_t>(pos);
}

int32_t TScFile::getChar() {
    if (!stream)
        return -1;
    const int c = std::fgetc(asStream(stream));
    return c == EOF ? -1 : c;
}

int32_t TScFile::putChar(int32_t byte) {
    if (!stream)
        return -1;
    const int c = std::fputc(byte & 0xFF, asStream(stream));
    return c == EOF ? -1 : c;
}

int32_t TScFile::read(void* buffer, uint32_t itemSize, uint32_t itemCount) {
    if (!stream || !buffer || itemSize == 0)
        return 0;
    // stdio counts whole items only. Callers that need all or nothing pass the byte count as the
    // item size and 1 as the item count: four bytes wanted with three left gives 0, not 3.
    const size_t n = std::fread(buffer, itemSize, itemCount, asStream(stream));
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

int32_t TScFile::write(const void* buffer, uint32_t itemSize, uint32_t itemCount) {
    if (!stream || !buffer || itemSize == 0)
        return 0;
    const size_t n = std::fwrite(buffer, itemSize, itemCount, asStream(stream));
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

void TScFile::close() {
    if (stream)
        std::fclose(asStream(stream));
    stream = nullptr;
    // The destructor frees the name but does not close the stream, so the stream has to be closed
    // before this point.
    delete this;
}

bool TScFile::closeChecked() {
    bool ok = true;
    if (stream) {
        FILE* fp = asStream(stream);
        // The error flag keeps a failed write that a later flush would not repeat.
        ok = std::ferror(fp) == 0;
        // Each call stands to the left of ok, so the flush and the close still run after an
        // earlier failure; with the operands swapped, the short circuit would skip fclose and leak
        // the stream.
        ok = std::fflush(fp) == 0 && ok;
        ok = std::fclose(fp) == 0 && ok;
        stream = nullptr;
    }
    // With the stream pointer cleared, this does not close it a second time; it only deletes the
    // object. The call is virtual, so a memory file also frees its buffer here.
    close();
    return ok;
}

bool TScFile::syncToDisk() {
    FILE* fp = asStream(stream);
    // The order matters: fflush hands the stdio buffer to the system and fsync then waits for the
    // system to store it. An fsync before the flush would miss the bytes still held in the
    // process.
    return fp && std::ferror(fp) == 0 && std::fflush(fp) == 0 && ::fsync(fileno(fp)) == 0;
}

bool TScFile::isEof() {
    return !stream || std::feof(asStream(stream)) != 0;
}

int64_t TScFile::getLength() {
    struct stat st;
    if (!stream || fstat(fileno(asStream(stream)), &st) != 0)
        return -1;
    return st.st_size;
}

int32_t TScFile::readAt(int64_t offset, void* buffer, uint32_t count) {
    if (!stream || !buffer || offset < 0)
        return -1;
    // The result is a signed 32-bit count, so larger requests are cut to what it can report.
    if (count > INT32_MAX)
        count = INT32_MAX;
    const int fd = fileno(asStream(stream));
    uint32_t done = 0;
    while (done < count) {
        // pread may deliver less than asked before the end, so the loop continues from offset +
        // done until the count is met or a read returns 0. An interrupted call is repeated with
        // nothing lost.
        const ssize_t n = pread(fd, static_cast<uint8_t*>(buffer) + done, count - done, offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

// ---- memory file ------------------------------------------------------------------------------

TScMemoryFile* TScMemoryFile::create(const char* name, uint8_t* buffer, int32_t size) {
    char* copy = tscStrdup(name ? name : "");
    if (!copy)
        return nullptr;
    TScMemoryFile* file = new (std::nothrow) TScMemoryFile(copy, buffer, size);
    if (!file)
        delete[] copy;
    return file;
}

int32_t TScMemoryFile::seek(int32_t offset, int32_t origin) {
    int64_t base = origin == 1 ? position : origin == 2 ? size : 0;
    // The sum is made in 64 bits so that it cannot overflow, then clamped to the buffer. In a
    // 10-byte file, seeking 5 past the end stops at 10 and still returns 0. Keeping position
    // between 0 and size is what lets the reads subtract without a check.
    int64_t p = base + offset;
    if (p < 0)
        p = 0;
    if (p > size)
        p = size;
    position = static_cast<int32_t>(p);
    return 0;
}

int32_t TScMemoryFile::getChar() {
    if (position >= size)
        return -1;
    return data[position++];
}

int32_t TScMemoryFile::putChar(int32_t) {
    return -1;
}

int32_t TScMemoryFile::read(void* buffer, uint32_t itemSize, uint32_t itemCount) {
    if (itemSize == 0 || !buffer)
        return 0;
    uint64_t n = static_cast<uint64_t>(itemSize) * itemCount;
    const uint64_t left = static_cast<uint64_t>(size - position);
    if (n > left)
        n = left;
    if (n > 0)
        std::memcpy(buffer, data + position, n);
    // A trailing partial item is copied and consumed but not counted. With 10 bytes left, a
    // request for three items of 4 copies 10 bytes, moves to the end and returns 2.
    position += static_cast<int32_t>(n);
    return static_cast<int32_t>(n / itemSize);
}

int32_t TScMemoryFile::readAt(int64_t offset, void* buffer, uint32_t count) {
    if (!buffer || offset < 0)
        return -1;
    // An offset at or beyond the end leaves nothing to copy and gives 0, not an error.
    const int64_t left = offset < size ? size - offset : 0;
    const int32_t n = static_cast<int32_t>(count < left ? count : left);
    if (n > 0)
        std::memcpy(buffer, data + offset, static_cast<size_t>(n));
    return n;
}

int32_t TScMemoryFile::write(const void*, uint32_t, uint32_t) {
    return -1;
}

void TScMemoryFile::close() {
    // The buffer is freed here and not in a destructor, so deleting the object by any other way
    // would leak it.
    delete[] data;
    data = nullptr;
    delete this;
}

// ---- opening ----------------------------------------------------------------------------------

TScFile* TScFile::openDisk(const char* name, const char* mode, int32_t source) {
    if (!name || !mode)
        return nullptr;
    char* path = diskPath(name, source);
    if (!path)
        return nullptr;
    FILE* fp = openStream(path, mode);
    delete[] path;
    if (!fp)
        return nullptr;
    // A folder opens under stdio on this system but is no file of ours.
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode)) {
        // The stream is closed before errno is set, because fclose may change errno itself.
        std::fclose(fp);
        errno = EISDIR;  // the reason a caller reports
        return nullptr;
    }
    return adoptStream(name, fp);
}

TScFile* TScFile::adoptStream(const char* name, void* stream) {
    char* copy = tscStrdup(name);
    TScFile* file = copy ? new (std::nothrow) TScFile(copy, KIND_DISK) : nullptr;
    // Owns the stream from the moment of the call: on failure it is closed here, so callers must
    // not close it again. Deleting a null copy is harmless.
    if (!file) {
        delete[] copy;
        std::fclose(asStream(stream));
        return nullptr;
    }
    file->stream = stream;
    return file;
}

TScFile* TScFile::openMemory(const char* name, uint8_t* buffer, int32_t size) {
    // A null buffer is accepted with size 0, which gives a valid empty file.
    if (!buffer && size > 0)
        return nullptr;
    return TScMemoryFile::create(name, buffer, size);
}

TScFile* TScFile::open(const char* name, const char* mode, int32_t source) {
    // The default source is replaced first, so the switch sees a concrete one. A writing mode gets
    // null from the libraries, so with either combined source only the disk can satisfy it.
    source = TScFileSystem::resolveSource(source);
    if (!name || !mode)
        return nullptr;
    TScFile* file = nullptr;
    switch (source) {
        case TSC_FILE_SOURCE_DISK_FIRST:
            file = openDisk(name, mode);
            return file ? file : openFromLibraries(name, mode);
        case TSC_FILE_SOURCE_LIBRARY_FIRST:
            file = openFromLibraries(name, mode);
            return file ? file : openDisk(name, mode);
        case TSC_FILE_SOURCE_DISK:
            return openDisk(name, mode);
        case TSC_FILE_SOURCE_LIBRARY:
            return openFromLibraries(name, mode);
        case TSC_FILE_SOURCE_HOST:
            return openDisk(name, mode, source);
        default:
            return nullptr;
    }
}

char* TScFile::makePath(const char* name) {
    return TScFileSystem::joinWorkingDirectory(name);
}

uint8_t* TScFile::loadFile(const char* name, int32_t source, uint32_t* outSize) {
    uint32_t dummy = 0;
    if (!outSize)
        outSize = &dummy;
    *outSize = 0;
    source = TScFileSystem::resolveSource(source);
    if (!name || source < 1 || source > TSC_FILE_SOURCE_HOST)
        return nullptr;
    if (source == TSC_FILE_SOURCE_LIBRARY_FIRST || source == TSC_FILE_SOURCE_LIBRARY) {
        // loadLibrary writes the size only together with a non-null result, so falling through to
        // the disk starts with the size still 0.
        if (uint8_t* data = loadLibrary(name, outSize))
            return data;
        if (source == TSC_FILE_SOURCE_LIBRARY)
            return nullptr;
    }
    bool opened = false;
    uint8_t* data = loadDisk(name, source, outSize, &opened);
    // Disk-first moves on to the libraries only when the disk file did not open. One that opened
    // but failed to read returns null, so a damaged disk file is not silently replaced by the
    // library's entry.
    if (opened || source != TSC_FILE_SOURCE_DISK_FIRST)
        return data;
    return loadLibrary(name, outSize);
}

uint32_t TScFile::getSize(const char* name, int32_t source) {
    source = TScFileSystem::resolveSource(source);
    if (!name || source < 1 || source > TSC_FILE_SOURCE_HOST)
        return 0;
    TScCflSet* set = TScFileSystem::currentLibraries();
    if (source == TSC_FILE_SOURCE_LIBRARY_FIRST || source == TSC_FILE_SOURCE_LIBRARY) {
        if (set && set->exists(name))
            return set->getSize(name);
        if (source == TSC_FILE_SOURCE_LIBRARY)
            return 0;
    }
    bool opened = false;
    const int32_t size = diskSize(name, source, &opened);
    // An empty disk file returns 0 here and hides a library entry of the same name, the same
    // precedence loadFile uses.
    if (opened)
        return static_cast<uint32_t>(size);
    if (source == TSC_FILE_SOURCE_DISK_FIRST && set)
        return set->getSize(name);
    return 0;
}

int32_t TScFile::exists(const char* name) {
    if (!name)
        return 0;
    int32_t bits = 0;
    // Opening is the test, so a folder or an unreadable file does not set the bit. A name present
    // in both places gives 3.
    if (TScFile* file = openDisk(name, "rb")) {
        file->close();
        bits |= 2;
    }
    TScCflSet* set = TScFileSystem::currentLibraries();
    if (set && set->exists(name))
        bits |= 1;
    return bits;
}

bool TScFile::makeDirectory(const char* name, int32_t source) {
    char* path = diskPath(name, source);
    if (!path)
        return false;
    // Creates one level only: mkdir fails when the parent is missing, and also when the folder
    // already exists, which is reported as false.
    const bool ok = ::mkdir(path, creationMode(path, true)) == 0;
    delete[] path;
    return ok;
}

bool TScFile::removeDirectory(const char* name, int32_t source) {
    char* path = diskPath(name, source);
    if (!path)
        return false;
    const bool ok = ::rmdir(path) == 0;
    delete[] path;
    return ok;
}

bool TScFile::remove(const char* name, int32_t source) {
    char* path = diskPath(name, source);
    if (!path)
        return false;
    const bool ok = ::unlink(path) == 0;
    delete[] path;
    return ok;
}

bool TScFile::rename(const char* oldName, const char* newName, int32_t source) {
    char* from = diskPath(oldName, source);
    char* to = diskPath(newName, source);
    bool ok = false;
    // Both paths must resolve before the disk is touched. The deletes at the end accept null, so a
    // single refused name needs no separate cleanup.
    if (from && to) {
        // Moving never replaces an existing target.
        if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
            ok = true;
        } else if (errno == EINVAL || errno == ENOSYS) {
            // File systems without the flag: a hard link refuses an existing target just the same.
            ok = ::link(from, to) == 0 && ::unlink(from) == 0;
        }
    }
    delete[] from;
    delete[] to;
    return ok;
}

bool TScFile::replace(const char* oldName, const char* newName, int32_t source) {
    char* from = diskPath(oldName, source);
    char* to = diskPath(newName, source);
    // POSIX rename swaps the target in one step, so another process opening the name finds either
    // the old file or the new one. Both paths must be on the same file system.
    const bool ok = from && to && ::rename(from, to) == 0;
    delete[] from;
    delete[] to;
    return ok;
}

namespace {

// Makes a finished rename durable. Some file systems cannot sync a folder; the new content is
// in place all the same, so this is only the best that can be done.
void syncFolderOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    char* folder = slash ? tscStrdup(path) : tscStrdup(".");
    if (!folder)
        return;
    // Cuts the copy down to the folder part: "dir/a.sav" becomes "dir". For "/a.sav" the slash is
    // the first character and one character is kept, giving "/" instead of an empty path.
    if (slash)
        folder[slash == path ? 1 : slash - path] = '\0';
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    delete[] folder;
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool TScFile::writeSafely(const char* name, Writer writer, void* context, int32_t source) {
    if (!name || !writer)
        return false;
    char* path = diskPath(name, source);
    // The temporary file sits in the same folder as the target, which keeps the later rename
    // within one file system.
    char* temp = path ? tscConcat(path, ".tmp", 0) : nullptr;
    bool ok = false;
    if (temp) {
        // A leftover of an interrupted write; created anew, never written through.
        ::unlink(temp);
        // The x makes creation exclusive: if something reappears under the temporary name after
        // the unlink, the open fails and the write is given up.
        FILE* fp = openStream(temp, "wbx");
        TScFile* file = fp ? adoptStream(name, fp) : nullptr;
        if (file) {
            // The sync runs only when the writer succeeded, but the checked close on the next line
            // always runs, since it also deletes the object. The rename comes last, so the target
            // changes only once complete content is on the disk.
            ok = writer(file, context) && file->syncToDisk();
            ok = file->closeChecked() && ok;
            ok = ok && ::rename(temp, path) == 0;
            if (ok)
                syncFolderOf(path);
        }
        // Also covers a failed open or adoption, where ok never became true; the unlink result is
        // ignored because there may be nothing to remove.
        if (!ok)
            ::unlink(temp);
    }
    delete[] temp;
    delete[] path;
    return ok;
}

// ---- typed readers and writers ----------------------------------------------------------------

int32_t TScFile::readBytes(uint8_t* bytes, uint32_t count) {
    // Passes the whole value as one item, so 1 means complete and a value cut off by the end of
    // the data gives 0.
    return read(bytes, count, 1);
}
int32_t TScFile::writeBytes(const uint8_t* bytes, uint32_t count) {
    return write(bytes, count, 1);
}

namespace {

template <typename U>
void toLe(U v, uint8_t* b) {
    // Shifting instead of copying memory fixes the byte order whatever the processor uses:
    // 0x12345678 is stored as 78 56 34 12.
    for (size_t i = 0; i < sizeof(U); ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

template <typename U>
U fromLe(const uint8_t* b) {
    U v = 0;
    // Each byte is widened to U before the shift; in a 64-bit value the top byte moves by 56 bits,
    // which would be undefined in a plain int.
    for (size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>(v | (static_cast<U>(b[i]) << (8 * i)));
    return v;
}

}  // namespace

// Defines one writer and two readers for each integer type. T is the public type and U its
// unsigned partner, used so that the shifts work on plain bit patterns: the int16_t value -2
// becomes 0xFFFE, is stored as FE FF, and turns back into -2 on reading. A null out still consumes
// the bytes, which allows skipping a value.
#define TSC_FILE_INTEGER_IO(Name, T, U)          \
    int32_t TScFile::write##Name(T v) {          \
        uint8_t b[sizeof(U)];                    \
        toLe<U>(static_cast<U>(v), b);           \
        return writeBytes(b, sizeof(U));         \
    }                                            \
    int32_t TScFile::read##Name(T* out) {        \
        uint8_t b[sizeof(U)];                    \
        if (readBytes(b, sizeof(U)) != 1)        \
            return 0;                            \
        if (out)                                 \
            *out = static_cast<T>(fromLe<U>(b)); \
        return 1;                                \
    }                                            \
    T TScFile::read##Name() {                    \
        T v = 0;                                 \
        read##Name(&v);                          \
        return v;                                \
    }

TSC_FILE_INTEGER_IO(Int32, int32_t, uint32_t)
TSC_FILE_INTEGER_IO(Int16, int16_t, uint16_t)
TSC_FILE_INTEGER_IO(Int8, int8_t, uint8_t)
TSC_FILE_INTEGER_IO(Int64, int64_t, uint64_t)
TSC_FILE_INTEGER_IO(UInt32, uint32_t, uint32_t)
TSC_FILE_INTEGER_IO(UInt16, uint16_t, uint16_t)
TSC_FILE_INTEGER_IO(UInt8, uint8_t, uint8_t)
#undef TSC_FILE_INTEGER_IO

int32_t TScFile::writeFloat(float v) {
    uint32_t bits;
    // Copies the bit pattern without converting the number, so the float takes the integer path:
    // 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
    std::memcpy(&bits, &v, 4);
    return writeUInt32(bits);
}

int32_t TScFile::readFloat(float* out) {
    uint32_t bits;
    if (readUInt32(&bits) != 1)
        return 0;
    if (out)
        std::memcpy(out, &bits, 4);
    return 1;
}

float TScFile::readFloat() {
    float v = 0.0f;
    readFloat(&v);
    return v;
}

int32_t TScFile::writeString(const char* text) {
    if (!text)
        return 0;
    // The length includes the terminator and goes out as one item, so success is 1 and not the
    // number of characters.
    return write(text, static_cast<uint32_t>(std::strlen(text) + 1), 1);
}

int32_t TScFile::writeWideString(const char* text) {
    if (!text)
        return 0;
    const size_t n = std::strlen(text);
    // All units are assembled first and sent in one write, so the result is a single success or
    // failure. The loop runs to i <= n to include the zero unit.
    uint8_t* units = new (std::nothrow) uint8_t[(n + 1) * 2];
    if (!units)
        return 0;
    for (size_t i = 0; i <= n; ++i) {
        // Sign-extended: 0xE9 is stored as 0xFFE9, the layout the format fixes.
        const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(text[i])));
        units[2 * i] = static_cast<uint8_t>(u);
        units[2 * i + 1] = static_cast<uint8_t>(u >> 8);
    }
    const int32_t r = write(units, static_cast<uint32_t>((n + 1) * 2), 1);
    delete[] units;
    return r;
}

int32_t TScFile::writeUnicodeString(const uint16_t* text) {
    if (!text)
        return 0;
    size_t n = 0;
    while (text[n]) ++n;
    uint8_t* units = new (std::nothrow) uint8_t[(n + 1) * 2];
    if (!units)
        return 0;
    // Going through toLe keeps the stored units little-endian; i reaches n, so the closing zero
    // unit is written too.
    for (size_t i = 0; i <= n; ++i) toLe<uint16_t>(text[i], units + 2 * i);
    const int32_t r = write(units, static_cast<uint32_t>((n + 1) * 2), 1);
    delete[] units;
    return r;
}

char* TScFile::readString() {
    const int32_t start = tell();
    if (start < 0)
        return nullptr;
    uint32_t count = 0;
    // Stops at a zero byte and at the -1 that marks the end, so a text without a terminator is
    // still measured. At the very end of the data the count is 0 and the result is an empty text,
    // not null.
    for (int32_t c; (c = getChar()) > 0;) ++count;
    if (seek(start, 0) != 0)
        return nullptr;
    char* text = new (std::nothrow) char[count + 1];
    if (!text)
        return nullptr;
    // The second pass reads the text as one item; if it comes up short the result is an empty
    // text, not a partly filled one.
    if (count > 0 && read(text, count, 1) != 1)
        count = 0;
    text[count] = '\0';
    getChar();  // the terminator, when there is one
    return text;
}

char* TScFile::readWideString() {
    // Keeping the low byte of each unit undoes the sign extension of writeWideString: 0xFFE9 comes
    // back as 0xE9.
    return readUnitString<char>(*this);
}

uint16_t* TScFile::readUnicodeString() {
    return readUnitString<uint16_t>(*this);
}
