#pragma once
#include <cstdint>

#include "engine/net/channels/TScChannelProtocol.h"
#include "engine/net/channels/TScDatagramReader.h"

// The protocol of channels over a Bluetooth stream, which loses nothing once the transport took
// it: no numbering and no acknowledgements. A datagram of reliable-class messages that the
// transport refused is sent again on the next flush; an unreliable one is dropped.
class TScUnreliableProtocol : public TScChannelProtocol, private TScDatagramReader {
public:
    explicit TScUnreliableProtocol(int32_t datagramSize) : m_datagramSize(datagramSize) {}
    ~TScUnreliableProtocol() override;

    // Makes the one datagram; false when memory runs out.
    bool init() override;
    TScSendPlan* beginSend() override;
    TScTaggedPacket* build(TScSendPlan* plan) override;
    void afterSend(TScTaggedPacket* packet, uint8_t reliable, int32_t result) override;
    // A damaged datagram delivers nothing.
    int32_t parse(const TScTaggedPacket* datagram, TScMessagePacket* out, int32_t capacity) override;

    bool isRepeating() const { return m_repeat; }

private:
    TScTaggedPacket* m_packet = nullptr;
    bool m_repeat = false;
    int32_t m_datagramSize;
    TScSendPlan m_plan;
};
