#pragma once
// Builds a compressed file library: create, addFile for every entry, finish. A writer lives from
// create to finish; finish frees it whatever the outcome, and removes the half-written file when
// the library could not be completed.

#include <cstdint>

#include "engine/core/io/TScFile.h"

class TScFilterRegistry;

class TScCflWriter {
public:
    // New writer over a new library file at `path` (opened "wb" through TScFile::open with
    // `source`, which also applies when a failed library is removed), or null.
    static TScCflWriter* create(const TScFilterRegistry* filters, const char* path,
                                int32_t source = TSC_FILE_SOURCE_DEFAULT);

    // Encodes and writes one entry; the stored size, 0 on failure (the entry is then dropped).
    // A best-compressor request records the chosen compressor's id. The data stays the caller's.
    uint32_t addFile(const char* name, const uint8_t* data, uint32_t size, uint32_t filterId);
    // Writes the directory (encoded with `directoryFilterId`) and the trailer. True when the
    // library was completed. The writer is freed either way.
    bool finish(uint32_t directoryFilterId);
    // Gives up: closes and removes the file, frees the writer.
    void abort();

private:
    struct Record {
        char* name;
        uint32_t filterId;
        uint32_t decodedSize;
        uint32_t blobOffset;
        Record* next;
    };

    TScCflWriter() = default;
    ~TScCflWriter();
    TScCflWriter(const TScCflWriter&) = delete;
    TScCflWriter& operator=(const TScCflWriter&) = delete;

    bool writeDirectory(uint32_t directoryFilterId);

    const TScFilterRegistry* filters = nullptr;
    TScFile* file = nullptr;
    char* path = nullptr;
    int32_t source = TSC_FILE_SOURCE_DEFAULT;
    Record* records = nullptr;  // most recent first
    bool failed = false;        // a write came up short: the file is unusable
};
