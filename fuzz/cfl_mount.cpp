// Mounts arbitrary bytes as a library and loads every entry it lists.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScFile.h"
#include "fuzz/FuzzMemoryFiles.h"

// Takes each listed name through whole load, stored size and entry stream in turn, trapping when a
// load's length disagrees with the listing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24))
        return 0;
    uint8_t* copy = new uint8_t[size + 1];
    if (size)
        std::memcpy(copy, data, size);
    TScFile* file = TScFile::openMemory("fuzz.cfl", copy, static_cast<int32_t>(size));
    TScCflSet set(tscFuzzFilters());
    if (!set.mountStream(file)) {
        // A refused stream is still the caller's to close; a mounted one is left to the set.
        file->close();
        return 0;
    }
    for (const TScCflEntry* e = set.getEntries(); e; e = e->next) {
        uint32_t n = 0;
        uint8_t* out = set.load(e->name, &n);
        // Null is accepted, since a listed entry may fail to load; only returned data must match
        // decodedSize.
        if (out && n != e->decodedSize)
            __builtin_trap();
        delete[] out;
        set.getStoredSize(e->name);
        TScFile* stream = set.openEntryStream(e->name);
        set.closeStream(stream);
    }
    return 0;
}
