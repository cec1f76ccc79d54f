// The session's state machine and reports with its handler, browser and resolver driven through
// their listener calls, and the host's advertised record.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/addresses/TScBluetoothAddress.h"
#include "engine/net/handler/TScCommHandler.h"
#include "engine/net/lan/TScLanAdvertiser.h"
#include "engine/net/lan/TScLanProtocol.h"
#include "game/app/flow/GameParts.h"
#include "tests/engine/net/lan/LanTestSupport.h"
#include "tests/game/app/flow/SessionTestSupport.h"

namespace {
using session_test::Heard;
using session_test::interface;
using session_test::kServiceId;
using session_test::ListenerLog;
using session_test::Notes;

// Adds just a suite name to the shared fixture, which supplies the emulated sockets and the frame
// helpers.
class MultiplayerSessionTest : public session_test::SessionTest {};

// What happens to the session in a row of the table; FollowsTheStateTable turns each value into
// one call on the session.
enum class Event {
    HOST,
    LOOKUP_DONE,
    START_HOST,         // the host port is free
    START_HOST_IN_USE,  // another socket holds the host port
    ACCEPTED,
    LINK_LOST,
    CLIENT_MODE,
    SEARCH_FINISHED,
    JOIN,
    JOIN_REFUSED,
    CONNECTED,
    WRITABLE,
};

// One transition: the state the session is put in, the event, and what must hold afterwards.
struct Row {
    NetworkState from;
    Event event;
    NetworkState to;
    // What listeners A and B are told, in order; empty when the event is not reported.
    Notes reports;
    bool dataHandler;  // after the event
};

// A comes before B in these lists because the test adds A first and listeners are told in that
// order.
const Notes kAccepted{"A:accepted", "B:accepted"};
const Notes kLost{"A:lost", "B:lost"};
const Notes kFinished{"A:finished", "B:finished"};

// Many rows check that an event changes nothing: starting the host works from NET_HOST_DUE and
// leaves the other states listed here alone. A report does not need a state change either: a link
// lost in NET_CLIENT is still told to both listeners while the state stays.
const Row kRows[] = {
    {NET_IDLE, Event::HOST, NET_HOST_REQUESTED, {}, false},
    {NET_JOINED, Event::HOST, NET_HOST_REQUESTED, {}, false},
    {NET_HOST_REQUESTED, Event::LOOKUP_DONE, NET_HOST_DUE, {}, false},
    {NET_IDLE, Event::LOOKUP_DONE, NET_IDLE, {}, false},
    {NET_HOSTING, Event::LOOKUP_DONE, NET_HOSTING, {}, false},
    {NET_HOST_DUE, Event::START_HOST, NET_HOSTING, {}, true},
    {NET_HOST_DUE, Event::START_HOST_IN_USE, NET_HOST_CLOSED, {}, false},
    {NET_IDLE, Event::START_HOST, NET_IDLE, {}, false},
    {NET_HOST_REQUESTED, Event::START_HOST, NET_HOST_REQUESTED, {}, false},
    {NET_HOSTING, Event::START_HOST, NET_HOSTING, {}, false},
    {NET_HOST_CLOSED, Event::START_HOST, NET_HOST_CLOSED, {}, false},
    {NET_CLIENT, Event::START_HOST, NET_CLIENT, {}, false},
    {NET_HOSTING, Event::ACCEPTED, NET_PEER_JOINED, kAccepted, false},
    {NET_JOINING, Event::ACCEPTED, NET_JOINING, kAccepted, false},
    {NET_HOSTING, Event::LINK_LOST, NET_HOST_CLOSED, kLost, false},
    {NET_PEER_JOINED, Event::LINK_LOST, NET_HOST_CLOSED, kLost, false},
    {NET_JOINING, Event::LINK_LOST, NET_LOST, kLost, false},
    {NET_JOINED, Event::LINK_LOST, NET_LOST, kLost, false},
    {NET_CLIENT, Event::LINK_LOST, NET_CLIENT, kLost, false},
    {NET_PEER_JOINED, Event::CLIENT_MODE, NET_CLIENT, {}, false},
    {NET_IDLE, Event::CLIENT_MODE, NET_CLIENT, {}, false},
    {NET_CLIENT, Event::SEARCH_FINISHED, NET_IDLE, kFinished, false},
    {NET_HOSTING, Event::SEARCH_FINISHED, NET_IDLE, kFinished, false},
    {NET_IDLE, Event::JOIN, NET_JOINING, {}, true},
    {NET_CLIENT, Event::JOIN, NET_JOINING, {}, true},
    {NET_CLIENT, Event::JOIN_REFUSED, NET_CLIENT, {}, true},
    {NET_JOINING, Event::CONNECTED, NET_JOINED, {}, false},
    {NET_HOSTING, Event::CONNECTED, NET_HOSTING, {}, false},
    {NET_JOINED, Event::WRITABLE, NET_JOINED, {}, false},
};

}  // namespace

