/*
 * Checks the order of a datagram's entries with a small state machine driven by the packet
 * parser's callbacks: a 16-bit value, an 8-bit value, then pairs of an 8-bit id and its value. A
 * callback that does not suit the current stage sets the error flag. Views and hooks are served
 * during the walk, so their results count only once read has returned true.
 */
#include "engine/net/channels/TScDatagramReader.h"

#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/packets/TScTaggedPacket.h"

namespace {
bool isMessageId(int32_t id) {
    return id == TScTaggedPacket::ID_RELIABLE_MESSAGE || id == TScTaggedPacket::ID_URGENT_MESSAGE ||
           id == TScTaggedPacket::ID_UNRELIABLE_MESSAGE;
}

// A receiver id and at least one byte of payload.
constexpr int32_t kShortestMessage = TScMessagePacket::ID_BYTES + 1;
}  // namespace

bool TScDatagramReader::read(const TScTaggedPacket* datagram, TScMessagePacket* out, int32_t capacity) {
    m_stage = STAGE_HEADER;
    m_id = 0;
    m_error = false;
    m_reliableMessages = false;
    m_out = out;
    m_capacity = capacity;
    m_messages = 0;
    onReadStart();
    if (!datagram)
        return false;
    TScTaggedPacket::parse(datagram->getBuffer(), datagram->getSize(), this);
    // Ending at STAGE_ID means that the walk stopped between entries; a missing header or an id
    // without a value fails here.
    return !m_error && m_stage == STAGE_ID;
}

void TScDatagramReader::onError(int32_t) {
    m_error = true;
}

void TScDatagramReader::onBytes(const uint8_t* data, int32_t length) {
    if (m_stage != STAGE_VALUE) {
        m_error = true;
        return;
    }
    m_stage = STAGE_ID;
    if (!isMessageId(m_id)) {
        onOtherBytes(m_id);
        return;
    }
    // A message too short to carry a receiver id and a byte is skipped alone.
    if (length < kShortestMessage || m_messages >= m_capacity)
        return;
    // The view borrows the datagram's bytes, so it must not outlive them. Messages beyond the
    // capacity are skipped without an error.
    m_out[m_messages++].attachExternal(data, length);
    m_reliableMessages |= m_id != TScTaggedPacket::ID_UNRELIABLE_MESSAGE;
}

void TScDatagramReader::onU8(uint8_t value) {
    // The same width serves three roles: after the header, the bytes 1, 2, 9 read as count, id 2
    // and value 9, giving onField(2, 9).
    switch (m_stage) {
        case STAGE_COUNT:
            m_stage = STAGE_ID;
            break;
        case STAGE_ID:
            m_id = value;
            m_stage = STAGE_VALUE;
            break;
        case STAGE_VALUE:
            onValue(value);
            break;
        default:
            m_error = true;
            break;
    }
}

void TScDatagramReader::onU16(uint16_t value) {
    if (m_stage == STAGE_HEADER)
        m_stage = STAGE_COUNT;
    else if (m_stage == STAGE_VALUE)
        onValue(value);
    else
        m_error = true;
}

void TScDatagramReader::onU32(uint32_t value) {
    if (m_stage == STAGE_VALUE)
        onValue(value);
    else
        m_error = true;
}

void TScDatagramReader::onValue(uint32_t value) {
    m_stage = STAGE_ID;
    // A message must carry its bytes.
    if (isMessageId(m_id))
        m_error = true;
    else
        onField(m_id, value);
}
