/*
 * Follows a LAN search from its query to its reports. A peer stands in for a server: searchAt()
 * starts the search and learns the browser's port from the query, then reply() sends answers to
 * that port. Each answer waits for a reverse lookup before the listener hears of it, and the gate
 * in sockets holds lookups back so that a test can fill the queue first. Time-outs are reached by
 * advance() followed by tick(), not by waiting. The later tests stop or delete the browser in the
 * middle of this, even from inside a report.
 */
#include <memory>
#include <string>
#include <vector>

#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/lan/TScInetServiceRecord.h"
#include "engine/net/lan/TScLanAdvertiser.h"
#include "engine/net/lan/TScLanBrowser.h"
#include "engine/net/lan/TScLanProtocol.h"
#include "tests/engine/net/lan/LanTestSupport.h"

namespace {
using tsc_test::LanTest;
using tsc_test::Peer;
using tsc_test::replyBytes;
using tsc_test::Reports;

const uint32_t kLoopback = tscNetAddress(127, 0, 0, 1);
const std::string kQuery(TSC_LAN_QUERY, TSC_LAN_QUERY_LENGTH);
constexpr int32_t kTimeout = 15000;

// Gives each test an initialised browser with reports listening. The order of calls is fixed:
// searchAt() before reply(), because browserPort is 0 until a query has been received.
class TScLanBrowserTest : public LanTest {
protected:
    void SetUp() override {
        LanTest::SetUp();
        browser.reset(new TScLanBrowser());
        ASSERT_TRUE(browser->init());
        ASSERT_TRUE(browser->addListener(&reports));
    }
    // Starts a search whose query goes to the server peer, which learns the browser's port from it.
    void searchAt(const Peer& server) {
        TScInetAddress to;
        to.setIp(server.address());
        to.setPort(server.port());
        // The return value is the number of bytes sent, 21 for the query, and -1 when a search is
        // refused.
        ASSERT_EQ(browser->queryAddress(&to, kTimeout), TSC_LAN_QUERY_LENGTH);
        std::string query;
        ASSERT_TRUE(server.receive(2000, &query, &browserPort));
        EXPECT_EQ(query, kQuery) << "21 bytes, no terminator";
    }
    // A reply from peer, read by the browser's socket.
    void reply(const Peer& peer, const std::string& name, uint16_t port) {
        // Waiting for each reply to be read before the next is sent fixes the order in which the
        // browser sees them, and the tests on order and on the queue limit rely on that.
        const int32_t read = sockets.datagramsRead;
        ASSERT_TRUE(peer.sendTo(kLoopback, browserPort, replyBytes(name, port, peer.address())));
        ASSERT_TRUE(tickUntilRead(read + 1));
    }
    // Sleeps instead of ticking, as lookups are entered off this thread. It gives up after about
    // five seconds, and the final comparison also fails when more than n lookups have been
    // entered.
    bool waitForLookups(int32_t n) {
        for (int32_t i = 0; i < 5000 && sockets.lookupsEntered < n; ++i) usleep(1000);
        return sockets.lookupsEntered == n;
    }

    // Declared before the browser, so it is destroyed after it: the browser never holds a listener
    // that is already gone.
    Reports reports;
    std::unique_ptr<TScLanBrowser> browser;
    uint16_t browserPort = 0;
};
}  // namespace

TEST_F(TScLanBrowserTest, FindsAnAdvertiserOnLoopbackAndFinishesAtTheTimeOut) {
    TScInetServiceRecord record;
    ASSERT_TRUE(record.init());
    record.setName("BRD Server");
    record.setPort(29767);
    record.setIp(kLoopback);
    TScInetAddress any;
    TScLanAdvertiser advertiser;
    ASSERT_TRUE(advertiser.init(&any));
    ASSERT_EQ(advertiser.publish(&record), 0);

    TScInetAddress everyone;
    // The loopback broadcast address reaches the advertiser because that one is bound to any
    // address.
    everyone.setIp(tscNetAddress(127, 255, 255, 255));
    everyone.setPort(advertiser.getLocalPort());
    ASSERT_EQ(browser->queryAddress(&everyone, kTimeout), TSC_LAN_QUERY_LENGTH);
    EXPECT_TRUE(browser->isSearching());
    ASSERT_TRUE(tickUntil([&] { return !reports.servers.empty(); }));
    const Reports::Server& found = reports.servers[0];
    EXPECT_EQ(found.ip, kLoopback);
    EXPECT_EQ(found.port, 29767) << "the host info carries the record's port";
    EXPECT_EQ(found.name, "BRD Server");
    EXPECT_EQ(found.hostName, "") << "no name found for the address";

    // 14000 of the 15000 have passed here and 15001 after the next step, so the end of the search
    // is pinned to within about a second.
    advance(kTimeout - 1000);
    tick();
    EXPECT_TRUE(reports.finished.empty());
    advance(1001);
    tick();
    EXPECT_EQ(reports.finished, std::vector<int32_t>{0});
    EXPECT_FALSE(browser->isSearching());
    // Two more periods must bring no second report: the time-out fires once and does not repeat.
    advance(kTimeout * 2);
    tick();
    EXPECT_EQ(reports.finished.size(), 1u);
    EXPECT_EQ(reports.servers.size(), 1u);
}

