/*
 * Plays the peer of a protocol object and checks numbering, acknowledgements, gap reports,
 * resending and the timers behind them on the test clock. In the fixture, flush runs beginSend,
 * build and afterSend in that order and hands back the bytes, while receive turns an Incoming into
 * a datagram and passes it to parse; both then check the invariants. What has been received
 * decides what the next flush sends, so the order of calls in a test is the scenario itself. The
 * last test needs neither clock nor fixture and covers TScUnreliableProtocol.
 */
#include <string>
#include <utility>
#include <vector>

#include "engine/net/channels/TScReliableProtocol.h"
#include "engine/net/channels/TScUnreliableProtocol.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/engine/net/channels/ChannelTestSupport.h"

namespace {
using tsc_test::DatagramFields;
using P = TScReliableProtocol;

// A peer's datagram as our writer makes it; -1 leaves a field out.
struct Incoming {
    Incoming(int32_t sequence_ = -1, std::vector<std::string> reliable_ = {},
             std::vector<std::string> unreliable_ = {}, int32_t ack_ = -1, int32_t gapAck_ = -1,
             int64_t stamp_ = -1)
        : sequence(sequence_),
          reliable(std::move(reliable_)),
          unreliable(std::move(unreliable_)),
          ack(ack_),
          gapAck(gapAck_),
          stamp(stamp_) {}

    int32_t sequence;
    std::vector<std::string> reliable;  // payloads of type-0 messages
    std::vector<std::string> unreliable;
    int32_t ack;
    int32_t gapAck;
    // 64 bits, so that -1 stays apart from every 32-bit stamp.
    int64_t stamp;
};

class TScReliableProtocolTest : public tsc_test::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        ASSERT_TRUE(protocol.init());
        for (TScMessagePacket& m : messages) m.allocate(128);
        datagram.allocate(1500);
    }

    // One flush as the channel makes it, with reliable messages of these payloads (none: no
    // list); the datagram sent, or empty.
    std::string flush(const std::vector<std::string>& payloads = {}, int32_t type = TSC_DELIVERY_RELIABLE,
                      int32_t result = 1) {
        // beginSend picks the mode first, and messages are put on the plan only when it is
        // MODE_SEND. In a hold or a resend the payloads given are ignored and not kept for later,
        // so a test has to pass them again.
        TScSendPlan* plan = protocol.beginSend();
        lastMode = plan->mode;
        // A flush without messages counts as reliable; once there is a list, its type decides.
        plan->reliable = 1;
        // Slots beyond the payloads stay null and mark the end of the list, so seven payloads are
        // the most that leave an end mark.
        TScMessagePacket* list[8] = {};
        if (!payloads.empty() && plan->mode == TScSendPlan::MODE_SEND) {
            for (size_t i = 0; i < payloads.size(); ++i) {
                messages[i].setPayload(payloads[i].data(), static_cast<int32_t>(payloads[i].size()));
                messages[i].setReceiverId(1);
                messages[i].setDeliveryType(type);
                list[i] = &messages[i];
            }
            plan->reliable = type == TSC_DELIVERY_RELIABLE || type == TSC_DELIVERY_RELIABLE_URGENT;
            plan->messages = list;
        }
        TScTaggedPacket* packet = protocol.build(plan);
        std::string sent;
        if (packet)
            sent.assign(reinterpret_cast<const char*>(packet->getBuffer()),
                        static_cast<size_t>(packet->getSize()));
        protocol.afterSend(packet, plan->reliable, packet ? result : 0);
        EXPECT_TRUE(protocol.checkInvariants());
        return sent;
    }
    // The peer's datagram parsed: the number of messages delivered.
    int32_t receive(const Incoming& in) { return receiveBytes(write(in)); }
    int32_t receiveBytes(const std::string& bytes) {
        // The bytes go into a member because the views point into it; the next call overwrites
        // what earlier views show.
        datagram.set(bytes.data(), static_cast<int32_t>(bytes.size()));
        const int32_t delivered = protocol.parse(&datagram, views, 16);
        EXPECT_TRUE(protocol.checkInvariants());
        return delivered;
    }
    static std::string write(const Incoming& in) {
        TScTaggedPacket p;
        p.allocate(1500);
        p.reset();
        // A negative field is left out. The sequence number goes first, as in the protocol's own
        // datagrams.
        if (in.sequence >= 0)
            p.putU8(P::ID_SEQUENCE, static_cast<uint8_t>(in.sequence));
        auto put = [&p](const std::string& payload, int32_t type) {
            TScMessagePacket m;
            m.allocate(128);
            m.setPayload(payload.data(), static_cast<int32_t>(payload.size()));
            m.setReceiverId(1);
            m.setDeliveryType(type);
            p.putMessage(&m);
        };
        for (const std::string& r : in.reliable) put(r, TSC_DELIVERY_RELIABLE);
        for (const std::string& u : in.unreliable) put(u, TSC_DELIVERY_UNRELIABLE);
        if (in.ack >= 0)
            p.putU8(P::ID_ACK, static_cast<uint8_t>(in.ack));
        if (in.gapAck >= 0)
            p.putU8(P::ID_GAP_ACK, static_cast<uint8_t>(in.gapAck));
        if (in.stamp >= 0)
            p.putU32(P::ID_TIME_STAMP, static_cast<uint32_t>(in.stamp));
        return std::string(reinterpret_cast<const char*>(p.getBuffer()), static_cast<size_t>(p.getSize()));
    }
    // Runs the clock on and the timers.
    void wait(int32_t ms) {
        advance(static_cast<uint32_t>(ms));
        tick();
    }

    // 32 is the count of sequence numbers, 0 to 31, and 512 the datagram size.
    P protocol{32, 512};
    TScMessagePacket messages[8];
    // The last received datagram, which the views point into.
    TScTaggedPacket datagram;
    TScMessagePacket views[16];
    int32_t lastMode = 0;
};
}  // namespace

