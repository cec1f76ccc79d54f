// Two channel stacks joined directly by a seeded lossy link on the fake clock: deterministic.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <tuple>

#include "engine/net/channels/TScCommChannel.h"
#include "engine/net/channels/TScReliableProtocol.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/engine/net/Soak.h"

namespace {
using tsc_test::ChannelStack;
using tsc_test::LinkKnobs;
using tsc_test::LossyLink;

constexpr uint16_t kReceiver = 7;

// Joins stack A to stack B through one link per direction and moves both frame by frame. The test
// fills in m_advance and m_tick before the first frame, because calling an empty std::function
// throws.
class LinkRig {
public:
    LinkRig(tsc_test::SoakReceiver* atA, tsc_test::SoakReceiver* atB)
        : m_ab(0x2468ace1u, {}), m_ba(0x13579bdfu, {}) {
        // Each transport reads the frame number through a pointer when it pushes a datagram, so
        // the rig has to stay at one address. Datagrams are not kept, since a long run would pile
        // them all up in memory.
        for (auto [stack, link, receiver] : {std::tuple{&m_a, &m_ab, atA}, {&m_b, &m_ba, atB}}) {
            stack->transport.keep = false;
            stack->transport.link = link;
            stack->transport.frame = &m_frame;
            stack->dispatcher->addReceiver(receiver, kReceiver);
        }
        for (TScMessagePacket* m : {&m_messageA, &m_messageB}) m->allocate(128);
    }
    bool ok() const { return m_a.ok && m_b.ok; }

    // The clock and the frame number move before the tick, so what the tick sends enters the link
    // under the new frame. Delivery comes after it and uses the same number to decide what is due.
    void frame() {
        ++m_frame;
        m_advance(16);
        m_tick();
        m_ab.deliverDue(m_frame, [this](const uint8_t* d, int32_t n) { m_b.receive(d, n); });
        m_ba.deliverDue(m_frame, [this](const uint8_t* d, int32_t n) { m_a.receive(d, n); });
    }
    int32_t sendA(const uint8_t* p, int32_t n, int32_t type) { return send(m_a, m_messageA, p, n, type); }
    int32_t sendB(const uint8_t* p, int32_t n, int32_t type) { return send(m_b, m_messageB, p, n, type); }
    void setKnobs(const LinkKnobs& knobs) {
        m_ab.setKnobs(knobs);
        m_ba.setKnobs(knobs);
    }
    int64_t numbered() const { return m_a.transport.numbered + m_b.transport.numbered; }
    bool resendArmed() const { return protocolOf(m_a)->isResendArmed() || protocolOf(m_b)->isResendArmed(); }

    std::function<void(uint32_t)> m_advance;
    std::function<void()> m_tick;

private:
    // The cast is unchecked and holds only while the stacks' default kind gives the channel a
    // TScReliableProtocol.
    static const TScReliableProtocol* protocolOf(const ChannelStack& s) {
        return static_cast<const TScReliableProtocol*>(s.channel->getProtocol());
    }
    // One message object per side serves every send, so receiver, priority and type are set anew
    // each time. A return of 0 makes the sender offer the same reliable number again.
    static int32_t send(ChannelStack& s, TScMessagePacket& m, const uint8_t* p, int32_t n, int32_t type) {
        if (!m.setPayload(p, n))
            return 0;
        m.setReceiverId(kReceiver);
        m.setPriority(TScMessagePacket::DEFAULT_PRIORITY);
        m.setDeliveryType(type);
        return s.channel->queueMessage(&m);
    }

    int64_t m_frame = 0;
    LossyLink m_ab, m_ba;
    ChannelStack m_a{512, 128, 32}, m_b{512, 128, 32};
    TScMessagePacket m_messageA, m_messageB;
};

class TScCommChannelSoakTest : public tsc_test::NetTest {};
}  // namespace

TEST_F(TScCommChannelSoakTest, EveryReliableMessageArrivesOnceAndInOrderOverALossyLink) {
    // Declared before the rig so that they outlive the dispatchers holding pointers to them.
    tsc_test::SoakReceiver atA(kReceiver), atB(kReceiver);
    LinkRig rig(&atA, &atB);
    ASSERT_TRUE(rig.ok());
    rig.m_advance = [this](uint32_t ms) { advance(ms); };
    rig.m_tick = [this] { tick(); };
    const tsc_test::SoakResult result = tsc_test::runSoak(rig, atA, atB);
    EXPECT_GT(result.numberedTotal, 20 * 32) << "the sequence numbers wrap many times";
    std::printf("link soak: %u and %u reliable messages, recovered %d frames after healing, %lld numbered\n",
                atB.lastReliable, atA.lastReliable, result.recoveryFrames,
                static_cast<long long>(result.numberedTotal));
}
