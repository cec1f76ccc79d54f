#pragma once
#include <cstdint>

// Reads a Service Discovery Protocol record, a data element sequence of attribute id / value
// pairs, for what a client needs to connect to the service: the first 128-bit id of its service
// class list (attribute 0x0001) and the RFCOMM channel of its protocol descriptor list
// (attribute 0x0004). Records come from files other processes wrote: every length is checked
// against the bytes there.
struct TScSdpService {
    uint8_t classId[16];
    int32_t channel;
};

// False unless the record is one well-formed sequence that names both.
bool tscSdpReadService(const uint8_t* record, int32_t length, TScSdpService* out);
