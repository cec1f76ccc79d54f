/*
 * Loads and saves a byte buffer with its length in front. A load reads the size word, compares it
 * with what is left of the file and only then allocates; a save writes the same two parts in the
 * same order. Both go through TScFile, so disk and memory files serve alike.
 */
#include "engine/core/io/TScDataBlob.h"

#include <new>

#include "engine/core/io/TScFile.h"

TScDataBlob* TScDataBlob::read(TScFile* file) {
    if (!file)
        return nullptr;
    uint32_t size = 0;
    if (file->readUInt32(&size) != 1)
        return nullptr;
    // Measure what is left so a corrupt size cannot ask for more memory than the file holds.
    const int32_t here = file->tell();
    if (here < 0 || file->seek(0, 2) != 0)
        return nullptr;
    const int32_t end = file->tell();
    // Measuring moved the position to the end, so it goes back to just after the size word. A blob
    // at the start of a 100-byte file has here = 4 and end = 100, so 96 is the largest size
    // accepted.
    if (file->seek(here, 0) != 0 || end < here)
        return nullptr;
    if (size > static_cast<uint32_t>(end - here))
        return nullptr;

    TScDataBlob* blob = new (std::nothrow) TScDataBlob();
    if (!blob)
        return nullptr;
    blob->size = size;
    if (size > 0) {
        blob->data = new (std::nothrow) uint8_t[size];
        if (!blob->data || file->read(blob->data, size, 1) != 1) {
            destroy(blob);
            return nullptr;
        }
    }
    return blob;
}

bool TScDataBlob::write(const TScDataBlob* blob, TScFile* file) {
    if (!blob || !file)
        return false;
    if (file->writeUInt32(blob->size) != 1)
        return false;
    return blob->size == 0 || file->write(blob->data, blob->size, 1) == 1;
}

void TScDataBlob::init(TScDataBlob* blob) {
    blob->size = 0;
    blob->data = nullptr;
}

void TScDataBlob::freeData(TScDataBlob* blob) {
    delete[] blob->data;
    init(blob);
}

void TScDataBlob::destroy(TScDataBlob* blob) {
    if (!blob)
        return;
    freeData(blob);
    delete blob;
}
