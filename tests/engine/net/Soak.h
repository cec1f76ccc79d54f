#pragma once
// The reliability soak both links run: two sides exchange mixed reliable and unreliable traffic
// over a misbehaving link, then the last reliable messages are lost outright, the link heals and
// the sides fall idle. A rig supplies the plumbing:
//   void frame();                       one frame: clock, scheduler tick, link delivery
//   int32_t sendA/sendB(payload, length, deliveryType)   queue a message on one side
//   void setKnobs(const LinkKnobs&);    both directions of the link
//   int64_t numbered() const;           numbered datagrams sent by both sides so far
//   bool resendArmed() const;           either side waits for an acknowledgement
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/memory/TScAllocProbe.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/net/LossyLink.h"
#include "tests/engine/net/channels/ChannelTestSupport.h"

namespace tsc_test {

struct SoakPlan {
    LinkKnobs rough{20, 10, 5, 1};
    int32_t trafficFrames = 2000;
    int32_t warmUpFrames = 300;      // frames before the allocation probe starts
    int32_t recoveryBound = 700;     // frames after healing until every message is in
    int32_t idleSettleFrames = 400;  // frames for the last acknowledgements
    int32_t idleCheckFrames = 300;   // frames that must pass without a numbered datagram
};

struct SoakResult {
    int32_t recoveryFrames = -1;
    int64_t numberedWhileIdle = -1;
    int64_t allocations = -1;  // -1 where the probe is compiled out
    int64_t numberedTotal = 0;
};

template <typename Rig>
SoakResult runSoak(Rig& rig, SoakReceiver& atA, SoakReceiver& atB, const SoakPlan& plan = SoakPlan{}) {
    SoakResult result;
    SoakSender fromA(0x1234567u), fromB(0x89abcdefu);
    auto sendA = [&rig](const uint8_t* p, int32_t n, int32_t type) { return rig.sendA(p, n, type); };
    auto sendB = [&rig](const uint8_t* p, int32_t n, int32_t type) { return rig.sendB(p, n, type); };

    rig.setKnobs(plan.rough);
    std::unique_ptr<AllocationProbe> probe;
    for (int32_t f = 0; f < plan.trafficFrames; ++f) {
        if (f == plan.warmUpFrames && TScAllocProbe::isAvailable())
            probe = std::make_unique<AllocationProbe>();
        fromA.frame(sendA);
        fromB.frame(sendB);
        rig.frame();
    }
    // The last reliable message of each side is lost outright, while nothing else follows.
    rig.setKnobs(LinkKnobs{100, 0, 0, 1});
    for (int32_t f = 0; f < 200 && !(fromA.sendReliable(sendA) && fromB.sendReliable(sendB)); ++f)
        rig.frame();
    for (int32_t f = 0; f < 5; ++f) rig.frame();
    rig.setKnobs(LinkKnobs{0, 0, 0, 1});
    for (int32_t f = 0; f < plan.recoveryBound * 2; ++f) {
        if (atA.lastReliable == fromB.lastReliable() && atB.lastReliable == fromA.lastReliable()) {
            result.recoveryFrames = f;
            break;
        }
        rig.frame();
    }
    for (int32_t f = 0; f < plan.idleSettleFrames; ++f) rig.frame();
    const int64_t before = rig.numbered();
    for (int32_t f = 0; f < plan.idleCheckFrames; ++f) rig.frame();
    result.numberedWhileIdle = rig.numbered() - before;
    if (probe)
        result.allocations = probe->allocations();
    probe.reset();
    result.numberedTotal = rig.numbered();

    EXPECT_EQ(atA.faults, 0) << "damaged, doubled or out-of-order messages at A";
    EXPECT_EQ(atB.faults, 0) << "damaged, doubled or out-of-order messages at B";
    EXPECT_EQ(atA.lastReliable, fromB.lastReliable());
    EXPECT_EQ(atB.lastReliable, fromA.lastReliable());
    EXPECT_GT(fromA.lastReliable(), 500u);
    EXPECT_GT(atA.unreliable, 0);
    EXPECT_GE(result.recoveryFrames, 0) << "not complete within " << plan.recoveryBound * 2 << " frames";
    EXPECT_LE(result.recoveryFrames, plan.recoveryBound);
    EXPECT_EQ(result.numberedWhileIdle, 0) << "numbered datagrams once both sides are idle";
    EXPECT_FALSE(rig.resendArmed());
    if (TScAllocProbe::isAvailable()) {
        EXPECT_EQ(result.allocations, 0) << "allocations after set-up";
    }
    return result;
}

}  // namespace tsc_test
