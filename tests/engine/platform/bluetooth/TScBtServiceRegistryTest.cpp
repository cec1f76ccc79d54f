/*
 * Tests the emulated Bluetooth service registry from its bytes upwards: reading a service record,
 * parsing an entry file, searching a folder of entries, and registering or deleting through the
 * socket interface. The helpers build on each other, as a record goes either into an entry image
 * that is written to disk or into a block that is passed to setService. Expected bytes are laid
 * out by hand, so the code under test is not compared with itself. Tests that touch files create a
 * BtAdapterScope first, because it points the registry at a scratch folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/platform/bluetooth/TScBtAdapter.h"
#include "engine/platform/bluetooth/TScBtRegistryEntry.h"
#include "engine/platform/bluetooth/TScBtServiceRegistry.h"
#include "engine/platform/bluetooth/TScSdpRecord.h"
#include "tests/engine/platform/bluetooth/BtTestSupport.h"

namespace {
using tsc_test::BtAdapterScope;
using tsc_test::kTestDevice;
using Bytes = std::vector<uint8_t>;

// An RFCOMM service record written from the data element rules: the class id list holds one
// 128-bit id, the protocol list L2CAP and RFCOMM with the channel.
Bytes sdpRecord(uint8_t idFirst, uint8_t channel) {
    // 0x35 opens a sequence with a one-byte length. The whole record is 41 bytes, so the outer
    // length is 41 - 2 = 0x27, and the id list is 0x11 = 17 bytes, a type byte plus 16 of id.
    // Tests below patch bytes by index: the protocol attribute's low byte is at 26, its list
    // length at 28, the RFCOMM entry's length at 35, the channel's type at 39 and the channel at
    // 40. Changing the layout here breaks them.
    Bytes r = {0x35, 0x27, 0x09, 0x00, 0x01, 0x35, 0x11, 0x1C};
    for (uint8_t i = 0; i < 16; ++i) r.push_back(static_cast<uint8_t>(idFirst + i));
    const Bytes tail = {0x09, 0x00, 0x04, 0x35, 0x0C, 0x35, 0x03, 0x19,   0x01,
                        0x00, 0x35, 0x05, 0x19, 0x00, 0x03, 0x08, channel};
    r.insert(r.end(), tail.begin(), tail.end());
    return r;
}

// Must count up in the same way as the id in sdpRecord, so that a first byte of 0x40 gives 0x40 to
// 0x4F in both.
Bytes idBytes(uint8_t first) {
    Bytes id;
    for (uint8_t i = 0; i < 16; ++i) id.push_back(static_cast<uint8_t>(first + i));
    return id;
}

// An entry image written field by field from the file table.
Bytes entryImage(uint64_t device, uint32_t pid, uint64_t start, const Bytes& record) {
    // The header is 32 bytes, little-endian: magic, format and record length up to offset 8,
    // device at 8, process id at 16, four reserved bytes at 20, and start time at 24. The record
    // follows, so a 41-byte record makes an image of 73 bytes.
    Bytes e = {'T',
               'S',
               'B',
               'R',
               1,
               0,
               static_cast<uint8_t>(record.size()),
               static_cast<uint8_t>(record.size() >> 8)};
    for (int i = 0; i < 8; ++i) e.push_back(static_cast<uint8_t>(device >> (8 * i)));
    for (int i = 0; i < 4; ++i) e.push_back(static_cast<uint8_t>(pid >> (8 * i)));
    for (int i = 0; i < 4; ++i) e.push_back(0);
    for (int i = 0; i < 8; ++i) e.push_back(static_cast<uint8_t>(start >> (8 * i)));
    e.insert(e.end(), record.begin(), record.end());
    return e;
}

// A failed ASSERT leaves only this function, and the calling test carries on after marking the
// failure. The macro also requires the void return type.
void writeFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// This process's identity as an entry owner.
TScBtRegistryEntry self() {
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    TScBtRegistryEntry e;
    EXPECT_TRUE(TScBtServiceRegistry::describeThisProcess(&e));
    return e;
}

TScServiceQuerySet querySet(const uint8_t* block, uint32_t* handle) {
    // The set keeps plain pointers to the block and the handle, so both must outlive each call
    // that uses it. Registering writes the handle, and deleting reads it back through the same
    // pointer.
    TScServiceQuerySet q{};
    q.size = 60;
    q.nameSpace = TSC_NS_BTH;
    q.blobSize = 80;
    q.blob = block;
    q.sdpVersion = TSC_BTH_SDP_VERSION;
    q.recordHandle = handle;
    return q;
}

// A set-service block as the advertiser fills it: references, record length, record.
Bytes block(const Bytes& record) {
    // The record starts at offset 36, which leaves 44 of the 80 bytes. A record from sdpRecord
    // ends at 36 + 41 = 77. A longer one than 44 would be copied past the end of the vector, and
    // only the low byte of its length is stored here.
    Bytes b(80, 0);
    b[0] = TSC_BTH_REF_VERSION;
    b[4] = TSC_BTH_REF_HANDLE;
    b[32] = static_cast<uint8_t>(record.size());
    std::copy(record.begin(), record.end(), b.begin() + 36);
    return b;
}
}  // namespace

TEST(TScSdpRecord, ReadsTheClassIdAndTheRfcommChannel) {
    const Bytes good = sdpRecord(0x40, 9);
    // Two more id bytes have to be counted at every enclosing level: the RFCOMM entry goes from 5
    // to 7, the protocol list from 0x0C to 0x0E and the record from 0x27 to 0x29. Missing one of
    // them would make the record malformed instead of merely different.
    Bytes uuid32 = good;  // RFCOMM named by a 32-bit UUID
    uuid32[28] = 0x0E;    // the protocol list grows by two
    uuid32[35] = 0x07;    // and so does the RFCOMM entry
    uuid32[36] = 0x1A;
    uuid32.insert(uuid32.begin() + 37, {0x00, 0x00});
    uuid32[1] = 0x29;
    Bytes counted16 = good;  // the outer length in two bytes
    // 0x36 announces a two-byte, big-endian length, so a zero is put in front of the existing
    // 0x27. The length value itself does not change, as it does not count its own header.
    counted16[0] = 0x36;
    counted16.insert(counted16.begin() + 1, 0x00);
    struct Case {
        const char* what;
        Bytes record;
        bool found;
        int32_t channel;
    };
    const Case cases[] = {
        {"the advertiser's form", good, true, 9},
        {"RFCOMM as a 32-bit UUID", uuid32, true, 9},
        {"a two-byte sequence length", counted16, true, 9},
        {"cut short", Bytes(good.begin(), good.end() - 1), false, 0},
        {"a sequence longer than the record",
         [&] {
             // Claims 40 bytes where 39 follow.
             Bytes b = good;
             b[1] = 0x28;
             return b;
         }(),
         false, 0},
        {"no channel parameter",
         [&] {
             // 0x09 announces a two-byte number, but a single byte is left, so no channel can be
             // read.
             Bytes b = good;
             b[39] = 0x09;
             return b;
         }(),
         false, 0},
        {"no protocol list",
         [&] {
             // Renumbers the attribute from 0x0004 to 0x0005. The list is still there and well
             // formed, but it no longer counts as the protocol list.
             Bytes b = good;
             b[26] = 0x05;
             return b;
         }(),
         false, 0},
        {"not a sequence",
         [&] {
             // 0x08 is the type of a one-byte number, so the outermost element is no longer a
             // sequence.
             Bytes b = good;
             b[0] = 0x08;
             return b;
         }(),
         false, 0},
        {"a nil with a size", {0x35, 0x01, 0x01}, false, 0},
        {"empty", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScSdpService service{};
        EXPECT_EQ(tscSdpReadService(c.record.data(), static_cast<int32_t>(c.record.size()), &service),
                  c.found);
        // The outputs are compared only after success; nothing is required of them when the record
        // is refused.
        if (c.found) {
            EXPECT_EQ(service.channel, c.channel);
            EXPECT_EQ(Bytes(service.classId, service.classId + 16), idBytes(0x40));
        }
    }
}

TEST(TScBtRegistryEntry, ParsesOnlyAWholeEntry) {
    const Bytes record = sdpRecord(0, 3);
    const Bytes good = entryImage(kTestDevice, 4242, 987654321ull, record);
    TScBtRegistryEntry written;
    // Writing is checked first, against the handmade image. That way a mistake shared by write and
    // parse cannot cancel itself out.
    written.device = kTestDevice;
    written.ownerPid = 4242;
    written.ownerStart = 987654321ull;
    written.recordLength = static_cast<int32_t>(record.size());
    std::copy(record.begin(), record.end(), written.record);
    uint8_t image[TScBtRegistryEntry::MAX_SIZE];
    ASSERT_EQ(written.write(image, sizeof image), static_cast<int32_t>(good.size()));
    EXPECT_EQ(Bytes(image, image + good.size()), good);

    const auto changed = [&](size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    // These records are filled with 0x11 and are not valid service records. The first is still
    // accepted, so parsing an entry checks its frame and size and leaves the content to the
    // service record reader.
    Bytes longest = entryImage(1, 1, 1, Bytes(TScBtRegistryEntry::MAX_RECORD, 0x11));
    Bytes tooLong = entryImage(1, 1, 1, Bytes(TScBtRegistryEntry::MAX_RECORD + 1, 0x11));
    struct Case {
        const char* what;
        Bytes bytes;
        bool valid;
    };
    const Case cases[] = {
        {"whole", good, true},
        {"the largest record", longest, true},
        {"truncated", Bytes(good.begin(), good.end() - 1), false},
        {"a byte too many",
         [&] {
             // The size must match exactly: a surplus byte is refused just like a missing one.
             Bytes b = good;
             b.push_back(0);
             return b;
         }(),
         false},
        {"a record too large", tooLong, false},
        {"header only", Bytes(good.begin(), good.begin() + 32), false},
        {"another magic", changed(0, 'X'), false},
        {"another format", changed(4, 2), false},
        {"reserved bytes set", changed(20, 1), false},
        {"record length 0", entryImage(1, 1, 1, {}), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScBtRegistryEntry e;
        ASSERT_EQ(e.parse(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.valid);
        // The largest entry is valid too but carries other values, so the fields are compared only
        // for the image built from the ones listed above.
        if (c.valid && c.bytes == good) {
            EXPECT_EQ(e.device, kTestDevice);
            EXPECT_EQ(e.ownerPid, 4242u);
            EXPECT_EQ(e.ownerStart, 987654321ull);
            EXPECT_EQ(Bytes(e.record, e.record + e.recordLength), record);
        }
    }
}

TEST(TScBtServiceRegistry, FindsOnlyLiveWellFormedRecords) {
    BtAdapterScope adapter;
    const TScBtRegistryEntry me = self();
    // An owner that has ended: a child describes itself and is gone before the lookup.
    TScBtRegistryEntry ended;
    // A forked child has its own copy of memory, so its identity has to come back through a pipe.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // inChild waits for the child, so by the time it returns the process is gone and its identity
    // belongs to an ended owner. The few bytes fit in the pipe's buffer, which lets the child
    // finish before anyone reads.
    const int status = tsc_test::inChild([&] {
        TScBtRegistryEntry child;
        TScBtServiceRegistry::describeThisProcess(&child);
        return write(pipeEnds[1], &child.ownerStart, sizeof child.ownerStart) == sizeof child.ownerStart &&
                       write(pipeEnds[1], &child.ownerPid, sizeof child.ownerPid) == sizeof child.ownerPid
                   ? 0
                   : 1;
    });
    // This has to be checked before reading. The parent still holds the write end, so reading an
    // empty pipe would block instead of reporting the end.
    ASSERT_EQ(status, 0);
    // The start time is read before the process id, in the order the child wrote them.
    ASSERT_EQ(read(pipeEnds[0], &ended.ownerStart, sizeof ended.ownerStart),
              static_cast<ssize_t>(sizeof ended.ownerStart));
    ASSERT_EQ(read(pipeEnds[0], &ended.ownerPid, sizeof ended.ownerPid),
              static_cast<ssize_t>(sizeof ended.ownerPid));
    close(pipeEnds[0]);
    close(pipeEnds[1]);

    const Bytes id = idBytes(0x70);
    const uint64_t other = 0x0000AABBCCDDull;
    const Bytes live = entryImage(other, me.ownerPid, me.ownerStart, sdpRecord(0x70, 11));
    struct File {
        const char* name;
        Bytes bytes;
    };
    // Entries 1 to 6 each have one reason to be passed over: an ended owner, a running process id
    // with another start time (as after reuse of the id), a cut file, an oversized file, a record
    // without a service, and another class id. Entries 9 and A both match, and the lower handle
    // must win, giving channel 11 and not 10. The last file is a valid entry under a temporary
    // name, which must not be taken for a registration.
    const File files[] = {
        {"svc-00000001.rec", entryImage(0x111111, ended.ownerPid, ended.ownerStart, sdpRecord(0x70, 1))},
        {"svc-00000002.rec", entryImage(0x222222, me.ownerPid, me.ownerStart + 1, sdpRecord(0x70, 2))},
        {"svc-00000003.rec", Bytes(live.begin(), live.end() - 1)},
        {"svc-00000004.rec",
         [&] {
             Bytes b = live;
             b.insert(b.end(), 4000, 0);
             return b;
         }()},
        {"svc-00000005.rec", entryImage(0x555555, me.ownerPid, me.ownerStart, {0x35, 0x00})},
        {"svc-00000006.rec", entryImage(0x666666, me.ownerPid, me.ownerStart, sdpRecord(0x10, 6))},
        {"svc-00000009.rec", live},
        {"svc-0000000A.rec", entryImage(0xAAAAAA, me.ownerPid, me.ownerStart, sdpRecord(0x70, 10))},
        {"svc-0000000b.rec.tmp", live},
    };
    for (const File& f : files) writeFile(adapter.path(f.name), f.bytes);
    uint64_t device = 0;
    int32_t channel = 0;
    ASSERT_TRUE(TScBtServiceRegistry::find(id.data(), &device, &channel));
    EXPECT_EQ(device, other);
    EXPECT_EQ(channel, 11);

    // A newer live record under a lower handle wins.
    writeFile(adapter.path("svc-00000007.rec"),
              entryImage(0x777777, me.ownerPid, me.ownerStart, sdpRecord(0x70, 7)));
    // The files are searched afresh on each call, so the entry just written is seen at once, and
    // handle 7 now comes before 9.
    ASSERT_TRUE(TScBtServiceRegistry::find(id.data(), &device, &channel));
    EXPECT_EQ(channel, 7);
    EXPECT_FALSE(TScBtServiceRegistry::find(idBytes(0x33).data(), &device, &channel));
}

TEST(TScBtServiceRegistry, RegistersWholeRecordsAndDeletesThemByHandle) {
    BtAdapterScope adapter;
    TScSocketApi* api = tscPosixSockets();
    const Bytes first = block(sdpRecord(0x20, 4));
    uint32_t handle = 0;
    TScServiceQuerySet q = querySet(first.data(), &handle);
    ASSERT_EQ(api->setService(&q, TSC_RNRSERVICE_REGISTER, 0), 0);
    // The handle is also the file name in eight digits, so handle 1 is expected as
    // svc-00000001.rec.
    EXPECT_EQ(handle, 1u);
    TScBtRegistryEntry stored;
    ASSERT_TRUE(TScBtServiceRegistry::readEntry(adapter.path("svc-00000001.rec"), &stored));
    EXPECT_EQ(stored.device, kTestDevice) << "the owner's adapter";
    EXPECT_EQ(Bytes(stored.record, stored.record + stored.recordLength), sdpRecord(0x20, 4));
    EXPECT_TRUE(TScBtServiceRegistry::isOwnerAlive(stored));

    uint32_t second = 0;
    // The same block is registered again on purpose: identical records are not merged, and each
    // gets a file of its own.
    TScServiceQuerySet q2 = querySet(first.data(), &second);
    ASSERT_EQ(api->setService(&q2, TSC_RNRSERVICE_REGISTER, 0), 0);
    EXPECT_EQ(second, 2u) << "a new handle each time";

    // Reuses the first set, whose pointer still leads to handle 1. Doing it again must report that
    // the service is missing, since the first call removed the file.
    ASSERT_EQ(api->setService(&q, TSC_RNRSERVICE_DELETE, 0), 0);
    EXPECT_FALSE(adapter.exists("svc-00000001.rec"));
    EXPECT_EQ(api->setService(&q, TSC_RNRSERVICE_DELETE, 0), -1);
    EXPECT_EQ(api->getLastError(), TSC_WSASERVICE_NOT_FOUND);

    // The next registration clears away records whose owner has ended.
    writeFile(adapter.path("svc-00000003.rec"), entryImage(1, 999999999, 1, sdpRecord(0x20, 4)));
    uint32_t third = 0;
    TScServiceQuerySet q3 = querySet(first.data(), &third);
    // Process id 999999999 is beyond what Linux hands out, so that owner cannot be running and its
    // file is cleared. Handle 1 was freed by the deletion and is given out again, while record 2
    // stays because its owner is this process.
    ASSERT_EQ(api->setService(&q3, TSC_RNRSERVICE_REGISTER, 0), 0);
    EXPECT_EQ(third, 1u);
    EXPECT_FALSE(adapter.exists("svc-00000003.rec"));
    EXPECT_TRUE(adapter.exists("svc-00000002.rec"));
}

TEST(TScBtServiceRegistry, RefusesMalformedRequests) {
    BtAdapterScope adapter;
    TScSocketApi* api = tscPosixSockets();
    const Bytes good = block(sdpRecord(0, 1));
    uint32_t handle = 0;
    struct Case {
        const char* what;
        Bytes blob;
        // A plain function pointer is enough because the lambdas capture nothing; null leaves the
        // set as querySet built it.
        void (*change)(TScServiceQuerySet*);
        int32_t operation;
    };
    const auto with = [&](size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    // Each case departs from a valid request in one point, so the refusal can be traced to it. The
    // two size cases sit right on the limits: 35 is one less than the 36-byte header, and 76 is
    // one less than the 77 bytes that header and record need.
    const Case cases[] = {
        {"another name space", good, [](TScServiceQuerySet* q) { q->nameSpace = 15; },
         TSC_RNRSERVICE_REGISTER},
        {"another structure size", good, [](TScServiceQuerySet* q) { q->size = 56; },
         TSC_RNRSERVICE_REGISTER},
        {"no block", good, [](TScServiceQuerySet* q) { q->blob = nullptr; }, TSC_RNRSERVICE_REGISTER},
        {"a block shorter than its header", good, [](TScServiceQuerySet* q) { q->blobSize = 35; },
         TSC_RNRSERVICE_REGISTER},
        {"a record past the block", good, [](TScServiceQuerySet* q) { q->blobSize = 76; },
         TSC_RNRSERVICE_REGISTER},
        {"no version reference", with(0, 0), nullptr, TSC_RNRSERVICE_REGISTER},
        {"another version", good, [](TScServiceQuerySet* q) { q->sdpVersion = 2; }, TSC_RNRSERVICE_REGISTER},
        {"no handle reference", with(4, 0), nullptr, TSC_RNRSERVICE_DELETE},
        {"no handle", good, [](TScServiceQuerySet* q) { q->recordHandle = nullptr; },
         TSC_RNRSERVICE_REGISTER},
        {"an empty record", with(32, 0), nullptr, TSC_RNRSERVICE_REGISTER},
        {"another operation", good, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The set points into the blob of the case, which lives until the loop is done. It is
        // rebuilt each time so that one case's change cannot leak into the next.
        TScServiceQuerySet q = querySet(c.blob.data(), &handle);
        if (c.change)
            c.change(&q);
        EXPECT_EQ(api->setService(&q, c.operation, 0), -1);
        EXPECT_EQ(api->getLastError(), TSC_WSAEINVAL);
    }
    EXPECT_EQ(api->setService(nullptr, TSC_RNRSERVICE_REGISTER, 0), -1);
    // The folder started out empty, so a registration that slipped through would have received
    // handle 1 and left this file.
    EXPECT_FALSE(adapter.exists("svc-00000001.rec")) << "nothing was registered";
}
