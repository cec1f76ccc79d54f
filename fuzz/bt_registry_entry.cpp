// Parses arbitrary bytes as a service registry file of the emulated Bluetooth adapter, as a
// lookup does with files other processes wrote, then reads the SDP record inside for its class id
// and channel. A parsed entry must survive its own writer unchanged.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "engine/platform/bluetooth/TScBtRegistryEntry.h"
#include "engine/platform/bluetooth/TScSdpRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    TScSdpService service;
    tscSdpReadService(data, static_cast<int32_t>(size), &service);
    TScBtRegistryEntry* entry = new (std::nothrow) TScBtRegistryEntry;
    uint8_t* image = new (std::nothrow) uint8_t[TScBtRegistryEntry::MAX_SIZE];
    if (entry && image && entry->parse(data, static_cast<int32_t>(size))) {
        tscSdpReadService(entry->record, entry->recordLength, &service);
        const int32_t written = entry->write(image, TScBtRegistryEntry::MAX_SIZE);
        if (written != static_cast<int32_t>(size) || std::memcmp(image, data, size) != 0)
            __builtin_trap();
    }
    delete entry;
    delete[] image;
    return 0;
}
