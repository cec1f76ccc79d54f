/*
 * Works out which emulated Bluetooth adapter this process has: a private folder for sockets and
 * service records, and a 48-bit device address. current() fills both from environment variables or
 * from defaults, and the path methods then build file names inside that folder. Processes that
 * should meet need the same folder, while TESSERA_BT_ADDRESS can give each its own address.
 */
#include "engine/platform/bluetooth/TScBtAdapter.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/platform/TScRuntimeFolder.h"

namespace {
// 48 bits, the 12 hexadecimal digits that parseDevice() reads and socketPath() writes.
constexpr uint64_t kDeviceMask = 0xFFFFFFFFFFFFull;

std::atomic<bool> g_toldFolder{false};
std::atomic<bool> g_toldAddress{false};

// exchange returns the old value, so only the first caller prints, even with several threads.
// Folder and address have separate flags, so one report does not hide the other.
void tellOnce(std::atomic<bool>& told, const std::string& what) {
    if (!told.exchange(true))
        std::fprintf(stderr, "tessera: Bluetooth emulation: %s\n", what.c_str());
}

// FNV-1a: small, and stable across builds and machines.
uint64_t fnv1a(const char* text, size_t length) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < length; ++i) {
        h ^= static_cast<uint8_t>(text[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

// Trailing newlines and spaces are cut so that they do not change the hash. A file with nothing
// else in it counts as unreadable.
bool readSmallFile(const char* path, char* out, size_t size, size_t* length) {
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    *length = std::fread(out, 1, size, f);
    std::fclose(f);
    while (*length > 0 && (out[*length - 1] == '\n' || out[*length - 1] == ' ')) --*length;
    return *length > 0;
}

std::string hex(uint64_t value, int32_t digits) {
    char text[17];
    std::snprintf(text, sizeof text, "%0*llx", static_cast<int>(digits),
                  static_cast<unsigned long long>(value));
    return text;
}
}  // namespace

bool TScBtAdapter::current(TScBtAdapter* out, int32_t* error) {
    const char* folder = std::getenv("TESSERA_BT_FOLDER");
    out->folder = folder && folder[0] ? folder : tscRuntimeFolder() + "/" + tscRuntimeName("tessera-bt");
    std::string why;
    if (!tscPrivateFolder(out->folder, &why)) {
        tellOnce(g_toldFolder, why);
        *error = TSC_WSAEACCES;
        return false;
    }
    const char* address = std::getenv("TESSERA_BT_ADDRESS");
    if (address && address[0]) {
        // A malformed address is an error and does not fall back to the machine's own.
        if (!parseDevice(address, &out->device)) {
            tellOnce(g_toldAddress, std::string("TESSERA_BT_ADDRESS \"") + address +
                                        "\" is not a device address (12 hexadecimal digits, not all zero)");
            *error = TSC_WSAEADDRNOTAVAIL;
            return false;
        }
    } else {
        out->device = machineDevice();
    }
    return true;
}

std::string TScBtAdapter::socketPath(uint64_t peerDevice, int32_t channel) const {
    // Device 0x1a2b on channel 3 gives "bt-000000001a2b-3".
    return folder + "/bt-" + hex(peerDevice, 12) + "-" + std::to_string(channel);
}

std::string TScBtAdapter::lockPath(uint64_t peerDevice, int32_t channel) const {
    return socketPath(peerDevice, channel) + ".lock";
}

std::string TScBtAdapter::servicePath(uint32_t handle) const {
    return folder + "/svc-" + hex(handle, 8) + ".rec";
}

bool TScBtAdapter::parseDevice(const char* text, uint64_t* out) {
    uint64_t value = 0;
    int32_t digits = 0;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        int32_t d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        // Colons only between pairs of digits.
        else if (c == ':' && digits > 0 && digits % 2 == 0 && p[1] != 0 && p[1] != ':')
            continue;
        else
            return false;
        // Stopping at 12 digits keeps the value within 48 bits. "00:1a" passes its colon after two
        // digits, while "001:a" fails after three.
        if (++digits > 12)
            return false;
        value = value << 4 | static_cast<uint64_t>(d);
    }
    if (digits != 12 || value == 0)
        return false;
    *out = value;
    return true;
}

uint64_t TScBtAdapter::machineDevice() {
    char id[256];
    size_t length = 0;
    if (!readSmallFile("/etc/machine-id", id, sizeof id, &length) &&
        !readSmallFile("/var/lib/dbus/machine-id", id, sizeof id, &length)) {
        if (gethostname(id, sizeof id - 1) != 0)
            id[0] = 0;
        // gethostname may leave a cut-off name unterminated.
        id[sizeof id - 1] = 0;
        length = std::strlen(id);
    }
    const uint64_t device = fnv1a(id, length) & kDeviceMask;
    // Zero is no valid address, as in parseDevice(), so a hash that masks to 0 becomes 1.
    return device ? device : 1;
}
