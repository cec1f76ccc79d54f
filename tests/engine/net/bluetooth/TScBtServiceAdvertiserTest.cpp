/*
 * Checks how a Bluetooth service is registered, looked up and withdrawn. The fixture test puts a
 * recording socket API under the advertiser and compares the 80-byte block of each request with
 * one built by hand. The process test registers through the POSIX implementation instead, then
 * starts helper processes that look the service up and print what they find. Outer test and helper
 * agree on the service id and on the wording of the printed lines, so both must change together.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/net/bluetooth/TScBtServiceAdvertiser.h"
#include "engine/net/bluetooth/TScBtServiceRecord.h"
#include "engine/net/bluetooth/TScWinceBtServiceAdvertiser.h"
#include "engine/platform/bluetooth/TScBtServiceRegistry.h"
#include "tests/engine/net/HelperProcess.h"
#include "tests/engine/platform/bluetooth/BtTestSupport.h"

namespace {
using Bytes = std::vector<uint8_t>;
using tsc_test::BtAdapterScope;

// All sixteen bytes differ, so a shifted or reversed copy of the id shows up in the comparison.
const uint8_t kId[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Records each registration request and answers as a registry that hands out handle 7.
struct RecordingSockets : TScPosixSockets {
    // Holds copies, so a request can still be examined after the advertiser has moved on to
    // another block.
    struct Call {
        Bytes block;
        int32_t operation;
        uint32_t size, nameSpace, version, handleIn;
    };
    std::vector<Call> calls;
    int32_t setService(const TScServiceQuerySet* q, int32_t operation, uint32_t) override {
        // The handle is read here, before the answer below overwrites it, so handleIn is what the
        // advertiser sent.
        calls.push_back(Call{Bytes(q->blob, q->blob + q->blobSize), operation, q->size, q->nameSpace,
                             q->sdpVersion, *q->recordHandle});
        if (operation == TSC_RNRSERVICE_REGISTER)
            *q->recordHandle = 7;
        return 0;
    }
};

// The block of the handheld stack's structure, written out from its table.
Bytes expectedBlock(const Bytes& id, uint8_t channel) {
    // The record takes 41 bytes from offset 36 and so ends at offset 76, where the channel goes;
    // the last three bytes stay zero. The id replaces the sixteen zeros that start 8 bytes into
    // the record, at 36 + 8 = 44, in its given order.
    Bytes b(80, 0);
    b[0] = 1;    // reference to the version
    b[4] = 2;    // reference to the handle
    b[32] = 41;  // record length
    const Bytes record = {0x35, 0x27, 0x09, 0x00, 0x01, 0x35, 0x11, 0x1C, 0,    0,    0,    0,    0,    0,
                          0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x09, 0x00, 0x04, 0x35,
                          0x0C, 0x35, 0x03, 0x19, 0x01, 0x00, 0x35, 0x05, 0x19, 0x00, 0x03, 0x08, 0x00};
    std::copy(record.begin(), record.end(), b.begin() + 36);
    std::copy(id.begin(), id.end(), b.begin() + 44);
    b[76] = channel;
    return b;
}

class TScBtServiceAdvertiserTest : public ::testing::Test {
protected:
    // Advertisers are locals of the test body, so they are gone before TearDown() takes the double
    // out.
    void SetUp() override { tscSetSocketApiDouble(&sockets); }
    void TearDown() override { tscSetSocketApiDouble(nullptr); }

    RecordingSockets sockets;
};
}  // namespace

TEST_F(TScBtServiceAdvertiserTest, BlockCarriesTheIdAndChannelInTheTemplate) {
    TScWinceBtServiceAdvertiser impl;
    ASSERT_TRUE(impl.init());
    // Before anything is published the block already holds the whole record, with a zero id and
    // channel 0.
    EXPECT_EQ(Bytes(impl.getBlock(), impl.getBlock() + 80), expectedBlock(Bytes(16, 0), 0))
        << "the bare template";
    TScBtServiceRecord record;
    ASSERT_TRUE(record.init());
    record.setChannel(5);
    record.setId(kId);
    ASSERT_EQ(impl.publish(&record), 0);
    ASSERT_EQ(sockets.calls.size(), 1u);
    const RecordingSockets::Call& reg = sockets.calls[0];
    EXPECT_EQ(reg.block, expectedBlock(Bytes(kId, kId + 16), 5));
    EXPECT_EQ(reg.operation, TSC_RNRSERVICE_REGISTER);
    EXPECT_EQ(reg.size, 60u);
    EXPECT_EQ(reg.nameSpace, 16u);
    EXPECT_EQ(reg.version, 1u);
    // Nothing is registered yet, so the request goes out with handle 0; the 7 written in answer is
    // kept for the withdrawal.
    EXPECT_EQ(reg.handleIn, 0u);
    EXPECT_EQ(impl.getHandle(), 7u);

    // Withdrawing sends a fresh block with only the references, and the handle.
    ASSERT_EQ(impl.withdraw(), 0);
    ASSERT_EQ(sockets.calls.size(), 2u);
    // Even the record length at offset 32 is zero here, so the handle alone tells which
    // registration to remove.
    Bytes bare(80, 0);
    bare[0] = 1;
    bare[4] = 2;
    EXPECT_EQ(sockets.calls[1].block, bare);
    EXPECT_EQ(sockets.calls[1].operation, TSC_RNRSERVICE_DELETE);
    EXPECT_EQ(sockets.calls[1].handleIn, 7u);
}

// Registered in one process, found from another, gone once withdrawn.
TEST(TScBtServiceAdvertiser, RegistrationIsSeenByAnotherProcess) {
    if (tsc_test::helperRole())
        GTEST_SKIP() << "runs only as the outer test";
    BtAdapterScope adapter;
    tscSetSocketApiDouble(tscPosixSockets());
    TScBtServiceRecord record;
    ASSERT_TRUE(record.init());
    record.setChannel(5);
    record.setId(kId);
    TScBtServiceAdvertiser advertiser;
    ASSERT_TRUE(advertiser.init());
    ASSERT_EQ(advertiser.publish(&record), 0);

    // Each call runs a new process with its own log file, which must exit with 0 within 30
    // seconds, and returns its output for searching.
    const auto lookUp = [&](const char* name) {
        tsc_test::HelperProcess helper;
        EXPECT_TRUE(helper.start("TScBtServiceAdvertiser.Helper",
                                 {"TESSERA_TEST_ROLE=bt-lookup", "TESSERA_BT_ADDRESS=66:55:44:33:22:11"},
                                 adapter.path(name)));
        EXPECT_EQ(helper.wait(30000), 0) << helper.output();
        return helper.output();
    };
    const std::string found = lookUp("found.log");
    // The device differs from the address handed to the helper, so it comes from the registration
    // and not from the helper's own adapter.
    EXPECT_NE(found.find("bt-helper: device 001122334455 channel 5"), std::string::npos) << found;

    ASSERT_EQ(advertiser.withdraw(), 0);
    const std::string gone = lookUp("gone.log");
    EXPECT_NE(gone.find("bt-helper: none"), std::string::npos) << gone;
    // The registration is already gone, so a second withdrawal fails and leaves the reason in the
    // socket API's last error.
    EXPECT_EQ(advertiser.withdraw(), -1);
    EXPECT_EQ(tscSocketApi()->getLastError(), TSC_WSASERVICE_NOT_FOUND);
    tscSetSocketApiDouble(nullptr);
}

// Does its work only in a process started with the bt-lookup role; in an ordinary run it is
// skipped.
TEST(TScBtServiceAdvertiser, Helper) {
    const char* role = tsc_test::helperRole();
    if (!role || std::string(role) != "bt-lookup")
        GTEST_SKIP() << "helper of RegistrationIsSeenByAnotherProcess";
    uint64_t device = 0;
    int32_t channel = 0;
    // Finding nothing is a valid answer, not a test failure: the outer test expects exit code 0
    // either way and reads the result from the printed line. The device is padded to 12 digits,
    // which keeps the leading zeros of 001122334455.
    if (TScBtServiceRegistry::find(kId, &device, &channel))
        std::printf("bt-helper: device %012llx channel %d\n", static_cast<unsigned long long>(device),
                    static_cast<int>(channel));
    else
        std::printf("bt-helper: none\n");
}
