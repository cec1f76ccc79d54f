/*
 * Checks the limits of packets, message packets and packet pools. fillPacket() gives a packet a
 * known capacity and content, and contentOf() shows whether a refused call left the bytes alone.
 * Message packets add a two-byte receiver id in front of the payload, together with a priority,
 * delivery type and stamp that travel with a copy. The pool tests take packets out and give them
 * back, then make allocations fail in turn to show that a pool is filled completely or not at all.
 */
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/packets/TScPacket.h"
#include "engine/net/packets/TScPacketPool.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/net/packets/PacketTestSupport.h"

namespace {
using Bytes = std::vector<uint8_t>;
using tsc_test::contentOf;

// A packet of the capacity holding size bytes 1, 2, 3, ...
void fillPacket(TScPacket& p, int32_t capacity, int32_t size) {
    // Allocates anew on each call, so a packet can be refilled between two checks whatever the
    // first one did to it.
    ASSERT_TRUE(p.allocate(capacity));
    Bytes bytes(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(p.set(bytes.data(), size));
}
}  // namespace

TEST(TScPacket, CopiesRefuseWhatDoesNotFit) {
    struct Case {
        const char* what;
        int32_t capacity, size;  // this packet
        int32_t otherSize;       // the other packet (capacity 64)
        bool copied, appended;
    };
    // Both limits are strict. With capacity 8 and 3 bytes used, 5 more would fit exactly and
    // append() still refuses; copy() likewise takes 7 bytes but not 8. This is why even an empty
    // packet cannot be appended to a full one, as 0 is not below 0.
    const Case cases[] = {
        {"room to spare", 16, 2, 5, true, true},
        {"other just below the free space", 8, 2, 5, true, true},
        {"other equal to the free space", 8, 3, 5, true, false},
        {"other equal to the capacity", 8, 0, 8, false, false},
        {"other below the capacity", 8, 0, 7, true, true},
        {"empty other into a full packet", 8, 8, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScPacket p, other;
        fillPacket(p, c.capacity, c.size);
        fillPacket(other, 64, c.otherSize);
        const Bytes before = contentOf(p);
        const Bytes otherContent = contentOf(other);
        Bytes appended = before;
        appended.insert(appended.end(), otherContent.begin(), otherContent.end());
        EXPECT_EQ(p.append(&other), c.appended);
        EXPECT_EQ(contentOf(p), c.appended ? appended : before);
        // The append may have changed the packet, so it is put back before copy() is tried on the
        // same starting point.
        fillPacket(p, c.capacity, c.size);
        EXPECT_EQ(p.copy(&other), c.copied);
        EXPECT_EQ(contentOf(p), c.copied ? otherContent : before);
    }

    TScPacket p;
    fillPacket(p, 4, 2);
    EXPECT_FALSE(p.set("abcde", 5));
    EXPECT_FALSE(p.set("a", -1));
    EXPECT_EQ(contentOf(p), (Bytes{1, 2}));
    // Unlike append() and copy(), set() may fill the packet to the last byte.
    EXPECT_TRUE(p.set("abcd", 4));
    EXPECT_FALSE(p.setSize(5));
    EXPECT_FALSE(p.setSize(-1));
    // Shrinking keeps the leading bytes, so only the 'a' of "abcd" is left.
    EXPECT_TRUE(p.setSize(1));
    EXPECT_EQ(contentOf(p), (Bytes{'a'}));
}

TEST(TScPacket, ExternalViewsAreReadOnlyAndLetGoOnClear) {
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    TScPacket view, source;
    fillPacket(source, 16, 2);
    // The view has a buffer of its own first. Attaching replaces it, and clear() does not bring it
    // back: the buffer is null afterwards.
    ASSERT_TRUE(view.allocate(16));
    view.attachExternal(bytes, 4);
    EXPECT_TRUE(view.isExternal());
    EXPECT_EQ(view.getBuffer(), bytes);
    EXPECT_EQ(view.getWritableBuffer(), nullptr);
    EXPECT_EQ(view.getSize(), 4);
    EXPECT_FALSE(view.set("x", 1));
    EXPECT_FALSE(view.append(&source));
    EXPECT_FALSE(view.copy(&source));
    EXPECT_FALSE(view.setSize(5)) << "not past the bytes it views";
    // A view can be shortened, because that changes only its length and not the bytes it looks at.
    EXPECT_TRUE(view.setSize(3));
    view.clear();
    EXPECT_FALSE(view.isExternal());
    EXPECT_EQ(view.getBuffer(), nullptr);
    EXPECT_EQ(bytes[0], 1);
    // A negative length attaches nothing.
    view.attachExternal(bytes, -1);
    EXPECT_FALSE(view.isExternal());
}

TEST(TScMessagePacket, PayloadIdAndAttributes) {
    TScMessagePacket m;
    ASSERT_TRUE(m.allocate(128));
    EXPECT_EQ(m.getPriority(), 100);
    EXPECT_EQ(m.getDeliveryType(), TSC_DELIVERY_UNRELIABLE);
    EXPECT_EQ(m.getStamp(), 0);
    const Bytes payload(130, 0x5A);
    for (int32_t length = 0; length <= 127; ++length) {
        // The id takes two bytes and the total must stay below the capacity of 128: 2 + 125 = 127
        // is accepted, 2 + 126 = 128 is not. An empty payload is refused too.
        const bool accepted = length >= 1 && length <= 125;
        EXPECT_EQ(m.setPayload(payload.data(), length), accepted) << length;
    }
    EXPECT_EQ(m.getPayloadLength(), 125) << "refusals keep the last payload";
    m.setReceiverId(0xBEEF);
    EXPECT_EQ(m.getReceiverId(), 0xBEEF);
    // The id is stored with its low byte first, whatever the byte order of the machine.
    EXPECT_EQ(m.getBuffer()[0], 0xEF);
    EXPECT_EQ(m.getBuffer()[1], 0xBE);
    EXPECT_EQ(m.getPayload(), m.getBuffer() + 2);
    // For a message packet setSize() counts the payload alone while getSize() includes the id, so
    // 3 becomes 5.
    EXPECT_TRUE(m.setSize(3));
    EXPECT_EQ(m.getSize(), 5);

    m.setDeliveryType(TSC_DELIVERY_RELIABLE_URGENT);
    // Setting the delivery type also changes the priority, from the initial 100 to 50 for this
    // type.
    EXPECT_EQ(m.getPriority(), 50);
    m.setStamp(77);
    TScMessagePacket copy;
    ASSERT_TRUE(copy.allocate(128));
    ASSERT_TRUE(copy.copy(&m));
    EXPECT_EQ(contentOf(copy), contentOf(m));
    EXPECT_EQ(copy.getDeliveryType(), TSC_DELIVERY_RELIABLE_URGENT);
    EXPECT_EQ(copy.getPriority(), 50);
    EXPECT_EQ(copy.getStamp(), 77);

    tsc_test::FieldLog log;
    // The id is delivered first as a number, 0xBEEF being 48879, and then the whole buffer, which
    // begins with the same id as bytes.
    m.deliver(&log);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"u16(48879)", "bytes(efbe5a5a5a)"}));

    // A view shorter than an id reads no id.
    const uint8_t one = 7;
    TScMessagePacket view;
    view.attachExternal(&one, 1);
    EXPECT_EQ(view.getReceiverId(), 0);
    EXPECT_EQ(view.getPayloadLength(), 0);
}

