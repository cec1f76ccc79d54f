#include "game/menus/info/MenuTextFile.h"

#include <cstddef>
#include <new>

#include "engine/core/io/TScFile.h"

char* readMenuText(const char* name, int32_t* length) {
    if (length)
        *length = 0;
    TScFile* file = name ? TScFile::open(name, "r") : nullptr;
    if (!file)
        return nullptr;
    int32_t size = -1;
    if (file->seek(0, 2) == 0)
        size = file->tell();
    char* text =
        size >= 0 && file->seek(0, 0) == 0 ? new (std::nothrow) char[std::size_t(size) + 1] : nullptr;
    if (!text) {
        file->close();
        return nullptr;
    }
    // One read of the whole size: a library entry and a disk file alike give every byte, and a
    // file that turns out shorter keeps what it held.
    const int32_t read = size > 0 ? file->read(text, 1, static_cast<uint32_t>(size)) : 0;
    const int32_t kept = read < 0 ? 0 : read;
    text[kept] = '\0';
    file->close();
    if (length)
        *length = kept;
    return text;
}
