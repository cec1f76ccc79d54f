#pragma once
#include <cstdint>

// Cuts a byte stream back into the tagged packets that were written to it one after another
// (see TScTaggedPacket). A stream carries no boundaries: one read may hold several packets or a
// part of one, so each packet's end is found from its own structure (header 00 02, entry count,
// then the entries with their sizes). Bytes that cannot start a packet (another header, or a
// packet that would grow past MAX_PACKET bytes) break the stream: nothing after them can be
// trusted to start where a packet starts, so the framer stops there for good.
//
// Use: push what was read, then call next() until it stops giving packets. Whole packets inside
// the pushed bytes are handed out where they lie; only a packet split across reads is copied.
// Nothing is allocated.
class TScTaggedStreamFramer {
public:
    enum : int32_t { MAX_PACKET = 1450 };
    enum Result : int32_t {
        BROKEN = -1,
        NEED_MORE = 0,
        PACKET = 1,
    };

    TScTaggedStreamFramer() = default;
    TScTaggedStreamFramer(const TScTaggedStreamFramer&) = delete;
    TScTaggedStreamFramer& operator=(const TScTaggedStreamFramer&) = delete;

    // The next bytes of the stream; they must stay in place until next() has given NEED_MORE.
    // Bytes pushed before that are dropped.
    void push(const uint8_t* data, int32_t length);
    // PACKET with the next whole packet (valid until the next call), NEED_MORE when the pushed
    // bytes are used up, BROKEN once the stream is broken.
    Result next(const uint8_t** packet, int32_t* length);
    // Forgets the stream: a new connection starts clean.
    void reset();

    bool isBroken() const { return m_broken; }
    // Bytes of an unfinished packet kept from earlier reads.
    int32_t getPending() const { return m_size; }

    // The length of the packet that starts at data when all of it is there (> 0), 0 when more
    // bytes are needed (need: the least the packet can take), -1 when it cannot be a packet.
    static int32_t measure(const uint8_t* data, int32_t available, int32_t* need);

private:
    uint8_t m_buffer[MAX_PACKET];
    int32_t m_size = 0;
    // The packet handed out from the buffer last, dropped at the next call.
    bool m_handedOut = false;
    const uint8_t* m_input = nullptr;
    int32_t m_inputLeft = 0;
    bool m_broken = false;
};