// Each server is named from its own reply: a failed reverse lookup never passes on the address
// of the server before it.
TEST_F(TScLanBrowserTest, RepliesWaitingForALookupAreReportedInOrderWithTheirOwnAddresses) {
    Peer first(tscNetAddress(127, 0, 0, 2)), second(tscNetAddress(127, 0, 0, 3)),
        late(tscNetAddress(127, 0, 0, 4));
    // With the gate closed the first lookup is entered but does not return, so the second reply
    // has to queue behind it.
    sockets.setGate(false);
    searchAt(first);
    reply(first, "First", 1001);
    reply(second, "Second", 1002);
    ASSERT_TRUE(waitForLookups(1)) << "one lookup at a time";
    EXPECT_TRUE(reports.servers.empty());
    sockets.setGate(true);
    ASSERT_TRUE(tickUntil([&] { return reports.servers.size() == 2; }));
    EXPECT_EQ(reports.servers[0].name, "First");
    EXPECT_EQ(reports.servers[0].ip, first.address());
    // The port comes from the record in the reply, not from the socket the reply was sent from.
    EXPECT_EQ(reports.servers[0].port, 1001);
    EXPECT_EQ(reports.servers[1].name, "Second");
    EXPECT_EQ(reports.servers[1].ip, second.address());
    EXPECT_EQ(reports.servers[1].port, 1002);

    // The queue has drained; a server answering late is still heard.
    reply(late, "Late", 1003);
    ASSERT_TRUE(tickUntil([&] { return reports.servers.size() == 3; }));
    EXPECT_EQ(reports.servers[2].ip, late.address());
    EXPECT_EQ(reports.servers[2].name, "Late");
    // A drained queue does not end the search; only the time-out does.
    EXPECT_TRUE(reports.finished.empty());
    advance(kTimeout + 1);
    tick();
    EXPECT_EQ(reports.finished, std::vector<int32_t>{0});
}

// At most 16 replies are held while lookups are stuck, and a sender is heard once per search.
TEST_F(TScLanBrowserTest, RepeatedSendersAndRepliesPastTheWaitingLimitAreIgnored) {
    std::vector<std::unique_ptr<Peer>> peers;
    // The seventeen peers share one address and differ only in port, so senders must be told apart
    // by address and port together.
    for (int32_t i = 0; i < 17; ++i) peers.emplace_back(new Peer(tscNetAddress(127, 0, 0, 2)));
    sockets.setGate(false);
    searchAt(*peers[0]);
    // The ports run from 2000 to 2016. Replies 0 to 15 fill the limit, the one being looked up
    // included, and reply 16 is dropped.
    for (int32_t i = 0; i < 17; ++i)
        reply(*peers[i], "S" + std::to_string(i), static_cast<uint16_t>(2000 + i));
    reply(*peers[0], "again", 2100);
    sockets.setGate(true);
    ASSERT_TRUE(tickUntil([&] { return reports.servers.size() == 16; }));
    // Extra ticks, so that a seventeenth report on its way would show up before the count is
    // checked.
    for (int32_t i = 0; i < 10; ++i) tick();
    ASSERT_EQ(reports.servers.size(), 16u);
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(reports.servers[i].port, 2000 + i);

    // The sender turned away while the queue was full is heard once there is room; the one
    // already reported is not heard again.
    reply(*peers[16], "S16", 2016);
    // There is room in the queue this time, so only the memory of senders already reported can
    // turn this reply away.
    reply(*peers[3], "S3 again", 2103);
    ASSERT_TRUE(tickUntil([&] { return reports.servers.size() == 17; }));
    for (int32_t i = 0; i < 10; ++i) tick();
    EXPECT_EQ(reports.servers.size(), 17u);
    EXPECT_EQ(reports.servers[16].port, 2016);
}

