#pragma once
#include <cstdint>

class TScAddress;
class TScCommListener;
class TScPacketReceiver;
class TScSocketApi;

// One socket of the sockets layer (IPv4 or Bluetooth, stream or datagram). It never blocks and is
// never waited on: the scheduler's poller reports readiness, which the socket turns into calls
// on its event listener and its data receiver (neither owned). Owns its descriptor and the
// address object that receives each datagram's sender.
class TScSocket {
public:
    enum State : int32_t {
        STATE_CONNECTING = 0,
        STATE_LISTENING = 1,
        STATE_STREAM = 2,
        STATE_DATAGRAM = 3,
    };
    // queryLocalPort's only option.
    enum : int32_t { OPTION_LOCAL_PORT = 100 };

    TScSocket() = default;
    // Closes the socket.
    ~TScSocket();
    TScSocket(const TScSocket&) = delete;
    TScSocket& operator=(const TScSocket&) = delete;

    // Makes the descriptor (closing one it holds) and the address object for the family; a
    // datagram socket is polled at once. 0, or -1 when the descriptor, the address object or the
    // registration with a running poller is missing.
    int32_t create(int32_t family, int32_t type, int32_t protocol);
    // -1 without a descriptor; otherwise stops polling, closes, deletes the address object.
    int32_t close();

    // The system calls on the descriptor; length 0 means 16.
    int32_t bind(const void* address, int32_t length);
    int32_t listen(int32_t backlog);
    int32_t setOption(int32_t level, int32_t option, const void* value, int32_t length);
    int32_t ioctl(uint32_t command, uint32_t* argument);

    // Makes this stream socket listen for the next connection, which the poller accepts into
    // other (told onAccepted). -1 when a target is already waiting, the state is not stream,
    // there is no descriptor or the socket cannot be polled.
    int32_t acceptInto(TScSocket* other);
    // Starts a connect; a stream socket is polled for its outcome (onConnected or
    // onDisconnected(0)). 0 when it succeeded or is under way, -1 otherwise.
    int32_t connect(const void* address, int32_t length);
    // Both mark the socket as sending; the result is the system call's.
    int32_t send(const void* data, int32_t length);
    int32_t sendTo(const void* data, int32_t length, const void* address);

    // With flags 0 and OPTION_LOCAL_PORT: writes the bound port (the RFCOMM channel for
    // Bluetooth) to out as two bytes, low byte first. -1 (out untouched) otherwise or on failure.
    int32_t queryLocalPort(int32_t flags, int32_t option, uint8_t* out);

    void setListener(TScCommListener* listener) { m_listener = listener; }
    void setReceiver(TScPacketReceiver* receiver) { m_receiver = receiver; }
    TScCommListener* getListener() const { return m_listener; }
    TScPacketReceiver* getReceiver() const { return m_receiver; }
    TScAddress* getAddress() const { return m_address; }
    int32_t getState() const { return m_state; }
    int32_t getDescriptor() const { return m_descriptor; }
    int32_t getFamily() const { return m_family; }
    int32_t getType() const { return m_type; }
    bool isSending() const { return m_sending; }
    TScSocket* getPendingAccept() const { return m_pendingAccept; }

    // The poller's report: event is an interest mask, code 0 ready, 1 failed connect, else an
    // error code. The socket may be deleted by the time a listener call returns.
    void handleEvent(int32_t event, int32_t code);

private:
    void accept();
    // The socket's address object for its family, made anew; false when memory runs out.
    bool makeAddress();

    TScCommListener* m_listener = nullptr;
    TScPacketReceiver* m_receiver = nullptr;
    int32_t m_state = STATE_CONNECTING;
    bool m_sending = false;
    TScAddress* m_address = nullptr;
    int32_t m_family = 0;
    int32_t m_type = 0;
    int32_t m_protocol = 0;
    int32_t m_descriptor = -1;
    TScSocket* m_pendingAccept = nullptr;
    // The listening socket whose pending target this is, so that deleting either side unhooks
    // the other.
    TScSocket* m_acceptOwner = nullptr;
    // The layer the descriptor belongs to, taken at create.
    TScSocketApi* m_api = nullptr;
};
