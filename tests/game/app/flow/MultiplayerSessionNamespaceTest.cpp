// Two sessions on two hosts of the namespace rig, on the game's own ports: the host resolves its
// name (127.0.1.1 there, as on a stock Debian host), advertises "BRD Server" with the address
// of its LAN interface instead, and a client's broadcast search finds it, after which the client
// joins and both exchange a message.
#include <cstdio>
#include <string>

#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/lan/TScInetServiceRecord.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "tests/engine/net/HelperProcess.h"
#include "tests/engine/net/lan/NamespaceRig.h"
#include "tests/game/app/flow/SessionTestSupport.h"

namespace {
using session_test::Heard;
using session_test::kRaceChannel;
using session_test::kServiceId;
using session_test::TextMessage;
using tsc_test::helperRole;

// Fixed, unlike in the tests that let the system pick a port. The outer test's expected texts
// spell this number out, so they have to change with it.
constexpr uint16_t kHostPort = 29767;
// The host advertises on this port and the client searches on it; with different values in the two
// roles the search would find nothing.
constexpr uint16_t kAdvertisingPort = 31399;

std::string dotted(uint32_t address) {
    char text[16] = {};
    tscFormatInetAddress(address, text, sizeof text);
    return text;
}

// The first server found, copied while the report lasts.
struct FirstServer : MultiplayerSessionListener {
    bool found = false;
    bool finished = false;
    TScInetAddress at;
    std::string name;
    // The address the record itself advertises, kept apart from `at`, which comes from the host
    // info. The outer test expects the rig's server address in both.
    uint32_t recordIp = 0;
    void onPeerAccepted(int32_t) override {}
    void onLinkLost(int32_t) override {}
    void onServerFound(const TScHostInfo* host, const TScInetServiceRecord* record) override {
        // A reply without an address does not set `found`, so a later complete one can still be
        // taken; once one is taken, the rest are ignored.
        if (found || !host->getAddress())
            return;
        found = true;
        at.setIp(host->getAddress()->getIp());
        at.setPort(host->getAddress()->getPort());
        name = record->getName();
        recordIp = record->getIp();
    }
    void onSearchFinished() override { finished = true; }
};

// One suite holds the outer test and its two helper roles. The roles report by printing lines,
// which the outer test then looks for in the collected output of each side.
class MultiplayerSessionNamespaceTest : public tsc_test::NetTest {
protected:
    static int32_t send(MultiplayerSession& session, const std::string& text) {
        const TextMessage message(text);
        return session.send(kRaceChannel, TSC_DELIVERY_RELIABLE, &message);
    }
    void hostRole();
    void clientRole();
};
}  // namespace

TEST_F(MultiplayerSessionNamespaceTest, AClientFindsAndJoinsAHostOnAnotherHost) {
    // A helper process has a role set; skipping here keeps it from starting helpers of its own.
    if (helperRole())
        GTEST_SKIP() << "runs only as the outer test";
    const std::string unavailable = tsc_test::namespacesUnavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;

    // The first string has to match the name of the Helper test below, the next two the roles it
    // compares with, and the last the start of the line hostRole() prints once it is hosting.
    const tsc_test::NamespaceRun run =
        tsc_test::runInTwoNamespaces("MultiplayerSessionNamespaceTest.Helper", "session-host",
                                     "session-client", "session-helper: hosting");
    EXPECT_EQ(run.result.code, 0) << run.result.output << "\n--- client\n"
                                  << run.client << "\n--- host\n"
                                  << run.server;
    const std::string server = tsc_test::kRigServerAddress;
    EXPECT_NE(run.server.find("session-helper: hosting at " + server + " port 29767"), std::string::npos)
        << run.server;
    EXPECT_NE(run.client.find("session-helper: found \"BRD Server\" at " + server +
                              " port 29767, advertising " + server),
              std::string::npos)
        << run.client;
    EXPECT_NE(run.client.find("session-helper: the search ended"), std::string::npos) << run.client;
    EXPECT_NE(run.server.find("session-helper: heard \"hello host\""), std::string::npos) << run.server;
    EXPECT_NE(run.client.find("session-helper: heard \"hello client\""), std::string::npos) << run.client;
}

