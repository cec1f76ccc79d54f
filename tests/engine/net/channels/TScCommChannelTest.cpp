/*
 * Drives one channel, or a sender and a receiver, and checks what a flush puts in its datagram and
 * what stays queued. Messages enter through queueMessage, flush selects some of them and hands a
 * datagram to the recording transport, and the tests read it back with DatagramFields. The tests
 * call flush themselves rather than tick, so a datagram can be matched to one call. In the
 * ordering test the payload doubles as the message's name, which is how its place is followed from
 * queue to wire.
 */
#include <string>
#include <vector>

#include "engine/net/channels/TScCommChannel.h"
#include "engine/net/channels/TScReliableProtocol.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/engine/net/channels/ChannelTestSupport.h"

namespace {
using tsc_test::ChannelStack;
using tsc_test::DatagramFields;

class TScCommChannelTest : public tsc_test::NetTest {
protected:
    // A message of the given payload for receiver 1.
    static void compose(TScMessagePacket& m, const std::string& payload, int32_t type, int32_t priority) {
        m.allocate(128);
        ASSERT_TRUE(m.setPayload(payload.data(), static_cast<int32_t>(payload.size())));
        m.setReceiverId(1);
        m.setDeliveryType(type);
        // The priority is set last and only when one is given, so 0 leaves what the message has
        // after its type is set.
        if (priority != 0)
            m.setPriority(priority);
    }
    // The message dies on return while getQueued and later flushes still read its contents, so
    // these tests depend on the channel keeping its own.
    static int32_t queue(ChannelStack& s, const std::string& payload, int32_t type, int32_t priority = 0) {
        TScMessagePacket m;
        compose(m, payload, type, priority);
        return s.channel->queueMessage(&m);
    }
};

// Names of messages: runs of fillers (names starting with 'f') collapse to "f*count".
std::string joinNames(const std::vector<std::string>& names) {
    // For a, f, f, b the result is a,f*2,b: a run is written out when another name ends it or when
    // the list does.
    std::string out;
    int32_t fillers = 0;
    auto flushFillers = [&] {
        if (fillers > 0)
            out += (out.empty() ? "" : ",") + std::string("f*") + std::to_string(fillers);
        fillers = 0;
    };
    for (const std::string& n : names) {
        if (!n.empty() && n[0] == 'f') {
            ++fillers;
            continue;
        }
        flushFillers();
        out += (out.empty() ? "" : ",") + n;
    }
    flushFillers();
    return out;
}

struct Op {
    char op;  // q queue, x queue refused, n queue `priority` fillers, f flush, h make the protocol hold
    const char* name;
    int32_t type;
    int32_t priority;  // 0: the type's own
};

// A flush that sends nothing adds an empty name list, so five held flushes read as ||||. The
// flushes made by h are not recorded.
struct OrderCase {
    const char* what;
    int32_t window;
    int32_t datagramSize;
    std::vector<Op> ops;
    const char* flushes;  // each flush's messages, flushes separated by '|'
    const char* queued;   // what is left, with priorities
};
}  // namespace

