/*
 * Packs, keeps and releases the single datagram of the protocol. A round runs from beginSend
 * through build to afterSend, which takes the send result. m_repeat links the rounds: while it is
 * set, the next plan asks for the kept datagram again instead of new messages.
 */
#include "engine/net/channels/TScUnreliableProtocol.h"

#include <new>

#include "engine/net/packets/TScTaggedPacket.h"

TScUnreliableProtocol::~TScUnreliableProtocol() {
    delete m_packet;
}

bool TScUnreliableProtocol::init() {
    if (m_packet)
        return true;
    m_packet = new (std::nothrow) TScTaggedPacket();
    if (m_packet && m_packet->allocate(m_datagramSize))
        return true;
    delete m_packet;
    m_packet = nullptr;
    return false;
}

TScSendPlan* TScUnreliableProtocol::beginSend() {
    m_plan = TScSendPlan{};
    m_plan.mode = m_repeat ? TScSendPlan::MODE_RESEND : TScSendPlan::MODE_SEND;
    m_plan.budget = m_datagramSize;
    return &m_plan;
}

TScTaggedPacket* TScUnreliableProtocol::build(TScSendPlan* plan) {
    plan->placed = 0;
    if (!m_packet)
        return nullptr;
    if (plan->mode == TScSendPlan::MODE_RESEND)
        return m_repeat && m_packet->getSize() > 0 ? m_packet : nullptr;
    if (plan->mode != TScSendPlan::MODE_SEND || !plan->messages)
        return nullptr;
    // The list ends at a null pointer, and packing also stops at the first message putMessage
    // refuses: with three messages and room for two, placed ends as 2.
    m_packet->reset();
    while (plan->messages[plan->placed] && m_packet->putMessage(plan->messages[plan->placed])) ++plan->placed;
    if (plan->placed == 0) {
        m_packet->clear();
        return nullptr;
    }
    m_repeat = plan->reliable != 0;
    return m_packet;
}

void TScUnreliableProtocol::afterSend(TScTaggedPacket* packet, uint8_t, int32_t result) {
    if (!packet)
        return;
    // A refused reliable datagram keeps its bytes, so build can hand it out again unchanged.
    if (result > 0 || !m_repeat) {
        packet->clear();
        m_repeat = false;
    }
}

int32_t TScUnreliableProtocol::parse(const TScTaggedPacket* datagram, TScMessagePacket* out,
                                     int32_t capacity) {
    if (!datagram || !out || capacity <= 0)
        return 0;
    return read(datagram, out, capacity) ? getMessageCount() : 0;
}
