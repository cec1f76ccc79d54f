// Parses arbitrary bytes as a LAN search reply, as the browser does with every datagram it
// receives, and checks that what was taken survives its own reply form unchanged.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/net/lan/TScInetServiceRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    TScInetServiceRecord record;
    if (!record.init())
        return 0;
    record.parse(data, static_cast<int32_t>(size));
    const TScInetServiceRecord::Bytes reply = record.serialise();
    TScInetServiceRecord again;
    if (!again.init())
        return 0;
    again.parse(reply.data, reply.length);
    if (std::strcmp(record.getName(), again.getName()) != 0 || record.getPort() != again.getPort() ||
        record.getIp() != again.getIp() || std::memcmp(record.getId(), again.getId(), 16) != 0)
        __builtin_trap();
    return 0;
}
