#pragma once
// A byte buffer with its 32-bit size; in a file, the u32 size (little-endian) then the bytes.

#include <cstdint>

class TScFile;

struct TScDataBlob {
    uint32_t size = 0;
    uint8_t* data = nullptr;  // new[] array, owned

    // New blob read from the file's position; null when out of memory, when the size claims more
    // bytes than the file holds after the size word, or when the read comes up short.
    static TScDataBlob* read(TScFile* file);
    // Writes the u32 size, then the bytes; true when everything was written.
    static bool write(const TScDataBlob* blob, TScFile* file);
    static void init(TScDataBlob* blob);
    static void freeData(TScDataBlob* blob);
    // Frees the data and the record.
    static void destroy(TScDataBlob* blob);
};
