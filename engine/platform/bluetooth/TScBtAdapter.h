#pragma once
#include <cstdint>
#include <string>

// The emulated Bluetooth adapter of this process. No adapter exists on a PC, so family-32 sockets
// become Unix-domain stream sockets and registered services become files, all in one folder
// that every process of the user shares:
// - TESSERA_BT_FOLDER names it (tests give each run its own); by default it is "tessera-bt" in
//   the runtime folder. It is made 0700 when missing and refused unless it is the user's own,
//   closed to others.
// - TESSERA_BT_ADDRESS gives the process's device address as twelve hexadecimal digits, most
//   significant first, colons allowed between pairs ("00:1a:7d:da:71:13"); by default it is
//   derived from the machine id, so the processes of one machine share one adapter.
// File names are made from numbers only: "bt-<device>-<channel>" for a listening socket (with a
// ".lock" beside it held by its owner) and "svc-<handle>.rec" for a service record.
struct TScBtAdapter {
    enum : int32_t {
        FIRST_CHANNEL = 1,
        LAST_CHANNEL = 30,
    };

    std::string folder;
    uint64_t device = 0;  // 48 bits, never 0

    // This process's adapter as the environment sets it up now. False with an engine error code
    // (the reason printed to stderr once per process) when the folder or the address is unusable.
    static bool current(TScBtAdapter* out, int32_t* error);

    std::string socketPath(uint64_t peerDevice, int32_t channel) const;
    std::string lockPath(uint64_t peerDevice, int32_t channel) const;
    std::string servicePath(uint32_t handle) const;

    // The text form of TESSERA_BT_ADDRESS; false for anything but 12 digits of a non-zero address.
    static bool parseDevice(const char* text, uint64_t* out);
    // A stable non-zero address from the machine id (the host name when there is none).
    static uint64_t machineDevice();
};
