#pragma once
// Compressed file libraries (.cfl) and the set of mounted ones. A library is a header, the entry
// blobs, a directory (itself a filtered blob) and a trailer that records the library's length, so
// a library appended to the end of another file is found from the end. Mounting merges the
// library's entries into the set; a later mount overrides entries of the same name.
//
// Layout (little-endian, offsets from the library's base):
//   0 "CFL3" | 4 directory offset | 8 directory size (decoded) | 12 entry blobs ...
//   directory offset: filter id word, u32 stored size, stored directory bytes
//   total-8: total length | total-4: "3CFL"
// Directory record: u32 decoded size, u32 blob offset, u32 filter id word, u16 n, n name bytes.
//
// The engine context owns one set. Entries stay valid until the set is cleared.

#include <cstdint>

class TScFile;
class TScFilterRegistry;
struct TScDataBlob;

constexpr uint32_t TSC_CFL_HEADER_MAGIC = 0x334C4643u;   // "CFL3"
constexpr uint32_t TSC_CFL_TRAILER_MAGIC = 0x4C464333u;  // "3CFL"

struct TScCflLibrary {
    TScFile* keptFile = nullptr;  // when mounted from an open file; owned
    char* path = nullptr;         // when mounted from a path; owned
    int32_t base = 0;             // position of the header magic
    uint32_t dataEnd = 0;         // directory offset: entry blobs end here
    TScCflLibrary* next = nullptr;
};

struct TScCflEntry {
    char* name = nullptr;  // owned
    uint32_t filterId = 0;
    uint32_t decodedSize = 0;
    uint32_t blobOffset = 0;
    int32_t hash = 0;
    TScCflLibrary* library = nullptr;
    TScCflEntry* next = nullptr;      // merged list
    TScCflEntry* hashNext = nullptr;  // lookup bucket chain
};

// The in-memory name hash of library entries.
int32_t tscCflHash(const char* name);

class TScCflSet {
public:
    // The filters decode entries and directories; not owned, must outlive the set.
    explicit TScCflSet(const TScFilterRegistry* filters);
    ~TScCflSet();

    // New set with the library mounted; null when the mount fails.
    static TScCflSet* create(const TScFilterRegistry* filters, const char* path, int32_t base = 0);
    static TScCflSet* createFromStream(const TScFilterRegistry* filters, TScFile* file);

    // Empties the set (same as clear).
    void init() { clear(); }
    // Opens the path through TScFile::open (default source). A file that does not begin with the
    // header magic at `base` is mounted from its trailer. True when added; a refused library
    // leaves the set unchanged.
    bool mount(const char* path, int32_t base = 0);
    // Mounts from an open file at its position; on success the set keeps the file and closes it
    // when cleared; on failure the file stays the caller's.
    bool mountStream(TScFile* file);

    const TScCflEntry* find(const char* name) const;
    bool exists(const char* name) const { return find(name) != nullptr; }
    uint32_t getSize(const char* name) const;
    // New[] buffer with the decoded content, or null; *outSize receives the real decoded size
    // (0 on failure). A blob that decodes to any other size than the directory says fails.
    uint8_t* load(const char* name, uint32_t* outSize) const;
    // Copies at most `capacity` decoded bytes; the count copied, 0 on failure.
    uint32_t loadInto(const char* name, void* buffer, uint32_t capacity) const;
    // The library's file positioned at the entry's first stored byte; null when absent.
    // Give it back with closeStream.
    TScFile* openEntryStream(const char* name) const;
    void closeStream(TScFile* file) const;
    // Size of the entry's stored (encoded) bytes; 0 when absent or unreadable.
    uint32_t getStoredSize(const char* name) const;
    // base + blob offset; 0 when absent.
    uint32_t getEntryOffset(const char* name) const;
    const char* getCompressorDescription(const char* name) const;
    const char* getPreFilterDescription(const char* name) const;
    const char* getCipherDescription(const char* name) const;
    // Frees every library (closing kept files) and every entry.
    void clear();

    // Head of the merged entry list: the most recent mount's entries first.
    const TScCflEntry* getEntries() const { return entries; }
    const TScCflLibrary* getLibraries() const { return libraries; }

private:
    TScCflSet(const TScCflSet&) = delete;
    TScCflSet& operator=(const TScCflSet&) = delete;

    bool mountFile(TScFile* file, const char* path, bool keep);
    // Makes room for one more entry; false only when there is no table at all.
    bool growIndex();
    TScFile* openLibraryFile(const TScCflLibrary* library) const;
    TScFile* seekToBlob(const TScCflEntry* entry, uint32_t* storedSize) const;
    // The entry's stored bytes into blob (new[] data, the caller's even on failure); false when
    // they cannot be read.
    bool readBlob(const TScCflEntry* entry, TScDataBlob* blob) const;

    const TScFilterRegistry* filters;
    TScCflLibrary* libraries = nullptr;
    TScCflEntry* entries = nullptr;
    TScCflEntry** buckets = nullptr;
    uint32_t bucketCount = 0;
    uint32_t entryCount = 0;
};
