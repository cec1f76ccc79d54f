// Parses arbitrary text as a Bluetooth address and prints what it holds.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/net/addresses/TScBluetoothAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TScBluetoothAddress address;
    address.setDevice(0x123456789ABCull);
    const bool parsed = address.parse(text.c_str());
    if (!parsed && address.getDevice() != 0x123456789ABCull)
        __builtin_trap();  // a refused text must leave the address as it was
    char printed[TScBluetoothAddress::TEXT_LENGTH + 1];
    if (!address.print(printed, sizeof printed) || std::strlen(printed) != TScBluetoothAddress::TEXT_LENGTH)
        __builtin_trap();
    // The text holds the low six bytes, least significant first, so it reads back reversed.
    TScBluetoothAddress back;
    if (!back.parse(printed))
        __builtin_trap();
    uint64_t reversed = 0;
    for (int i = 0; i < 6; ++i) reversed = reversed << 8 | ((address.getDevice() >> (8 * i)) & 0xFF);
    if (back.getDevice() != reversed)
        __builtin_trap();
    return 0;
}