// Each row gets a new session, so no handler or state carries over from the row before.
TEST_F(MultiplayerSessionTest, FollowsTheStateTable) {
    for (const Row& row : kRows) {
        SCOPED_TRACE("from " + std::to_string(row.from) + ", event " +
                     std::to_string(static_cast<int>(row.event)));
        Notes notes;
        ListenerLog a("A", &notes), b("B", &notes);
        MultiplayerSession session(MultiplayerSession::KIND_IP);
        ASSERT_TRUE(session.init());
        ASSERT_TRUE(session.addListener(&a));
        ASSERT_TRUE(session.addListener(&b));
        // A socket with a port of its own, used in two ways: it occupies the host port for
        // START_HOST_IN_USE, and it is the address to join for JOIN.
        tsc_test::Peer holder(TSC_INADDR_ANY);
        // Sets the port that startHostIfDue() will open, with 0 leaving the choice to the system.
        // It also changes the state, so it has to come before setState().
        session.host(row.event == Event::START_HOST_IN_USE ? holder.port() : 0);
        // Puts the state in place without any networking behind it, which is why a row starting in
        // NET_HOSTING or NET_JOINED has no data handler.
        session.setState(row.from);
        switch (row.event) {
            case Event::HOST:
                EXPECT_EQ(session.host(0), 0);
                break;
            case Event::LOOKUP_DONE:
                // This and the other on... calls below are made directly, in place of the
                // resolver, handler or browser that would make them.
                session.onLookupDone();
                break;
            case Event::START_HOST:
            case Event::START_HOST_IN_USE:
                session.startHostIfDue();
                break;
            case Event::ACCEPTED:
                session.onAccepted();
                break;
            case Event::LINK_LOST:
                session.onDisconnected(TScCommHandler::MAX_SIZE);
                break;
            case Event::CLIENT_MODE:
                EXPECT_EQ(session.setClientMode(), 0);
                break;
            case Event::SEARCH_FINISHED:
                session.onSearchFinished(0);
                break;
            case Event::JOIN: {
                // Nothing has to answer at this address: join() returns a handler and leaves the
                // session in NET_JOINING, which is as far as the row goes.
                const session_test::Loopback to(holder.port());
                EXPECT_NE(session.join(&to), nullptr);
                break;
            }
            case Event::JOIN_REFUSED: {
                // An address of the wrong kind makes the connection attempt fail. The session
                // stays in NET_CLIENT, yet join() still returns non-null and the data handler
                // remains, as the row expects.
                const TScBluetoothAddress notForUdp;
                EXPECT_NE(session.join(&notForUdp), nullptr);
                break;
            }
            case Event::CONNECTED:
                session.onConnected();
                break;
            case Event::WRITABLE:
                session.onWritable();
                break;
        }
        EXPECT_EQ(session.getState(), row.to);
        EXPECT_EQ(notes, row.reports);
        EXPECT_EQ(session.getDataHandler() != nullptr, row.dataHandler);
        // A listening handler exists just where hosting really began, in the row from NET_HOST_DUE
        // to NET_HOSTING. Rows that were merely put in NET_HOSTING have neither handler, hence the
        // second condition.
        EXPECT_EQ(session.getListeningHandler() != nullptr, row.to == NET_HOSTING && row.dataHandler);
    }
}

