// The LAN search between two hosts: two network namespaces joined by a veth pair, an advertiser
// in one and a browser broadcasting a real 255.255.255.255 query in the other. Both are this test
// binary, started as helpers. The namespaces are private to the test (made with unshare, so no
// name is shared with parallel tests), and a private mount of an empty resolver configuration
// makes reverse lookups fail at once instead of waiting for a name server.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/lan/TScInetServiceRecord.h"
#include "engine/net/lan/TScLanAdvertiser.h"
#include "engine/net/lan/TScLanBrowser.h"
#include "tests/engine/net/HelperProcess.h"
#include "tests/engine/net/lan/LanTestSupport.h"
#include "tests/game/app/ProgramRun.h"

namespace {
using tsc_test::helperRole;
using tsc_test::NetTest;
using tsc_test::Reports;

constexpr uint16_t kAdvertisingPort = 31399;  // the game's; each namespace has its own ports
constexpr uint16_t kHostPort = 29767;
const char* const kAdvertiserAddress = "10.77.0.1";
const char* const kBrowserAddress = "10.77.0.2";

// Made by the outer test, run inside a fresh user, network and mount namespace.
const char* const kScript = R"SH(set -e
dir=$1 exe=$2
mount --bind "$dir/resolv.conf" /etc/resolv.conf
ip link set lo up
TESSERA_TEST_ROLE=lan-advertiser TESSERA_LAN_STOP_FILE="$dir/stop" \
  unshare -n sh -c 'read go < "$1/go"; exec "$2" --gtest_filter=TScLanNamespaceTest.Helper' sh "$dir" "$exe" \
  > "$dir/advertiser.log" 2>&1 &
child=$!
own=$(readlink /proc/self/ns/net)
i=0
while [ "$(readlink /proc/$child/ns/net)" = "$own" ]; do
  i=$((i + 1)); [ $i -lt 500 ] || { echo "the second namespace never appeared"; exit 1; }; sleep 0.01
done
ip link add va type veth peer name vb netns /proc/$child/ns/net
ip addr add 10.77.0.2/24 dev va
ip link set va up
ip route add default dev va
nsenter --net=/proc/$child/ns/net sh -c \
  'ip link set lo up && ip addr add 10.77.0.1/24 dev vb && ip link set vb up && ip route add default dev vb'
echo go > "$dir/go"
i=0
until grep -q 'lan-helper: advertising' "$dir/advertiser.log"; do
  i=$((i + 1)); [ $i -lt 2000 ] || { echo "the advertiser never started"; exit 1; }; sleep 0.01
done
status=0
TESSERA_TEST_ROLE=lan-browser "$exe" --gtest_filter=TScLanNamespaceTest.Helper > "$dir/browser.log" 2>&1 || status=$?
touch "$dir/stop"
wait $child || status=$?
exit $status
)SH";
}  // namespace

using TScLanNamespaceTest = NetTest;

TEST_F(TScLanNamespaceTest, BrowserFindsAnAdvertiserOnAnotherHost) {
    if (helperRole())
        GTEST_SKIP() << "runs only as the outer test";
    for (const char* tool : {"unshare", "nsenter", "ip", "mount"}) {
        if (tsc_test::shell(std::string("command -v ") + tool).code != 0)
            GTEST_SKIP() << "network namespaces need " << tool << " (util-linux, iproute2), not found";
    }
    const tsc_test::Result probe =
        tsc_test::shell("unshare --user --map-root-user --net --mount --propagation private true");
    if (probe.code != 0)
        GTEST_SKIP() << "creating network namespaces is not permitted here: " << probe.output;

    char pattern[] = "/tmp/tessera-lan-ns-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    {
        FILE* f = std::fopen((dir + "/resolv.conf").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        f = std::fopen((dir + "/script.sh").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(kScript, f);
        std::fclose(f);
    }
    ASSERT_EQ(mkfifo((dir + "/go").c_str(), 0600), 0);

    const tsc_test::Result r =
        tsc_test::shell("timeout 120 unshare --user --map-root-user --net --mount --propagation private sh " +
                        dir + "/script.sh " + dir + " " + exe);
    const std::string browser = tsc_test::readText(dir + "/browser.log");
    const std::string advertiser = tsc_test::readText(dir + "/advertiser.log");
    EXPECT_EQ(r.code, 0) << r.output << "\n--- browser\n" << browser << "\n--- advertiser\n" << advertiser;
    EXPECT_NE(
        browser.find(std::string("lan-helper: found ") + kAdvertiserAddress + " port 29767 \"BRD Server\""),
        std::string::npos)
        << browser;
    EXPECT_NE(browser.find("lan-helper: finished at the time-out"), std::string::npos) << browser;
    EXPECT_NE(advertiser.find("lan-helper: answered"), std::string::npos) << advertiser;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST_F(TScLanNamespaceTest, Helper) {
    const char* role = helperRole();
    if (!role)
        GTEST_SKIP() << "helper of BrowserFindsAnAdvertiserOnAnotherHost";
    if (std::string(role) == "lan-advertiser") {
        TScInetServiceRecord record;
        ASSERT_TRUE(record.init());
        record.setName("BRD Server");
        record.setPort(kHostPort);
        TScInetAddress own;
        ASSERT_EQ(own.setFromText(kAdvertiserAddress), 0);
        record.setIp(own.getIp());
        TScInetAddress any;
        any.setPort(kAdvertisingPort);
        TScLanAdvertiser advertiser;
        ASSERT_TRUE(advertiser.init(&any));
        ASSERT_EQ(advertiser.publish(&record), 0);
        std::printf("lan-helper: advertising\n");
        std::fflush(stdout);
        const char* stop = std::getenv("TESSERA_LAN_STOP_FILE");
        ASSERT_NE(stop, nullptr);
        struct stat st;
        ASSERT_TRUE(tickUntil([&] { return stat(stop, &st) == 0; }, 60000)) << "never told to stop";
        // The browser reported what it received; answering is all that is left to say.
        std::printf("lan-helper: answered\n");
        advertiser.withdraw(&record);
    } else if (std::string(role) == "lan-browser") {
        Reports reports;
        TScLanBrowser browser;
        ASSERT_TRUE(browser.init());
        ASSERT_TRUE(browser.addListener(&reports));
        ASSERT_EQ(browser.broadcastQuery(kAdvertisingPort, 15000), 21);
        ASSERT_TRUE(tickUntil([&] { return !reports.servers.empty(); }, 20000));
        const Reports::Server& s = reports.servers[0];
        char address[16];
        tscFormatInetAddress(s.ip, address, sizeof address);
        std::printf("lan-helper: found %s port %d \"%s\"\n", address, static_cast<int>(s.port),
                    s.name.c_str());
        TScInetAddress own;
        ASSERT_EQ(own.setFromText(kBrowserAddress), 0);
        EXPECT_NE(s.ip, own.getIp());
        EXPECT_TRUE(reports.finished.empty());
        advance(15001);
        tick();
        ASSERT_EQ(reports.finished, std::vector<int32_t>{0});
        std::printf("lan-helper: finished at the time-out\n");
    } else {
        GTEST_SKIP() << "not a role of this suite: " << role;
    }
}
