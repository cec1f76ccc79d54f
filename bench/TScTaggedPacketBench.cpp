// Building a full 512-byte tagged datagram of 125-byte messages and parsing it back with every
// message taken as a view, against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/net/packets/TScFieldVisitor.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/packets/TScTaggedPacket.h"

namespace {
constexpr int32_t kDatagram = 512;
constexpr int32_t kMessage = 125;  // receiver id and payload

struct MessageReader : TScFieldVisitor {
    TScMessagePacket view;
    uint32_t sum = 0;
    void onBytes(const uint8_t* data, int32_t length) override {
        view.attachExternal(data, length);
        sum += view.getReceiverId() + static_cast<uint32_t>(view.getPayloadLength());
    }
};

void BM_TScTaggedPacketBuildAndParse(benchmark::State& state) {
    TScMessagePacket message;
    message.allocate(128);
    message.setReceiverId(7);
    uint8_t payload[kMessage - 2];
    for (int32_t i = 0; i < kMessage - 2; ++i) payload[i] = static_cast<uint8_t>(i);
    message.setPayload(payload, sizeof payload);
    message.setDeliveryType(TSC_DELIVERY_RELIABLE);
    TScTaggedPacket packet;
    packet.allocate(kDatagram);
    MessageReader reader;
    int64_t bytes = 0;
    for (auto _ : state) {
        packet.reset();
        while (packet.putMessage(&message)) {
        }
        packet.deliver(&reader);
        bytes += packet.getSize();
    }
    benchmark::DoNotOptimize(reader.sum);
    state.SetBytesProcessed(bytes);
    state.counters["datagram"] = packet.getSize();
}
BENCHMARK(BM_TScTaggedPacketBuildAndParse);

void BM_MemcpyDatagram(benchmark::State& state) {
    // The bytes the build writes: three message entries after the header.
    constexpr int32_t size = 3 + 3 * (3 + kMessage);
    uint8_t from[kDatagram], to[kDatagram];
    std::memset(from, 0x5A, sizeof from);
    int64_t bytes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(from);
        std::memcpy(to, from, size);
        benchmark::ClobberMemory();
        bytes += size;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_MemcpyDatagram);
}  // namespace
