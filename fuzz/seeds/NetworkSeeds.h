/*
 * Builds the byte inputs of the tagged-packet, reliable-datagram and UDP-connection targets and
 * hands each to the caller's put under its name. Channel fields go into a tagged packet, which is
 * parsed back and copied out as bytes; those bytes, with or without a leading kind byte, are then
 * wrapped as records in a SeedRecords script. A refused or unparsable packet comes out as an empty
 * vector, which doubles as the error value. SeedRecords turns an empty datagram into valid =
 * false, while the tagged-packet seeds hand the empty vector straight to put.
 */
#pragma once
// Seeds of the networking fuzz targets: runs of records (see fuzz/reliable_datagram.cpp and
// fuzz/udp_connection_datagram.cpp) whose datagrams the tagged-packet writer makes, as peers
// would send them. Each datagram is parsed back before it is used.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/channels/TScReliableProtocol.h"
#include "engine/net/packets/TScFieldVisitor.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/packets/TScTaggedPacket.h"
#include "engine/net/transports/TScUdpConnectionTransport.h"

namespace tsc_seeds {

using SeedBytes = std::vector<uint8_t>;

// A peer's channel datagram; -1 leaves a field out.
struct ChannelDatagram {
    // The seeds fill this by position, so the parameter order matters: {2, 1, 1, 1, -1, -1, 1000}
    // is sequence 2, one reliable and one unreliable message, ack 1, no gap ack, no stamp and echo
    // 1000. Zero is a real value for every field but the two counts.
    ChannelDatagram(int32_t sequence_ = -1, int32_t reliable_ = 0, int32_t unreliable_ = 0, int32_t ack_ = -1,
                    int32_t gapAck_ = -1, int64_t stamp_ = -1, int64_t echo_ = -1)
        : sequence(sequence_),
          reliable(reliable_),
          unreliable(unreliable_),
          ack(ack_),
          gapAck(gapAck_),
          stamp(stamp_),
          echo(echo_) {}

    int32_t sequence;
    int32_t reliable;    // type-0 messages
    int32_t unreliable;  // type-1 messages
    int32_t ack;
    int32_t gapAck;
    // Wider than the 32 bits written, so that -1 can mean absent while every uint32_t time stays
    // usable.
    int64_t stamp;
    int64_t echo;
};

// The packet's bytes; empty when a put failed (ok false) or they do not parse back.
inline SeedBytes parsedBytes(const TScTaggedPacket& p, bool ok) {
    struct Check : TScFieldVisitor {
        bool error = false;
        void onError(int32_t) override { error = true; }
    } check;
    // Parsing reports trouble only through the visitor, so the flag has to be read after deliver
    // returns.
    p.deliver(&check);
    if (!ok || check.error)
        return {};
    // Copied out of the packet's buffer, since the callers' packets are locals that end with their
    // scope.
    return SeedBytes(p.getBuffer(), p.getBuffer() + p.getSize());
}

// A message of the given delivery type for receiver 258 carrying the text.
inline bool putTextMessage(TScTaggedPacket* p, const std::string& text, int32_t deliveryType) {
    TScMessagePacket m;
    // Room for the text and 16 bytes more. The size is passed explicitly, so text with zero bytes
    // in it is carried whole.
    if (!m.allocate(static_cast<int32_t>(text.size()) + 16) ||
        !m.setPayload(text.data(), static_cast<int32_t>(text.size())))
        return false;
    m.setReceiverId(258);
    m.setDeliveryType(deliveryType);
    // False here may just mean that the packet has no room left; the full_of_messages seed relies
    // on that to end its loop.
    return p->putMessage(&m);
}

// Empty when the writer refused something or the result does not parse.
inline SeedBytes writeChannelDatagram(const ChannelDatagram& d) {
    using P = TScReliableProtocol;
    TScTaggedPacket p;
    if (!p.allocate(512) || !p.reset())
        return {};
    // A negative field makes the left side true and skips the put, so leaving a field out is no
    // failure. Once ok is false, the short-circuits below stop further puts.
    bool ok = d.sequence < 0 || p.putU8(P::ID_SEQUENCE, static_cast<uint8_t>(d.sequence));
    // Reliable messages come first, then unreliable ones, numbered together. With one of each,
    // "race message 0" is reliable for receiver 31399 and "race message 1" unreliable for 31400.
    for (int32_t i = 0; i < d.reliable + d.unreliable && ok; ++i) {
        TScMessagePacket m;
        const std::string text = "race message " + std::to_string(i);
        ok = m.allocate(128) && m.setPayload(text.data(), static_cast<int32_t>(text.size()));
        m.setReceiverId(static_cast<uint16_t>(31399 + i % 2));
        m.setDeliveryType(i < d.reliable ? TSC_DELIVERY_RELIABLE : TSC_DELIVERY_UNRELIABLE);
        ok = ok && p.putMessage(&m);
    }
    ok = ok && (d.ack < 0 || p.putU8(P::ID_ACK, static_cast<uint8_t>(d.ack)));
    ok = ok && (d.gapAck < 0 || p.putU8(P::ID_GAP_ACK, static_cast<uint8_t>(d.gapAck)));
    ok = ok && (d.stamp < 0 || p.putU32(P::ID_TIME_STAMP, static_cast<uint32_t>(d.stamp)));
    ok = ok && (d.echo < 0 || p.putU32(P::ID_ECHO, static_cast<uint32_t>(d.echo)));
    return parsedBytes(p, ok);
}

// Records of both targets.
class SeedRecords {
public:
    // The prefix stands before the first record; the UDP connection seeds use it for one leading
    // byte, 0 or 1.
    explicit SeedRecords(SeedBytes prefix = {}) : bytes(std::move(prefix)) {}

