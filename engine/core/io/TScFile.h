#pragma once
// Every file the engine reads or writes: a byte stream with stdio-like virtual operations and
// non-virtual little-endian typed readers and writers. The base class is the disk file (a stdio
// stream); TScMemoryFile is the read-only file over an owned heap buffer, which is also how a
// library entry opens. The creator owns a file and ends it with close(), or closeChecked() where a
// lost write matters, never a bare delete.
//
// Name lookup (disk, libraries, or both in some order) is chosen by a TScFileSource; the default
// source, the working directory, the data root and the library set come from the current
// TScFileSystem (see TScFileSystem.h). Names are data names and stay inside the data root; the
// program's own host paths (a tool's arguments, the per-user folder) are reached only with
// TSC_FILE_SOURCE_HOST, which no name can express.

#include <cstdint>

enum TScFileSource : int32_t {
    TSC_FILE_SOURCE_DEFAULT = 0,
    TSC_FILE_SOURCE_DISK_FIRST = 1,
    TSC_FILE_SOURCE_LIBRARY_FIRST = 2,
    TSC_FILE_SOURCE_DISK = 3,
    TSC_FILE_SOURCE_LIBRARY = 4,
    // A host path of the program's own, used as written on disk. Never a default source, and
    // never the source for a name that comes from data.
    TSC_FILE_SOURCE_HOST = 5,
};

class TScFile {
public:
    enum Kind : int32_t { KIND_DISK = 0, KIND_MEMORY = 1 };

    // origin: 0 start, 1 current position, 2 end. 0 on success.
    virtual int32_t seek(int32_t offset, int32_t origin);
    virtual int32_t tell();
    virtual const char* getName() const { return name; }
    // Next byte as 0-255, or -1 at the end.
    virtual int32_t getChar();
    // The byte written, or -1.
    virtual int32_t putChar(int32_t byte);
    // Number of whole items moved; -1 where the file cannot do it at all.
    virtual int32_t read(void* buffer, uint32_t itemSize, uint32_t itemCount);
    virtual int32_t write(const void* buffer, uint32_t itemSize, uint32_t itemCount);
    // Releases the stream (or buffer), then deletes the object.
    virtual void close();
    // close() that reports whether everything written reached the system: false when a write,
    // the final flush or the close failed. The object is gone either way.
    bool closeChecked();
    virtual bool isEof();
    // Bytes the file holds, from one status call; -1 when unknown. Bytes still buffered by writes
    // on this file are not counted.
    virtual int64_t getLength();
    // Up to count bytes from offset, without moving the position or touching the stream's buffer;
    // the number read (short at the end), -1 on error.
    virtual int32_t readAt(int64_t offset, void* buffer, uint32_t count);
    virtual ~TScFile();

    Kind getKind() const { return kind; }

    // Opens `name` from the places `source` allows; null when none has it, a writing mode is asked
    // of the libraries, or a name is refused.
    static TScFile* open(const char* name, const char* mode, int32_t source = TSC_FILE_SOURCE_DEFAULT);
    // Disk only, after name resolution (a host path as written with TSC_FILE_SOURCE_HOST, a data
    // name otherwise); the file keeps the caller's name. Writing modes do not follow a symbolic
    // link at the file itself.
    static TScFile* openDisk(const char* name, const char* mode, int32_t source = TSC_FILE_SOURCE_DEFAULT);
    // Takes over `buffer` (a new[] array) on success; on failure the buffer stays the caller's.
    static TScFile* openMemory(const char* name, uint8_t* buffer, int32_t size);
    // Working directory joined with the name; new text, or null.
    static char* makePath(const char* name);
    // The whole file as a new[] buffer with one extra zero byte after the data (not counted), so
    // text parsers may rely on a terminator; *outSize receives the size. Null when found nowhere.
    static uint8_t* loadFile(const char* name, int32_t source, uint32_t* outSize);
    // Size in bytes (decoded size for a library entry); 0 when absent.
    static uint32_t getSize(const char* name, int32_t source);
    // Bit 0: a library entry of that name exists; bit 1: the disk file opens for reading.
    static int32_t exists(const char* name);
    // Disk management. The names are host paths with TSC_FILE_SOURCE_HOST, data names with any
    // other source.
    static bool makeDirectory(const char* name, int32_t source = TSC_FILE_SOURCE_DEFAULT);
    static bool removeDirectory(const char* name, int32_t source = TSC_FILE_SOURCE_DEFAULT);
    static bool remove(const char* name, int32_t source = TSC_FILE_SOURCE_DEFAULT);
    // Refuses an existing target.
    static bool rename(const char* oldName, const char* newName, int32_t source = TSC_FILE_SOURCE_DEFAULT);
    // Moves the file over the target in one step (the last step of writing a save safely).
    static bool replace(const char* oldName, const char* newName, int32_t source = TSC_FILE_SOURCE_DEFAULT);

