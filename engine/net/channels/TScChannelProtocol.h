#pragma once
#include <cstdint>

class TScMessagePacket;
class TScTaggedPacket;

// What a channel may send in one flush, as its protocol decides.
struct TScSendPlan {
    enum Mode : int32_t {
        MODE_SEND = 1,    // new messages, up to the budget
        MODE_RESEND = 2,  // a stored datagram again, or acknowledgements only
        MODE_HOLD = 3,    // nothing
    };

    int32_t mode = MODE_SEND;
    // Bytes of the datagram, its fixed entries included (see TScCommChannel).
    int32_t budget = 0;
    // The selected messages, ended by a null entry; null for none.
    TScMessagePacket** messages = nullptr;
    // 1: reliable-class messages (delivery types 0 and 2), 0: unreliable.
    uint8_t reliable = 0;
    // Set by build: how many of the messages, from the first, went into the datagram.
    int32_t placed = 0;
};

// The form of a channel's datagrams: numbering, acknowledgements, resending. Datagrams are tagged
// packets whose message entries carry each message whole (receiver id and payload).
class TScChannelProtocol {
public:
    virtual ~TScChannelProtocol() = default;

    virtual bool init() = 0;
    // The plan for this flush.
    virtual TScSendPlan* beginSend() = 0;
    // The datagram to send (owned by the protocol), or null for none.
    virtual TScTaggedPacket* build(TScSendPlan* plan) = 0;
    // What became of the datagram: result is the transport's send result.
    virtual void afterSend(TScTaggedPacket* packet, uint8_t reliable, int32_t result) = 0;
    // Turns a received datagram into views of its messages in out (at most capacity); returns
    // how many to deliver. The views point into the datagram.
    virtual int32_t parse(const TScTaggedPacket* datagram, TScMessagePacket* out, int32_t capacity) = 0;
};
