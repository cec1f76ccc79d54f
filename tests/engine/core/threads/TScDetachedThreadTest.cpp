#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/threads/TScDetachedThread.h"
#include "engine/core/threads/TScSemaphore.h"
#include "engine/core/threads/TScThread.h"

namespace {

// What the test keeps of a job: signals that outlive every job of the test.
struct Witness {
    TScSemaphore gate;       // run() waits here when asked to
    TScSemaphore destroyed;  // posted by each job's destructor
    std::atomic<int32_t> destroyedOn{-1};
};

// Copies its input, and writes its result into its own members after the gate opens, which in
// the abandoning tests is after the owner has let go: a freed object would show under ASan.
class SumJob : public TScDetachedThread {
public:
    SumJob(Witness* witness, const int32_t* values, int32_t count, bool holdAtGate)
        : m_witness(witness), m_count(count), m_holdAtGate(holdAtGate) {
        std::memcpy(m_values, values, sizeof(int32_t) * static_cast<size_t>(count));
    }
    int32_t sum() const { return m_sum; }

protected:
    ~SumJob() override {
        m_witness->destroyedOn.store(tscWinceGetCurrentThreadId());
        m_witness->destroyed.post();
    }
    int32_t run() override {
        if (m_holdAtGate)
            m_witness->gate.wait();
        for (int32_t i = 0; i < m_count; ++i) m_sum += m_values[i];
        return m_count;
    }

private:
    Witness* m_witness;
    int32_t m_values[8] = {};
    int32_t m_count;
    bool m_holdAtGate;
    int32_t m_sum = 0;
};

// Spins until its owner gives up on it.
class PatientJob : public TScDetachedThread {
public:
    explicit PatientJob(Witness* witness) : m_witness(witness) {}

protected:
    ~PatientJob() override { m_witness->destroyed.post(); }
    int32_t run() override {
        while (!isAbandoned()) std::this_thread::yield();
        return 1;
    }

private:
    Witness* m_witness;
};

constexpr uint32_t kLongWait = 10000;
const int32_t kValues[] = {3, 5, 7, 11};

}  // namespace

TEST(TScDetachedThread, OwnerReadsTheResultThenReleases) {
    Witness witness;
    SumJob* job = new (std::nothrow) SumJob(&witness, kValues, 4, false);
    ASSERT_NE(job, nullptr);
    EXPECT_FALSE(job->waitFor(0)) << "not started";
    ASSERT_TRUE(job->start());
    EXPECT_FALSE(job->start()) << "started twice";
    ASSERT_TRUE(job->waitFor(kLongWait));
    EXPECT_TRUE(job->isDone());
    EXPECT_TRUE(job->waitFor(0)) << "stays done for later waits";
    EXPECT_EQ(job->sum(), 26);
    EXPECT_EQ(job->getExitCode(), 4);
    EXPECT_FALSE(witness.destroyed.waitFor(20)) << "the owner still holds it";
    job->release();
    ASSERT_TRUE(witness.destroyed.waitFor(kLongWait));
    EXPECT_EQ(witness.destroyedOn.load(), tscWinceGetCurrentThreadId()) << "the owner let go last";
}

TEST(TScDetachedThread, AbandonedWorkerFinishesOnItsOwnObject) {
    Witness witness;
    SumJob* job = new (std::nothrow) SumJob(&witness, kValues, 3, true);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(job->start());
    EXPECT_FALSE(job->waitFor(20));
    EXPECT_EQ(job->getExitCode(), 0) << "not done yet";
    job->release();
    EXPECT_FALSE(witness.destroyed.waitFor(20)) << "freed while run() still executes";
    witness.gate.post();
    ASSERT_TRUE(witness.destroyed.waitFor(kLongWait));
    EXPECT_NE(witness.destroyedOn.load(), tscWinceGetCurrentThreadId()) << "the worker let go last";
}

TEST(TScDetachedThread, ReleaseBeforeStartDeletesAtOnce) {
    Witness witness;
    SumJob* job = new (std::nothrow) SumJob(&witness, kValues, 1, false);
    ASSERT_NE(job, nullptr);
    job->release();
    EXPECT_TRUE(witness.destroyed.waitFor(0));
}

TEST(TScDetachedThread, RunSeesThatItWasAbandoned) {
    Witness witness;
    PatientJob* job = new (std::nothrow) PatientJob(&witness);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(job->start());
    EXPECT_FALSE(job->waitFor(20));
    job->release();
    EXPECT_TRUE(witness.destroyed.waitFor(kLongWait));
}

// Owners let go at every point of the workers' lives; each object must go exactly once.
TEST(TScDetachedThread, ManyOwnersLetGoAtAnyTime) {
    constexpr int kJobs = 64;
    Witness witness;
    std::vector<SumJob*> jobs;
    for (int i = 0; i < kJobs; ++i) {
        SumJob* job = new (std::nothrow) SumJob(&witness, kValues, 1 + i % 4, i % 3 == 0);
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(job->start());
        jobs.push_back(job);
        if (i % 2 == 0)
            job->release();
    }
    for (int i = 0; i < kJobs / 3 + 1; ++i) witness.gate.post();
    for (int i = 1; i < kJobs; i += 2) {
        if (i % 3 == 0)
            continue;  // held at the gate: released below without waiting
        ASSERT_TRUE(jobs[i]->waitFor(kLongWait));
        EXPECT_EQ(jobs[i]->getExitCode(), 1 + i % 4);
        jobs[i]->release();
    }
    for (int i = 3; i < kJobs; i += 6) jobs[i]->release();
    for (int i = 0; i < kJobs; ++i) ASSERT_TRUE(witness.destroyed.waitFor(kLongWait)) << "job " << i;
    EXPECT_FALSE(witness.destroyed.waitFor(20)) << "an object was deleted twice";
}
