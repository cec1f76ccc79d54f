// Parses arbitrary bytes as a settings file and queries what came out.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    uint8_t* copy = new uint8_t[size + 1];
    if (size)
        std::memcpy(copy, data, size);
    TScFile* file = TScFile::openMemory("fuzz.ini", copy, static_cast<int32_t>(size));
    TScSettings* settings = TScSettings::createFromStream(file);
    file->close();
    if (!settings)
        return 0;
    // Query with the first line's key-like prefix and a few fixed names.
    char key[32] = {};
    for (size_t i = 0; i < size && i < sizeof(key) - 1 && data[i] != '=' && data[i] != '\n'; ++i)
        key[i] = static_cast<char>(data[i]);
    for (const char* k : {static_cast<const char*>(key), "a", "speed", ""}) {
        const char* v = settings->getString(k);
        if (v)
            (void)std::strlen(v);
        (void)settings->getInt(k);
        (void)settings->getFloat(k);
    }
    delete settings;
    return 0;
}
