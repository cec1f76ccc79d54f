/*
 * Holds a Bluetooth device address and converts it from and to text. The base class works on the
 * same structure through a raw pointer, so setFromRaw changes what equals and print read.
 */
#include "engine/net/addresses/TScBluetoothAddress.h"

#include <cstring>

TScBluetoothAddress::TScBluetoothAddress()
    : TScAddress(KIND_BLUETOOTH, sizeof(TScSockAddrBth), &m_raw), m_raw{} {
    m_raw.family = TSC_AF_BTH;
}

bool TScBluetoothAddress::equals(const TScAddress* other) const {
    // The kind is checked first because the cast is valid only for a Bluetooth address.
    return other && other->getKind() == KIND_BLUETOOTH &&
           static_cast<const TScBluetoothAddress*>(other)->getDevice() == m_raw.device;
}

bool TScBluetoothAddress::parse(const char* text) {
    if (!text)
        return false;
    const char* p = text;
    // A bare "0x" does not count as a prefix and fails at the x.
    const bool prefixed = std::strlen(text) >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (prefixed)
        p += 2;
    uint64_t value = 0;
    int32_t digits = 0;
    for (; *p; ++p) {
        const char c = *p;
        int32_t d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c == ':' && !prefixed)
            continue;
        else
            return false;
        // Sixteen hex digits fill the 64 bits; one more would push the first out.
        if (++digits > 16)
            return false;
        value = value << 4 | static_cast<uint64_t>(d);
    }
    if (digits == 0)
        return false;
    // Stored only after the whole text has parsed, so a failure keeps the old device.
    m_raw.device = value;
    return true;
}

bool TScBluetoothAddress::print(char* buffer, int32_t size) const {
    if (!buffer || size <= TEXT_LENGTH)
        return false;
    static const char kDigits[] = "0123456789abcdef";
    for (int32_t i = 0; i < 6; ++i) {
        // The lowest byte is printed first: device 0x0123456789ab gives "ab:89:67:45:23:01".
        const uint32_t byte = static_cast<uint32_t>(m_raw.device >> (8 * i)) & 0xFFu;
        char* out = buffer + 3 * i;
        out[0] = kDigits[byte >> 4];
        out[1] = kDigits[byte & 0xF];
        out[2] = i < 5 ? ':' : 0;
    }
    return true;
}
