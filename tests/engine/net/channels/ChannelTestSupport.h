#pragma once
// Channel stacks (channel, protocol, dispatcher) over a transport double that records what
// leaves and may pass it into a lossy link; datagram readers for the tests' checks; the soak's
// traffic of numbered reliable messages and checked unreliable ones.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/net/channels/TScCommChannel.h"
#include "engine/net/handler/TScPacketDispatcher.h"
#include "engine/net/packets/TScFieldVisitor.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/packets/TScTaggedPacket.h"
#include "engine/net/transports/TScTransport.h"
#include "tests/engine/net/LossyLink.h"

namespace tsc_test {

// The entries of a datagram as the tests read them.
struct DatagramFields : TScFieldVisitor {
    int32_t sequence = -1, ack = -1, gapAck = -1;
    bool stamp = false, echo = false, error = false;
    uint32_t stampValue = 0, echoValue = 0;
    std::vector<int32_t> messageIds;      // entry id of each message
    std::vector<std::string> payloads;    // each message's payload (after the receiver id)
    std::vector<std::string> entryOrder;  // "seq", "msg", "ack", "gap", "stamp", "echo"

    explicit DatagramFields(const uint8_t* data, int32_t size) { TScTaggedPacket::parse(data, size, this); }
    explicit DatagramFields(const std::string& bytes)
        : DatagramFields(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())) {
    }

    void onError(int32_t) override { error = true; }
    void onU8(uint8_t v) override {
        if (m_stage == 0) {  // the entry count
            m_stage = 1;
        } else if (m_stage == 1) {
            m_id = v;
            m_stage = 2;
        } else {
            value(v);
        }
    }
    void onU16(uint16_t v) override {
        if (m_stage == 2)
            value(v);
    }
    void onU32(uint32_t v) override { value(v); }
    void onBytes(const uint8_t* data, int32_t length) override {
        m_stage = 1;
        messageIds.push_back(m_id);
        payloads.emplace_back(reinterpret_cast<const char*>(data) + 2,
                              static_cast<size_t>(length > 2 ? length - 2 : 0));
        entryOrder.push_back("msg");
    }

private:
    void value(uint32_t v) {
        m_stage = 1;
        switch (m_id) {
            case 1:
                ack = static_cast<int32_t>(v);
                entryOrder.push_back("ack");
                break;
            case 2:
                sequence = static_cast<int32_t>(v);
                entryOrder.push_back("seq");
                break;
            case 3:
                gapAck = static_cast<int32_t>(v);
                entryOrder.push_back("gap");
                break;
            case 4:
                stamp = true;
                stampValue = v;
                entryOrder.push_back("stamp");
                break;
            case 5:
                echo = true;
                echoValue = v;
                entryOrder.push_back("echo");
                break;
            default:
                break;
        }
    }
    int32_t m_stage = 0;
    int32_t m_id = 0;
};

// A transport that keeps every datagram handed to it, optionally passes it into a link, and
// counts the numbered ones (their first entry is a sequence number).
class RecordingTransport : public TScTransport {
public:
    int32_t send(const uint8_t* data, int32_t length) override {
        ++datagrams;
        if (length > 3 && data[2] > 0 && data[3] == (2 << 2))
            ++numbered;
        if (keep)
            sent.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        if (link)
            link->push(data, length, *frame);
        return result != 0 ? result : length;
    }

    std::vector<std::string> sent;
    bool keep = true;
    LossyLink* link = nullptr;
    const int64_t* frame = nullptr;
    int32_t result = 0;  // 0: the datagram's length
    int64_t datagrams = 0;
    int64_t numbered = 0;
};

// A channel with its protocol and dispatcher over a recording transport. Needs networking
// started (the channel flushes from the scheduler's task list).
class ChannelStack {
public:
    ChannelStack(int32_t datagramSize, int32_t messageCapacity, int32_t window, int32_t kind = TSC_COMM_UDP) {
        dispatcher = new TScPacketDispatcher(&transport);
        channel = new TScCommChannel(dispatcher, datagramSize, messageCapacity, window, kind);
        ok = channel->init();
        incoming.allocate(1500);
    }
    ~ChannelStack() { delete channel; }
    ChannelStack(const ChannelStack&) = delete;
    ChannelStack& operator=(const ChannelStack&) = delete;

