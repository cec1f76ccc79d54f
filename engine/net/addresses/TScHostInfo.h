#pragma once
#include <cstdint>

class TScInetAddress;

// A host name record: the 68-byte block of 64 bytes of text and the text's length.
struct TScHostName {
    char text[64];
    int32_t length;
};
static_assert(sizeof(TScHostName) == 68, "host name record is 68 bytes");

// An IPv4 address paired with a host name, the result of a host lookup. Owns its address object,
// which the setters make (0.0.0.0) when it is missing. The setters return false when memory runs
// out.
class TScHostInfo {
public:
    TScHostInfo() = default;
    virtual ~TScHostInfo();
    TScHostInfo(const TScHostInfo&) = delete;
    TScHostInfo& operator=(const TScHostInfo&) = delete;

    // Copies the address (IPv4 structure and port) into its own address object.
    bool setAddress(const TScInetAddress* address);
    // Makes the address object if there is none; true when it exists.
    bool createAddress();
    // A new address object (0.0.0.0) and a copy of the name record.
    bool setName(const TScHostName* name);
    // A new address object, the name, then the address.
    bool setAll(const TScInetAddress* address, const TScHostName* name);
    // A new address object holding a copy of the address.
    bool createAndSetAddress(const TScInetAddress* address);

    // Null until one is made.
    TScInetAddress* getAddress() const { return m_address; }
    const char* getName() const { return m_name.text; }
    int32_t getNameLength() const { return m_name.length; }

private:
    bool replaceAddress();
    void copyName(const TScHostName* name);

    TScInetAddress* m_address = nullptr;
    TScHostName m_name{};
};
