/*
 * Writes a .cfl library from front to back: a reserved header, one encoded blob per addFile, then
 * the directory and trailer, after which the header is patched. addFile collects records in
 * memory, and writeDirectory turns them into the directory. The caller ends with finish or abort;
 * both delete the writer, so its pointer must not be used again. A failed blob write sets a flag
 * that refuses further files and makes finish remove the output.
 */
#include "engine/core/io/TScCflWriter.h"

#include <cstring>
#include <new>

#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScDataBlob.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFilter.h"
#include "engine/core/text/TScString.h"

TScCflWriter* TScCflWriter::create(const TScFilterRegistry* filters, const char* path, int32_t source) {
    if (!filters || !path)
        return nullptr;
    TScCflWriter* w = new (std::nothrow) TScCflWriter();
    if (!w)
        return nullptr;
    w->filters = filters;
    w->path = tscStrdup(path);
    if (!w->path) {
        delete w;
        return nullptr;
    }
    w->source = source;
    w->file = TScFile::open(path, "wb", source);
    if (!w->file) {
        delete w;
        return nullptr;
    }
    // Directory offset and size are filled in by finish.
    for (int i = 0; i < 3; ++i) {
        // Three words reserve bytes 0 to 11, so the first blob lands at offset 12, the lowest that
        // mounting accepts.
        if (w->file->writeUInt32(TSC_CFL_HEADER_MAGIC) != 1) {
            w->abort();
            return nullptr;
        }
    }
    return w;
}

TScCflWriter::~TScCflWriter() {
    if (file)
        file->close();
    while (records) {
        Record* r = records;
        records = r->next;
        delete[] r->name;
        delete r;
    }
    delete[] path;
}

uint32_t TScCflWriter::addFile(const char* name, const uint8_t* data, uint32_t size, uint32_t filterId) {
    if (failed || !name || (!data && size > 0))
        return 0;
    const size_t n = std::strlen(name);
    // The directory stores the name length in 16 bits.
    if (n > 0xFFFF)
        return 0;
    // Taken before the blob is written, this is where its size word will stand. It also serves as
    // the offset from the library's base, since the header is at file position 0.
    const int32_t offset = file->tell();
    if (offset < 0)
        return 0;
    Record* r = new (std::nothrow) Record{nullptr, filterId, size, static_cast<uint32_t>(offset), nullptr};
    if (!r)
        return 0;
    r->name = new (std::nothrow) char[n + 1];
    // The filter id is passed by address, so the record keeps whatever value encodeBlob leaves
    // there.
    TScDataBlob* blob = r->name ? filters->encodeBlob(data, size, &r->filterId) : nullptr;
    if (!blob) {
        delete[] r->name;
        delete r;
        return 0;
    }
    std::memcpy(r->name, name, n + 1);
    if (!TScDataBlob::write(blob, file)) {
        // Part of the blob may be in the file now: nothing after it could be trusted.
        failed = true;
        TScDataBlob::destroy(blob);
        delete[] r->name;
        delete r;
        return 0;
    }
    const uint32_t stored = blob->size;
    TScDataBlob::destroy(blob);
    // Linked in only after the blob is written, so a failed add leaves no record. Adding at the
    // head makes the directory list the newest file first.
    r->next = records;
    records = r;
    return stored;
}

bool TScCflWriter::writeDirectory(uint32_t directoryFilterId) {
    if (failed)
        return false;
    const int32_t dirOffset = file->tell();
    if (dirOffset < 0)
        return false;
    uint64_t total = 0;
    // Names of 5 and 3 characters need 19 + 17 = 36 bytes. The 64-bit sum lets the limit below see
    // the true total, and a library without files is refused.
    for (const Record* r = records; r; r = r->next) total += 14 + std::strlen(r->name);
    if (total == 0 || total > 0xFFFFFFFFu)
        return false;
    const uint32_t dirSize = static_cast<uint32_t>(total);
    uint8_t* dir = new (std::nothrow) uint8_t[dirSize];
    if (!dir)
        return false;
    uint8_t* p = dir;
    auto put32 = [&p](uint32_t v) {
        for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
    };
    for (const Record* r = records; r; r = r->next) {
        const uint32_t n = static_cast<uint32_t>(std::strlen(r->name));
        put32(r->decodedSize);
        put32(r->blobOffset);
        put32(r->filterId);
        *p++ = static_cast<uint8_t>(n);
        *p++ = static_cast<uint8_t>(n >> 8);
        std::memcpy(p, r->name, n);
        p += n;
    }
    // encodeBlob may change the word, so the value it leaves is written, not the argument.
    uint32_t word = directoryFilterId;
    TScDataBlob* blob = filters->encodeBlob(dir, dirSize, &word);
    delete[] dir;
    if (!blob)
        return false;
    bool ok = file->writeUInt32(word) == 1 && TScDataBlob::write(blob, file);
    TScDataBlob::destroy(blob);
    const int32_t end = ok ? file->tell() : -1;
    // The recorded total includes the trailer's own 8 bytes: a directory ending at 500 stores 508.
    ok = ok && end >= 0 && file->writeUInt32(static_cast<uint32_t>(end) + 8u) == 1 &&
         file->writeUInt32(TSC_CFL_TRAILER_MAGIC) == 1;
    // Position 4 skips the magic; the two placeholder words after it can be filled now that both
    // values are known.
    ok = ok && file->seek(4, 0) == 0 && file->writeUInt32(static_cast<uint32_t>(dirOffset)) == 1 &&
         file->writeUInt32(dirSize) == 1;
    return ok;
}

bool TScCflWriter::finish(uint32_t directoryFilterId) {
    bool ok = writeDirectory(directoryFilterId);
    TScFile* f = file;
    // Cleared so that the destructor does not close the file a second time.
    file = nullptr;
    if (f) {
        // Seeking flushes the stream; close() reports nothing, so a failed flush shows here.
        ok = ok && f->seek(0, 2) == 0;
        f->close();
    }
    // Must come before delete this, which frees path.
    if (!ok)
        TScFile::remove(path, source);
    delete this;
    return ok;
}

void TScCflWriter::abort() {
    if (file) {
        file->close();
        file = nullptr;
    }
    TScFile::remove(path, source);
    delete this;
}