// A pool lends its packets and keeps track of them: it takes back only packets it lent and that
// are still out.
TEST(TScPacketPool, TakeAndGiveBack) {
    TScPacketPool pool(2);
    EXPECT_EQ(pool.take(), nullptr) << "not filled";
    ASSERT_TRUE(pool.fill(32));
    EXPECT_EQ(pool.getFreeCount(), 2);
    TScMessagePacket* a = pool.take();
    TScMessagePacket* b = pool.take();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.take(), nullptr);
    EXPECT_EQ(a->getCapacity(), 32);
    ASSERT_TRUE(a->setPayload("abc", 3));

    TScMessagePacket stranger;
    EXPECT_FALSE(pool.giveBack(&stranger));
    EXPECT_TRUE(pool.giveBack(a));
    EXPECT_FALSE(pool.giveBack(a)) << "already back";
    EXPECT_EQ(pool.getFreeCount(), 1);
    // Only a is free, since b is still out, so a must be the one returned. Its old payload is
    // gone.
    TScMessagePacket* again = pool.take();
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->getSize(), 0);
    EXPECT_TRUE(pool.giveBack(b));
    EXPECT_TRUE(pool.giveBack(a));
    EXPECT_EQ(pool.getFreeCount(), 2);

    TScTaggedPacketPool tagged(1);
    ASSERT_TRUE(tagged.fill(512));
    TScTaggedPacket* t = tagged.take();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->putU8(1, 1));
}

// Each round lets a different allocation fail. A fill that fails partway must return what it had
// already obtained and leave no packet to take.
TEST(TScPacketPool, OutOfMemoryAtEveryStepOfFill) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    const int64_t allocations = tsc_test::forEachAllocationFailure([](tsc_test::AllocationProbe& probe) {
        {
            TScPacketPool pool(3);
            const bool filled = pool.fill(64);
            EXPECT_EQ(filled, !probe.failed());
            EXPECT_EQ(pool.getFreeCount(), probe.failed() ? 0 : 3);
        }
        // Counted after the inner block has ended, so the pool's destructor has run and a block
        // still alive would be a leak.
        EXPECT_EQ(probe.liveBlocks(), 0);
    });
    EXPECT_EQ(allocations, 7) << "the array, then a packet and its buffer three times";
}
