#pragma once
#include <cstdint>

#include "engine/net/packets/TScTaggedStreamFramer.h"
#include "engine/net/transports/TScTransport.h"

// A Bluetooth RFCOMM stream (on a PC, over the sockets layer's emulated adapter). A stream keeps
// no boundaries, so the transport keeps the datagrams' bytes whole and in order on the wire and
// the receiving side cuts the stream back into tagged packets (TScTaggedStreamFramer) before its
// receivers see them, one datagram per call. Bytes that cannot start a packet mean the two ends
// no longer agree where datagrams start: the link is closed and the listeners are told
// onDisconnected(TSC_WSAECONNABORTED).
class TScBtTransport : public TScTransport {
public:
    enum : int32_t {
        // The one option setOption takes, with its one value; it changes nothing.
        OPTION_LISTEN_MODE = 200,
        LISTEN_MODE_VALUE = 2,
        // Largest datagram: the communication handler's.
        MAX_DATAGRAM = TScTaggedStreamFramer::MAX_PACKET,
    };

    TScBtTransport() = default;
    ~TScBtTransport() override;

    // A new non-blocking RFCOMM socket bound to the first free channel of the local adapter (the
    // address is not used). -1 when the socket cannot be made, else the bind's result.
    int32_t bind(const TScAddress* address) override;
    // A new socket connecting to the Bluetooth address's device and channel: 0 under way or
    // connected (onConnected follows), -1 refused.
    int32_t connect(const TScAddress* address) override;
    // Makes target (a Bluetooth transport) the listening socket's next accepted connection.
    int32_t accept(TScTransport* target) override;
    // Writes one datagram of 1 to MAX_DATAGRAM bytes whole: its length once the stream has taken
    // it, 0 when the stream cannot take it yet (nothing of it written), -1 on a broken or missing
    // link or a datagram too large. A datagram the socket took only in part is finished before
    // anything else is written.
    int32_t send(const uint8_t* data, int32_t length) override;
    int32_t close() override;
    // Listens with the largest backlog; the argument is not used.
    int32_t listen(int32_t backlog) override;
    int32_t setOption(int32_t option, int32_t value, int32_t arg1, int32_t arg2) override;
    int32_t sendTo(const uint8_t* data, int32_t length, const TScAddress* address) override;

    // Bytes of a datagram the stream has not taken yet.
    int32_t getUnsent() const { return m_unsentSize - m_unsentAt; }

protected:
    void onConnected() override;
    void onAccepted() override;
    void onWritable() override;
    void onReceive(const uint8_t* data, int32_t length, const TScPacketSource* source) override;

private:
    // A new socket of this transport (replacing the old), non-blocking, reporting here.
    TScSocket* makeSocket();
    // A fresh stream: nothing half received or half sent.
    void resetStream();
    // Writes what is left of the unsent datagram; false while some of it is still left.
    bool flushUnsent();

    TScTaggedStreamFramer m_framer;
    uint8_t m_unsent[MAX_DATAGRAM];
    int32_t m_unsentSize = 0;
    int32_t m_unsentAt = 0;
};
