#pragma once
// Seeds of the LAN and Bluetooth fuzz targets (fuzz/lan_service_record.cpp,
// fuzz/bt_registry_entry.cpp, fuzz/bt_stream.cpp): LAN replies as advertisers send them, registry
// files as the emulated adapter writes them, and streams of tagged packets as the Bluetooth link
// carries them. Each is read back by the engine's own reader before it is used.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/net/bluetooth/TScWinceBtServiceAdvertiser.h"
#include "engine/net/lan/TScInetServiceRecord.h"
#include "engine/net/lan/TScLanProtocol.h"
#include "engine/net/packets/TScTaggedPacket.h"
#include "engine/net/packets/TScTaggedStreamFramer.h"
#include "engine/platform/bluetooth/TScBtRegistryEntry.h"
#include "engine/platform/bluetooth/TScSdpRecord.h"

namespace tsc_seeds {

// Calls put(name, bytes, valid) for each seed, name relative to the output folder.
template <typename Put>
void writeLanBluetoothSeeds(Put put) {
    using Bytes = std::vector<uint8_t>;
    const uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const auto reply = [&](const char* name, const std::string& recordName, int32_t cut) {
        TScInetServiceRecord record, back;
        bool valid = record.init() && back.init() && record.setName(recordName.c_str()) == 0;
        record.setPort(29767);
        record.setIp(0x0A01A8C0u);  // 192.168.1.10 in network order
        record.setId(id);
        const TScInetServiceRecord::Bytes bytes = record.serialise();
        back.parse(bytes.data, bytes.length);
        valid = valid && bytes.data && recordName == back.getName() && back.getPort() == 29767;
        put(name, valid ? Bytes(bytes.data, bytes.data + bytes.length - cut) : Bytes(), valid);
    };
    reply("lan_service_record/brd-server", "BRD Server", 0);
    reply("lan_service_record/longest-name", std::string(63, 'n'), 0);
    reply("lan_service_record/no-name", "", 0);
    reply("lan_service_record/cut-in-the-id", "BRD Server", 5);
    put("lan_service_record/query", Bytes(TSC_LAN_QUERY, TSC_LAN_QUERY + TSC_LAN_QUERY_LENGTH), true);

    using Advertiser = TScWinceBtServiceAdvertiser;
    const auto entry = [&](const char* name, uint8_t channel, int32_t padding) {
        TScBtRegistryEntry e, back;
        e.device = 0x001122334455ull;
        e.ownerPid = 4242;
        e.ownerStart = 123456789ull;
        std::memcpy(e.record, Advertiser::SDP_TEMPLATE, Advertiser::RECORD_LENGTH);
        for (int32_t i = 0; i < 16; ++i) e.record[Advertiser::RECORD_ID + i] = static_cast<uint8_t>(i);
        e.record[Advertiser::RECORD_CHANNEL] = channel;
        e.recordLength = Advertiser::RECORD_LENGTH + padding;
        Bytes image(TScBtRegistryEntry::MAX_SIZE);
        const int32_t size = e.write(image.data(), static_cast<int32_t>(image.size()));
        TScSdpService service{};
        const bool valid = size > 0 && back.parse(image.data(), size) &&
                           tscSdpReadService(back.record, Advertiser::RECORD_LENGTH, &service) &&
                           service.channel == channel;
        image.resize(size > 0 ? static_cast<size_t>(size) : 0);
        put(name, image, valid);
    };
    entry("bt_registry_entry/channel-5", 5, 0);
    entry("bt_registry_entry/channel-30-padded", 30, 9);

    // The target's first byte says how many read sizes follow before the stream.
    TScTaggedPacket packet;
    Bytes whole = {0};
    Bytes pieces = {3, 1, 9, 0};
    bool valid = packet.allocate(512);
    int32_t written = 0;
    for (int32_t n = 0; valid && n < 4; ++n) {
        packet.reset();
        for (int32_t i = 0; i < n; ++i)
            valid = valid && packet.putBytes(6 + i % 3, "\x07\x7a race message", 16);
        valid = valid && packet.putU32(4, 0x1234u * static_cast<uint32_t>(n)) &&
                packet.putU8(1, static_cast<uint8_t>(n));
        whole.insert(whole.end(), packet.getBuffer(), packet.getBuffer() + packet.getSize());
        pieces.insert(pieces.end(), packet.getBuffer(), packet.getBuffer() + packet.getSize());
        ++written;
    }
    TScTaggedStreamFramer framer;
    framer.push(whole.data() + 1, static_cast<int32_t>(whole.size() - 1));
    const uint8_t* p;
    int32_t length;
    int32_t framed = 0;
    while (framer.next(&p, &length) == TScTaggedStreamFramer::PACKET) ++framed;
    valid = valid && framed == written;
    put("bt_stream/four-packets", whole, valid);
    put("bt_stream/four-packets-in-pieces", pieces, valid);
}

}  // namespace tsc_seeds