namespace {
// Notes like ListenerLog, then acts.
struct Acting : ListenerLog {
    using ListenerLog::ListenerLog;
    // Has to be set before the first report, because calling an empty std::function throws.
    std::function<void()> act;
    void onPeerAccepted(int32_t code) override {
        // The note is written before acting, so it is in the log even if the action deletes the
        // session or sets off further reports.
        ListenerLog::onPeerAccepted(code);
        act();
    }
    void onLinkLost(int32_t code) override {
        ListenerLog::onLinkLost(code);
        act();
    }
    void onServerFound(const TScHostInfo* host, const TScInetServiceRecord* record) override {
        ListenerLog::onServerFound(host, record);
        act();
    }
};

struct Server {
    TScHostInfo host;
    TScInetServiceRecord record;
    // The port goes into both the host's address and the record, so a port of 0 means that neither
    // has one.
    Server(const char* name, uint16_t port) {
        TScInetAddress at;
        at.setIp(tscNetAddress(10, 0, 0, 9));
        at.setPort(port);
        host.createAndSetAddress(&at);
        record.init();
        record.setName(name);
        record.setPort(port);
    }
};
}  // namespace

// Every case changes the listeners, the search or the session from inside a listener's call, while
// the session is still going through its listeners.
TEST_F(MultiplayerSessionTest, ListenersMayLeaveStopTheSearchOrDeleteTheSessionFromTheirCalls) {
    using Session = std::unique_ptr<MultiplayerSession>;
    const Server server("BRD Server", 29767);
    struct Case {
        const char* what;
        // What listener A does when told, and the reports the session then makes.
        std::function<void(Session&, MultiplayerSessionListener*)> act;
        // Takes the owning pointer by reference, as `act` does, so that a case can destroy the
        // session while its report is being made.
        std::function<void(Session&)> report;
        Notes heard;
    };
    const Case cases[] = {
        {"a listener that leaves is told once, its successor every time",
         [](Session& s, MultiplayerSessionListener* a) { s->removeListener(a); },
         [](Session& s) {
             // The first call tells A, which removes itself, and still reaches B in the same
             // round; the second finds B alone. That gives "A:lost", "B:lost", "B:lost".
             s->onDisconnected(0);
             s->onDisconnected(0);
         },
         {"A:lost", "B:lost", "B:lost"}},
        {"a stopped search reports no further",
         [](Session& s, MultiplayerSessionListener*) { s->stopSearch(); },
         [&](Session& s) { s->onServerFound(&server.host, &server.record); },
         {"A:found BRD Server at 10.0.0.9 port 29767"}},
        {"a listener deletes the session",
         [](Session& s, MultiplayerSessionListener*) { s.reset(); },
         [](Session& s) {
             // The session is deleted by A inside the onAccepted() call below, so B is not told.
             // After A returns, that call must not touch the session's members.
             s->setState(NET_HOSTING);
             s->onAccepted();
         },
         {"A:accepted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Notes notes;
        // The notes and both listeners are declared before the session and so outlive it.
        Acting a("A", &notes);
        ListenerLog b("B", &notes);
        Session session = std::make_unique<MultiplayerSession>(MultiplayerSession::KIND_IP);
        ASSERT_TRUE(session->init());
        session->addListener(&a);
        session->addListener(&b);
        // Refers to the session pointer itself, not to a copy of the address, so s.reset() in a
        // case empties the very pointer the test holds. Nothing after the report uses the session.
        a.act = [&] { c.act(session, &a); };
        c.report(session);
        EXPECT_EQ(notes, c.heard);
    }
}

// A reply is passed on if its name is exactly "BRD Server", case included, and its port is not 0;
// the others are counted as ignored.
TEST_F(MultiplayerSessionTest, PassesOnOnlyBrdServersWithAPort) {
    struct Reply {
        const char* name;
        uint16_t port;
        bool passed;
    };
    // The near misses differ from a good reply in one respect each, such as one letter more, one
    // letter less, lower case or port 0, so a loosened comparison would show.
    const Reply replies[] = {
        {"BRD Server", 29767, true},
        {"Other Game", 29767, false},
        {"BRD Server", 0, false},
        {"BRD Server2", 29767, false},
        {"brd server", 29767, false},
        {"BRD Serve", 29767, false},
        {"", 0, false},
        {"BRD Server", 1, true},
    };
    Notes notes;
    ListenerLog log("A", &notes);
    MultiplayerSession session(MultiplayerSession::KIND_IP);
    ASSERT_TRUE(session.init());
    session.addListener(&log);
    int32_t passed = 0, ignored = 0;
    for (const Reply& r : replies) {
        SCOPED_TRACE(std::string(r.name) + " port " + std::to_string(r.port));
        const Server server(r.name, r.port);
        session.onServerFound(&server.host, &server.record);
        // Both counts are checked after every reply: after the fourth, for example, one has passed
        // and three are ignored. The session's ignored count is a running total, not reset by a
        // good reply.
        r.passed ? ++passed : ++ignored;
        EXPECT_EQ(notes.size(), static_cast<size_t>(passed));
        EXPECT_EQ(session.getIgnoredReplyCount(), ignored);
    }
    // The last reply shows that 1, the lowest port above 0, is accepted.
    EXPECT_EQ(notes.back(), "A:found BRD Server at 10.0.0.9 port 1");
}

TEST_F(MultiplayerSessionTest, AdvertisesItsNameHostPortAndAnAddressOnTheLan) {
    const uint32_t up = TSC_IFF_UP | TSC_IFF_BROADCAST;
    const uint32_t loopback = TSC_IFF_UP | TSC_IFF_LOOPBACK;
    // The first three values after the name are what the emulated socket layer will answer;
    // `advertised` is the address that must come out in the record.
    struct Case {
        const char* what;
        int32_t lookupError;
        uint32_t answer;
        std::vector<TScInterfaceAddress> interfaces;
        uint32_t advertised;
    };
    const Case cases[] = {
        {"a loopback answer gives way to the first LAN interface that is up",
         0,
         tscNetAddress(127, 0, 1, 1),
         {interface("lo", tscNetAddress(127, 0, 0, 1), loopback),
          interface("eth0", tscNetAddress(10, 0, 0, 5), 0),
          interface("dummy0", tscNetAddress(127, 0, 0, 2), TSC_IFF_UP),
          interface("wlan0", tscNetAddress(192, 168, 1, 20), up),
          interface("eth1", tscNetAddress(10, 1, 1, 1), up)},
         tscNetAddress(192, 168, 1, 20)},
        {"a failed lookup (0.0.0.0) too",
         TSC_WSAHOST_NOT_FOUND,
         0,
         {interface("lo", tscNetAddress(127, 0, 0, 1), loopback),
          interface("eth0", tscNetAddress(10, 1, 2, 3), up)},
         tscNetAddress(10, 1, 2, 3)},
        {"a LAN answer is kept",
         0,
         tscNetAddress(192, 168, 7, 7),
         {interface("eth0", tscNetAddress(10, 1, 2, 3), up)},
         tscNetAddress(192, 168, 7, 7)},
        {"without a LAN interface the answer stays",
         0,
         tscNetAddress(127, 0, 1, 1),
         {interface("lo", tscNetAddress(127, 0, 0, 1), loopback)},
         tscNetAddress(127, 0, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The answers have to be in place before startHost(), which is where the session looks up
        // its address.
        sockets()->setLookup(c.lookupError, c.answer);
        sockets()->setInterfaces(c.interfaces);
        MultiplayerSession session(MultiplayerSession::KIND_IP);
        startHost(session, 0, 0, nullptr, nullptr);
        EXPECT_EQ(sockets()->askedFor(), "racer-7");
        const TScInetServiceRecord* record = session.getServiceRecord();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->getIp(), c.advertised);
        // The host port was given as 0, so the number the system picked is read back here, to
        // compare it with the one in the reply.
        const int32_t hostPort = session.getListeningHandler()->getLocalPort();
        ASSERT_GT(hostPort, 0);

        // What a searching client receives: the name, the host port, the address and a zero id.
        tsc_test::Peer client;
        const int32_t advertisingPort = session.getLanAdvertiser()->getLocalPort();
        ASSERT_GT(advertisingPort, 0);
        // The query goes over loopback whatever address is advertised, since the interfaces above
        // are made up and need not exist on this machine.
        ASSERT_TRUE(client.sendTo(tscNetAddress(127, 0, 0, 1), static_cast<uint16_t>(advertisingPort),
                                  std::string(TSC_LAN_QUERY, TSC_LAN_QUERY_LENGTH)));
        std::string reply;
        bool answered = false;
        // `answered` holds on to the first success: if the condition is tried again, it does not
        // call receive() a second time for a reply already taken.
        ASSERT_TRUE(runUntil([&] { return answered || (answered = client.receive(0, &reply)); }));
        EXPECT_EQ(reply, tsc_test::replyBytes("BRD Server", static_cast<uint16_t>(hostPort), c.advertised));
    }
}

TEST_F(MultiplayerSessionTest, ALookupThatEndsBeforeHostingIsNotKept) {
    sockets()->setInterfaces({interface("eth0", tscNetAddress(10, 4, 4, 4), TSC_IFF_UP)});
    MultiplayerSession session(MultiplayerSession::KIND_IP);
    ASSERT_TRUE(session.init());
    ASSERT_TRUE(session.prepareHost(session_test::kServiceId, 0));
    // The state does not show that this lookup has ended, as it stays NET_IDLE, so the wait
    // watches the host's address instead.
    ASSERT_TRUE(
        runUntil([&] { return session.getHostInfo()->getAddress()->getIp() == tscNetAddress(10, 4, 4, 4); }));
    EXPECT_EQ(session.getState(), NET_IDLE);
    session.host(0);
    // Gives a kept result time to take effect. The state stays NET_HOST_REQUESTED, so the earlier
    // lookup does not count for this request.
    runFrames(20);
    EXPECT_EQ(session.getState(), NET_HOST_REQUESTED);
    // Has no effect before NET_HOST_DUE, so no listening handler appears.
    session.startHostIfDue();
    EXPECT_EQ(session.getListeningHandler(), nullptr);
    // The same lookup, now ending while a host request is waiting, makes hosting due.
    ASSERT_TRUE(session.prepareHost(session_test::kServiceId, 0));
    ASSERT_TRUE(runUntil([&] { return session.getState() == NET_HOST_DUE; }));
}

TEST_F(MultiplayerSessionTest, IsWhatTheApplicationMakesWhenNetworkingStarts) {
    GameParts parts;
    installGameParts(&parts);
    ASSERT_NE(parts.createSession, nullptr);
    // The factory returns a plain pointer, which the test takes ownership of. init() is still the
    // caller's to call, and the session is in NET_IDLE after it.
    std::unique_ptr<MultiplayerSession> session(parts.createSession(MultiplayerSession::KIND_IP));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->getKind(), MultiplayerSession::KIND_IP);
    EXPECT_TRUE(session->init());
    EXPECT_EQ(session->getState(), NET_IDLE);
}