TEST_F(TScReliableProtocolTest, NumbersRunFromOneAndWrapWithTheTimeStampOnOne) {
    std::vector<int32_t> numbers;
    std::vector<int32_t> stamped;
    // The 34 sends run through 1 to 31, 0, 1 and 2. Each is acknowledged at once, as the twelfth
    // would otherwise be held, and the peer's own numbers wrap the same way: at i = 31 its number
    // is 32 - 32 = 0.
    for (int32_t i = 0; i < 34; ++i) {
        const DatagramFields sent(flush({"m" + std::to_string(i)}));
        numbers.push_back(sent.sequence);
        if (sent.stamp)
            stamped.push_back(sent.sequence);
        EXPECT_EQ(sent.entryOrder.front(), "seq");
        // The peer acknowledges each at once, in its own numbered datagrams.
        receive({i + 1 < 32 ? i + 1 : i + 1 - 32, {}, {}, sent.sequence});
    }
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 34; ++i) expected.push_back((i + 1) % 32);
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(stamped, (std::vector<int32_t>{1, 1})) << "once per turn of the numbers";
}

TEST_F(TScReliableProtocolTest, AcknowledgesTheSeventhInOrderAtOnceAndFewerAfterTheDelay) {
    // Datagrams that carry acknowledgements only are never answered promptly.
    for (int32_t s = 1; s <= 6; ++s) EXPECT_EQ(receive({s}), 0);
    // The long wait shows that datagrams without messages started no acknowledgement delay.
    wait(1000);
    EXPECT_EQ(flush(), "") << "6 in order: nothing is due";
    receive({7});
    const DatagramFields due(flush());
    EXPECT_EQ(due.ack, 7);
    EXPECT_EQ(due.entryOrder, (std::vector<std::string>{"seq", "ack", "stamp"})) << "our first datagram";
    EXPECT_EQ(flush(), "");

    // A delivered reliable message is acknowledged within the delay.
    EXPECT_EQ(receive({8, {"hello"}}), 1);
    // The delay is met at exactly ACK_DELAY_MS: one millisecond short gives nothing, and the next
    // one gives the acknowledgement.
    wait(P::ACK_DELAY_MS - 1);
    EXPECT_EQ(flush(), "");
    wait(1);
    EXPECT_EQ(DatagramFields(flush()).ack, 8);
    // It rides on a datagram with messages when there is one.
    EXPECT_EQ(receive({9, {"again"}}), 1);
    wait(P::ACK_DELAY_MS);
    const DatagramFields riding(flush({"reply"}));
    EXPECT_EQ(riding.ack, 9);
    EXPECT_EQ(riding.entryOrder, (std::vector<std::string>{"seq", "msg", "ack"}));
}

