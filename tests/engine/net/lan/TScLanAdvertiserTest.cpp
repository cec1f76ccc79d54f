/*
 * Checks when the LAN advertiser answers, with what, and what it leaves open. A test publishes
 * records, sends datagrams from a peer over real loopback sockets and ticks the poller until the
 * advertiser has read them, then looks at what the peer got back. The counters in sockets tie a
 * tick to a particular datagram, which is what makes a missing answer meaningful. One test goes
 * round the sockets and calls onDatagram directly, for senders that a loopback peer cannot
 * imitate.
 */
#include <string>

#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/lan/TScInetServiceRecord.h"
#include "engine/net/lan/TScLanAdvertiser.h"
#include "engine/net/lan/TScLanProtocol.h"
#include "engine/net/lan/TScWinceLanAdvertiser.h"
#include "tests/engine/net/lan/LanTestSupport.h"

namespace {
using tsc_test::LanTest;
using tsc_test::Peer;
using tsc_test::replyBytes;

const uint32_t kLoopback = tscNetAddress(127, 0, 0, 1);
const uint32_t kLoopbackBroadcast = tscNetAddress(127, 255, 255, 255);
const std::string kQuery(TSC_LAN_QUERY, TSC_LAN_QUERY_LENGTH);

// Prepares two distinct records and an advertiser that is initialised but has nothing published,
// so each test chooses what to publish and in which order.
class TScLanAdvertiserTest : public LanTest {
protected:
    void SetUp() override {
        LanTest::SetUp();
        for (TScInetServiceRecord* r : {&first, &second}) ASSERT_TRUE(r->init());
        first.setName("BRD Server");
        first.setPort(29767);
        first.setIp(kLoopback);
        second.setName("Second");
        second.setPort(4000);
        // Any address at a port the system picks, so that loopback broadcasts arrive too.
        TScInetAddress any;
        ASSERT_TRUE(advertiser.init(&any));
    }
    // Sends bytes from the peer, lets the advertiser read them and returns what came back.
    bool exchange(const Peer& peer, uint32_t to, const std::string& bytes, std::string* reply) {
        // Taken before sending, so that the wait below ends with this datagram and not with an
        // earlier one. Without that wait, a datagram not yet read would look the same as one
        // deliberately left unanswered.
        const int32_t read = sockets.datagramsRead;
        EXPECT_TRUE(peer.sendTo(to, static_cast<uint16_t>(advertiser.getLocalPort()), bytes));
        EXPECT_TRUE(tickUntilRead(read + 1));
        // Loopback delivers at once: an answer sent during that tick is already waiting.
        return peer.receive(0, reply);
    }

    // The records are declared before the advertiser and so are destroyed after it: a published
    // record outlives the advertiser it was published on.
    TScInetServiceRecord first, second;
    TScLanAdvertiser advertiser;
};
}  // namespace

TEST_F(TScLanAdvertiserTest, AnswersTheExactQueryAndNothingElse) {
    ASSERT_EQ(advertiser.publish(&first), 0);
    // The socket is bound by publish(), and the port the system picked can be read only from then
    // on.
    ASSERT_GT(advertiser.getLocalPort(), 0);
    Peer peer;
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t to;
        bool answered;
    };
    // The refused cases come close to the query: 22 bytes, 20 bytes, the right length in another
    // case. Refusing another advertiser's reply keeps two advertisers from answering each other.
    const Case cases[] = {
        {"the query", kQuery, kLoopback, true},
        {"the query broadcast", kQuery, kLoopbackBroadcast, true},
        {"the query with its zero", kQuery + std::string(1, '\0'), kLoopback, false},
        {"a query cut short", kQuery.substr(0, 20), kLoopback, false},
        {"the query in other letters", "query for advertising", kLoopback, false},
        {"an empty datagram", "", kLoopback, false},
        {"another advertiser's reply", replyBytes("Other", 1, kLoopback), kLoopback, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reply;
        EXPECT_EQ(exchange(peer, c.to, c.bytes, &reply), c.answered);
        if (c.answered) {
            EXPECT_EQ(reply, replyBytes("BRD Server", 29767, kLoopback));
        }
    }
}

