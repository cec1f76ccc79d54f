#pragma once
#include <cstdint>

#include "engine/net/scheduler/TScLifeFlag.h"
#include "engine/net/scheduler/TScNetList.h"
#include "engine/net/sockets/TScCommListener.h"

class TScAddress;
class TScSocket;

// Moves raw byte blocks between two devices and reports connection events. The communication
// handler owns one transport and talks to it through these operations. The transport owns its
// socket; its socket reports to the transport's own listener and receiver parts, which pass
// events and data on to the registered listeners and receivers (not owned) in registration order.
// Listeners may delete the transport from their callbacks.
class TScTransport : protected TScCommListener, protected TScPacketReceiver {
public:
    // query's only option and its out length.
    enum : int32_t {
        OPTION_LOCAL_PORT = 100,
        QUERY_LENGTH = 4,
    };

    TScTransport() = default;
    // Deletes the socket. Concrete transports close themselves first.
    ~TScTransport() override;
    TScTransport(const TScTransport&) = delete;
    TScTransport& operator=(const TScTransport&) = delete;

    // False when memory runs out (nothing added) or the item is not there (nothing removed).
    bool addListener(TScCommListener* listener) { return m_listeners.append(listener); }
    bool removeListener(TScCommListener* listener) { return m_listeners.remove(listener); }
    bool addReceiver(TScPacketReceiver* receiver) { return m_receivers.append(receiver); }
    bool removeReceiver(TScPacketReceiver* receiver) { return m_receivers.remove(receiver); }
    bool hasListener(const TScCommListener* listener) const { return m_listeners.indexOf(listener) >= 0; }
    bool hasReceiver(const TScPacketReceiver* receiver) const { return m_receivers.indexOf(receiver) >= 0; }

    // Each returns 0 on success and -1 when refused, unless a concrete transport says otherwise.
    virtual int32_t connect(const TScAddress* address);
    // Makes target this listening transport's next accepted connection.
    virtual int32_t accept(TScTransport* target);
    // The send result: bytes sent, 0 for nothing, -1 refused.
    virtual int32_t send(const uint8_t* data, int32_t length);
    // The base deletes the socket.
    virtual int32_t close();

    // Replaces the socket (the old one is deleted).
    void setSocket(TScSocket* socket);
    TScSocket* getSocket() const { return m_socket; }
    // With OPTION_LOCAL_PORT, flags 0 and an out length of 4: the bound port in out's first two
    // bytes, low byte first. -1 otherwise.
    virtual int32_t query(int32_t option, int32_t flags, uint8_t* out, int32_t outLength);
    virtual int32_t setOption(int32_t option, int32_t value, int32_t arg1, int32_t arg2);
    virtual int32_t bind(const TScAddress* address);
    virtual int32_t listen(int32_t backlog);
    virtual int32_t sendTo(const uint8_t* data, int32_t length, const TScAddress* address);

protected:
    // The socket's reports, passed on to the listeners.
    void onConnected() override;
    void onDisconnected(int32_t code) override;
    void onAccepted() override;
    void onWritable() override;
    void onDatagram(const uint8_t* data, int32_t length, TScAddress* sender, int32_t flags) override;
    void onReceive(const uint8_t* data, int32_t length, const TScPacketSource* source) override;

    // Each returns false when the transport was destroyed by a listener meanwhile.
    bool reportConnected();
    bool reportDisconnected(int32_t code);
    bool reportAccepted();
    // Data with no source to every receiver.
    bool deliver(const uint8_t* data, int32_t length);

    // The socket whose local port query reports.
    virtual TScSocket* getPortSocket() const { return m_socket; }

    TScLifeFlag m_life;

private:
    TScSocket* m_socket = nullptr;
    TScNetList m_listeners;
    TScNetList m_receivers;
};