TEST_F(TScCommChannelTest, QueueOrderClassesAndLimits) {
    const int32_t R = TSC_DELIVERY_RELIABLE, U = TSC_DELIVERY_UNRELIABLE,
                  URGENT = TSC_DELIVERY_RELIABLE_URGENT;
    // With a starting priority of 100, m falls to 95 in five held flushes, so o at 90 goes before
    // it and n at 100 after. In the last case a one-byte message costs 6 bytes, so 238 would fit
    // into 1450, and it is the limit of 200 that stops the datagram.
    const OrderCase cases[] = {
        {"lower priority first, arrival order among equals",
         32,
         512,
         {{'q', "a", R, 100}, {'q', "b", R, 100}, {'q', "c", R, 50}, {'q', "d", R, 100}, {'f', "", 0, 0}},
         "c,a,b,d",
         ""},
        {"an urgent message joins the tail",
         32,
         512,
         {{'q', "a", R, 0}, {'q', "b", R, 0}, {'q', "u", URGENT, 0}, {'q', "c", R, 50}, {'f', "", 0, 0}},
         "c,a,b,u",
         ""},
        {"the head's class goes first, each class alone",
         32,
         512,
         {{'q', "u1", U, 0}, {'q', "r1", R, 0}, {'q', "u2", U, 0}, {'f', "", 0, 0}, {'f', "", 0, 0}},
         "u1,u2|r1",
         ""},
        {"waiting messages age by one per flush",
         32,
         512,
         {{'h', "", 0, 0},
          {'q', "m", R, 0},
          {'f', "", 0, 0},
          {'f', "", 0, 0},
          {'f', "", 0, 0},
          {'f', "", 0, 0},
          {'f', "", 0, 0},
          {'q', "n", R, 100},
          {'q', "o", R, 90}},
         "||||",
         "o:90,m:95,n:100"},
        {"the 33rd message is refused",
         32,
         512,
         {{'h', "", 0, 0}, {'n', "", R, 32}, {'x', "late", R, 0}},
         "",
         "f*32"},
        {"at most 200 messages in one datagram",
         250,
         1450,
         {{'n', "", U, 250}, {'f', "", 0, 0}},
         "f*200",
         "f*50"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new stack gives each case an empty queue and an open window.
        ChannelStack stack(c.datagramSize, 128, c.window);
        ASSERT_TRUE(stack.ok);
        std::vector<std::string> flushes;
        for (const Op& op : c.ops) {
            switch (op.op) {
                case 'q':
                    EXPECT_EQ(queue(stack, op.name, op.type, op.priority), 1) << op.name;
                    break;
                case 'x':
                    EXPECT_EQ(queue(stack, op.name, op.type, op.priority), 0) << op.name;
                    break;
                case 'n':
                    // The priority field is a count here, so the fillers are queued with their
                    // type's own priority.
                    for (int32_t i = 0; i < op.priority; ++i) EXPECT_EQ(queue(stack, "f", op.type), 1);
                    break;
                case 'h':
                    // Eleven numbered datagrams nobody acknowledges fill the window.
                    for (int32_t i = 0; i < 11; ++i) {
                        // One message per flush makes eleven datagrams; queued together they would
                        // share one and leave the window open.
                        queue(stack, "hold", R);
                        stack.channel->flush();
                    }
                    stack.transport.sent.clear();
                    break;
                default: {
                    // Without this count, a flush that sent nothing would be judged by the
                    // datagram before it.
                    const size_t before = stack.transport.sent.size();
                    stack.channel->flush();
                    std::vector<std::string> names;
                    if (stack.transport.sent.size() > before)
                        names = DatagramFields(stack.transport.sent.back()).payloads;
                    flushes.push_back(joinNames(names));
                    break;
                }
            }
        }
        std::string flushed;
        for (size_t i = 0; i < flushes.size(); ++i) flushed += (i ? "|" : "") + flushes[i];
        EXPECT_EQ(flushed, c.flushes);
        std::vector<std::string> left;
        std::string queued;
        // getQueued returns null past the last message, which ends the loop.
        for (int32_t i = 0; const TScMessagePacket* m = stack.channel->getQueued(i); ++i) {
            const std::string name(reinterpret_cast<const char*>(m->getPayload()),
                                   static_cast<size_t>(m->getPayloadLength()));
            // Fillers are only counted, so their priorities are not compared.
            left.push_back(name[0] == 'f' ? name : name + ":" + std::to_string(m->getPriority()));
        }
        EXPECT_EQ(joinNames(left), c.queued);
    }
}

// Whatever is selected is placed: the budget counts each message's entry header and the
// datagram's fixed entries. The expected counts follow from 17 fixed bytes, 3 bytes before each
// message and a byte to spare in 512.
TEST_F(TScCommChannelTest, EverySelectedMessageIsPlacedAndNoneIsLost) {
    struct Mix {
        std::vector<int32_t> payloads;
        std::vector<int32_t> perDatagram;
    };
    // A payload of n bytes costs n + 5, with 2 for the receiver id and 3 for the entry header,
    // against 512 - 17 - 1 = 494. Five of 100 cost 105 each: four make 420 and a fifth 525, hence
    // 4 and 1. In the alternating mix seven take 414 and the last would bring 544. Of the one-byte
    // messages 82 take 492 bytes and 83 would take 498, so 8 are left.
    const Mix mixes[] = {
        {{100, 100, 100, 100, 100}, {4, 1}},
        {{125, 125, 125, 125}, {3, 1}},
        {{119, 119, 118, 118}, {4}},     // exactly full: 17 + 494 bytes
        {{119, 119, 119, 118}, {3, 1}},  // one byte more
        {{1, 125, 1, 125, 1, 125, 1, 125}, {7, 1}},
        {std::vector<int32_t>(90, 1), {82, 8}},
    };
    // Payload lengths in the order they arrive.
    struct Lengths : TScPacketReceiver {
        Lengths() : TScPacketReceiver(2) {}
        std::vector<int32_t> seen;
        void onDatagram(const uint8_t*, int32_t, TScAddress*, int32_t) override {}
        void onReceive(const uint8_t*, int32_t length, const TScPacketSource*) override {
            seen.push_back(length);
        }
    };
    for (const Mix& mix : mixes) {
        SCOPED_TRACE(testing::Message() << mix.payloads.size() << " messages, first " << mix.payloads[0]);
        // The queue takes as many messages as the window, so 100 makes room for the mix of 90.
        ChannelStack sender(512, 128, 100), receiver(512, 128, 100);
        ASSERT_TRUE(sender.ok && receiver.ok);
        Lengths lengths;
        receiver.dispatcher->addReceiver(&lengths, 2);
        for (const int32_t length : mix.payloads) {
            TScMessagePacket m;
            m.allocate(128);
            const std::string payload(static_cast<size_t>(length), 'p');
            ASSERT_TRUE(m.setPayload(payload.data(), length));
            m.setReceiverId(2);
            m.setDeliveryType(TSC_DELIVERY_RELIABLE);
            ASSERT_EQ(sender.channel->queueMessage(&m), 1);
        }
        std::vector<int32_t> perDatagram;
        // The cap of 10 ends the loop if flushes stop placing messages.
        for (int32_t flush = 0; flush < 10 && sender.channel->getQueuedCount() > 0; ++flush) {
            const int32_t before = sender.channel->getQueuedCount();
            sender.channel->flush();
            const std::string& datagram = sender.transport.sent.back();
            EXPECT_LE(datagram.size(), 512u);
            const int32_t placed = static_cast<int32_t>(DatagramFields(datagram).payloads.size());
            EXPECT_EQ(before - sender.channel->getQueuedCount(), placed) << "left the queue only when placed";
            perDatagram.push_back(placed);
            // No acknowledgement goes back to the sender; each mix needs two datagrams at most,
            // far from the eleven that would make it hold.
            receiver.receive(reinterpret_cast<const uint8_t*>(datagram.data()),
                             static_cast<int32_t>(datagram.size()));
        }
        EXPECT_EQ(perDatagram, mix.perDatagram);
        // The equality also shows that the two bytes of the receiver id are left out of the
        // delivered length.
        EXPECT_EQ(lengths.seen, mix.payloads) << "every message delivered once, in order";
    }
}

// A message too large for any datagram is refused at once rather than blocking the queue.
TEST_F(TScCommChannelTest, MessageLargerThanADatagramIsRefused) {
    ChannelStack stack(64, 128, 8);
    ASSERT_TRUE(stack.ok);
    EXPECT_EQ(queue(stack, std::string(40, 'x'), TSC_DELIVERY_RELIABLE), 1) << "40 + 2 + 3 + 17 < 64";
    // 42 + 2 + 3 + 17 makes 64, which leaves no byte to spare.
    EXPECT_EQ(queue(stack, std::string(42, 'y'), TSC_DELIVERY_RELIABLE), 0);
    EXPECT_EQ(stack.channel->getQueuedCount(), 1);
}

// A type-3 message replaces only a queued type-3 message of its own receiver whose stamp is
// greater.
TEST_F(TScCommChannelTest, ReplacingMessageTakesTheSlotOfItsOwnReceiverOnly) {
    ChannelStack stack(512, 128, 8);
    ASSERT_TRUE(stack.ok);
    auto make = [](TScMessagePacket& m, const char* text, uint16_t id, int32_t type, int32_t stamp) {
        m.allocate(128);
        m.setPayload(text, 3);
        m.setReceiverId(id);
        m.setDeliveryType(type);
        m.setStamp(stamp);
    };
    TScMessagePacket other, reliable, own, next;
    make(other, "oth", 9, TSC_DELIVERY_UNRELIABLE_REPLACE, 5);
    make(reliable, "rel", 1, TSC_DELIVERY_RELIABLE, 5);
    make(own, "own", 1, TSC_DELIVERY_UNRELIABLE_REPLACE, 5);
    // Of the three queued, oth has another receiver and rel another type; own matches and its 5 is
    // greater than 2, so only own gives way to this one.
    make(next, "new", 1, TSC_DELIVERY_UNRELIABLE_REPLACE, 2);
    for (TScMessagePacket* m : {&other, &reliable, &own}) ASSERT_EQ(stack.channel->queueMessage(m), 1);
    ASSERT_EQ(stack.channel->queueMessage(&next), 1);
    std::vector<std::string> texts;
    for (int32_t i = 0; const TScMessagePacket* m = stack.channel->getQueued(i); ++i)
        texts.emplace_back(reinterpret_cast<const char*>(m->getPayload()), 3);
    EXPECT_EQ(texts, (std::vector<std::string>{"oth", "rel", "new"}));
    // Stamps left at 0, as the handler leaves them, replace nothing.
    ChannelStack fresh(512, 128, 8);
    ASSERT_TRUE(fresh.ok);
    // A stamp of 0 is not greater than 0, so both stay queued.
    make(own, "one", 1, TSC_DELIVERY_UNRELIABLE_REPLACE, 0);
    make(next, "two", 1, TSC_DELIVERY_UNRELIABLE_REPLACE, 0);
    ASSERT_EQ(fresh.channel->queueMessage(&own), 1);
    ASSERT_EQ(fresh.channel->queueMessage(&next), 1);
    EXPECT_EQ(fresh.channel->getQueuedCount(), 2);
}
