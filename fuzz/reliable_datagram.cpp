// A reliable protocol fed a run of received datagrams, interleaved with its own flushes and with
// time passing, its state kept across the run. After every step the stored datagrams, the pool
// and the numbers must agree, and every delivered message must be a whole view.
//
// Input: records, each an op byte, then for op % 4 == 0 a 2-byte length (low byte first) and
// that many bytes of datagram:
//   0 receive the datagram   1 flush with (op >> 2) % 4 reliable messages
//   2 flush with unreliable messages   3 let (op >> 2) * 40 ms pass, timers firing
#include <cstddef>
#include <cstdint>

#include "engine/net/channels/TScReliableProtocol.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/packets/TScTaggedPacket.h"
#include "fuzz/FuzzNetwork.h"

namespace {
constexpr int32_t kViews = 64;

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void flush(TScReliableProtocol& protocol, TScMessagePacket* messages, int32_t count, int32_t type) {
    TScMessagePacket* list[5] = {};
    TScSendPlan* plan = protocol.beginSend();
    plan->reliable = 1;
    if (count > 0 && plan->mode == TScSendPlan::MODE_SEND) {
        for (int32_t i = 0; i < count; ++i) {
            messages[i].setDeliveryType(type);
            list[i] = &messages[i];
        }
        plan->reliable = type == TSC_DELIVERY_RELIABLE ? 1 : 0;
        plan->messages = list;
    }
    TScTaggedPacket* packet = protocol.build(plan);
    if (packet)
        check(packet->getSize() <= 512);
    protocol.afterSend(packet, plan->reliable, packet ? packet->getSize() : 0);
}

void run(const uint8_t* data, size_t size) {
    TScReliableProtocol protocol(32, 512);
    TScMessagePacket messages[4];
    TScMessagePacket views[kViews];
    TScTaggedPacket datagram;
    if (!protocol.init() || !datagram.allocate(1500))
        return;
    for (int32_t i = 0; i < 4; ++i) {
        const uint8_t payload[3] = {static_cast<uint8_t>('a' + i), 0x55, static_cast<uint8_t>(i)};
        messages[i].allocate(128);
        messages[i].setPayload(payload, 3);
        messages[i].setReceiverId(static_cast<uint16_t>(i));
    }
    size_t at = 0;
    while (at < size) {
        const uint8_t op = data[at++];
        switch (op % 4) {
            case 0: {
                const TScFuzzBytes bytes = tscFuzzNextDatagram(data, size, &at);
                if (!datagram.set(bytes.data, bytes.length))
                    datagram.clear();
                const int32_t delivered = protocol.parse(&datagram, views, kViews);
                check(delivered >= 0 && delivered <= kViews);
                for (int32_t i = 0; i < delivered; ++i)
                    check(views[i].getSize() >= 3 && views[i].getBuffer());
                break;
            }
            case 1:
                flush(protocol, messages, (op >> 2) % 4, TSC_DELIVERY_RELIABLE);
                break;
            case 2:
                flush(protocol, messages, 1 + (op >> 2) % 3, TSC_DELIVERY_UNRELIABLE);
                break;
            default:
                tscFuzzNetAdvance(static_cast<uint32_t>(op >> 2) * 40u);
                break;
        }
        check(protocol.checkInvariants());
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tscFuzzNetwork();
    if (size > 65536)
        return 0;
    run(data, size);
    // The protocol took its timers with it.
    check(tscNetTimerQueue()->getCount() == 0);
    return 0;
}
