#pragma once
#include <cstdint>

// A socket address as an object, so that sockets, transports and records handle IPv4 and
// Bluetooth alike. Each concrete class holds the system structure of its family.
class TScAddress {
public:
    enum Kind : int32_t {
        KIND_UNSET = -1,
        KIND_INET = 1,
        KIND_BLUETOOTH = 2,
    };

    virtual ~TScAddress() = default;
    TScAddress(const TScAddress&) = delete;
    TScAddress& operator=(const TScAddress&) = delete;

    // The port (the RFCOMM channel for Bluetooth) in host order.
    virtual void setPort(int32_t port) = 0;
    virtual int32_t getPort() const = 0;
    // Copies a system structure of exactly this family's length; false (unchanged) otherwise.
    virtual bool setFromRaw(const void* raw, int32_t length);
    virtual const void* getRaw() const { return m_raw; }
    // Same host (or device); ports are not compared.
    virtual bool equals(const TScAddress* other) const = 0;

    int32_t getKind() const { return m_kind; }
    // Bytes of the system structure.
    int32_t getLength() const { return m_length; }

protected:
    // raw: the concrete class's structure of length bytes.
    TScAddress(int32_t kind, int32_t length, void* raw) : m_kind(kind), m_length(length), m_raw(raw) {}

private:
    int32_t m_kind;
    int32_t m_length;
    void* m_raw;
};