TEST_F(TScReliableProtocolTest, HoldsAfterElevenUnacknowledgedAndResendsWhenTheTimerExpires) {
    for (int32_t i = 1; i <= 11; ++i) EXPECT_EQ(DatagramFields(flush({"m" + std::to_string(i)})).sequence, i);
    EXPECT_EQ(flush({"held"}), "");
    EXPECT_EQ(lastMode, TScSendPlan::MODE_HOLD);
    EXPECT_TRUE(protocol.isResendArmed());
    EXPECT_EQ(tscNetTimerQueue()->getCount(), 1);
    wait(P::RESEND_MS);
    EXPECT_EQ(flush({"held"}), "") << "fires only after more than its delay";
    wait(1);
    // Back to the first unacknowledged datagram, one per flush, as it was.
    for (int32_t i = 1; i <= 3; ++i) {
        // The payload new is ignored in a resend, so m1, m2 and m3 come back under their old
        // numbers.
        const DatagramFields again(flush({"new"}));
        EXPECT_EQ(lastMode, TScSendPlan::MODE_RESEND);
        EXPECT_EQ(again.sequence, i);
        EXPECT_EQ(again.payloads, (std::vector<std::string>{"m" + std::to_string(i)}));
    }
    // The peer acknowledges everything: the timer stops and new messages flow.
    receive({1, {}, {}, 11});
    EXPECT_FALSE(protocol.isResendArmed());
    // The acknowledgement of 11 also ends the resending that had reached 3, so numbering goes on
    // at 12 instead of repeating 4.
    const DatagramFields fresh(flush({"new"}));
    EXPECT_EQ(fresh.sequence, 12);
    EXPECT_EQ(fresh.payloads, (std::vector<std::string>{"new"}));
}

TEST_F(TScReliableProtocolTest, LostLastDatagramIsSentAgainWithoutAWindowFull) {
    EXPECT_EQ(DatagramFields(flush({"last lap"})).sequence, 1);
    EXPECT_TRUE(protocol.isResendArmed()) << "messages wait for their acknowledgement";
    // Only unreliable traffic follows; the datagram was lost.
    for (int32_t i = 0; i < 5; ++i) flush({"state"}, TSC_DELIVERY_UNRELIABLE);
    wait(P::RESEND_MS + 1);
    const DatagramFields again(flush());
    EXPECT_EQ(again.sequence, 1);
    EXPECT_EQ(again.payloads, (std::vector<std::string>{"last lap"}));
    receive({1, {}, {}, 1});
    // Acknowledging 1 empties the store, so the five unreliable datagrams were not stored.
    EXPECT_EQ(protocol.getStoredCount(), 0);
    EXPECT_FALSE(protocol.isResendArmed());
    // A datagram of acknowledgements alone arms nothing.
    for (int32_t s = 2; s <= 8; ++s) receive({s});
    // Numbers 1 to 8 have now come in order, past the seven that make an acknowledgement due, and
    // it names the latest.
    EXPECT_EQ(DatagramFields(flush()).ack, 8);
    EXPECT_FALSE(protocol.isResendArmed());
}

TEST_F(TScReliableProtocolTest, GapIsReportedAndUnnumberedMessagesPassIt) {
    EXPECT_EQ(receive({1, {"one"}}), 1);
    EXPECT_EQ(receive({2, {"two"}}), 1);
    // 3 is expected after 2, so 4 delivers nothing even though its message is whole.
    EXPECT_EQ(receive({4, {"four"}}), 0) << "out of order: dropped";
    EXPECT_EQ(receive({-1, {}, {"free"}}), 1) << "unnumbered messages need no order";
    const DatagramFields report(flush());
    // The report names the last number received in order, and it takes the place of the
    // acknowledgement.
    EXPECT_EQ(report.gapAck, 2);
    EXPECT_EQ(report.ack, -1);
    // The missing datagram ends the report.
    EXPECT_EQ(receive({3, {"three"}}), 1);
    EXPECT_EQ(protocol.getPendingGap(), P::NONE);
    // A report that nobody answers lapses after its timer.
    receive({9});
    EXPECT_EQ(DatagramFields(flush()).gapAck, 3);
    wait(P::GAP_MS + 1);
    const std::string after = flush();
    // An acknowledgement may still be due here, so both an empty flush and one without a gap
    // report pass.
    EXPECT_EQ(after.empty() ? -1 : DatagramFields(after).gapAck, -1);
}

