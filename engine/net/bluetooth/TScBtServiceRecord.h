#pragma once
#include <cstdint>

class TScBluetoothAddress;

// What a Bluetooth host publishes: a name, the RFCOMM channel it listens on, its 128-bit service
// class id and its device address. The record owns its device address object.
class TScBtServiceRecord {
public:
    enum : int32_t {
        NAME_SIZE = 64,  // at most 62 characters and the zero
        MAX_NAME = 62,
        ID_SIZE = 16,
    };
    // The record's values as serialise hands them out, for another record of this program to
    // copy with parse. It points into the record: valid while the record lives unchanged; it is
    // never sent anywhere.
    struct Form {
        const char* name;
        uint16_t channel;
        const uint8_t* id;
        const TScBluetoothAddress* device;
    };

    TScBtServiceRecord() = default;
    ~TScBtServiceRecord();
    TScBtServiceRecord(const TScBtServiceRecord&) = delete;
    TScBtServiceRecord& operator=(const TScBtServiceRecord&) = delete;

    // Makes the device address (all zero); false when memory runs out.
    bool init();

    // 0, or the text's length when it is longer than 62 characters (the name then unchanged).
    int32_t setName(const char* text);
    const char* getName() const { return m_name; }
    void setChannel(uint16_t channel) { m_channel = channel; }
    uint16_t getChannel() const { return m_channel; }
    void setId(const uint8_t* id);
    const uint8_t* getId() const { return m_id; }
    // Null before init.
    TScBluetoothAddress* getDevice() const { return m_device; }
    // A new address with the record's device address and channel, owned by the caller; null
    // before init or when memory runs out.
    TScBluetoothAddress* makeAddress() const;

    const Form* serialise();
    // Copies the values of another record's form (never its pointers): false, this record
    // unchanged, before init or for a form that is incomplete or names more than 62 characters.
    bool parse(const Form* form);

private:
    char m_name[NAME_SIZE] = {};
    uint16_t m_channel = 0;
    uint8_t m_id[ID_SIZE] = {};
    TScBluetoothAddress* m_device = nullptr;
    Form m_form{};
};
