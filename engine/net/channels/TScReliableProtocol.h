#pragma once
#include <cstdint>

#include "engine/net/channels/TScChannelProtocol.h"
#include "engine/net/channels/TScDatagramReader.h"
#include "engine/net/packets/TScPacketPool.h"
#include "engine/net/scheduler/TScNetTimerQueue.h"

// The protocol of channels over UDP connections. Reliable-class messages travel in numbered
// datagrams (sequence numbers modulo the window), which stay stored until the peer acknowledges
// them and are sent again, going back to the first unacknowledged one, when the peer reports a
// gap or nothing is acknowledged in time. Unreliable-class messages travel in unnumbered
// datagrams, sent once. A time stamp and its echo measure the time there and back.
//
// Entries (tagged-packet ids), in a numbered datagram in this order:
//   2 sequence number (u8), 6 / 7 / 8 messages, then one of 1 acknowledgement (u8: highest
//   received in order) or 3 gap acknowledgement (u8: highest in order when a later datagram came
//   out of order), then 4 time stamp (u32, sender's clock) and 5 echo (u32, the peer's stamp).
// An unnumbered datagram holds messages, the time stamp and the echo.
class TScReliableProtocol : public TScChannelProtocol, private TScTimerListener, private TScDatagramReader {
public:
    enum : int32_t {
        ID_ACK = 1,
        ID_SEQUENCE = 2,
        ID_GAP_ACK = 3,
        ID_TIME_STAMP = 4,
        ID_ECHO = 5,
        MAX_WINDOW = 255,
        NONE = 255,
        RESEND_MS = 4000,
        GAP_MS = 2000,
        // How long a delivered reliable message may wait for its acknowledgement to ride along.
        ACK_DELAY_MS = 150,
    };

    // window: 2 to 255 sequence numbers (clamped); datagramSize: bytes of each datagram.
    TScReliableProtocol(int32_t window, int32_t datagramSize);
    // Disarms both timers.
    ~TScReliableProtocol() override;

    // Makes the datagram pool; false when memory runs out.
    bool init() override;
    TScSendPlan* beginSend() override;
    TScTaggedPacket* build(TScSendPlan* plan) override;
    void afterSend(TScTaggedPacket* packet, uint8_t reliable, int32_t result) override;
    // A damaged datagram, or one with a value outside the window, is dropped whole and changes
    // nothing. Message entries shorter than a receiver id and one byte are skipped.
    int32_t parse(const TScTaggedPacket* datagram, TScMessagePacket* out, int32_t capacity) override;

    // The last measured time between sending a time stamp and receiving its echo (ms).
    int32_t getEchoTime() const { return m_echoTime; }

    int32_t getWindow() const { return m_window; }
    int32_t getLastUsed() const { return m_lastUsed; }
    int32_t getLastAcked() const { return m_lastAcked; }
    int32_t getHighestReceived() const { return m_highestReceived; }
    int32_t getPendingGap() const { return m_pendingGap; }
    // Numbered datagrams waiting for their acknowledgement.
    int32_t getStoredCount() const;
    bool isResendArmed() const;
    // The stored datagrams are exactly those after the last acknowledged up to the furthest
    // sent, the pool holds the rest, and every number lies in the window.
    bool checkInvariants() const;

private:
    // Fires once after the first datagram out of order, so that a gap report does not last.
    struct GapTimer : TScTimerListener {
        bool fired = false;
        void onTimer(int32_t) override { fired = true; }
    };
    // The protocol's fields of the datagram being read; NONE when absent.
    struct ParseRecord {
        int32_t sequence, ack, gapAck;
        bool hasStamp, hasEcho;
        uint32_t stamp, echo;
    };

    void onTimer(int32_t overdueMs) override;
    void onReadStart() override;
    void onField(int32_t id, uint32_t value) override;
    void onOtherBytes(int32_t id) override;

    // How far b lies ahead of a, modulo the window.
    int32_t distance(int32_t a, int32_t b) const { return b >= a ? b - a : m_window + b - a; }
    int32_t next(int32_t n) const { return n + 1 == m_window ? 0 : n + 1; }
    bool isWindowFull() const { return distance(m_lastAcked, m_lastUsed) > m_window / 3; }
    bool isAckDue() const;
    // The stored datagram for the next number cut back to its committed entries, or a new one;
    // null when the pool is empty. It becomes the last used number.
    TScTaggedPacket* takeNext();
    int32_t putMessages(TScTaggedPacket* packet, TScMessagePacket** messages);
    void putAckPart(TScTaggedPacket* packet);
    void putTimePart(TScTaggedPacket* packet);
    // After a numbered datagram went out: the resend timer runs while messages wait for their
    // acknowledgement.
    void keepResendTimer(bool carriesMessages);
    // Frees the stored datagrams up to v when v lies within what was sent; false otherwise.
    bool acknowledge(int32_t v);
    bool hasUnackedMessages() const;
    void disarm(TScTimerListener* timer);

    TScTaggedPacket** m_table = nullptr;
    bool* m_carriesMessages = nullptr;
    TScTaggedPacketPool m_pool;
    int32_t m_window;
    int32_t m_datagramSize;
    uint8_t m_lastUsed = 0;
    uint8_t m_lastAcked = 0;
    // The furthest number sent; resending goes back below it.
    uint8_t m_lastSent = 0;
    bool m_resendDue = false;
    uint8_t m_highestReceived = 0;
    uint8_t m_lastAckSent = 0;
    uint8_t m_pendingGap = NONE;
    // A datagram came out of order since the last gap report went out.
    bool m_gapReportDue = false;
    // A delivered reliable message waits for its acknowledgement until this clock reading.
    bool m_ackWaiting = false;
    int32_t m_ackDueAt = 0;
    // A datagram came again: acknowledge once more.
    bool m_ackRepeat = false;
    int32_t m_lastReceiveTime = 0;
    uint32_t m_peerStamp = 0;  // 0: none waiting to be echoed
    int32_t m_echoTime = 0;
    int32_t m_now = 0;
    ParseRecord m_parse{};
    TScSendPlan m_plan;
    GapTimer m_gapTimer;
};