    // Fills the file (without closing it); false abandons the write.
    using Writer = bool (*)(TScFile* file, void* context);
    // Writes the disk file `name` so that no failure can cost its old content: writer fills a new
    // file "<name>.tmp" beside it, which is flushed, synced to the disk and then moved over the
    // old one in one step. True only when the new content is in place; otherwise the old file is
    // untouched and the temporary one removed. Files in the per-user folder come out private.
    // The name is a host path with TSC_FILE_SOURCE_HOST, a data name otherwise.
    static bool writeSafely(const char* name, Writer writer, void* context,
                            int32_t source = TSC_FILE_SOURCE_DEFAULT);
    // The same with any callable taking the file and returning bool.
    template <class Write>
    static bool writeSafely(const char* name, Write write, int32_t source = TSC_FILE_SOURCE_DEFAULT) {
        return writeSafely(
            name, [](TScFile* file, void* context) -> bool { return (*static_cast<Write*>(context))(file); },
            &write, source);
    }

    // Writers return what write() returns. Value readers return 0 when the data ends early;
    // readers into a variable return 1 on success and 0 when the data ended (variable untouched).
    int32_t writeFloat(float v);
    int32_t writeInt32(int32_t v);
    int32_t writeInt16(int16_t v);
    int32_t writeInt8(int8_t v);
    int32_t writeInt64(int64_t v);
    int32_t writeUInt32(uint32_t v);
    int32_t writeUInt16(uint16_t v);
    int32_t writeUInt8(uint8_t v);
    float readFloat();
    int32_t readInt32();
    int16_t readInt16();
    int8_t readInt8();
    int64_t readInt64();
    uint32_t readUInt32();
    uint16_t readUInt16();
    uint8_t readUInt8();
    int32_t readFloat(float* out);
    int32_t readInt32(int32_t* out);
    int32_t readInt16(int16_t* out);
    int32_t readInt8(int8_t* out);
    int32_t readInt64(int64_t* out);
    int32_t readUInt32(uint32_t* out);
    int32_t readUInt16(uint16_t* out);
    int32_t readUInt8(uint8_t* out);

    // Text, then one zero byte.
    int32_t writeString(const char* text);
    // One 16-bit unit per byte, the byte sign-extended (0xE9 becomes 0xFFE9), then a zero unit.
    int32_t writeWideString(const char* text);
    // 16-bit units, then a zero unit.
    int32_t writeUnicodeString(const uint16_t* text);
    // New[] texts the caller frees; they stop at the end of the data even without a terminator.
    char* readString();
    char* readWideString();
    uint16_t* readUnicodeString();

protected:
    TScFile(char* ownedName, Kind kind) : name(ownedName), kind(kind) {}

private:
    TScFile(const TScFile&) = delete;
    TScFile& operator=(const TScFile&) = delete;

    int32_t readBytes(uint8_t* bytes, uint32_t count);
    int32_t writeBytes(const uint8_t* bytes, uint32_t count);
    // A disk file over the open stream; null (and the stream closed) when out of memory.
    static TScFile* adoptStream(const char* name, void* stream);
    // Flushes the stream and waits until its bytes are on the disk; false after any write error.
    bool syncToDisk();

    char* name;
    void* stream = nullptr;  // FILE* of a disk file
    Kind kind;
};

class TScMemoryFile : public TScFile {
public:
    // Takes over `buffer` on success; null when out of memory (the buffer stays the caller's).
    static TScMemoryFile* create(const char* name, uint8_t* buffer, int32_t size);

    int32_t seek(int32_t offset, int32_t origin) override;
    int32_t tell() override { return position; }
    int32_t getChar() override;
    int32_t putChar(int32_t byte) override;
    int32_t read(void* buffer, uint32_t itemSize, uint32_t itemCount) override;
    int32_t write(const void* buffer, uint32_t itemSize, uint32_t itemCount) override;
    void close() override;
    bool isEof() override { return position >= size; }
    int64_t getLength() override { return size; }
    int32_t readAt(int64_t offset, void* buffer, uint32_t count) override;

    const uint8_t* getData() const { return data; }
    int32_t getSize() const { return size; }

private:
    TScMemoryFile(char* ownedName, uint8_t* buffer, int32_t size)
        : TScFile(ownedName, KIND_MEMORY), data(buffer), size(size < 0 ? 0 : size) {}

    uint8_t* data;
    int32_t position = 0;
    int32_t size;
};
