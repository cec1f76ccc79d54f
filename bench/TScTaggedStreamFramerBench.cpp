// Cutting a Bluetooth stream back into its 512-byte tagged datagrams as reads of the poller's
// 4096-byte buffer deliver it (most datagrams handed out in place, one in eight split across two
// reads and copied), against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/net/packets/TScTaggedPacket.h"
#include "engine/net/packets/TScTaggedStreamFramer.h"

namespace {
constexpr int32_t kRead = 4096;

std::vector<uint8_t> stream() {
    TScTaggedPacket packet;
    packet.allocate(512);
    uint8_t message[125];
    for (int32_t i = 0; i < 125; ++i) message[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> out;
    for (int32_t n = 0; n < 64; ++n) {
        packet.reset();
        while (packet.putBytes(6, message, sizeof message)) {
        }
        out.insert(out.end(), packet.getBuffer(), packet.getBuffer() + packet.getSize());
    }
    return out;
}

void BM_TScTaggedStreamFramer(benchmark::State& state) {
    const std::vector<uint8_t> bytes = stream();
    TScTaggedStreamFramer framer;
    int64_t done = 0, packets = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += kRead) {
            const size_t read = std::min<size_t>(kRead, bytes.size() - at);
            framer.push(bytes.data() + at, static_cast<int32_t>(read));
            const uint8_t* packet;
            int32_t length;
            while (framer.next(&packet, &length) == TScTaggedStreamFramer::PACKET) {
                benchmark::DoNotOptimize(packet);
                ++packets;
            }
        }
        done += static_cast<int64_t>(bytes.size());
    }
    state.SetBytesProcessed(done);
    state.counters["datagrams"] =
        benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TScTaggedStreamFramer);

void BM_MemcpyStream(benchmark::State& state) {
    const std::vector<uint8_t> bytes = stream();
    std::vector<uint8_t> to(bytes.size());
    int64_t done = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.data());
        std::memcpy(to.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
        done += static_cast<int64_t>(bytes.size());
    }
    state.SetBytesProcessed(done);
}
BENCHMARK(BM_MemcpyStream);
}  // namespace
