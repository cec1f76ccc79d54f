// The LAN search between two hosts on the namespace rig: an advertiser in one namespace and a
// browser broadcasting a real 255.255.255.255 query in the other.
#include <cstdio>
#include <string>

#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/lan/TScInetServiceRecord.h"
#include "engine/net/lan/TScLanAdvertiser.h"
#include "engine/net/lan/TScLanBrowser.h"
#include "tests/engine/net/HelperProcess.h"
#include "tests/engine/net/lan/LanTestSupport.h"
#include "tests/engine/net/lan/NamespaceRig.h"

namespace {
using tsc_test::helperRole;
using tsc_test::kRigClientAddress;
using tsc_test::kRigServerAddress;
using tsc_test::NetTest;
using tsc_test::Reports;

constexpr uint16_t kAdvertisingPort = 31399;  // the game's; each namespace has its own ports
// The outer test looks for this number as text in the browser's output, so the two have to change
// together.
constexpr uint16_t kHostPort = 29767;
}  // namespace

using TScLanNamespaceTest = NetTest;

// The outer half. It starts this binary twice through the rig, once in each namespace, and judges
// the run by exit code and printed lines.
TEST_F(TScLanNamespaceTest, BrowserFindsAnAdvertiserOnAnotherHost) {
    // A helper process has a role set; stopping here keeps it from building a rig of its own.
    if (helperRole())
        GTEST_SKIP() << "runs only as the outer test";
    const std::string unavailable = tsc_test::namespacesUnavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;

    // The filter must name the test below, and the last argument must match the line that its
    // advertiser role prints, because the rig starts the browser only after finding that text in
    // the server's log.
    const tsc_test::NamespaceRun run = tsc_test::runInTwoNamespaces(
        "TScLanNamespaceTest.Helper", "lan-advertiser", "lan-browser", "lan-helper: advertising");
    // The code is nonzero when either role fails, and stays -1 when the run could not be prepared.
    // A skipped helper also exits with 0, which is why the printed lines are checked as well.
    EXPECT_EQ(run.result.code, 0) << run.result.output << "\n--- browser\n"
                                  << run.client << "\n--- advertiser\n"
                                  << run.server;
    EXPECT_NE(
        run.client.find(std::string("lan-helper: found ") + kRigServerAddress + " port 29767 \"BRD Server\""),
        std::string::npos)
        << run.client;
    EXPECT_NE(run.client.find("lan-helper: finished at the time-out"), std::string::npos) << run.client;
    EXPECT_NE(run.server.find("lan-helper: answered"), std::string::npos) << run.server;
}

// The inner half, run once in each role. Its printed lines are what the outer test searches for,
// so their wording matters.
TEST_F(TScLanNamespaceTest, Helper) {
    const char* role = helperRole();
    // In an ordinary run of the suite no role is set and there is nothing to do.
    if (!role)
        GTEST_SKIP() << "helper of BrowserFindsAnAdvertiserOnAnotherHost";
    if (std::string(role) == "lan-advertiser") {
        TScInetServiceRecord record;
        ASSERT_TRUE(record.init());
        record.setName("BRD Server");
        record.setPort(kHostPort);
        TScInetAddress own;
        ASSERT_EQ(own.setFromText(kRigServerAddress), 0);
        record.setIp(own.getIp());
        TScInetAddress any;
        any.setPort(kAdvertisingPort);
        TScLanAdvertiser advertiser;
        ASSERT_TRUE(advertiser.init(&any));
        ASSERT_EQ(advertiser.publish(&record), 0);
        std::printf("lan-helper: advertising\n");
        // Output that goes to a file is buffered, so without the flush the line would not reach
        // the log and the rig would give up after about 20 seconds.
        std::fflush(stdout);
        // The ticking is what lets the advertiser read and answer queries while it waits for the
        // stop file. The limit is longer than the browser's own wait of 20000.
        ASSERT_TRUE(tickUntil(tsc_test::rigStopRequested, 60000)) << "never told to stop";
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
        // Room for the longest dotted address, 15 characters, and its zero.
        char address[16];
        tscFormatInetAddress(s.ip, address, sizeof address);
        std::printf("lan-helper: found %s port %d \"%s\"\n", address, static_cast<int>(s.port),
                    s.name.c_str());
        TScInetAddress own;
        ASSERT_EQ(own.setFromText(kRigClientAddress), 0);
        // The address must be the other host's, not the one this namespace sends from.
        EXPECT_NE(s.ip, own.getIp());
        EXPECT_TRUE(reports.finished.empty());
        advance(15001);
        tick();
        // A fatal check, so the line below is printed only if the search ended exactly once, with
        // code 0.
        ASSERT_EQ(reports.finished, std::vector<int32_t>{0});
        std::printf("lan-helper: finished at the time-out\n");
    } else {
        GTEST_SKIP() << "not a role of this suite: " << role;
    }
}
