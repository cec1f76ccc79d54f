#pragma once
#include <cstdint>

#include "engine/net/packets/TScFieldVisitor.h"

class TScMessagePacket;
class TScTaggedPacket;

// Reads a received channel datagram for a protocol: numbers go to onField, message entries
// (ids 6, 7 and 8) become views of the datagram's bytes. A damaged datagram reads as failed, so
// that the protocol can drop it whole before applying anything.
class TScDatagramReader : protected TScFieldVisitor {
public:
    // Walks the datagram, filling out with at most capacity views; false when it is damaged or a
    // hook refused a value.
    bool read(const TScTaggedPacket* datagram, TScMessagePacket* out, int32_t capacity);

    int32_t getMessageCount() const { return m_messages; }
    // Whether a message of the reliable class (ids 6 and 7) was read.
    bool hasReliableMessages() const { return m_reliableMessages; }

protected:
    // Before each walk.
    virtual void onReadStart() {}
    // A numeric entry of an id other than a message's.
    virtual void onField(int32_t /*id*/, uint32_t /*value*/) {}
    // A byte entry of an id other than a message's.
    virtual void onOtherBytes(int32_t /*id*/) {}
    // Marks the datagram as damaged.
    void fail() { m_error = true; }

private:
    void onError(int32_t code) override;
    void onBytes(const uint8_t* data, int32_t length) override;
    void onU8(uint8_t value) override;
    void onU16(uint16_t value) override;
    void onU32(uint32_t value) override;
    void onValue(uint32_t value);

    enum Stage : int32_t { STAGE_HEADER, STAGE_COUNT, STAGE_ID, STAGE_VALUE };

    Stage m_stage = STAGE_HEADER;
    int32_t m_id = 0;
    bool m_error = false;
    bool m_reliableMessages = false;
    TScMessagePacket* m_out = nullptr;
    int32_t m_capacity = 0;
    int32_t m_messages = 0;
};