TEST_F(TScLanBrowserTest, SecondQueryIsRefusedWhileASearchRuns) {
    Peer server;
    searchAt(server);
    TScInetAddress to;
    to.setIp(kLoopback);
    to.setPort(server.port());
    // A refused query must not leave a socket behind in the poller, nor disturb the search that is
    // running.
    const int32_t before = poller()->getCount();
    EXPECT_EQ(browser->queryAddress(&to, kTimeout), -1);
    EXPECT_EQ(browser->broadcastQuery(server.port(), kTimeout), -1);
    EXPECT_EQ(poller()->getCount(), before);

    // Stopped, it searches again, with a single time-out.
    EXPECT_EQ(browser->stop(), 0);
    EXPECT_FALSE(browser->isSearching());
    EXPECT_EQ(browser->stop(), 0) << "nothing to stop";
    // The same browser is used again, so stop() must have cleared the old search completely. A
    // time-out left over from it would put a second entry into finished below.
    searchAt(server);
    advance(kTimeout + 1);
    tick();
    tick();
    EXPECT_EQ(reports.finished, std::vector<int32_t>{0}) << "the stopped search is never reported";
}

TEST_F(TScLanBrowserTest, DeletedAfterItsRepliesItLeavesNoTimerBehind) {
    Peer server;
    searchAt(server);
    reply(server, "Gone", 7);
    ASSERT_TRUE(tickUntil([&] { return reports.servers.size() == 1; }));
    // The search is still running here; the reply was reported, but its time-out lies ahead.
    browser.reset();
    // The time-out would call a deleted browser: the sanitizer leg catches that.
    advance(kTimeout + 1);
    tick();
    tick();
    EXPECT_TRUE(reports.finished.empty());
}

// The listener ends the search from inside the browser's own call. After onServerFound returns,
// the browser may touch neither its queue nor, in the deleting case, itself.
TEST_F(TScLanBrowserTest, ListenerMayStopOrDeleteTheBrowserFromItsReport) {
    struct Ender : TScLanBrowserListener {
        // Points at the fixture's own pointer, so that reset() deletes the browser that is making
        // the call and leaves the fixture holding null.
        std::unique_ptr<TScLanBrowser>* browser;
        bool deleteIt;
        int32_t found = 0;
        void onServerFound(const TScHostInfo*, const TScInetServiceRecord*) override {
            ++found;
            if (deleteIt)
                browser->reset();
            else
                (*browser)->stop();
        }
        void onSearchFinished(int32_t) override { ADD_FAILURE() << "a stopped search is not reported"; }
    };
    for (const bool deleteIt : {false, true}) {
        SCOPED_TRACE(deleteIt ? "deleted" : "stopped");
        if (!browser) {
            browser.reset(new TScLanBrowser());
            ASSERT_TRUE(browser->init());
        }
        // Leaves ender as the only listener. In the second round reports is already gone, so
        // removing an absent listener has to be harmless.
        browser->removeListener(&reports);
        Ender ender;
        ender.browser = &browser;
        ender.deleteIt = deleteIt;
        ASSERT_TRUE(browser->addListener(&ender));
        Peer a(tscNetAddress(127, 0, 0, 2)), b(tscNetAddress(127, 0, 0, 3));
        // Closed so that both replies are read before the first report: B is then waiting at the
        // moment the listener ends the search.
        sockets.setGate(false);
        searchAt(a);
        reply(a, "A", 1);
        reply(b, "B", 2);
        sockets.setGate(true);
        ASSERT_TRUE(tickUntil([&] { return ender.found > 0; }));
        // Past the time-out with ticks to spare. A surviving timer would call onSearchFinished,
        // and a surviving queue would raise found to 2.
        advance(kTimeout + 1);
        for (int32_t i = 0; i < 10; ++i) tick();
        EXPECT_EQ(ender.found, 1) << "the waiting reply went with the search";
        // The ender lives only for this round, so a browser that goes on to the next one must let
        // go of it first.
        if (browser)
            browser->removeListener(&ender);
    }
}
