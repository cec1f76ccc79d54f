#pragma once
#include <cstdint>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/net/addresses/TScAddress.h"

// A Bluetooth socket address: the 40-byte structure with family 32, the device address, the
// service class id and the RFCOMM channel, zero-filled when made. The text form is six bytes of
// two hexadecimal digits, least significant byte first, separated by colons.
class TScBluetoothAddress : public TScAddress {
public:
    // Characters print writes, the terminating zero not counted.
    enum : int32_t { TEXT_LENGTH = 17 };

    TScBluetoothAddress();

    // The port is the RFCOMM channel.
    void setPort(int32_t channel) override { setChannel(channel); }
    int32_t getPort() const override { return getChannel(); }
    // Same device address.
    bool equals(const TScAddress* other) const override;

    void setChannel(int32_t channel) { m_raw.channel = static_cast<uint32_t>(channel); }
    int32_t getChannel() const { return static_cast<int32_t>(m_raw.channel); }
    void setDevice(uint64_t device) { m_raw.device = device; }
    uint64_t getDevice() const { return m_raw.device; }

    // Hexadecimal digits after a 0x prefix, or hexadecimal digits with any colons, most
    // significant first, as the device address. False (unchanged) for any other character,
    // no digit at all, or more digits than 64 bits hold.
    bool parse(const char* text);
    // Writes the text form and its zero; needs size above TEXT_LENGTH, else writes nothing.
    bool print(char* buffer, int32_t size) const;

private:
    TScSockAddrBth m_raw;
};
