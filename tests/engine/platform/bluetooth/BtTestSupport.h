#pragma once
// Each Bluetooth test runs on an emulated adapter of its own: a scratch folder named by
// TESSERA_BT_FOLDER and a device address in TESSERA_BT_ADDRESS, both put back afterwards.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/platform/TScPosixSockets.h"

namespace tsc_test {

// An environment variable set for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        m_old = old ? old : "";
        set(value);
    }
    ~ScopedEnv() { set(m_had ? m_old.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void set(const char* value) {
        if (value)
            setenv(m_name.c_str(), value, 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    bool m_had;
    std::string m_old;
};

constexpr uint64_t kTestDevice = 0x001122334455ull;

class BtAdapterScope {
public:
    explicit BtAdapterScope(const char* device = "00:11:22:33:44:55")
        : m_folder("TESSERA_BT_FOLDER", makeFolder(&m_root)), m_device("TESSERA_BT_ADDRESS", device) {}
    ~BtAdapterScope() {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    BtAdapterScope(const BtAdapterScope&) = delete;
    BtAdapterScope& operator=(const BtAdapterScope&) = delete;

    const std::string& folder() const { return m_root; }
    std::string path(const std::string& name) const { return m_root + "/" + name; }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    // Acts as another device from now on.
    void setDevice(const char* device) { m_device.set(device); }

private:
    static const char* makeFolder(std::string* root) {
        char pattern[] = "/tmp/tessera-bt-XXXXXX";
        const char* made = mkdtemp(pattern);
        *root = made ? made : "";
        return root->c_str();
    }

    std::string m_root;
    ScopedEnv m_folder;
    ScopedEnv m_device;
};

inline TScSockAddrBth btAddress(uint64_t device, uint32_t channel) {
    TScSockAddrBth a{};
    a.family = TSC_AF_BTH;
    a.device = device;
    a.channel = channel;
    return a;
}

// The channel a Bluetooth socket is bound to, -1 on failure.
inline int32_t boundChannel(TScSocketApi* api, int32_t s, uint64_t* device = nullptr) {
    TScSockAddrBth own{};
    int32_t length = sizeof own;
    if (api->getSockName(s, &own, &length) != 0 || length != 40 || own.family != TSC_AF_BTH)
        return -1;
    if (device)
        *device = own.device;
    return static_cast<int32_t>(own.channel);
}

// Runs body in a child process that ends with body's result as its exit code, without running
// anything of the parent's on the way out.
template <typename Body>
int inChild(Body body) {
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace tsc_test
