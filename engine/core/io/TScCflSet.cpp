/*
 * Mounts .cfl libraries, merges their directories into one name index and loads entries through
 * the filter registry. Both mount calls end in mountFile, which finds the header, decodes and
 * checks the directory, then links the library and merges its records. An entry sits in two lists:
 * the merged list, through which it is freed, and a bucket chain that find walks. Loading goes
 * from find to the library's file, reads the stored blob and decodes it. A library mounted from a
 * path is reopened for each access, while a stream-mounted one uses its kept file.
 */
#include "engine/core/io/TScCflSet.h"

#include <climits>
#include <cstring>
#include <new>

#include "engine/core/io/TScDataBlob.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFilter.h"
#include "engine/core/text/TScString.h"

namespace {

// Header (12) + directory filter word and size (8) + trailer (8).
constexpr uint32_t kMinTrailerLength = 28;
// 67108864 bytes; a header that announces a larger decoded directory is refused before anything is
// decoded.
constexpr uint32_t kMaxDirectorySize = 64u << 20;
// Fixed part of a directory record, 4 + 4 + 4 + 2 bytes; the name follows it.
constexpr uint32_t kRecordHeader = 14;

// The range test must come before the cast to int32, and tell confirms where the seek landed.
bool seekExact(TScFile* file, int64_t position) {
    if (position < 0 || position > INT32_MAX)
        return false;
    return file->seek(static_cast<int32_t>(position), 0) == 0 && file->tell() == position;
}

// Measures by seeking to the end and back, so the caller's position survives a successful call. A
// negative result means failure.
int64_t fileLength(TScFile* file) {
    const int32_t here = file->tell();
    if (here < 0 || file->seek(0, 2) != 0)
        return -1;
    const int32_t end = file->tell();
    if (!seekExact(file, here))
        return -1;
    return end;
}

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void freeEntry(TScCflEntry* e) {
    delete[] e->name;
    delete e;
}

// The mask works only when count is a power of two; growIndex keeps that by starting at 64 and
// doubling.
uint32_t bucketOf(int32_t hash, uint32_t count) {
    // The name hash keeps little entropy in its low bits; spread it before masking.
    return (static_cast<uint32_t>(hash) * 0x9E3779B9u >> 7) & (count - 1);
}

}  // namespace

// Each step mixes h shifted left by 21 with h shifted right by 11, then XORs in the next byte. For
// "AB", h is 0x41 after the first byte and 0x08200000 ^ 0x42 = 0x08200042 after the second. The
// name must not be null.
int32_t tscCflHash(const char* name) {
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        // A sign-extending right shift done on unsigned values: 0x80000000 becomes 0xFFF00000,
        // where a plain shift would give 0x00100000.
        const uint32_t sar = (h & 0x80000000u) ? ~(~h >> 11) : (h >> 11);
        h = ((h << 21) + sar) ^ *p;
    }
    return static_cast<int32_t>(h);
}

TScCflSet::TScCflSet(const TScFilterRegistry* filters) : filters(filters) {}

TScCflSet::~TScCflSet() {
    clear();
}

TScCflSet* TScCflSet::create(const TScFilterRegistry* filters, const char* path, int32_t base) {
    TScCflSet* set = new (std::nothrow) TScCflSet(filters);
    if (set && !set->mount(path, base)) {
        delete set;
        return nullptr;
    }
    return set;
}

TScCflSet* TScCflSet::createFromStream(const TScFilterRegistry* filters, TScFile* file) {
    TScCflSet* set = new (std::nothrow) TScCflSet(filters);
    if (set && !set->mountStream(file)) {
        delete set;
        return nullptr;
    }
    return set;
}

bool TScCflSet::mount(const char* path, int32_t base) {
    if (!path || base < 0)
        return false;
    TScFile* file = TScFile::open(path, "rb", TSC_FILE_SOURCE_DEFAULT);
    if (!file)
        return false;
    if (!seekExact(file, base)) {
        file->close();
        return false;
    }
    // With keep false, mountFile stores a copy of the path instead of the handle, so the file is
    // closed here whatever the result.
    const bool ok = mountFile(file, path, false);
    file->close();
    return ok;
}

bool TScCflSet::mountStream(TScFile* file) {
    if (!file)
        return false;
    return mountFile(file, nullptr, true);
}

