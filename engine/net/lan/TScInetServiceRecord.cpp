/*
 * Turns a service record into the byte entries of a LAN reply and back. serialise writes the four
 * entries in a fixed order into one buffer, which init must have made and which the next call
 * overwrites. parse accepts them in whatever order they come and works without init.
 */
#include "engine/net/lan/TScInetServiceRecord.h"

#include <cstring>
#include <new>

#include "engine/net/addresses/TScInetAddress.h"

TScInetServiceRecord::~TScInetServiceRecord() {
    delete[] m_buffer;
}

bool TScInetServiceRecord::init() {
    if (!m_buffer)
        m_buffer = new (std::nothrow) uint8_t[BUFFER_SIZE];
    return m_buffer != nullptr;
}

int32_t TScInetServiceRecord::setName(const char* text) {
    if (!text)
        return -1;
    const size_t n = std::strlen(text);
    if (n >= NAME_SIZE)
        return static_cast<int32_t>(n);
    std::memcpy(m_name, text, n + 1);
    return 0;
}

void TScInetServiceRecord::setId(const uint8_t* id) {
    if (id)
        std::memcpy(m_id, id, ID_SIZE);
}

TScInetAddress* TScInetServiceRecord::makeAddress() const {
    TScInetAddress* address = new (std::nothrow) TScInetAddress();
    if (address) {
        address->setIp(m_ip);
        address->setPort(m_port);
    }
    return address;
}

TScInetServiceRecord::Bytes TScInetServiceRecord::serialise() {
    if (!m_buffer)
        return Bytes{nullptr, 0};
    // The name has at most 63 characters, so its length fits in one byte and the whole form takes
    // at most 93 of the buffer's 512 bytes.
    const int32_t n = static_cast<int32_t>(std::strlen(m_name));
    uint8_t* p = m_buffer;
    *p++ = ENTRY_NAME;
    *p++ = static_cast<uint8_t>(n);
    std::memcpy(p, m_name, static_cast<size_t>(n));
    p += n;
    *p++ = ENTRY_PORT;
    *p++ = 2;
    *p++ = static_cast<uint8_t>(m_port);
    *p++ = static_cast<uint8_t>(m_port >> 8);
    *p++ = ENTRY_ADDRESS;
    *p++ = 4;
    // m_ip is already in network order, so its bytes are copied as they lie.
    std::memcpy(p, &m_ip, 4);
    p += 4;
    *p++ = ENTRY_ID;
    *p++ = ID_SIZE;
    std::memcpy(p, m_id, ID_SIZE);
    p += ID_SIZE;
    m_used = static_cast<int32_t>(p - m_buffer);
    return Bytes{m_buffer, m_used};
}

void TScInetServiceRecord::parse(const uint8_t* data, int32_t length) {
    if (!data)
        return;
    for (int32_t at = 0; length - at >= 2;) {
        const uint8_t type = data[at];
        const int32_t size = data[at + 1];
        // With 10 bytes in all and an entry at 4, four value bytes remain; a stated size of 5 ends
        // the walk.
        if (size > length - at - 2)
            break;
        takeEntry(type, data + at + 2, size);
        at += 2 + size;
    }
}

void TScInetServiceRecord::takeEntry(uint8_t type, const uint8_t* value, int32_t length) {
    // The reply carries no terminator, so 63 is the longest length that leaves room for the zero.
    if (type == ENTRY_NAME && length < NAME_SIZE) {
        std::memcpy(m_name, value, static_cast<size_t>(length));
        m_name[length] = 0;
    } else if (type == ENTRY_PORT && length == 2) {
        m_port = static_cast<uint16_t>(value[0] | value[1] << 8);
    } else if (type == ENTRY_ADDRESS && length == 4) {
        std::memcpy(&m_ip, value, 4);
    } else if (type == ENTRY_ID && length == ID_SIZE) {
        std::memcpy(m_id, value, ID_SIZE);
    }
}
