/*
 * Checks an emulation of Bluetooth RFCOMM sockets in which each bound channel is a socket file,
 * named after device and channel, in a folder of the adapter. Most tests drive the socket API
 * table directly: bind picks or claims a channel, listen opens it, and a connect to a device and
 * channel reaches the listener behind that file. The last test sends the same traffic through the
 * engine's socket class and its poller. The adapter scope holds the state shared by a test, namely
 * the device address and folder in force, so changing either midway affects the calls that follow
 * and not sockets already bound.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/net/sockets/TScSocket.h"
#include "engine/platform/TScRuntimeFolder.h"
#include "engine/platform/bluetooth/TScBtAdapter.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/engine/platform/bluetooth/BtTestSupport.h"

namespace {
using tsc_test::boundChannel;
using tsc_test::BtAdapterScope;
using tsc_test::btAddress;
using tsc_test::kTestDevice;

// Keeps every descriptor made through socket() in a list, so a test that stops at a failed
// assertion still has its sockets closed. Inside the fixture, plain socket and close mean these
// methods; the system's close needs the leading ::.
class TScBtSocketsTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the sockets close while the adapter
    // scope still stands.
    void TearDown() override {
        for (int32_t s : open) api->close(s);
    }
    int32_t socket() {
        const int32_t s = api->socket(TSC_AF_BTH, TSC_SOCK_STREAM, TSC_BTHPROTO_RFCOMM);
        if (s >= 0)
            open.push_back(s);
        return s;
    }
    // Takes the descriptor off the list before closing it. Otherwise TearDown would close the same
    // number again, and by then the system may have given it to another socket.
    void close(int32_t s) {
        for (size_t i = 0; i < open.size(); ++i) {
            if (open[i] == s)
                open.erase(open.begin() + static_cast<long>(i));
        }
        api->close(s);
    }
    // A socket bound to the channel (0: any) and listening; -1 on failure.
    int32_t listener(uint32_t channel) {
        const int32_t s = socket();
        const TScSockAddrBth any = btAddress(0, channel);
        // On failure the socket stays in the list, so a caller that gets -1 has nothing to
        // release.
        if (s < 0 || api->bind(s, &any, sizeof any) != 0 || api->listen(s, 4) != 0)
            return -1;
        return s;
    }

    BtAdapterScope adapter;
    TScSocketApi* api = tscPosixSockets();
    std::vector<int32_t> open;
};
}  // namespace

TEST_F(TScBtSocketsTest, ChannelsAreTakenFromOneUpAndGivenBack) {
    std::vector<int32_t> sockets;
    // Asking for channel 0 yields the lowest free one: on pass n the channels 1 to n-1 are still
    // held, so n comes back. The sockets must stay open for this, and sockets[i] ends up holding
    // channel i + 1.
    for (int32_t expected = 1; expected <= TScBtAdapter::LAST_CHANNEL; ++expected) {
        const int32_t s = listener(0);
        ASSERT_GE(s, 0) << expected;
        uint64_t device = 0;
        EXPECT_EQ(boundChannel(api, s, &device), expected);
        EXPECT_EQ(device, kTestDevice);
        sockets.push_back(s);
    }
    EXPECT_TRUE(adapter.exists("bt-001122334455-1"));
    EXPECT_TRUE(adapter.exists("bt-001122334455-30"));
    const int32_t extra = socket();
    const TScSockAddrBth any = btAddress(0, 0);
    EXPECT_EQ(api->bind(extra, &any, sizeof any), -1);
    EXPECT_EQ(api->getLastError(), TSC_WSAEADDRINUSE) << "all 30 channels taken";

    // Index 6 holds channel 7. Once it is closed, 7 is the only gap among the 30, so the next bind
    // to any channel must land there.
    close(sockets[6]);
    EXPECT_FALSE(adapter.exists("bt-001122334455-7")) << "a closed socket takes its file along";
    // A refused bind leaves the socket unbound, so the same descriptor can try again.
    ASSERT_EQ(api->bind(extra, &any, sizeof any), 0);
    EXPECT_EQ(boundChannel(api, extra), 7);
    // All 30 channels are taken once more, yet the error is not the address-in-use one: a socket
    // that already has a channel is refused before a free one is looked for.
    EXPECT_EQ(api->bind(extra, &any, sizeof any), -1) << "bound once";
    EXPECT_EQ(api->getLastError(), TSC_WSAEINVAL);
}

TEST_F(TScBtSocketsTest, BindRefusesWhatTheAdapterCannotGive) {
    struct Case {
        const char* what;
        TScSockAddrBth address;
        int32_t length;
        int32_t error;
    };
    // The first two cases pass a length of 40, so they fail on the address or the channel. Only
    // the last, with 16, fails on the length.
    const Case cases[] = {
        {"another device's address", btAddress(0x665544332211ull, 3), 40, TSC_WSAEADDRNOTAVAIL},
        {"channel 31", btAddress(0, 31), 40, TSC_WSAEINVAL},
        {"a short structure", btAddress(0, 3), 16, TSC_WSAEFAULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t s = socket();
        EXPECT_EQ(api->bind(s, &c.address, c.length), -1);
        EXPECT_EQ(api->getLastError(), c.error);
    }
    const int32_t own = socket();
    const TScSockAddrBth explicitOwn = btAddress(kTestDevice, 12);
    EXPECT_EQ(api->bind(own, &explicitOwn, sizeof explicitOwn), 0) << "its own address, named";
    EXPECT_EQ(boundChannel(api, own), 12);
    // A channel asked for by number is refused when taken; the bind does not move on to a free
    // one.
    const int32_t taken = socket();
    EXPECT_EQ(api->bind(taken, &explicitOwn, sizeof explicitOwn), -1);
    EXPECT_EQ(api->getLastError(), TSC_WSAEADDRINUSE);
    EXPECT_EQ(api->socket(TSC_AF_BTH, TSC_SOCK_DGRAM, 0), -1);
    EXPECT_EQ(api->getLastError(), TSC_WSAESOCKTNOSUPPORT);
}

TEST_F(TScBtSocketsTest, ConnectReachesThatDevicesChannel) {
    // Two listeners of one adapter, and a client on another device.
    const int32_t first = listener(0), second = listener(0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // The order matters: the listeners are already bound under the first address and keep it,
    // while the clients made below belong to the new one. Switching earlier would put the
    // listeners on the other device, and the connects would find nobody.
    adapter.setDevice("66:55:44:33:22:11");
    for (int32_t channel : {1, 2}) {
        SCOPED_TRACE(channel);
        const int32_t client = socket();
        const TScSockAddrBth to = btAddress(kTestDevice, static_cast<uint32_t>(channel));
        ASSERT_EQ(api->connect(client, &to, sizeof to), 0);
        const int32_t server = channel == 1 ? first : second;
        TScSockAddrBth peer{};
        int32_t length = sizeof peer;
        // Connect and accept run one after the other on a single thread. This works because the
        // listener's backlog holds the finished connection until accept fetches it.
        const int32_t accepted = api->accept(server, &peer, &length);
        ASSERT_GE(accepted, 0);
        // This descriptor came from accept and not from socket(), so it has to be listed by hand
        // to be closed in TearDown.
        open.push_back(accepted);
        EXPECT_EQ(length, 40);
        EXPECT_EQ(peer.family, TSC_AF_BTH);
        uint64_t device = 0;
        // The accepted socket reports the listener's device and channel, even though the adapter's
        // setting has changed since.
        EXPECT_EQ(boundChannel(api, accepted, &device), channel) << "the listener's channel";
        EXPECT_EQ(device, kTestDevice);
        EXPECT_EQ(boundChannel(api, client, &device), 0) << "a client binds no channel";
        EXPECT_EQ(device, 0x665544332211ull) << "on its own adapter";
        const std::string text = "channel " + std::to_string(channel);
        ASSERT_EQ(api->send(client, text.data(), static_cast<int32_t>(text.size())),
                  static_cast<int32_t>(text.size()));
        // The zeroed buffer is longer than the text, which leaves a terminator after the received
        // bytes for the string comparison.
        char buffer[32] = {};
        EXPECT_EQ(api->recv(accepted, buffer, sizeof buffer), static_cast<int32_t>(text.size()));
        EXPECT_EQ(std::string(buffer), text);
    }
}

TEST_F(TScBtSocketsTest, ConnectToNothingFailsAtOnce) {
    const int32_t bound = socket();
    const TScSockAddrBth own = btAddress(0, 4);
    ASSERT_EQ(api->bind(bound, &own, sizeof own), 0);  // bound, never listening
    struct Case {
        const char* what;
        TScSockAddrBth to;
        int32_t error;
    };
    // A well-formed target without a listener is refused, whatever the cause. Targets that cannot
    // exist get errors of their own: device 0 means the own adapter in a bind but is no
    // destination, and channels run from 1 to 30.
    const Case cases[] = {
        {"a channel nobody bound", btAddress(kTestDevice, 9), TSC_WSAECONNREFUSED},
        {"a device that is not there", btAddress(0x0000000000AAull, 1), TSC_WSAECONNREFUSED},
        {"a channel bound but not listening", btAddress(kTestDevice, 4), TSC_WSAECONNREFUSED},
        {"device 0", btAddress(0, 1), TSC_WSAEADDRNOTAVAIL},
        {"channel 0", btAddress(kTestDevice, 0), TSC_WSAEINVAL},
        {"channel 31", btAddress(kTestDevice, 31), TSC_WSAEINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t s = socket();
        // In nonblocking mode a connect left pending would report a different error, so these
        // cases also show that the outcome is known within the call.
        uint32_t on = 1;
        ASSERT_EQ(api->ioctl(s, TSC_FIONBIO, &on), 0);
        EXPECT_EQ(api->connect(s, &c.to, sizeof c.to), -1);
        EXPECT_EQ(api->getLastError(), c.error);
    }
}

// The channel's lock says whether its owner still runs: a socket file left by a process that
// ended is replaced, one of a live process is not.
TEST_F(TScBtSocketsTest, StaleSocketFileOfAnEndedProcessIsReplaced) {
    const int ended = tsc_test::inChild([&] {
        const int32_t s = listener(5);
        return s >= 0 ? 0 : 1;  // ends without closing: its file stays behind
    });
    ASSERT_EQ(ended, 0);
    ASSERT_TRUE(adapter.exists("bt-001122334455-5"));
    const int32_t client = socket();
    const TScSockAddrBth to = btAddress(kTestDevice, 5);
    EXPECT_EQ(api->connect(client, &to, sizeof to), -1) << "nobody listens on the stale file";
    const int32_t replacing = listener(5);
    ASSERT_GE(replacing, 0);
    const int32_t again = socket();
    EXPECT_EQ(api->connect(again, &to, sizeof to), 0);

    // The pipe makes the parent wait until the child has tried to take channel 6; without it the
    // two binds would race.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    // The child must leave through _exit, or it would carry on with the parent's copy of the test.
    // It pauses with the channel held until it is killed.
    if (holder == 0) {
        const int32_t s = listener(6);
        const char byte = s >= 0 ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    const int32_t contender = socket();
    const TScSockAddrBth six = btAddress(0, 6);
    EXPECT_EQ(api->bind(contender, &six, sizeof six), -1) << "the owner still runs";
    EXPECT_EQ(api->getLastError(), TSC_WSAEADDRINUSE);
    // SIGKILL gives the child no chance to clean up, so its file remains and only the lock goes.
    // The wait ensures that the process has ended before the bind is tried again.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(api->bind(contender, &six, sizeof six), 0) << "the owner has ended";
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(TScBtSocketsTest, AdapterComesFromTheEnvironment) {
    struct Case {
        const char* text;
        bool valid;
        uint64_t device;
    };
    // An address is twelve hex digits in either case, bare or as six pairs split by colons,
    // highest byte first. Counting is not enough: "0:011:22:33:44:55" has twelve digits and five
    // colons, but in the wrong places. The all-zero address is refused.
    const Case cases[] = {
        {"00:11:22:33:44:55", true, 0x001122334455ull},
        {"0011223344aA", true, 0x0011223344AAull},
        {"00:11:22:33:44", false, 0},
        {"00:11:22:33:44:55:66", false, 0},
        {"000000000000", false, 0},
        {"00:11:22:33:44:5g", false, 0},
        {"0:011:22:33:44:55", false, 0},
        {":00:11:22:33:44:55", false, 0},
        {"00:11:22:33:44:55:", false, 0},
        {"00::11:22:33:44:55", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint64_t device = 0;
        EXPECT_EQ(TScBtAdapter::parseDevice(c.text, &device), c.valid);
        if (c.valid) {
            EXPECT_EQ(device, c.device);
        }
    }
    const uint64_t machine = TScBtAdapter::machineDevice();
    EXPECT_NE(machine, 0u);
    // The address fits in 48 bits, so nothing may remain above them.
    EXPECT_EQ(machine >> 48, 0u);
    EXPECT_EQ(TScBtAdapter::machineDevice(), machine);

    // A setting that cannot be parsed makes bind fail instead of falling back to the machine's
    // address.
    adapter.setDevice("not an address");
    const int32_t s = socket();
    const TScSockAddrBth any = btAddress(0, 0);
    EXPECT_EQ(api->bind(s, &any, sizeof any), -1);
    EXPECT_EQ(api->getLastError(), TSC_WSAEADDRNOTAVAIL);
    // The socket was made under the bad setting and binds once it is removed, so the setting is
    // read at bind.
    adapter.setDevice(nullptr);
    ASSERT_EQ(api->bind(s, &any, sizeof any), 0);
    uint64_t device = 0;
    boundChannel(api, s, &device);
    EXPECT_EQ(device, machine) << "without a setting, the machine's address";
}

TEST_F(TScBtSocketsTest, FolderMustBeTheUsersOwnAndClosed) {
    // This local hides the fixture's list of the same name; socket() still records into the list.
    const std::string open = adapter.path("open");
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    // The mode given to mkdir is cut by the umask, so group access has to be set with chmod.
    ASSERT_EQ(chmod(open.c_str(), 0770), 0);
    // The link leads to the adapter's own folder, so the refusal is for being a link and not for
    // its target.
    const std::string link = adapter.path("link");
    ASSERT_EQ(symlink(adapter.folder().c_str(), link.c_str()), 0);
    const std::string made = adapter.path("made");
    const TScSockAddrBth any = btAddress(0, 0);
    struct Case {
        std::string folder;
        bool usable;
    };
    for (const Case& c :
         {Case{open, false}, Case{link, false}, Case{"relative/bt", false}, Case{made, true}}) {
        SCOPED_TRACE(c.folder);
        tsc_test::ScopedEnv folder("TESSERA_BT_FOLDER", c.folder.c_str());
        const int32_t s = socket();
        EXPECT_EQ(api->bind(s, &any, sizeof any) == 0, c.usable);
        if (!c.usable) {
            EXPECT_EQ(api->getLastError(), TSC_WSAEACCES);
        }
    }
    struct stat st;
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a missing folder is made private";

    // Without a folder of its own, the adapter lives in the runtime folder.
    tsc_test::ScopedEnv runtime("XDG_RUNTIME_DIR", adapter.folder().c_str());
    tsc_test::ScopedEnv none("TESSERA_BT_FOLDER", nullptr);
    const int32_t s = socket();
    ASSERT_EQ(api->bind(s, &any, sizeof any), 0);
    // Channel 1 is given out again although the socket from the last case above still holds a
    // channel 1: channels are counted per folder.
    EXPECT_TRUE(adapter.exists("tessera-bt/bt-001122334455-1"));
    EXPECT_EQ(tscRuntimeName("tessera-bt"), "tessera-bt");
}

// The engine's sockets over the emulated adapter: the poller accepts and connects, the local
// port query gives the channel.
class TScBtSocketsEngineTest : public tsc_test::NetTest {
protected:
    BtAdapterScope adapter;
};

TEST_F(TScBtSocketsEngineTest, TwoListenersOfOneAdapterEachGetTheirClient) {
    // The logs are declared before the sockets and so outlive them, as the sockets keep pointers
    // to them.
    tsc_test::SocketLog serverLogs[2], clientLogs[2];
    TScSocket servers[2], accepted[2], clients[2];
    uint16_t channels[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(servers[i].create(TSC_AF_BTH, TSC_SOCK_STREAM, TSC_BTHPROTO_RFCOMM), 0);
        uint32_t on = 1;
        ASSERT_EQ(servers[i].ioctl(TSC_FIONBIO, &on), 0);
        const TScSockAddrBth any = btAddress(0, 0);
        ASSERT_EQ(servers[i].bind(&any, sizeof any), 0);
        ASSERT_EQ(servers[i].listen(2), 0);
        channels[i] = tsc_test::localPort(servers[i]);
        // The log is attached before the accept is started, so no event can arrive unrecorded.
        accepted[i].setListener(&serverLogs[i]);
        accepted[i].setReceiver(&serverLogs[i]);
        ASSERT_EQ(servers[i].acceptInto(&accepted[i]), 0);
    }
    EXPECT_EQ(channels[0], 1);
    EXPECT_EQ(channels[1], 2);
    for (int32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(clients[i].create(TSC_AF_BTH, TSC_SOCK_STREAM, TSC_BTHPROTO_RFCOMM), 0);
        uint32_t on = 1;
        ASSERT_EQ(clients[i].ioctl(TSC_FIONBIO, &on), 0);
        clients[i].setListener(&clientLogs[i]);
        clients[i].setReceiver(&clientLogs[i]);
        // The clients are crossed over: client 0 goes to channel 2 and client 1 to channel 1. A
        // mix-up between the listeners then shows in the payloads.
        const TScSockAddrBth to = btAddress(kTestDevice, channels[1 - i]);
        ASSERT_EQ(clients[i].connect(&to, sizeof to), 0);
    }
    // Accepts and connects complete during ticks, so both ends must have reported before anything
    // is sent.
    ASSERT_TRUE(tickUntil([&] {
        return clientLogs[0].count("connected") && clientLogs[1].count("connected") &&
               serverLogs[0].count("accepted") && serverLogs[1].count("accepted");
    }));
    EXPECT_EQ(tsc_test::localPort(accepted[0]), 1);
    ASSERT_EQ(clients[0].send("to two", 6), 6);
    ASSERT_EQ(clients[1].send("to one", 6), 6);
    ASSERT_TRUE(
        tickUntil([&] { return !serverLogs[0].payloads.empty() && !serverLogs[1].payloads.empty(); }));
    EXPECT_EQ(serverLogs[0].payloads, std::vector<std::string>{"to one"});
    EXPECT_EQ(serverLogs[1].payloads, std::vector<std::string>{"to two"});

    // A connect to a channel nobody listens on fails at once, and nothing is left polled.
    const int32_t before = poller()->getCount();
    TScSocket lost;
    ASSERT_EQ(lost.create(TSC_AF_BTH, TSC_SOCK_STREAM, TSC_BTHPROTO_RFCOMM), 0);
    const TScSockAddrBth nowhere = btAddress(kTestDevice, 17);
    EXPECT_EQ(lost.connect(&nowhere, sizeof nowhere), -1);
    EXPECT_EQ(poller()->getCount(), before);
}