bool TScCflSet::growIndex() {
    // Grows once there are as many entries as buckets: the 65th entry finds 64 in 64 and doubles
    // the table to 128.
    if (entryCount < bucketCount)
        return true;
    const uint32_t count = bucketCount ? bucketCount * 2 : 64;
    TScCflEntry** fresh = new (std::nothrow) TScCflEntry*[count]();
    // Without a larger table the chains just get longer.
    if (!fresh)
        return buckets != nullptr;
    for (uint32_t i = 0; i < bucketCount; ++i) {
        for (TScCflEntry* e = buckets[i]; e;) {
            // Saved first, because relinking e into the new table overwrites its hashNext. Entries
            // are moved, not copied, so pointers to them stay valid.
            TScCflEntry* next = e->hashNext;
            const uint32_t b = bucketOf(e->hash, count);
            e->hashNext = fresh[b];
            fresh[b] = e;
            e = next;
        }
    }
    delete[] buckets;
    buckets = fresh;
    bucketCount = count;
    return true;
}

bool TScCflSet::mountFile(TScFile* file, const char* path, bool keep) {
    if (!filters)
        return false;
    const int32_t start = file->tell();
    // fileLength returns the file to start, so the magic below is read at the position the caller
    // chose.
    const int64_t fileEnd = fileLength(file);
    if (start < 0 || fileEnd < 0)
        return false;

    // Header at the position given, or else a trailer at the end of the file.
    int64_t base = start;
    uint32_t magic = 0;
    if (file->readUInt32(&magic) != 1 || magic != TSC_CFL_HEADER_MAGIC) {
        uint32_t trailer = 0, total = 0;
        if (fileEnd < kMinTrailerLength || !seekExact(file, fileEnd - 8) || file->readUInt32(&total) != 1 ||
            file->readUInt32(&trailer) != 1 || trailer != TSC_CFL_TRAILER_MAGIC)
            return false;
        if (total < kMinTrailerLength || total > fileEnd)
            return false;
        // In a 1000-byte file whose trailer records a total of 300, the header must stand at 700.
        base = fileEnd - total;
        if (!seekExact(file, base) || file->readUInt32(&magic) != 1 || magic != TSC_CFL_HEADER_MAGIC)
            return false;
    }

    // Both ways of finding the header leave the file just past the magic, so these reads take the
    // words at offsets 4 and 8.
    uint32_t dirOffset = 0, dirSize = 0, dirFilter = 0;
    if (file->readUInt32(&dirOffset) != 1 || file->readUInt32(&dirSize) != 1)
        return false;
    // Blobs begin after the 12-byte header, so no directory can start earlier. The 8 covers its
    // filter word and stored size, and the 64-bit base keeps the sum from wrapping.
    if (dirOffset < 12 || base + dirOffset + 8 > fileEnd || dirSize == 0 || dirSize > kMaxDirectorySize)
        return false;
    if (!seekExact(file, base + dirOffset) || file->readUInt32(&dirFilter) != 1)
        return false;
    TScDataBlob* blob = TScDataBlob::read(file);
    if (!blob)
        return false;
    uint32_t decodedSize = 0;
    uint8_t* dir = filters->decodeBlob(blob, dirFilter, &decodedSize);
    TScDataBlob::destroy(blob);
    if (!dir)
        return false;
    // The loop below is bounded by dirSize, so the buffer must be exactly that long.
    if (decodedSize != dirSize) {
        delete[] dir;
        return false;
    }

    // Every record is checked before any is merged, so a corrupt directory changes nothing.
    TScCflEntry* parsed = nullptr;  // in directory order, reversed
    bool ok = true;
    for (uint32_t pos = 0; pos < dirSize;) {
        // pos does not pass dirSize, so the subtraction cannot wrap; fewer than 14 bytes left
        // means a cut-off record.
        if (dirSize - pos < kRecordHeader) {
            ok = false;
            break;
        }
        const uint8_t* r = dir + pos;
        const uint32_t n = static_cast<uint32_t>(r[12]) | (static_cast<uint32_t>(r[13]) << 8);
        const uint32_t blobOffset = le32(r + 4);
        // The name must fit in what is left and hold no zero byte, since lookups compare C
        // strings. The blob's size word must end before the directory: offset 100 with dirOffset
        // 103 is refused, as 104 > 103.
        if (dirSize - pos - kRecordHeader < n || std::memchr(r + kRecordHeader, 0, n) || blobOffset < 12 ||
            static_cast<uint64_t>(blobOffset) + 4 > dirOffset) {
            ok = false;
            break;
        }
        TScCflEntry* e = new (std::nothrow) TScCflEntry();
        char* name = e ? new (std::nothrow) char[n + 1] : nullptr;
        if (!name) {
            delete e;
            ok = false;
            break;
        }
        std::memcpy(name, r + kRecordHeader, n);
        name[n] = '\0';
        e->name = name;
        e->decodedSize = le32(r);
        e->blobOffset = blobOffset;
        e->filterId = le32(r + 8);
        e->hash = tscCflHash(name);
        e->next = parsed;
        parsed = e;
        pos += kRecordHeader + n;
    }
    delete[] dir;

    // Everything that can fail comes before the library is linked in: a refused mount leaves the
    // set as it was and a streamed file with its caller.
    TScCflLibrary* library = ok ? new (std::nothrow) TScCflLibrary() : nullptr;
    // growIndex must succeed here because the merge below needs at least one table. If it fails
    // after the path was copied, the copy is freed with the library.
    if (library && ((!keep && !(library->path = tscStrdup(path))) || !growIndex())) {
        delete[] library->path;
        delete library;
        library = nullptr;
    }
    if (!library) {
        while (parsed) {
            TScCflEntry* next = parsed->next;
            freeEntry(parsed);
            parsed = next;
        }
        return false;
    }
    library->keptFile = keep ? file : nullptr;
    library->base = static_cast<int32_t>(base);
    library->dataEnd = dirOffset;
    library->next = libraries;
    libraries = library;

    // Reverse back to directory order; each new entry then goes to the head of the merged list.
    TScCflEntry* ordered = nullptr;
    while (parsed) {
        TScCflEntry* next = parsed->next;
        parsed->next = ordered;
        ordered = parsed;
        parsed = next;
    }
    while (ordered) {
        TScCflEntry* e = ordered;
        ordered = e->next;
        e->library = library;
        // The name may come from an earlier mount or from this same directory; in both cases the
        // record merged last wins.
        if (TScCflEntry* old = const_cast<TScCflEntry*>(find(e->name))) {
            // The earlier entry keeps its place and takes the new data.
            old->filterId = e->filterId;
            old->decodedSize = e->decodedSize;
            old->blobOffset = e->blobOffset;
            old->library = library;
            freeEntry(e);
            continue;
        }
        growIndex();  // cannot fail once a table exists: the chains just get longer
        // Computed after growIndex, since a larger bucketCount changes the bucket.
        const uint32_t b = bucketOf(e->hash, bucketCount);
        e->hashNext = buckets[b];
        buckets[b] = e;
        e->next = entries;
        entries = e;
        ++entryCount;
    }
    return true;
}