// A datagram that comes again means our acknowledgement was lost: it is acknowledged once more,
// not reported as a gap, which would make the peer resend everything it stores.
TEST_F(TScReliableProtocolTest, DuplicateIsAcknowledgedAgainAndAGapIsReportedOncePerArrival) {
    EXPECT_EQ(receive({1, {"one"}}), 1);
    wait(P::ACK_DELAY_MS);
    EXPECT_EQ(DatagramFields(flush()).ack, 1);
    EXPECT_EQ(receive({1, {"one"}}), 0) << "delivered once";
    // No wait is needed: the repeated datagram makes the acknowledgement due at once.
    const DatagramFields again(flush());
    EXPECT_EQ(again.ack, 1);
    EXPECT_EQ(again.gapAck, -1);
    EXPECT_EQ(flush(), "");

    EXPECT_EQ(receive({3, {"three"}}), 0);
    EXPECT_EQ(DatagramFields(flush()).gapAck, 1);
    EXPECT_EQ(flush(), "") << "no datagram of its own until another comes out of order";
    EXPECT_EQ(DatagramFields(flush({"data"})).gapAck, 1) << "the report rides along while the gap lasts";
    // 4 is out of order as well, which makes the same report due on its own again.
    EXPECT_EQ(receive({4, {"four"}}), 0);
    EXPECT_EQ(DatagramFields(flush()).gapAck, 1);
}

TEST_F(TScReliableProtocolTest, GapAcknowledgementResendsTheStoredDatagramsInOrder) {
    for (int32_t i = 1; i <= 5; ++i) flush({"m" + std::to_string(i)});
    // Numbers start at 1, so a gap report of 0 says that nothing has arrived and sends the
    // protocol back to its first datagram.
    receive({1, {}, {}, -1, 0});
    for (int32_t i = 1; i <= 5; ++i) {
        const DatagramFields again(flush({"new"}));
        EXPECT_EQ(again.sequence, i);
        EXPECT_EQ(again.payloads, (std::vector<std::string>{"m" + std::to_string(i)}));
    }
    // After the fifth, everything stored has been sent again, and new messages continue at 6
    // without waiting for an acknowledgement.
    const DatagramFields fresh(flush({"new"}));
    EXPECT_EQ(fresh.sequence, 6);
    EXPECT_EQ(fresh.payloads, (std::vector<std::string>{"new"}));
}

// Values from the wire that do not fit what was sent change nothing; a damaged datagram is
// dropped whole.
TEST_F(TScReliableProtocolTest, OutOfRangeStaleAndDamagedDatagramsChangeNothing) {
    for (int32_t i = 1; i <= 3; ++i) flush({"m" + std::to_string(i)});
    // The acknowledgement of 2 covers 1 as well, which leaves only 3 stored.
    EXPECT_EQ(receive({1, {"a"}, {}, 2}), 1);
    EXPECT_EQ(protocol.getLastAcked(), 2);
    EXPECT_EQ(protocol.getStoredCount(), 1);

    // The cut falls inside the last entry, the stamp. The sequence number 2 and the
    // acknowledgement 3 are good on their own, so applying entries as they are read would change
    // the state before the damage is found.
    std::string damaged = write({2, {"b"}, {}, 3, -1, 777});
    damaged.resize(damaged.size() - 2);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Numbers run from 0 to 31, so 32 and 40 are out of range.
    const Case dropped[] = {
        {"acknowledgement beyond the window", write({2, {"b"}, {}, 40})},
        {"gap acknowledgement beyond the window", write({2, {"b"}, {}, -1, 32})},
        {"sequence number beyond the window", write({32, {"b"}})},
        {"acknowledgement and gap report together", write({2, {"b"}, {}, 3, 3})},
        {"truncated", damaged},
        // Header 00 02, two entries, both sequence number 2.
        {"two sequence numbers", std::string("\x00\x02\x02\x08\x02\x08\x02", 7)},
    };
    for (const Case& c : dropped) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(receiveBytes(c.bytes), 0);
        // Had a case been applied in part, its sequence number or its acknowledgement of 3 would
        // show up in these values.
        EXPECT_EQ(protocol.getHighestReceived(), 1);
        EXPECT_EQ(protocol.getLastAcked(), 2);
        EXPECT_EQ(protocol.getStoredCount(), 1);
    }
    // In the window but beyond what was sent, or behind what was acknowledged: ignored, the
    // datagram itself counts.
    EXPECT_EQ(receive({2, {"b"}, {}, 10}), 1);
    // 10 lies in the range of numbers, but only 3 datagrams were sent.
    EXPECT_EQ(protocol.getLastAcked(), 2);
    EXPECT_EQ(receive({3, {"c"}, {}, 1}), 1);
    EXPECT_EQ(protocol.getStoredCount(), 1);
    EXPECT_EQ(receive({4, {}, {}, -1, 0}), 0);
    // A step back would resend the stored 3 here instead of sending this message as 4.
    EXPECT_EQ(DatagramFields(flush({"next"})).sequence, 4) << "a stale gap report moves nothing back";
    // Message entries without a payload byte are skipped alone.
    const std::string shortMessage("\x00\x02\x03\x08\x05\x1b\x02\x00\x01\x00\x1b\x03\x00\x01\x00x", 16);
    EXPECT_EQ(receiveBytes(shortMessage), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(views[0].getPayload()), 1), "x");
}

