#pragma once

// Library inputs of the fuzz targets and their seeds: the filters every library is made and read
// with, and a plain library built in memory and mounted as the file layer's only source, so that
// readers which open files by name (fonts, the image functions) take each input without a file
// on disk.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "engine/core/io/StringXOR.h"
#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/io/TScFilter.h"
#include "engine/core/io/TScZlibCompressor.h"

// The game's compressors and cipher with a key of the fuzzers' own; made once, never freed.
inline const TScFilterRegistry* tscFuzzFilters() {
    static const TScFilterRegistry* filters = [] {
        TScFilterRegistry* r = new TScFilterRegistry();
        TScNullCompressor::create(r);
        TScZlibCompressor::create(r);
        StringXOR::create(r);
        r->setKey(0x3000000u, "fuzzing key");
        return r;
    }();
    return filters;
}

struct FuzzMemoryEntry {
    const char* name;
    const uint8_t* data;
    size_t size;
};

class FuzzMemoryFiles {
public:
    // Installs a file system whose names resolve in this set only.
    FuzzMemoryFiles();
    ~FuzzMemoryFiles();

    // Replaces every file with the given entries (an empty entry reads as absent); false when the
    // library could not be made or mounted.
    bool set(std::initializer_list<FuzzMemoryEntry> entries);

private:
    FuzzMemoryFiles(const FuzzMemoryFiles&) = delete;
    FuzzMemoryFiles& operator=(const FuzzMemoryFiles&) = delete;

    TScFileSystem fileSystem;
    TScCflSet libraries{tscFuzzFilters()};
};

inline FuzzMemoryFiles::FuzzMemoryFiles() {
    fileSystem.setDefaultFileSource(TSC_FILE_SOURCE_LIBRARY);
    fileSystem.setLibrarySet(&libraries);
    TScFileSystem::setCurrent(&fileSystem);
}

inline FuzzMemoryFiles::~FuzzMemoryFiles() {
    if (TScFileSystem::getCurrent() == &fileSystem)
        TScFileSystem::setCurrent(nullptr);
}

inline bool FuzzMemoryFiles::set(std::initializer_list<FuzzMemoryEntry> entries) {
    libraries.clear();
    std::vector<uint8_t> out;
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto putBytes = [&out](const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + size);
    };
    // Header (directory offset and size patched below), then each entry as a size-prefixed blob.
    put32(TSC_CFL_HEADER_MAGIC);
    put32(0);
    put32(0);
    std::vector<uint8_t> directory;
    for (const FuzzMemoryEntry& e : entries) {
        const size_t n = std::strlen(e.name);
        if (e.size > 0x7FFFFFFFu || n > 0xFFFF)
            return false;
        const uint32_t offset = static_cast<uint32_t>(out.size());
        put32(static_cast<uint32_t>(e.size));
        putBytes(e.data, e.size);
        const uint32_t record[3] = {static_cast<uint32_t>(e.size), offset, 0};  // filter 0: stored plain
        for (uint32_t v : record)
            for (int i = 0; i < 4; ++i) directory.push_back(static_cast<uint8_t>(v >> (8 * i)));
        directory.push_back(static_cast<uint8_t>(n));
        directory.push_back(static_cast<uint8_t>(n >> 8));
        directory.insert(directory.end(), e.name, e.name + n);
    }
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    put32(0);
    put32(static_cast<uint32_t>(directory.size()));
    putBytes(directory.data(), directory.size());
    put32(static_cast<uint32_t>(out.size() + 8));
    put32(TSC_CFL_TRAILER_MAGIC);
    if (out.size() > 0x7FFFFFFFu)
        return false;
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<uint8_t>(directoryOffset >> (8 * i));
        out[8 + i] = static_cast<uint8_t>(directory.size() >> (8 * i));
    }

    uint8_t* buffer = new (std::nothrow) uint8_t[out.size()];
    if (!buffer)
        return false;
    std::memcpy(buffer, out.data(), out.size());
    TScFile* file = TScFile::openMemory("fuzz.cfl", buffer, static_cast<int32_t>(out.size()));
    if (!file) {
        delete[] buffer;
        return false;
    }
    if (!libraries.mountStream(file)) {
        file->close();
        return false;
    }
    return true;
}