const TScCflEntry* TScCflSet::find(const char* name) const {
    if (!name || !buckets)
        return nullptr;
    const int32_t hash = tscCflHash(name);
    // The stored hash is compared first, so strcmp runs only on names whose full 32-bit hashes
    // agree.
    for (const TScCflEntry* e = buckets[bucketOf(hash, bucketCount)]; e; e = e->hashNext)
        if (e->hash == hash && std::strcmp(e->name, name) == 0)
            return e;
    return nullptr;
}

uint32_t TScCflSet::getSize(const char* name) const {
    const TScCflEntry* e = find(name);
    return e ? e->decodedSize : 0;
}

// Returns either the shared kept file or a newly opened one. Callers that can get both kinds
// release it through closeStream, which tells them apart.
TScFile* TScCflSet::openLibraryFile(const TScCflLibrary* library) const {
    if (library->keptFile)
        return library->keptFile;
    return TScFile::open(library->path, "rb", TSC_FILE_SOURCE_DEFAULT);
}

void TScCflSet::closeStream(TScFile* file) const {
    if (!file)
        return;
    // A file kept by a library stays open for later loads; clear closes it.
    for (const TScCflLibrary* l = libraries; l; l = l->next)
        if (l->keptFile == file)
            return;
    file->close();
}

TScFile* TScCflSet::seekToBlob(const TScCflEntry* entry, uint32_t* storedSize) const {
    const TScCflLibrary* library = entry->library;
    TScFile* file = openLibraryFile(library);
    if (!file)
        return nullptr;
    // The 64-bit sum cannot wrap before seekExact tests it against int32. mountFile made sure that
    // blobOffset + 4 is at most dataEnd, so the size limit below cannot wrap either.
    const int64_t at = static_cast<int64_t>(library->base) + entry->blobOffset;
    uint32_t size = 0;
    // The blob must end before the directory starts; the file may also have shrunk since mounting.
    if (!seekExact(file, at) || file->readUInt32(&size) != 1 ||
        size > library->dataEnd - entry->blobOffset - 4 || fileLength(file) < at + 4 + size) {
        closeStream(file);
        return nullptr;
    }
    *storedSize = size;
    // fileLength went back to just after the size word, so the file stands on the first stored
    // byte.
    return file;
}

