/*
 * Tests name lookups that run on a worker thread and are reported on the engine's thread. A lookup
 * starts with lookupName(), the worker ends it, and the next scheduler tick calls the listener, so
 * each test waits for the worker first and ticks afterwards. A socket API double that blocks
 * inside the lookup holds the worker still while the test cancels or deletes the resolver. The
 * last tests cover the local host name and the record that carries a result.
 */
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "engine/core/threads/TScSemaphore.h"
#include "engine/net/addresses/TScHostInfo.h"
#include "engine/net/addresses/TScHostResolver.h"
#include "engine/net/addresses/TScInetAddress.h"
#include "engine/platform/TScPosixSockets.h"
#include "tests/engine/net/NetTestSupport.h"

namespace {
using tsc_test::NetTest;

// Counts reports in a plain int, since they arrive from within tick(), on the test's own thread.
struct Done : TScLookupListener {
    int32_t calls = 0;
    void onLookupDone() override { ++calls; }
};

// Name lookups that block until the test lets them go, then find 10.9.8.7 "held.example".
struct BlockingLookups : TScPosixSockets {
    // Each post lets one lookup through. A post made before the lookup starts is kept, and that
    // lookup then does not block.
    TScSemaphore release;
    // The counters are atomic because the worker raises them while the test thread polls them:
    // entered says the worker is inside the call, returned that the address and name have been
    // written.
    std::atomic<int32_t> entered{0};
    std::atomic<int32_t> returned{0};
    int32_t getAddrInfo(const char*, uint32_t* address, char* name, int32_t size) override {
        ++entered;
        release.wait();
        *address = tscNetAddress(10, 9, 8, 7);
        std::snprintf(name, static_cast<size_t>(size), "held.example");
        ++returned;
        return 0;
    }
};

class TScHostResolverTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        ASSERT_TRUE(resolver.init());
        resolver.addListener(&done);
    }
    // Waits (real time) until the worker is done; the report comes with the next tick.
    bool waitForWorker() {
        // Does not tick, because callers check that no report has come before they tick
        // themselves. It gives up after about 20 seconds.
        for (int32_t i = 0; i < 20000 && resolver.isBusy(); ++i) usleep(1000);
        return !resolver.isBusy();
    }

    TScHostResolver resolver;
    Done done;
};
}  // namespace

TEST_F(TScHostResolverTest, LookupsAreReportedOnceOnTheFirstFrameAfterTheWorker) {
    struct Case {
        const char* name;
        bool forward;  // a name, not a dotted address looked up in reverse
    };
    for (const Case& c : {Case{"localhost", true}, Case{"127.0.0.1", false}}) {
        SCOPED_TRACE(c.name);
        done.calls = 0;
        TScHostInfo result;
        ASSERT_EQ(resolver.lookupName(c.name, &result), 0);
        ASSERT_TRUE(waitForWorker());
        EXPECT_EQ(done.calls, 0);
        tick();
        EXPECT_EQ(done.calls, 1);
        // Two further ticks show that the report is not repeated.
        tick();
        tick();
        EXPECT_EQ(done.calls, 1);
        if (c.forward) {
            ASSERT_NE(result.getAddress(), nullptr);
            EXPECT_EQ(result.getAddress()->getIp(), tscNetAddress(127, 0, 0, 1));
            EXPECT_GT(result.getNameLength(), 0);
        }
        // Whether the host knows a name for 127.0.0.1 is its own business; a name found comes
        // with the address asked for.
        if (result.getAddress()) {
            EXPECT_EQ(result.getAddress()->getIp(), tscNetAddress(127, 0, 0, 1));
        }
        // Holds for a failed reverse lookup too, where the name is empty and its length 0.
        EXPECT_EQ(result.getNameLength(), static_cast<int32_t>(std::strlen(result.getName())));
    }
}