    // A received datagram, as the handler passes it.
    int32_t receive(const uint8_t* data, int32_t length) {
        incoming.set(data, length);
        return channel->receive(&incoming, 0);
    }

    RecordingTransport transport;
    TScPacketDispatcher* dispatcher;  // owned by the channel
    TScCommChannel* channel;
    TScTaggedPacket incoming;
    bool ok = false;
};

// One direction's traffic for the soaks. Reliable messages carry their number (from 1) and must
// arrive exactly once and in order; unreliable ones may be lost or doubled but never damaged.
// Payloads: byte 0 'R' or 'U', bytes 1-4 the number, then bytes derived from the number.
class SoakSender {
public:
    explicit SoakSender(uint32_t seed) : m_random(seed) {}

    // One frame's sends; send(payload, length, deliveryType) returns 1 when queued.
    template <typename Send>
    void frame(Send send) {
        if (draw(100) < 60) {
            // A refused reliable message is offered again with the same number next time.
            const int32_t type = draw(10) == 0 ? TSC_DELIVERY_RELIABLE_URGENT : TSC_DELIVERY_RELIABLE;
            const int32_t length = compose('R', m_nextReliable, 6 + draw(120));
            if (send(m_payload, length, type) == 1)
                ++m_nextReliable;
        }
        if (draw(100) < 50) {
            const int32_t type = draw(2) == 0 ? TSC_DELIVERY_UNRELIABLE : TSC_DELIVERY_UNRELIABLE_REPLACE;
            const int32_t length = compose('U', m_nextUnreliable++, 6 + draw(120));
            send(m_payload, length, type);
        }
    }
    // The last reliable message queued.
    uint32_t lastReliable() const { return m_nextReliable - 1; }
    // Queues the next reliable message alone; true when queued.
    template <typename Send>
    bool sendReliable(Send send) {
        const int32_t length = compose('R', m_nextReliable, 40);
        if (send(m_payload, length, TSC_DELIVERY_RELIABLE) != 1)
            return false;
        ++m_nextReliable;
        return true;
    }

private:
    int32_t compose(uint8_t kind, uint32_t number, int32_t length) {
        m_payload[0] = kind;
        for (int32_t i = 0; i < 4; ++i) m_payload[1 + i] = static_cast<uint8_t>(number >> (8 * i));
        for (int32_t i = 5; i < length; ++i)
            m_payload[i] = static_cast<uint8_t>(number * 31u + static_cast<uint32_t>(i));
        return length;
    }
    int32_t draw(int32_t bound) { return m_random.draw(bound); }

    SeededRandom m_random;
    uint32_t m_nextReliable = 1;
    uint32_t m_nextUnreliable = 1;
    uint8_t m_payload[128];
};

// Checks what arrives: any fault is counted, never thrown, so the soak runs to its end.
struct SoakReceiver : TScPacketReceiver {
    explicit SoakReceiver(uint16_t id) : TScPacketReceiver(id) {}

    void onDatagram(const uint8_t*, int32_t, TScAddress*, int32_t) override {}
    void onReceive(const uint8_t* data, int32_t length, const TScPacketSource*) override {
        if (length < 5) {
            ++faults;
            return;
        }
        uint32_t number = 0;
        for (int32_t i = 0; i < 4; ++i) number |= static_cast<uint32_t>(data[1 + i]) << (8 * i);
        for (int32_t i = 5; i < length; ++i) {
            if (data[i] != static_cast<uint8_t>(number * 31u + static_cast<uint32_t>(i))) {
                ++faults;
                return;
            }
        }
        if (data[0] == 'U') {
            ++unreliable;
        } else if (data[0] == 'R' && number == lastReliable + 1) {
            lastReliable = number;
        } else {
            ++faults;  // out of order, doubled or unknown
        }
    }

    uint32_t lastReliable = 0;
    int64_t unreliable = 0;
    int64_t faults = 0;
};

}  // namespace tsc_test