bool TScCflSet::readBlob(const TScCflEntry* entry, TScDataBlob* blob) const {
    const TScCflLibrary* library = entry->library;
    uint32_t size = 0;
    if (library->keptFile) {
        TScFile* file = seekToBlob(entry, &size);
        if (!file)
            return false;
        blob->size = size;
        // An empty blob gets no buffer and therefore counts as a failed read.
        blob->data = size ? new (std::nothrow) uint8_t[size] : nullptr;
        const bool read = blob->data && file->read(blob->data, size, 1) == 1;
        closeStream(file);
        return read;
    }
    // Opened for this load only: one length and two positioned reads, with the checks of
    // seekToBlob, instead of seeking about the stream.
    TScFile* file = openLibraryFile(library);
    if (!file)
        return false;
    const int64_t at = static_cast<int64_t>(library->base) + entry->blobOffset;
    const int64_t length = file->getLength();
    uint8_t word[4];
    // The length test comes first, so a file too short for the size word is not read at all.
    bool read = length >= at + 4 && file->readAt(at, word, 4) == 4;
    if (read) {
        size = le32(word);
        // With dataEnd 200 and blobOffset 100, at most 96 stored bytes are accepted.
        read = size <= library->dataEnd - entry->blobOffset - 4 && length >= at + 4 + size;
    }
    if (read) {
        blob->size = size;
        blob->data = size ? new (std::nothrow) uint8_t[size] : nullptr;
        read = blob->data && file->readAt(at + 4, blob->data, size) == static_cast<int32_t>(size);
    }
    file->close();
    return read;
}

uint8_t* TScCflSet::load(const char* name, uint32_t* outSize) const {
    uint32_t dummy = 0;
    if (!outSize)
        outSize = &dummy;
    *outSize = 0;
    const TScCflEntry* e = find(name);
    if (!e)
        return nullptr;
    TScDataBlob blob;
    const bool read = readBlob(e, &blob);
    uint8_t* out = nullptr;
    uint32_t size = 0;
    if (read)
        out = filters->decodeBlob(&blob, e->filterId, &size);
    // Runs after a failed read too, because readBlob may have allocated the data before failing.
    TScDataBlob::freeData(&blob);
    // The directory's size is what getSize reports, so a buffer of another length is dropped
    // rather than returned.
    if (out && size != e->decodedSize) {
        delete[] out;
        return nullptr;
    }
    if (out)
        *outSize = size;
    return out;
}

uint32_t TScCflSet::loadInto(const char* name, void* buffer, uint32_t capacity) const {
    if (!buffer)
        return 0;
    uint32_t size = 0;
    uint8_t* data = load(name, &size);
    if (!data)
        return 0;
    // The whole entry is decoded first, then cut: 500 decoded bytes and a capacity of 200 copy 200
    // and return 200.
    const uint32_t n = size < capacity ? size : capacity;
    std::memcpy(buffer, data, n);
    delete[] data;
    return n;
}

TScFile* TScCflSet::openEntryStream(const char* name) const {
    const TScCflEntry* e = find(name);
    if (!e)
        return nullptr;
    uint32_t storedSize = 0;
    // The stored size is dropped here; a caller that needs it to know where to stop reading asks
    // getStoredSize.
    return seekToBlob(e, &storedSize);
}

uint32_t TScCflSet::getStoredSize(const char* name) const {
    const TScCflEntry* e = find(name);
    uint32_t storedSize = 0;
    // Reads the size word from the file, so for a library mounted from a path each call opens and
    // closes it.
    TScFile* file = e ? seekToBlob(e, &storedSize) : nullptr;
    if (!file)
        return 0;
    closeStream(file);
    return storedSize;
}

uint32_t TScCflSet::getEntryOffset(const char* name) const {
    const TScCflEntry* e = find(name);
    return e ? static_cast<uint32_t>(e->library->base) + e->blobOffset : 0;
}

// The filter word packs three ids, which this and the next two methods mask out without shifting.
// 0x03020001 is looked up as 0x00000001, 0x00020000 and 0x03000000.
const char* TScCflSet::getCompressorDescription(const char* name) const {
    const TScCflEntry* e = find(name);
    return e ? filters->getDescription(e->filterId & 0xFFFFu) : nullptr;
}

const char* TScCflSet::getPreFilterDescription(const char* name) const {
    const TScCflEntry* e = find(name);
    return e ? filters->getDescription(e->filterId & 0x00FF0000u) : nullptr;
}

const char* TScCflSet::getCipherDescription(const char* name) const {
    const TScCflEntry* e = find(name);
    return e ? filters->getDescription(e->filterId & 0xFF000000u) : nullptr;
}

// Libraries can go before the entries that point to them because freeEntry does not follow that
// pointer. The filters pointer stays, so the set can mount again afterwards.
void TScCflSet::clear() {
    while (libraries) {
        TScCflLibrary* l = libraries;
        libraries = l->next;
        if (l->keptFile)
            l->keptFile->close();
        delete[] l->path;
        delete l;
    }
    while (entries) {
        TScCflEntry* e = entries;
        entries = e->next;
        freeEntry(e);
    }
    delete[] buckets;
    buckets = nullptr;
    bucketCount = 0;
    entryCount = 0;
}
