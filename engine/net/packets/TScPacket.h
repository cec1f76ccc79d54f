#pragma once
#include <cstdint>

class TScFieldVisitor;

// A byte buffer with a used size and a capacity, the carrier of all data above the transports.
// Packets are allocated once and reused. A packet either owns its buffer or is a read-only view
// of someone else's bytes (attachExternal), such as a message inside a received datagram; a view
// refuses every write.
class TScPacket {
public:
    TScPacket() = default;
    // Frees the buffer unless it is a view.
    virtual ~TScPacket();
    TScPacket(const TScPacket&) = delete;
    TScPacket& operator=(const TScPacket&) = delete;

    virtual bool init() { return true; }
    // A new zeroed buffer of that capacity (size 0) in place of the old one; returns whether the
    // packet has a buffer (a failed allocation keeps the old one).
    virtual bool allocate(int32_t capacity);
    // The whole content as one byte field.
    virtual void deliver(TScFieldVisitor* visitor) const;

    const uint8_t* getBuffer() const { return m_buffer; }
    // Null for a view.
    uint8_t* getWritableBuffer() { return m_external ? nullptr : m_buffer; }

    // Each copy refuses (false, the packet unchanged) what does not fit. Appending needs the
    // other's size below the free space, copying it below the capacity.
    virtual bool append(const TScPacket* other);
    virtual bool set(const void* data, int32_t length);
    virtual bool copy(const TScPacket* other);

    int32_t getSize() const { return m_size; }
    int32_t getCapacity() const { return m_capacity; }
    // 0 to the capacity (a view: to its length); false (unchanged) otherwise.
    virtual bool setSize(int32_t size);
    int32_t getReserved() const { return m_reserved; }
    bool isExternal() const { return m_external; }

    // Makes the packet a view of length bytes at data (freeing an owned buffer); a negative
    // length changes nothing.
    void attachExternal(const uint8_t* data, int32_t length);
    // Size 0; a view lets go of the bytes it pointed at.
    void clear();

protected:
    bool isWritable() const { return m_buffer && !m_external; }
    uint8_t* buffer() { return m_buffer; }
    // Free bytes after the content.
    int32_t getFree() const { return m_capacity - m_size; }

    int32_t m_size = 0;

private:
    void copyIn(int32_t at, const void* data, int32_t length);
    void releaseBuffer();

    int32_t m_reserved = 0;
    bool m_external = false;
    uint8_t* m_buffer = nullptr;  // a view's bytes are read only
    int32_t m_capacity = 0;       // a view's: its length
};
