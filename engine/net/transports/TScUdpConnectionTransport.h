#pragma once
#include <cstdint>

#include "engine/net/scheduler/TScNetList.h"
#include "engine/net/scheduler/TScNetTimerQueue.h"
#include "engine/net/transports/TScUdpTransport.h"

class TScInetAddress;

// Connections on top of UDP with their own handshake, keep-alives and disconnect datagrams: the
// transport of two-device races. One object plays one of three roles: a client that connects; a
// listener bound to the host port, which hands each datagram to the accepted connection of its
// sender; and an accepted connection, which sends through its listener's socket. The listener
// never owns its accepted connections, and either side unhooks the other when it is closed or
// destroyed.
//
// Datagram (the whole UDP payload): byte 0 the kind, then for kind 2 up to 4094 payload bytes.
//   1 connect, 2 data or handshake acknowledgement, 3 disconnect, 5 keep-alive.
// Handshake: client 1 -> accepted side 2 -> client (connected) 2 -> accepted side (accepted) 2.
class TScUdpConnectionTransport : public TScUdpTransport, private TScTimerListener {
public:
    enum State : int32_t {
        STATE_CONNECTED = 1,
        STATE_IDLE = 2,
        STATE_CONNECTING = 3,
    };
    enum Role : int32_t {
        ROLE_ACCEPTED = 1,
        ROLE_CLIENT = 2,
        ROLE_LISTENER = 3,
    };
    enum Kind : uint8_t {
        KIND_CONNECT = 1,
        KIND_DATA = 2,
        KIND_DISCONNECT = 3,
        KIND_KEEP_ALIVE = 5,
    };
    // The code of onDisconnected.
    enum DisconnectCode : int32_t {
        DISCONNECT_LISTENER_CLOSED = 1,  // also a handshake that never finished
        DISCONNECT_TIMED_OUT = 2,
        DISCONNECT_BY_PEER = 3,
    };
    enum : int32_t {
        SEND_BUFFER_SIZE = 4096,
        MAX_PAYLOAD = SEND_BUFFER_SIZE - 2,
        CONNECT_FIRST_MS = 8000,
        CONNECT_REPEAT_MS = 16000,
        CONNECT_REPEATS = 5,
        KEEP_ALIVE_MS = 2666,
        // Keep-alives sent without hearing anything before the connection is given up.
        SILENT_PERIODS = 4,
        // An accepted connection that heard a connect but never the client's reply.
        HANDSHAKE_TIMEOUT_MS = 10000,
    };

    TScUdpConnectionTransport() = default;
    // Closes the transport first.
    ~TScUdpConnectionTransport() override;

    // Client: sends a connect datagram and repeats it until the peer answers; gives up with
    // onDisconnected(2). -1 without a socket or an IPv4 address, when not idle, or for a
    // listener or accepted connection.
    int32_t connect(const TScAddress* address) override;
    // Listener: target (a UDP connection transport) becomes the connection of the next client
    // whose connect arrives. -1 without a socket, while another target waits, or when target
    // cannot take the role.
    int32_t accept(TScTransport* target) override;
    // A connected client or accepted connection sends length bytes (1 to 4094) as one data
    // datagram: the result of sendto. 0 for nothing to send or on a listener, -1 when not
    // connected or too long.
    int32_t send(const uint8_t* data, int32_t length) override;
    // Ends the connection (a connected peer is sent a disconnect datagram); a listener drops
    // every accepted connection and its waiting target, which report onDisconnected(1). Frees
    // the socket, the send buffer and the peer address. Always 0.
    int32_t close() override;
    // The bind already made the listening socket.
    int32_t listen(int32_t) override { return 0; }

    int32_t getState() const { return m_state; }
    int32_t getRole() const { return m_role; }
    // Null until connected or accepted.
    const TScInetAddress* getPeer() const { return m_peer; }
    int32_t getAcceptedCount() const { return m_accepted.count(); }
    TScUdpConnectionTransport* getPendingTarget() const { return m_pending; }

protected:
    void onReceive(const uint8_t* data, int32_t length, const TScPacketSource* source) override;
    TScSocket* getPortSocket() const override;

private:
    void onTimer(int32_t overdueMs) override;
    void onConnectTimer();
    void onKeepAliveTimer();

    void handle(const uint8_t* data, int32_t length, const TScInetAddress* sender);
    void receiveAsListener(const uint8_t* data, int32_t length, const TScInetAddress* sender);
    void receiveAsAccepted(const uint8_t* data, int32_t length, const TScInetAddress* sender);
    void receiveAsClient(const uint8_t* data, int32_t length, const TScInetAddress* sender);
    // Data, disconnect and keep-alive datagrams from the connection's peer.
    void receiveFromPeer(const uint8_t* data, int32_t length);
    // Data or handshake acknowledgement: completes the handshake, then keeps the link alive and
    // passes the payload on.
    void receiveData(const uint8_t* data, int32_t length);

    bool isPeer(const TScInetAddress* sender) const;
    TScUdpConnectionTransport* findAccepted(const TScInetAddress* sender) const;
    // An accepted connection's own socket is its listener's.
    TScSocket* sendingSocket() const;
    int32_t sendKind(uint8_t kind);
    int32_t sendToPeer(int32_t length);

    // The peer address and send buffer of a connection; false when memory runs out.
    bool makeConnection();
    void releaseConnection();
    // Lets the listener forget this accepted connection; the peer is told when connected.
    void leaveListener();
    // A listener's accepted connections and target lose their link and hear code 1.
    void dropAccepted();
    void armTimer(int32_t delayMs);
    void disarmTimer();

    TScInetAddress* m_peer = nullptr;
    int32_t m_state = STATE_IDLE;
    int32_t m_role = ROLE_CLIENT;
    int32_t m_connectRepeats = 0;
    uint8_t* m_sendBuffer = nullptr;
    // Listener only: the accepted connections (newest first) and the waiting target.
    TScNetList m_accepted;
    TScUdpConnectionTransport* m_pending = nullptr;
    // Accepted connection only: the listener it sends through.
    TScUdpConnectionTransport* m_listener = nullptr;
    uint8_t m_silent = 0;
};
