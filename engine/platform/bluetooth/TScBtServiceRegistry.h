#pragma once
#include <cstdint>
#include <string>

#include "engine/platform/bluetooth/TScBtRegistryEntry.h"

class TScSocketApi;
struct TScServiceQuerySet;

// The emulated adapter's service registry: the service registration of the sockets layer in the
// Bluetooth name space, kept as one TScBtRegistryEntry file per record in the adapter's folder
// (TScBtAdapter). A registration stores the set-service block's SDP record with this process's
// adapter address under a new handle; the file appears whole or not at all. A deletion removes
// the record by its handle. Entries whose owner process has ended are ignored, and removed when
// the next registration comes.
class TScBtServiceRegistry {
public:
    // The sockets layer's setService: 0, or -1 with the error left in errors.
    static int32_t setService(TScSocketApi* errors, const TScServiceQuerySet* query, int32_t operation,
                              uint32_t flags);

    // Looks through the live records for one whose service class id is classId and gives the
    // owner's device address and the record's RFCOMM channel (the lowest handle when several
    // match). False when there is none.
    static bool find(const uint8_t classId[16], uint64_t* device, int32_t* channel);

    // Reads one entry file; false when it cannot be read or is not a whole entry.
    static bool readEntry(const std::string& path, TScBtRegistryEntry* out);
    // This process as an entry's owner.
    static bool describeThisProcess(TScBtRegistryEntry* entry);
    // True while the process that made the entry runs.
    static bool isOwnerAlive(const TScBtRegistryEntry& entry);
    // A process's start time in clock ticks after boot; false when it does not run.
    static bool processStartTime(uint32_t pid, uint64_t* out);
};
