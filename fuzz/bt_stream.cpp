// Feeds arbitrary bytes to the stream re-framer of the Bluetooth link, in reads whose sizes come
// from the input itself, as a peer's stream arrives. Every packet cut out must be a whole tagged
// packet, and where the reads end must not change which packets come out.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/net/packets/TScFieldVisitor.h"
#include "engine/net/packets/TScTaggedPacket.h"
#include "engine/net/packets/TScTaggedStreamFramer.h"

namespace {
struct Checker : TScFieldVisitor {
    bool failed = false;
    void onError(int32_t) override { failed = true; }
    void onBytes(const uint8_t*, int32_t) override {}
    void onU8(uint8_t) override {}
    void onU16(uint16_t) override {}
    void onU32(uint32_t) override {}
};

// The packets of the stream, read in pieces of the given sizes (cycled); ends at a break.
std::vector<std::vector<uint8_t>> frame(const uint8_t* data, size_t size, const uint8_t* pieces, size_t count,
                                        bool* broken) {
    TScTaggedStreamFramer framer;
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> read;
    *broken = false;
    for (size_t at = 0, i = 0; at < size && !*broken; ++i) {
        size_t piece = count ? 1 + pieces[i % count] * 7u : size;
        if (piece > size - at)
            piece = size - at;
        read.assign(data + at, data + at + piece);
        at += piece;
        framer.push(read.data(), static_cast<int32_t>(read.size()));
        const uint8_t* packet;
        int32_t length;
        TScTaggedStreamFramer::Result r;
        while ((r = framer.next(&packet, &length)) == TScTaggedStreamFramer::PACKET) {
            Checker checker;
            TScTaggedPacket::parse(packet, length, &checker);
            if (checker.failed || length > TScTaggedStreamFramer::MAX_PACKET)
                __builtin_trap();
            out.emplace_back(packet, packet + length);
        }
        *broken = r == TScTaggedStreamFramer::BROKEN;
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    // The first byte says how many of the next bytes give the read sizes.
    const size_t count = data[0] % 16 < size - 1 ? data[0] % 16 : size - 1;
    const uint8_t* pieces = data + 1;
    const uint8_t* stream = data + 1 + count;
    const size_t length = size - 1 - count;
    bool wholeBroken = false, piecesBroken = false;
    const auto whole = frame(stream, length, nullptr, 0, &wholeBroken);
    const auto inPieces = frame(stream, length, pieces, count, &piecesBroken);
    if (whole != inPieces || wholeBroken != piecesBroken)
        __builtin_trap();
    return 0;
}
