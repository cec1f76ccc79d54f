#pragma once
#include <cstdint>

// One registered service as the emulated adapter stores it, a file of its own named after the
// record handle. Little-endian:
//
// | offset | size | field                                                |
// |--------|------|------------------------------------------------------|
// | 0      | 4    | "TSBR"                                               |
// | 4      | 2    | format, 1                                            |
// | 6      | 2    | record length n, 1 to MAX_RECORD                     |
// | 8      | 8    | device address of the owner's adapter                |
// | 16     | 4    | owner's process id                                   |
// | 20     | 4    | zero                                                 |
// | 24     | 8    | owner's start time (clock ticks after boot), so that a reused process id is not mistaken
// for the owner | | 32     | n    | the SDP record                                       |
//
// Files are read by other processes: parse accepts only a whole entry of exactly this form.
struct TScBtRegistryEntry {
    enum : int32_t {
        HEADER_SIZE = 32,
        MAX_RECORD = 1024,
        MAX_SIZE = HEADER_SIZE + MAX_RECORD,
    };

    uint64_t device = 0;
    uint32_t ownerPid = 0;
    uint64_t ownerStart = 0;
    int32_t recordLength = 0;
    uint8_t record[MAX_RECORD] = {};

    // The file image into out; its size, or -1 when the record length is out of range or out
    // is too small.
    int32_t write(uint8_t* out, int32_t capacity) const;
    // False (the entry then undefined) for anything but a whole entry.
    bool parse(const uint8_t* data, int32_t size);
};
