// UDP virtual connections fed datagrams from their peers and from strangers, with time passing,
// sends, closes and new accepts, over a sockets layer that drops every send. The first byte picks
// the side: a client connected to one peer, or a listener with up to three connections whose
// owner closes a connection that reports its end (and sometimes deletes it in the report).
//
// Input after the first byte: records, each an op byte, then for op % 4 == 0 a 2-byte length
// (low byte first) and that many bytes of datagram:
//   0 a datagram from sender (op >> 2) % 4 (0 and 1 known peers, 2 and 3 strangers)
//   1 let (op >> 2) * 300 ms pass   2 send (op >> 2) bytes on each connection
//   3 close a connection, or offer a new target, chosen by op >> 2
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/sockets/TScSocket.h"
#include "engine/net/sockets/TScSocketPoller.h"
#include "engine/net/transports/TScUdpConnectionTransport.h"
#include "fuzz/FuzzNetwork.h"

namespace {
using T = TScUdpConnectionTransport;
constexpr int32_t kConnections = 3;
constexpr int32_t kSenders = 4;

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

bool validState(const T& t) {
    return t.getState() == T::STATE_CONNECTED || t.getState() == T::STATE_IDLE ||
           t.getState() == T::STATE_CONNECTING;
}

// Owns the accepted connections; closes one that reports its end, or deletes it when asked.
class Owner : public TScCommListener {
public:
    std::unique_ptr<T> connection;
    bool deleteOnEnd = false;
    int32_t ends = 0;

    void onConnected() override {}
    void onAccepted() override {}
    void onDisconnected(int32_t code) override {
        check(code >= 1 && code <= 3);
        ++ends;
        if (deleteOnEnd)
            connection.reset();
        else if (connection)
            connection->close();
    }
};

class Rig {
public:
    explicit Rig(bool listener) : m_isListener(listener) {
        for (int32_t i = 0; i < kSenders; ++i) {
            m_senders[i].setIp(tscNetAddress(10, 0, 0, static_cast<uint8_t>(1 + i % 2)));
            m_senders[i].setPort(5000 + i);
        }
        if (m_isListener) {
            m_transport.bind(nullptr);
            for (int32_t i = 0; i < kConnections; ++i) m_owners[i].deleteOnEnd = i == 2;
            offer(0);
        } else {
            m_transport.bindAnyPort(0);
            m_transport.addListener(&m_own);
            m_transport.connect(&m_senders[0]);
        }
    }

    void receive(int32_t sender, const uint8_t* data, int32_t length) {
        TScSocket* socket = m_transport.getSocket();
        if (!socket)
            return;
        TScPacketSource source{&m_senders[sender]};
        socket->getReceiver()->onReceive(data, length, &source);
    }
    void send(int32_t length) {
        static uint8_t bytes[T::SEND_BUFFER_SIZE];
        if (!m_isListener) {
            m_transport.send(bytes, length);
            return;
        }
        for (Owner& o : m_owners) {
            if (o.connection)
                o.connection->send(bytes, length);
        }
    }
    void control(int32_t choice) {
        if (!m_isListener) {
            m_transport.close();
            return;
        }
        Owner& o = m_owners[choice % kConnections];
        if (choice & 4) {
            offer(choice % kConnections);
        } else if (o.connection) {
            o.connection->close();
        }
    }
    void checkState() {
        check(validState(m_transport));
        check(m_transport.getAcceptedCount() <= kConnections);
        for (Owner& o : m_owners) {
            if (o.connection)
                check(validState(*o.connection));
        }
    }

private:
    void offer(int32_t index) {
        Owner& o = m_owners[index];
        if (!o.connection) {
            o.connection = std::make_unique<T>();
            o.connection->addListener(&o);
        }
        m_transport.accept(o.connection.get());
    }

    bool m_isListener;
    TScInetAddress m_senders[kSenders];
    T m_transport;
    Owner m_own;
    Owner m_owners[kConnections];
};

void run(const uint8_t* data, size_t size) {
    Rig rig(data[0] & 1);
    size_t at = 1;
    while (at < size) {
        const uint8_t op = data[at++];
        switch (op % 4) {
            case 0: {
                const TScFuzzBytes bytes = tscFuzzNextDatagram(data, size, &at);
                rig.receive((op >> 2) % kSenders, bytes.data, bytes.length);
                break;
            }
            case 1:
                tscFuzzNetAdvance(static_cast<uint32_t>(op >> 2) * 300u);
                break;
            case 2:
                rig.send(op >> 2);
                break;
            default:
                rig.control(op >> 2);
                break;
        }
        rig.checkState();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tscFuzzNetwork();
    if (size == 0 || size > 65536)
        return 0;
    run(data, size);
    // Every connection took its timer along and left its listener.
    check(tscNetTimerQueue()->getCount() == 0);
    check(tscNetPoller()->getCount() == 0);
    return 0;
}