// Does nothing in an ordinary run, where no role is set. With a role it plays that side of the
// exchange, and its failures show in the exit code and output the outer test checks.
TEST_F(MultiplayerSessionNamespaceTest, Helper) {
    const char* role = helperRole();
    if (!role)
        GTEST_SKIP() << "helper of AClientFindsAndJoinsAHostOnAnotherHost";
    if (std::string(role) == "session-host")
        hostRole();
    else if (std::string(role) == "session-client")
        clientRole();
    else
        GTEST_SKIP() << "not a role of this suite: " << role;
}

void MultiplayerSessionNamespaceTest::hostRole() {
    Heard heard(kRaceChannel);
    MultiplayerSession session(MultiplayerSession::KIND_IP);
    ASSERT_TRUE(session.init());
    session.reset();
    session.attachReceiver(&heard);
    // Goes before prepareHost(): the lookup's end leads to NET_HOST_DUE from NET_HOST_REQUESTED,
    // whereas in NET_IDLE it leaves the state as it is.
    session.host(kHostPort);
    ASSERT_TRUE(session.prepareHost(kServiceId, kAdvertisingPort));
    ASSERT_TRUE(runUntil([&] { return session.getState() == NET_HOST_DUE; }, 20000)) << "own-address lookup";
    session.startHostIfDue();
    ASSERT_EQ(session.getState(), NET_HOSTING);
    const TScInetServiceRecord* record = session.getServiceRecord();
    std::printf("session-helper: hosting at %s port %d\n", dotted(record->getIp()).c_str(),
                static_cast<int>(record->getPort()));
    // Without the flush the line could stay in the output buffer while this process goes on
    // running and waiting for the client.
    std::fflush(stdout);
    ASSERT_TRUE(runUntil([&] { return !heard.seen.empty(); }, 30000)) << "no message from the client";
    EXPECT_EQ(session.getState(), NET_PEER_JOINED);
    std::printf("session-helper: heard \"%s\"\n", heard.seen[0].c_str());
    std::fflush(stdout);
    ASSERT_EQ(send(session, "hello client"), 1);
    // Keeps the host running after its answer, so that it does not close the link while the client
    // may still be waiting for the message.
    ASSERT_TRUE(tickUntil(tsc_test::rigStopRequested, 60000)) << "never told to stop";
}

void MultiplayerSessionNamespaceTest::clientRole() {
    FirstServer server;
    Heard heard(kRaceChannel);
    MultiplayerSession session(MultiplayerSession::KIND_IP);
    ASSERT_TRUE(session.init());
    session.reset();
    ASSERT_TRUE(session.addListener(&server));
    session.attachReceiver(&heard);
    session.setClientMode();
    ASSERT_TRUE(session.searchServers(kServiceId, kAdvertisingPort));
    ASSERT_TRUE(tickUntil([&] { return server.found; }, 20000)) << "no server found";
    std::printf("session-helper: found \"%s\" at %s port %d, advertising %s\n", server.name.c_str(),
                dotted(server.at.getIp()).c_str(), static_cast<int>(server.at.getPort()),
                dotted(server.recordIp).c_str());
    // Steps one millisecond past the search's time limit, and the tick lets the session act on it.
    // The search ends although a server was found, and the state falls back to NET_IDLE.
    advance(MultiplayerSession::SEARCH_TIMEOUT_MS + 1);
    tick();
    ASSERT_TRUE(server.finished);
    EXPECT_EQ(session.getState(), NET_IDLE);
    std::printf("session-helper: the search ended\n");

    // Joins by the copied address, since the report it came from is long over. NET_IDLE after a
    // finished search is a valid state to join from.
    ASSERT_NE(session.join(&server.at), nullptr);
    ASSERT_TRUE(runUntil([&] { return session.getState() == NET_JOINED; }, 20000)) << "never joined";
    ASSERT_EQ(send(session, "hello host"), 1);
    ASSERT_TRUE(runUntil([&] { return !heard.seen.empty(); }, 30000)) << "no answer from the host";
    std::printf("session-helper: heard \"%s\"\n", heard.seen[0].c_str());
}
