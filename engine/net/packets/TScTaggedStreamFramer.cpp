/*
 * Finds packet ends in a byte stream by walking the entries of each packet. next() first finishes
 * a packet begun in the buffer, topping it up from the pushed bytes until measure() accepts it.
 * After that it measures packets directly in the pushed bytes and copies an unfinished rest into
 * the buffer. The buffer outlives a push but the input pointer does not, so push() must wait until
 * next() has returned NEED_MORE.
 */
#include "engine/net/packets/TScTaggedStreamFramer.h"

#include <cstring>

#include "engine/net/packets/TScTaggedPacket.h"

void TScTaggedStreamFramer::push(const uint8_t* data, int32_t length) {
    m_input = data;
    m_inputLeft = data && length > 0 ? length : 0;
}

void TScTaggedStreamFramer::reset() {
    m_size = 0;
    m_handedOut = false;
    m_input = nullptr;
    m_inputLeft = 0;
    m_broken = false;
}

// For 00 02 01 1B 04 00 and four more bytes, the tag's low two bits are 3, so at goes from 3 to 3
// + 3 + 4 = 10, the result. With just the first six bytes there, need is 10 and the result 0.
int32_t TScTaggedStreamFramer::measure(const uint8_t* data, int32_t available, int32_t* need) {
    static const int32_t kValueSize[3] = {1, 2, 4};
    *need = TScTaggedPacket::HEADER_SIZE;
    // Judged before the header is complete, so a wrong first byte is refused without waiting for
    // more.
    if ((available >= 1 && data[0] != 0x00) || (available >= 2 && data[1] != 0x02))
        return -1;
    if (available < TScTaggedPacket::HEADER_SIZE)
        return 0;
    int32_t at = TScTaggedPacket::HEADER_SIZE;
    for (int32_t entry = 0, count = data[2]; entry < count; ++entry) {
        // The tag, then for byte strings their 2-byte length.
        int32_t header = 1;
        if (at + 1 <= available && (data[at] & 3) == TScTaggedPacket::SIZE_BYTES)
            header = 3;
        if (at + header > available) {
            *need = at + header;
            return *need > MAX_PACKET ? -1 : 0;
        }
        const uint8_t code = data[at] & 3;
        const int32_t value =
            code == TScTaggedPacket::SIZE_BYTES ? data[at + 1] | data[at + 2] << 8 : kValueSize[code];
        at += header + value;
        if (at > MAX_PACKET)
            return -1;
        if (at > available) {
            *need = at;
            return 0;
        }
    }
    *need = at;
    return at;
}

TScTaggedStreamFramer::Result TScTaggedStreamFramer::next(const uint8_t** packet, int32_t* length) {
    if (m_broken)
        return BROKEN;
    // The buffer holds exactly the packet handed out, so emptying it loses no stream bytes.
    if (m_handedOut) {
        m_handedOut = false;
        m_size = 0;
    }
    int32_t need = 0;
    // A packet begun in an earlier read: bring in only what it needs, so that the buffer never
    // holds the start of the packet after it.
    while (m_size > 0) {
        const int32_t whole = measure(m_buffer, m_size, &need);
        if (whole > 0) {
            m_handedOut = true;
            *packet = m_buffer;
            *length = whole;
            return PACKET;
        }
        if (whole < 0) {
            m_broken = true;
            return BROKEN;
        }
        if (m_inputLeft == 0)
            return NEED_MORE;
        // After a 0 from measure, need is above m_size and at most MAX_PACKET, so each round makes
        // progress and the copy fits.
        const int32_t take = need - m_size < m_inputLeft ? need - m_size : m_inputLeft;
        std::memcpy(m_buffer + m_size, m_input, static_cast<size_t>(take));
        m_size += take;
        m_input += take;
        m_inputLeft -= take;
    }
    if (m_inputLeft == 0)
        return NEED_MORE;
    const int32_t whole = measure(m_input, m_inputLeft, &need);
    if (whole < 0) {
        m_broken = true;
        return BROKEN;
    }
    if (whole == 0) {
        // measure has already refused anything that would outgrow the buffer.
        std::memcpy(m_buffer, m_input, static_cast<size_t>(m_inputLeft));
        m_size = m_inputLeft;
        m_inputLeft = 0;
        return NEED_MORE;
    }
    *packet = m_input;
    *length = whole;
    m_input += whole;
    m_inputLeft -= whole;
    return PACKET;
}