TEST_F(TScHostResolverTest, CancelReturnsAtOnceAndNothingFollows) {
    BlockingLookups lookups;
    // Installed before the lookup starts, so that the worker's call lands in the blocking double.
    tscSetSocketApiDouble(&lookups);
    TScHostInfo result;
    ASSERT_EQ(resolver.lookupName("held.example", &result), 0);
    while (lookups.entered == 0) usleep(100);
    EXPECT_TRUE(resolver.isBusy());
    TScHostInfo other;
    EXPECT_EQ(resolver.lookupName("other.example", &other), -1) << "one lookup at a time";
    EXPECT_EQ(resolver.lookupAddress(tscNetAddress(1, 2, 3, 4), &other), -1);
    tick();
    EXPECT_EQ(done.calls, 0);

    resolver.cancel();  // the worker is still blocked in the lookup
    EXPECT_FALSE(resolver.isBusy());
    // Posted only after cancel() has returned: a cancel that waited for the worker would hang
    // here. The abandoned lookup now runs to its end, and the ticks below give a late report its
    // chance to show up.
    lookups.release.post();
    while (lookups.returned == 0) usleep(100);
    for (int32_t i = 0; i < 3; ++i) tick();
    EXPECT_EQ(done.calls, 0);
    EXPECT_EQ(result.getAddress(), nullptr) << "nothing written";
    EXPECT_EQ(result.getNameLength(), 0);

    // The resolver is free again, and a finished lookup writes its result.
    lookups.release.post();
    // The post above is already waiting, so this lookup passes straight through the double.
    ASSERT_EQ(resolver.lookupName("held.example", &result), 0);
    ASSERT_TRUE(waitForWorker());
    tick();
    // One report in all: the cancelled lookup added none.
    EXPECT_EQ(done.calls, 1);
    ASSERT_NE(result.getAddress(), nullptr);
    EXPECT_EQ(result.getAddress()->getIp(), tscNetAddress(10, 9, 8, 7));
    EXPECT_STREQ(result.getName(), "held.example");
    EXPECT_EQ(result.getNameLength(), 12);
    // The double is a local object, so it is taken out before it goes out of scope.
    tscSetSocketApiDouble(nullptr);
}

TEST_F(TScHostResolverTest, DeletingTheResolverAbandonsItsLookup) {
    BlockingLookups lookups;
    tscSetSocketApiDouble(&lookups);
    auto* doomed = new TScHostResolver();
    ASSERT_TRUE(doomed->init());
    doomed->addListener(&done);
    TScHostInfo result;
    ASSERT_EQ(doomed->lookupName("held.example", &result), 0);
    // The test does not wait for entered, so the worker may be blocked in the lookup or still on
    // its way there. The delete must not wait for it, as the release comes only afterwards.
    delete doomed;
    lookups.release.post();
    while (lookups.returned == 0) usleep(100);
    for (int32_t i = 0; i < 3; ++i) tick();
    EXPECT_EQ(done.calls, 0);
    EXPECT_EQ(result.getAddress(), nullptr);
    tscSetSocketApiDouble(nullptr);
}

TEST_F(TScHostResolverTest, LocalHostNameIsTheMachines) {
    TScHostName name;
    // Filled with 'x' so that the comparison holds only if the call writes the terminating zero
    // itself.
    std::memset(&name, 'x', sizeof name);
    ASSERT_EQ(TScHostResolver::getLocalHostName(&name), 0);
    char expected[256] = {};
    // One byte is held back and stays zero, since gethostname() need not terminate a name it cuts.
    ASSERT_EQ(gethostname(expected, sizeof expected - 1), 0);
    EXPECT_STREQ(name.text, expected);
    EXPECT_EQ(name.length, static_cast<int32_t>(std::strlen(expected)));
}

TEST(TScHostInfo, NameRecordsAreTerminatedAndSettersMakeTheAddress) {
    TScHostInfo info;
    EXPECT_EQ(info.getAddress(), nullptr);
    TScInetAddress address;
    address.setIp(tscNetAddress(192, 0, 2, 1));
    address.setPort(99);
    ASSERT_TRUE(info.setAddress(&address));
    ASSERT_NE(info.getAddress(), nullptr);
    EXPECT_EQ(info.getAddress()->getIp(), tscNetAddress(192, 0, 2, 1));
    EXPECT_EQ(info.getAddress()->getPort(), 99);

    // A record without its zero and with a wrong length is taken cut and measured.
    TScHostName name;
    std::memset(name.text, 'n', sizeof name.text);
    name.length = 1000;
    ASSERT_TRUE(info.setName(&name));
    EXPECT_EQ(info.getNameLength(), 63);
    EXPECT_EQ(std::strlen(info.getName()), 63u);
    EXPECT_EQ(info.getAddress()->getIp(), 0u) << "setName makes a fresh address";

    // Only the text changes; length is still 1000, and the name must nevertheless come out as
    // "box".
    std::strcpy(name.text, "box");
    ASSERT_TRUE(info.setAll(&address, &name));
    EXPECT_STREQ(info.getName(), "box");
    EXPECT_EQ(info.getAddress()->getIp(), tscNetAddress(192, 0, 2, 1));
}
