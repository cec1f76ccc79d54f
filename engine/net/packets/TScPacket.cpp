/*
 * Manages the bytes behind a packet: allocating, copying in, viewing foreign memory and letting
 * go. The methods that copy data in test isWritable before copyIn, which does no such check of its
 * own, so a new one has to do the same. m_external decides whether releaseBuffer frees the memory
 * or merely forgets it.
 */
#include "engine/net/packets/TScPacket.h"

#include <cstring>
#include <new>

#include "engine/net/packets/TScFieldVisitor.h"

TScPacket::~TScPacket() {
    releaseBuffer();
}

bool TScPacket::allocate(int32_t capacity) {
    if (capacity > 0) {
        uint8_t* buffer = new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]();
        if (buffer) {
            releaseBuffer();
            m_buffer = buffer;
            m_capacity = capacity;
            m_size = 0;
        }
    }
    return m_buffer != nullptr;
}

void TScPacket::deliver(TScFieldVisitor* visitor) const {
    visitor->onBytes(m_buffer, m_size);
}

bool TScPacket::append(const TScPacket* other) {
    // The comparison is strict: with capacity 10 and size 4, 5 more bytes fit and 6 are refused,
    // although set would fill all 10.
    if (!other || !isWritable() || other->m_size >= getFree())
        return false;
    copyIn(m_size, other->m_buffer, other->m_size);
    m_size += other->m_size;
    return true;
}

bool TScPacket::set(const void* data, int32_t length) {
    if (!isWritable() || length < 0 || length > m_capacity || (length > 0 && !data))
        return false;
    copyIn(0, data, length);
    m_size = length;
    return true;
}

bool TScPacket::copy(const TScPacket* other) {
    if (!other || !isWritable() || other->m_size >= m_capacity)
        return false;
    copyIn(0, other->m_buffer, other->m_size);
    m_size = other->m_size;
    return true;
}

bool TScPacket::setSize(int32_t size) {
    if (size < 0 || size > m_capacity)
        return false;
    m_size = size;
    return true;
}

void TScPacket::attachExternal(const uint8_t* data, int32_t length) {
    if (length < 0 || (length > 0 && !data))
        return;
    // This frees an owned buffer, so data must not point into it.
    releaseBuffer();
    // Never written through: every write checks m_external first.
    m_buffer = const_cast<uint8_t*>(data);
    m_external = true;
    m_capacity = length;
    m_size = length;
}

// An owned buffer and its capacity stay for reuse; a former view is left without a buffer until
// allocate or attachExternal gives it one.
void TScPacket::clear() {
    m_size = 0;
    if (m_external) {
        m_buffer = nullptr;
        m_capacity = 0;
        m_external = false;
    }
}

void TScPacket::copyIn(int32_t at, const void* data, int32_t length) {
    // The source may be this packet's own bytes, or absent when there are none.
    if (length > 0)
        std::memmove(m_buffer + at, data, static_cast<size_t>(length));
}

void TScPacket::releaseBuffer() {
    if (!m_external)
        delete[] m_buffer;
    m_buffer = nullptr;
    m_external = false;
    m_capacity = 0;
    m_size = 0;
}