TEST_F(TScReliableProtocolTest, EchoMeasuresTheTimeThereAndBack) {
    const DatagramFields first(flush({"ping"}));
    ASSERT_TRUE(first.stamp);
    // The stamp comes back 120 ms later on the test clock, and the echo time is that difference.
    wait(120);
    // The peer echoes the stamp; we echo the peer's.
    TScTaggedPacket p;
    p.allocate(64);
    p.putU8(P::ID_SEQUENCE, 1);
    p.putU32(P::ID_TIME_STAMP, 4242);
    p.putU32(P::ID_ECHO, first.stampValue);
    receiveBytes(std::string(reinterpret_cast<const char*>(p.getBuffer()), static_cast<size_t>(p.getSize())));
    EXPECT_EQ(protocol.getEchoTime(), 120);
    const DatagramFields reply(flush({"pong"}));
    EXPECT_TRUE(reply.echo);
    EXPECT_EQ(reply.echoValue, 4242u);
    EXPECT_FALSE(DatagramFields(flush({"more"})).echo) << "echoed once";
}

TEST(TScUnreliableProtocol, RepeatsARefusedReliableDatagramAndDropsARefusedUnreliableOne) {
    TScUnreliableProtocol protocol(512);
    ASSERT_TRUE(protocol.init());
    TScMessagePacket m;
    m.allocate(128);
    m.setPayload("abc", 3);
    m.setReceiverId(4);
    TScMessagePacket* list[2] = {&m, nullptr};
    auto flush = [&](int32_t type, int32_t result) {
        m.setDeliveryType(type);
        TScSendPlan* plan = protocol.beginSend();
        plan->reliable = type == TSC_DELIVERY_RELIABLE ? 1 : 0;
        // In a resend the protocol already has its datagram, so no messages are planned.
        plan->messages = plan->mode == TScSendPlan::MODE_SEND ? list : nullptr;
        TScTaggedPacket* packet = protocol.build(plan);
        const int32_t mode = plan->mode;
        protocol.afterSend(packet, plan->reliable, packet ? result : 0);
        return std::make_pair(mode, packet != nullptr);
    };
    // The refusal, -1, makes the next flush a resend. That one returns 0, which counts as refused
    // too, so a third is needed; its 9 means the datagram was taken and ends the repeating.
    EXPECT_EQ(flush(TSC_DELIVERY_RELIABLE, -1), std::make_pair(int32_t(TScSendPlan::MODE_SEND), true));
    EXPECT_EQ(flush(TSC_DELIVERY_RELIABLE, 0), std::make_pair(int32_t(TScSendPlan::MODE_RESEND), true));
    EXPECT_EQ(flush(TSC_DELIVERY_RELIABLE, 9), std::make_pair(int32_t(TScSendPlan::MODE_RESEND), true));
    EXPECT_FALSE(protocol.isRepeating());
    EXPECT_EQ(flush(TSC_DELIVERY_UNRELIABLE, -1), std::make_pair(int32_t(TScSendPlan::MODE_SEND), true));
    EXPECT_FALSE(protocol.isRepeating()) << "sent once, taken or not";

    // Damaged input delivers nothing; whole messages come through as views.
    TScMessagePacket views[4];
    TScTaggedPacket datagram;
    datagram.allocate(64);
    datagram.putMessage(&m);
    EXPECT_EQ(protocol.parse(&datagram, views, 4), 1);
    EXPECT_EQ(views[0].getReceiverId(), 4);
    // One byte less cuts the message short, so it no longer counts as whole.
    datagram.setSize(datagram.getSize() - 1);
    EXPECT_EQ(protocol.parse(&datagram, views, 4), 0);
}
