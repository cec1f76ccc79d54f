#pragma once
#include <cstdint>

#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/scheduler/TScNetList.h"
#include "engine/net/sockets/TScCommListener.h"

class TScInetServiceRecord;
class TScSocket;

// TScLanAdvertiser's implementation: the event listener (events are ignored) and the receiver of
// its sockets. It answers only a datagram that is exactly the query, and never a sender without
// an address or port: answering anything would reflect every stray datagram, and two
// advertisers could be set answering each other's replies for ever.
class TScWinceLanAdvertiser : public TScCommListener, public TScPacketReceiver {
public:
    TScWinceLanAdvertiser() = default;
    ~TScWinceLanAdvertiser() override;

    bool init(const TScInetAddress* address);
    int32_t publish(TScInetServiceRecord* record);
    void withdraw(const TScInetServiceRecord* record);
    int32_t getLocalPort() const;

    void onConnected() override {}
    void onDisconnected(int32_t) override {}
    void onAccepted() override {}
    void onDatagram(const uint8_t* data, int32_t length, TScAddress* sender, int32_t flags) override;
    void onReceive(const uint8_t*, int32_t, const TScPacketSource*) override {}

private:
    // One published record and the socket that answers for it.
    struct Published;

    TScInetAddress m_address;
    TScNetList m_published;  // of Published, owned
};