// An answer goes to the sender's address and port, so with either of them zero there is nowhere to
// send it. The third case has both and shows that the same call does answer.
TEST_F(TScLanAdvertiserTest, NeverAnswersASenderWithoutAddressOrPort) {
    TScWinceLanAdvertiser impl;
    TScInetAddress any;
    ASSERT_TRUE(impl.init(&any));
    ASSERT_EQ(impl.publish(&first), 0);
    struct Case {
        uint32_t ip;
        int32_t port;
        bool answered;
    };
    for (const Case& c :
         {Case{TSC_INADDR_ANY, 5000, false}, Case{kLoopback, 0, false}, Case{kLoopback, 5000, true}}) {
        TScInetAddress sender;
        sender.setIp(c.ip);
        sender.setPort(c.port);
        // The difference in sent datagrams is what counts, so nothing has to listen on port 5000.
        const int32_t sent = sockets.datagramsSent;
        impl.onDatagram(reinterpret_cast<const uint8_t*>(kQuery.data()), TSC_LAN_QUERY_LENGTH, &sender, 0);
        EXPECT_EQ(sockets.datagramsSent - sent, c.answered ? 1 : 0) << c.ip << ":" << c.port;
    }
}

// Two records are published on one advertiser. The first one speaks for both, and withdrawing the
// second must disturb neither the answer nor the port.
TEST_F(TScLanAdvertiserTest, AnswersWithTheFirstPublishedRecordUntilWithdrawn) {
    TScInetAddress loopback;
    loopback.setIp(kLoopback);
    TScLanAdvertiser onLoopback;
    ASSERT_TRUE(onLoopback.init(&loopback));
    ASSERT_EQ(onLoopback.publish(&first), 0);
    ASSERT_EQ(onLoopback.publish(&second), 0);
    // Kept in a variable because getLocalPort() returns -1 once the last record is withdrawn, and
    // the final query still has to go to the old port.
    const uint16_t firstPort = static_cast<uint16_t>(onLoopback.getLocalPort());
    Peer peer;
    std::string reply;
    // Round 0 asks with both records published, round 1 with only the first left.
    for (int32_t round = 0; round < 2; ++round) {
        // Whichever socket the query reaches, the first record answers.
        const int32_t read = sockets.datagramsRead;
        ASSERT_TRUE(peer.sendTo(kLoopback, firstPort, kQuery));
        ASSERT_TRUE(tickUntilRead(read + 1));
        ASSERT_TRUE(peer.receive(0, &reply));
        EXPECT_EQ(reply, replyBytes("BRD Server", 29767, kLoopback));
        if (round == 0) {
            onLoopback.withdraw(&second);
            EXPECT_EQ(onLoopback.getLocalPort(), firstPort);
        }
    }
    onLoopback.withdraw(&first);
    EXPECT_EQ(onLoopback.getLocalPort(), -1);
    onLoopback.withdraw(&first);  // nothing left: nothing happens
    ASSERT_TRUE(peer.sendTo(kLoopback, firstPort, kQuery));
    // Nothing should be read now, so there is no counter to wait for; a few ticks give a socket
    // left open by mistake its chance to answer.
    for (int32_t i = 0; i < 5; ++i) tick();
    EXPECT_FALSE(peer.receive(20, &reply));
}

TEST_F(TScLanAdvertiserTest, PublishFailureLeavesNothingOpen) {
    ASSERT_EQ(advertiser.publish(&first), 0);
    // A second advertiser on the same port cannot bind it.
    TScInetAddress taken;
    // Only the port is set. The address stays that of the first advertiser, any address, so the
    // two bindings collide.
    taken.setPort(advertiser.getLocalPort());
    TScLanAdvertiser other;
    ASSERT_TRUE(other.init(&taken));
    // The number of polled sockets before the attempt: a failed publish() must leave it unchanged,
    // or a dead socket would stay registered.
    const int32_t before = poller()->getCount();
    EXPECT_EQ(other.publish(&second), -1);
    EXPECT_EQ(poller()->getCount(), before);
    EXPECT_EQ(other.getLocalPort(), -1);
    // A null record and an advertiser without init() are refused with the same -1 as a failed
    // bind.
    EXPECT_EQ(other.publish(nullptr), -1);
    TScLanAdvertiser uninitialised;
    EXPECT_EQ(uninitialised.publish(&first), -1);
}