    // A datagram record (op % 4 == 0); argument: the op's upper bits.
    SeedRecords& datagram(int32_t upper, const SeedBytes& payload) {
        // The record is still appended, with length 0, so chained calls go on; valid stays false
        // from then on.
        if (payload.empty())
            valid = false;
        // The low two bits stay 0 to mark a datagram, and the length follows as two bytes, low
        // byte first. A one-byte payload with upper 2 becomes 8, 1, 0 and the payload byte.
        bytes.push_back(static_cast<uint8_t>(upper << 2));
        bytes.push_back(static_cast<uint8_t>(payload.size()));
        bytes.push_back(static_cast<uint8_t>(payload.size() >> 8));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return *this;
    }
    // Any other record: op % 4 and the op's upper bits.
    SeedRecords& op(int32_t low, int32_t upper) {
        // Upper must stay within 0 to 63 to fit beside the two low bits: op(1, 20) gives byte 81.
        // A low of 0 would start a datagram record instead.
        bytes.push_back(static_cast<uint8_t>(upper << 2 | low));
        return *this;
    }
    SeedBytes bytes;
    bool valid = true;
};

// One UDP connection datagram: the kind, then (for data) a channel datagram.
inline SeedBytes connectionDatagram(uint8_t kind, const SeedBytes& payload = {}) {
    // With no payload the result is the kind byte alone.
    SeedBytes out{kind};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Seeds of the tagged-packet parse: no entry, every size code, a packet cut back to its
// committed entries, messages with acknowledgements, and a packet filled with messages.
template <typename Put>
void writeTaggedPacketSeeds(Put put) {
    using P = TScReliableProtocol;
    const std::string state = "race state: lap 2, checkpoint 7";
    {
        TScTaggedPacket p;
        const bool ok = p.allocate(16) && p.reset();
        put("tagged_packet/empty", parsedBytes(p, ok));
    }
    {
        TScTaggedPacket p;
        // Gives the zero-length entry a real address to point at; no byte of it is meant to be
        // stored.
        const uint8_t none = 0;
        const bool ok = p.allocate(64) && p.putU8(3, 7) && p.putU16(5, 0xBEEF) && p.putU32(4, 0xCAFEBABEu) &&
                        p.putBytes(63, &none, 0);
        put("tagged_packet/every_size_code", parsedBytes(p, ok));
    }
    {
        TScTaggedPacket p;
        bool ok = p.allocate(256) && p.putU8(P::ID_SEQUENCE, 0x33) &&
                  putTextMessage(&p, state, TSC_DELIVERY_RELIABLE) && p.putU8(P::ID_ACK, 4) &&
                  p.putU32(P::ID_TIME_STAMP, 1000);
        // Must precede parsedBytes, which checks and copies the packet as finish leaves it.
        p.finish();
        put("tagged_packet/finished", parsedBytes(p, ok));
    }
    {
        TScTaggedPacket p;
        const bool ok = p.allocate(256) && p.putU8(P::ID_SEQUENCE, 0x33) &&
                        putTextMessage(&p, state, TSC_DELIVERY_RELIABLE) &&
                        putTextMessage(&p, state, TSC_DELIVERY_UNRELIABLE) && p.putU8(P::ID_ACK, 0x31) &&
                        p.putU8(P::ID_GAP_ACK, 0x2F) && p.putU32(P::ID_TIME_STAMP, 5000) &&
                        p.putU32(P::ID_ECHO, 4980);
        put("tagged_packet/reliable_with_acks", parsedBytes(p, ok));
    }
    {
        TScTaggedPacket p;
        std::string payload;
        // Bytes 0 to 119, so the payload starts with a zero byte.
        for (int32_t i = 0; i < 120; ++i) payload.push_back(static_cast<char>(i));
        bool ok = p.allocate(512) && p.reset();
        int32_t messages = 0;
        while (ok && putTextMessage(&p, payload, TSC_DELIVERY_UNRELIABLE)) ++messages;
        // The refused put that ends the loop is expected and leaves ok true. At 120 payload bytes
        // each, at most four messages fit in 512 bytes; at least two are required.
        put("tagged_packet/full_of_messages", parsedBytes(p, ok && messages > 1));
    }
}

// Calls put(name, bytes, valid) for each seed, name relative to the output folder.
template <typename Put>
void writeNetworkSeeds(Put put) {
    using T = TScUdpConnectionTransport;
    // Values for the low two bits of an op; 0 is taken by datagram records.
    const int32_t flush1 = 1, flushUnreliable = 2, wait = 3;
    {
        SeedRecords r;
        r.datagram(0, writeChannelDatagram({1, 2, 0, -1, -1, 1000}))
            .op(flush1, 1)
            .datagram(0, writeChannelDatagram({2, 1, 1, 1, -1, -1, 1000}))
            .op(wait, 5)
            .op(flush1, 0);
        put("reliable_datagram/in_order", r.bytes, r.valid);
    }
    {
        SeedRecords r;
        for (int32_t i = 0; i < 5; ++i) r.op(flush1, 1);
        // Gap ack 0 is written, as only negative values are left out; the plain ack is absent.
        r.datagram(0, writeChannelDatagram({1, 0, 0, -1, 0}));
        for (int32_t i = 0; i < 6; ++i) r.op(flush1, 2);
        put("reliable_datagram/gap_report_resends", r.bytes, r.valid);
    }
    {
        SeedRecords r;
        for (int32_t i = 0; i < 12; ++i) r.op(flush1, 1);
        // 63 is the largest argument an op can hold, making each of these waits the byte 255.
        r.op(wait, 63).op(wait, 63).op(flush1, 0).op(flush1, 0).op(flush1, 0);
        r.datagram(0, writeChannelDatagram({1, 0, 0, 11}));
        put("reliable_datagram/window_full_then_timer", r.bytes, r.valid);
    }
    {
        SeedRecords r;
        // Sequence 1 arrives twice, then 3 skips 2. After a flush come three unreliable messages
        // without a sequence, and then the late 2, carrying ack 20.
        r.datagram(0, writeChannelDatagram({1, 1}))
            .datagram(0, writeChannelDatagram({1, 1}))
            .datagram(0, writeChannelDatagram({3, 1}))
            .op(flush1, 0)
            .datagram(0, writeChannelDatagram({-1, 0, 3}))
            .datagram(0, writeChannelDatagram({2, 0, 0, 20}))
            .op(flushUnreliable, 1)
            .op(wait, 60)
            .op(flush1, 0);
        put("reliable_datagram/duplicates_gaps_stale", r.bytes, r.valid);
    }
    {
        SeedRecords r(SeedBytes{0});
        // A data datagram of just its kind byte comes first, then one that wraps a channel
        // datagram.
        r.datagram(0, connectionDatagram(T::KIND_DATA))
            .datagram(0, connectionDatagram(T::KIND_DATA, writeChannelDatagram({1, 1, 0, -1, -1, 5})))
            .datagram(2, connectionDatagram(T::KIND_DISCONNECT))
            .op(2, 20)
            .datagram(0, connectionDatagram(T::KIND_KEEP_ALIVE))
            .op(1, 20)
            .op(1, 30)
            .datagram(0, connectionDatagram(T::KIND_DISCONNECT));
        put("udp_connection_datagram/client", r.bytes, r.valid);
    }
    {
        SeedRecords r(SeedBytes{1});
        // Connect is repeated on both sides of the first op 3, whose argument 5 makes it the byte
        // 23. The same channel datagram is then sent under upper values 0 and 3, so the two
        // records differ only in their op byte.
        r.datagram(1, connectionDatagram(T::KIND_CONNECT))
            .datagram(0, connectionDatagram(T::KIND_CONNECT))
            .op(3, 4 | 1)
            .datagram(0, connectionDatagram(T::KIND_CONNECT))
            .datagram(0, connectionDatagram(T::KIND_DATA))
            .datagram(0, connectionDatagram(T::KIND_DATA, writeChannelDatagram({1, 2})))
            .datagram(3, connectionDatagram(T::KIND_DATA, writeChannelDatagram({1, 2})))
            .op(2, 10)
            .op(1, 40)
            .op(3, 0)
            .op(3, 4 | 2)
            .datagram(2, connectionDatagram(T::KIND_CONNECT))
            .op(1, 40)
            .datagram(1, connectionDatagram(T::KIND_DATA))
            .datagram(1, connectionDatagram(T::KIND_DISCONNECT));
        put("udp_connection_datagram/listener", r.bytes, r.valid);
    }
}

}  // namespace tsc_seeds
