#pragma once
#include <cstdint>

// What a communication handler talks over, and with it the protocol of its channel.
enum TScCommKind : int32_t {
    // UDP virtual connections with the reliable protocol.
    TSC_COMM_UDP = 1,
    // A Bluetooth RFCOMM stream with the unreliable protocol.
    TSC_COMM_BLUETOOTH = 2,
};
