#pragma once
#include <cstdint>

class TScInetAddress;

// What a LAN host advertises: a name, the IPv4 address and port to join at and a 16-byte service
// id. The reply of the LAN search is its serialised form, a sequence of entries {type (1 byte),
// length (1 byte), value}, 30 + n bytes for a name of n characters:
//
// | type | length | value                                  |
// |------|--------|----------------------------------------|
// | 1    | n      | the name, no terminator                |
// | 2    | 2      | port, little-endian                    |
// | 3    | 4      | IPv4 address bytes in network order    |
// | 4    | 16     | id                                     |
class TScInetServiceRecord {
public:
    enum : int32_t {
        BUFFER_SIZE = 512,  // of the serialised form
        NAME_SIZE = 64,     // at most 63 characters and the zero
        ID_SIZE = 16,
    };
    enum : uint8_t {
        ENTRY_NAME = 1,
        ENTRY_PORT = 2,
        ENTRY_ADDRESS = 3,
        ENTRY_ID = 4,
    };
    // A serialised record; valid until the record changes or goes.
    struct Bytes {
        const uint8_t* data;
        int32_t length;
    };

    TScInetServiceRecord() = default;
    ~TScInetServiceRecord();
    TScInetServiceRecord(const TScInetServiceRecord&) = delete;
    TScInetServiceRecord& operator=(const TScInetServiceRecord&) = delete;

    // Makes the serialisation buffer; false when memory runs out.
    bool init();

    // 0, or the text's length when it is longer than 63 characters (the name then unchanged).
    int32_t setName(const char* text);
    const char* getName() const { return m_name; }
    void setPort(uint16_t port) { m_port = port; }
    uint16_t getPort() const { return m_port; }
    // Network order.
    void setIp(uint32_t address) { m_ip = address; }
    uint32_t getIp() const { return m_ip; }
    void setId(const uint8_t* id);
    const uint8_t* getId() const { return m_id; }
    // A new address with the record's IPv4 address and port, owned by the caller; null when
    // memory runs out.
    TScInetAddress* makeAddress() const;

    // The reply form in the record's buffer; empty (null data) before init.
    Bytes serialise();
    // Takes each well-formed entry of a reply: a name shorter than 64 characters, a port of 2
    // bytes, an address of 4, an id of 16. Other types and lengths are skipped; an entry that runs
    // past the end ends the walk, keeping what was read before it. Fields not in the reply keep
    // their values.
    void parse(const uint8_t* data, int32_t length);

private:
    void takeEntry(uint8_t type, const uint8_t* value, int32_t length);

    uint8_t* m_buffer = nullptr;
    int32_t m_used = 0;
    char m_name[NAME_SIZE] = {};
    uint16_t m_port = 0;
    uint32_t m_ip = 0;
    uint8_t m_id[ID_SIZE] = {};
};
