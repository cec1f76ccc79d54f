// Opening a link over the emulated Bluetooth adapter (bind to the first free channel with its
// lock file, listen, connect, accept, close) against the same over plain Unix-domain sockets with
// a fixed path, and a 64-byte exchange over the link against one over a socket pair.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/platform/TScPosixSockets.h"

namespace {
// A private adapter folder for the benchmark's life.
struct Folder {
    std::string path;
    // mkdtemp fills in the X's of the pattern in place, so the name is new and the folder starts
    // empty. Both variables are set here, before the benchmarks make a socket call, so a Folder
    // has to be built first. The address is the text form of 0x001122334455, the device the
    // benchmarks below connect to; change one and the other must follow.
    Folder() {
        char pattern[] = "/tmp/tessera-bench-bt-XXXXXX";
        path = mkdtemp(pattern);
        setenv("TESSERA_BT_FOLDER", path.c_str(), 1);
        setenv("TESSERA_BT_ADDRESS", "00:11:22:33:44:55", 1);
    }
    // The variables are removed, not put back to earlier values. The error_code overload keeps a
    // failed removal from throwing out of the destructor.
    ~Folder() {
        unsetenv("TESSERA_BT_FOLDER");
        unsetenv("TESSERA_BT_ADDRESS");
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

TScSockAddrBth btAddress(uint64_t device, uint32_t channel) {
    TScSockAddrBth a{};
    a.family = TSC_AF_BTH;
    a.device = device;
    a.channel = channel;
    return a;
}

void BM_TScBtSocketsOpenLink(benchmark::State& state) {
    Folder folder;
    TScSocketApi* api = tscPosixSockets();
    // Channel 0 leaves the choice to bind, which takes the first free one. Connecting to channel 1
    // therefore relies on the folder being fresh and on each round closing its server before the
    // next one binds.
    const TScSockAddrBth any = btAddress(0, 0), to = btAddress(0x001122334455ull, 1);
    for (auto _ : state) {
        const int32_t server = api->socket(TSC_AF_BTH, TSC_SOCK_STREAM, TSC_BTHPROTO_RFCOMM);
        const int32_t client = api->socket(TSC_AF_BTH, TSC_SOCK_STREAM, TSC_BTHPROTO_RFCOMM);
        // One thread plays both ends: the server must be listening before the connect, and the
        // connect has to complete against the backlog, since accept is only called afterwards.
        if (api->bind(server, &any, sizeof any) != 0 || api->listen(server, 2) != 0 ||
            api->connect(client, &to, sizeof to) != 0)
            state.SkipWithError("the emulated link did not open");
        const int32_t accepted = api->accept(server, nullptr, nullptr);
        api->close(accepted);
        api->close(client);
        api->close(server);
    }
}
BENCHMARK(BM_TScBtSocketsOpenLink);

void BM_UnixSocketsOpenLink(benchmark::State& state) {
    Folder folder;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder.path + "/plain";
    // The extra byte copies the terminator.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    for (auto _ : state) {
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::unlink(path.c_str());
        // bind creates the socket's file and fails if the path exists, and closing the descriptor
        // leaves the file behind, hence the unlink on either side of the round.
        if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(server, 2) != 0 ||
            ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            state.SkipWithError("the plain link did not open");
        const int accepted = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(accepted);
        ::close(client);
        ::close(server);
        ::unlink(path.c_str());
    }
}
BENCHMARK(BM_UnixSocketsOpenLink);

// A round trip on one thread: a sends 64 bytes, b reads them and echoes them, a reads them back.
// This works because a message this small fits in the socket's buffer, so send returns before the
// other end reads. A short count fails the round just as an error does.
void exchange(benchmark::State& state, TScSocketApi* api, int32_t a, int32_t b) {
    char message[64] = {}, in[64];
    for (auto _ : state) {
        if (api->send(a, message, sizeof message) != sizeof message ||
            api->recv(b, in, sizeof in) != sizeof in || api->send(b, in, sizeof in) != sizeof in ||
            api->recv(a, message, sizeof message) != sizeof message)
            state.SkipWithError("the exchange failed");
    }
    // Both directions count, so a round is 128 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * 64);
}

void BM_TScBtSocketsExchange(benchmark::State& state) {
    Folder folder;
    TScSocketApi* api = tscPosixSockets();
    const TScSockAddrBth any = btAddress(0, 0), to = btAddress(0x001122334455ull, 1);
    const int32_t server = api->socket(TSC_AF_BTH, TSC_SOCK_STREAM, TSC_BTHPROTO_RFCOMM);
    const int32_t client = api->socket(TSC_AF_BTH, TSC_SOCK_STREAM, TSC_BTHPROTO_RFCOMM);
    api->bind(server, &any, sizeof any);
    api->listen(server, 2);
    api->connect(client, &to, sizeof to);
    const int32_t accepted = api->accept(server, nullptr, nullptr);
    // The link is opened once, outside the timed loop, so only the traffic is measured.
    exchange(state, api, client, accepted);
    api->close(accepted);
    api->close(client);
    api->close(server);
}
BENCHMARK(BM_TScBtSocketsExchange);

void BM_UnixSocketPairExchange(benchmark::State& state) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return state.SkipWithError("no socket pair");
    // The raw descriptors go through the same api calls as the emulated link, so both exchanges
    // carry the same wrapper cost.
    exchange(state, tscPosixSockets(), pair[0], pair[1]);
    ::close(pair[0]);
    ::close(pair[1]);
}
BENCHMARK(BM_UnixSocketPairExchange);
}  // namespace
