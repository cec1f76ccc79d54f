#pragma once
// The test side of the allocation probe (engine/core/memory/TScAllocProbe.h): a guard that
// watches the engine's allocations for its scope, and a loop that makes each allocation of an
// operation fail in turn.
//
//   TEST(TScThing, OutOfMemoryAtEveryStep) {
//       TSC_REQUIRE_ALLOCATION_PROBE();
//       tsc_test::forEachAllocationFailure([](tsc_test::AllocationProbe& probe) {
//           ... build and use a thing; when probe.failed(), expect a clean refusal ...
//           ... destroy it, then EXPECT_EQ(probe.liveBlocks(), 0) ...
//       });
//   }

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/memory/TScAllocProbe.h"

// Skips the calling test where the probe is compiled out (the sanitizer build).
#define TSC_REQUIRE_ALLOCATION_PROBE()                                                     \
    do {                                                                                   \
        if (!TScAllocProbe::isAvailable())                                                 \
            GTEST_SKIP() << "the allocation probe is compiled out of the sanitizer build"; \
    } while (0)

namespace tsc_test {

// Watches from construction to destruction; one at a time.
class AllocationProbe {
public:
    // failAt: the allocation from now that fails (1: the next one); 0 fails none.
    explicit AllocationProbe(int64_t failAt = 0,
                             TScAllocProbe::Scope scope = TScAllocProbe::SCOPE_CALLING_THREAD) {
        TScAllocProbe::arm(failAt, scope);
    }
    ~AllocationProbe() { TScAllocProbe::disarm(); }
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    int64_t allocations() const { return TScAllocProbe::getAllocations(); }
    bool failed() const { return TScAllocProbe::hasFailed(); }
    // Blocks allocated in the scope and not yet released (-1: too many to follow).
    int32_t liveBlocks() const { return TScAllocProbe::getLiveBlocks(); }
};

// Runs step(probe) with the 1st, then the 2nd, ... allocation failing, until a run allocates less
// than the failing count and so completes unharmed. step checks its own outcome, telling the
// runs apart by probe.failed(). Returns the allocations of the complete run, or -1 after a fatal
// failure or when runs never stop failing.
template <typename Step>
int64_t forEachAllocationFailure(Step step, int64_t maxSteps = 10000) {
    for (int64_t failAt = 1; failAt <= maxSteps; ++failAt) {
        bool failed = false;
        int64_t allocations = 0;
        {
            SCOPED_TRACE(testing::Message() << "allocation " << failAt << " fails");
            AllocationProbe probe(failAt);
            step(probe);
            failed = probe.failed();
            allocations = probe.allocations();
        }
        if (testing::Test::HasFatalFailure())
            return -1;
        if (!failed)
            return allocations;
    }
    ADD_FAILURE() << "still failing after " << maxSteps << " allocations";
    return -1;
}

}  // namespace tsc_test
