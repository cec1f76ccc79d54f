// Parses arbitrary bytes as a received tagged datagram, taking every byte entry as a message
// view the way a receiving channel does, and reading each field it is handed.

#include <cstddef>
#include <cstdint>

#include "engine/net/packets/TScFieldVisitor.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/packets/TScTaggedPacket.h"

namespace {
struct Reader : TScFieldVisitor {
    uint32_t sum = 0;
    void onError(int32_t code) override { sum += static_cast<uint32_t>(code); }
    void onBytes(const uint8_t* data, int32_t length) override {
        TScMessagePacket message;
        message.attachExternal(data, length);
        sum += message.getReceiverId();
        const uint8_t* payload = message.getPayload();
        for (int32_t i = 0; i < message.getPayloadLength(); ++i) sum += payload[i];
    }
    void onU8(uint8_t v) override { sum += v; }
    void onU16(uint16_t v) override { sum += v; }
    void onU32(uint32_t v) override { sum += v; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    // Received datagrams arrive as views; an owned copy exercises the packet's own buffer too.
    TScTaggedPacket view;
    view.attachExternal(data, static_cast<int32_t>(size));
    Reader reader;
    view.deliver(&reader);
    TScTaggedPacket owned;
    if (owned.allocate(static_cast<int32_t>(size) + 1) && owned.set(data, static_cast<int32_t>(size))) {
        owned.deliver(&reader);
        owned.finish();
        owned.putU8(1, 0);
    }
    volatile uint32_t sink = reader.sum;
    (void)sink;
    return 0;
}
