/*
 * Checks that a framer cuts a byte stream back into the tagged packets it was joined from,
 * wherever the reads end. The helpers build sample packets, join them, and push the stream piece
 * by piece, calling next after each push until it stops returning PACKET. Bytes that no packet can
 * start with make the framer answer BROKEN, and it goes on doing so until reset.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/net/packets/TScTaggedPacket.h"
#include "engine/net/packets/TScTaggedStreamFramer.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Packets of every entry size, written by the packet's own writer, back to back.
std::vector<Bytes> samplePackets() {
    std::vector<Bytes> out;
    TScTaggedPacket p;
    EXPECT_TRUE(p.allocate(TScTaggedStreamFramer::MAX_PACKET));
    p.reset();
    out.emplace_back(p.getBuffer(), p.getBuffer() + p.getSize());  // no entries at all
    p.reset();
    p.putU8(4, 7);
    p.putU16(5, 0x0302);
    p.putU32(1, 0x0a0b0c0d);
    const std::string message(200, 'm');
    p.putBytes(8, message.data(), static_cast<int32_t>(message.size()));
    out.emplace_back(p.getBuffer(), p.getBuffer() + p.getSize());
    p.reset();
    // Each entry takes 1 + 2 + 6 = 9 bytes, so the packet is 3 + 30 * 9 = 273 bytes long and its
    // end is found only by stepping over 30 entry headers.
    for (int32_t i = 0; i < 30; ++i) p.putBytes(6, "abcdef", 6);
    out.emplace_back(p.getBuffer(), p.getBuffer() + p.getSize());
    const std::string fill(TScTaggedStreamFramer::MAX_PACKET - 3 - 3, 'f');
    // Built by hand because the writer wants a byte to spare and so cannot fill a buffer of
    // MAX_PACKET bytes to the end. With a limit of 1450 the fill is 1444 bytes, 0x05A4, stored as
    // 0xA4, 0x05.
    Bytes largest = {0x00,
                     0x02,
                     0x01,
                     8 * 4 + 3,
                     static_cast<uint8_t>(fill.size()),
                     static_cast<uint8_t>(fill.size() >> 8)};
    largest.insert(largest.end(), fill.begin(), fill.end());
    out.push_back(largest);  // exactly MAX_PACKET bytes
    return out;
}

Bytes joined(const std::vector<Bytes>& packets) {
    Bytes all;
    for (const Bytes& p : packets) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Feeds the stream in the given pieces; the packets out, and whether it broke.
std::vector<Bytes> frame(const Bytes& stream, const std::vector<size_t>& pieces, bool* broken) {
    TScTaggedStreamFramer framer;
    std::vector<Bytes> out;
    size_t at = 0;
    *broken = false;
    // The pieces must not add up to more than the stream, or the iterators below run past its end.
    for (size_t piece : pieces) {
        // Each read lands in a buffer of its own that is reused: the framer must not keep it.
        Bytes read(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + piece));
        at += piece;
        framer.push(read.data(), static_cast<int32_t>(read.size()));
        const uint8_t* packet;
        int32_t length;
        TScTaggedStreamFramer::Result r;
        // A packet may point straight into the read, so it is copied out here, before the read is
        // overwritten. r keeps the answer that ended the loop.
        while ((r = framer.next(&packet, &length)) == TScTaggedStreamFramer::PACKET)
            out.emplace_back(packet, packet + length);
        // A framer that held on to a pointer instead of the unfinished bytes would find 0xEE in
        // them at the next push.
        std::fill(read.begin(), read.end(), 0xEE);
        if (r == TScTaggedStreamFramer::BROKEN) {
            *broken = true;
            break;
        }
    }
    return out;
}
}  // namespace

TEST(TScTaggedStreamFramer, CutsTheStreamWhereverTheReadsEnd) {
    const std::vector<Bytes> packets = samplePackets();
    const Bytes stream = joined(packets);
    bool broken = false;
    // Every split into two reads, then one byte at a time, then random reads.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        // The samples are 3, 216, 273 and 1450 bytes long, 1942 in all. The cuts at 0 and at the
        // very end also push an empty read.
        ASSERT_EQ(frame(stream, {cut, stream.size() - cut}, &broken), packets) << "cut at " << cut;
        ASSERT_FALSE(broken);
    }
    EXPECT_EQ(frame(stream, std::vector<size_t>(stream.size(), 1), &broken), packets);
    // The fixed seed gives the same pieces on each run, so a failing round can be repeated.
    std::mt19937 random(27);
    for (int32_t round = 0; round < 200; ++round) {
        std::vector<size_t> pieces;
        for (size_t left = stream.size(); left > 0;) {
            // Pieces are 1 to 700 bytes, limited to what is left, so the 1450-byte packet is
            // spread over at least three reads.
            const size_t piece = std::min<size_t>(left, 1 + random() % 700);
            pieces.push_back(piece);
            left -= piece;
        }
        ASSERT_EQ(frame(stream, pieces, &broken), packets) << "round " << round;
    }
}

TEST(TScTaggedStreamFramer, WholePacketsAreHandedOutWhereTheyLie) {
    const std::vector<Bytes> packets = samplePackets();
    const Bytes stream = joined(std::vector<Bytes>(packets.begin(), packets.begin() + 3));
    TScTaggedStreamFramer framer;
    framer.push(stream.data(), static_cast<int32_t>(stream.size()));
    const uint8_t* packet;
    int32_t length;
    size_t at = 0;
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(framer.next(&packet, &length), TScTaggedStreamFramer::PACKET);
        // Comparing addresses rather than contents shows that a packet lying whole in one read is
        // not copied.
        EXPECT_EQ(packet, stream.data() + at);
        at += static_cast<size_t>(length);
    }
    EXPECT_EQ(framer.next(&packet, &length), TScTaggedStreamFramer::NEED_MORE);
    EXPECT_EQ(framer.getPending(), 0);
}

TEST(TScTaggedStreamFramer, BytesThatCannotStartAPacketBreakTheStream) {
    const Bytes good = samplePackets()[1];
    Bytes oversized = {0x00, 0x02, 0x01, 8 * 4 + 3};
    // 1450 - 5 = 1445 payload bytes and the 6 bytes before them make 1451. No payload follows, so
    // the framer has to decide from the length field.
    oversized.push_back((TScTaggedStreamFramer::MAX_PACKET - 5) & 0xFF);  // one byte too many
    oversized.push_back((TScTaggedStreamFramer::MAX_PACKET - 5) >> 8);
    struct Case {
        const char* what;
        Bytes tail;
        size_t packetsBefore;
    };
    const Case cases[] = {
        {"another first header byte", {0x01, 0x02, 0x00}, 1},
        {"another second header byte", {0x00, 0x03, 0x00}, 1},
        {"a packet longer than 1450 bytes, told by its entry header alone", oversized, 1},
        {"a lone wrong byte", {0x7F}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes stream = good;
        stream.insert(stream.end(), c.tail.begin(), c.tail.end());
        bool broken = false;
        EXPECT_EQ(frame(stream, {stream.size()}, &broken).size(), c.packetsBefore);
        EXPECT_TRUE(broken);
        // Byte by byte, the good packet must still come out before the bytes behind it break the
        // stream.
        EXPECT_EQ(frame(stream, std::vector<size_t>(stream.size(), 1), &broken).size(), c.packetsBefore);
        EXPECT_TRUE(broken);
    }

    // Broken stays broken until reset.
    TScTaggedStreamFramer framer;
    const uint8_t junk[] = {0x02, 0x00};
    framer.push(junk, 2);
    const uint8_t* packet;
    int32_t length;
    EXPECT_EQ(framer.next(&packet, &length), TScTaggedStreamFramer::BROKEN);
    // Even a whole good packet must not be handed out while the stream is broken.
    framer.push(good.data(), static_cast<int32_t>(good.size()));
    EXPECT_EQ(framer.next(&packet, &length), TScTaggedStreamFramer::BROKEN);
    EXPECT_TRUE(framer.isBroken());
    framer.reset();
    framer.push(good.data(), static_cast<int32_t>(good.size()));
    EXPECT_EQ(framer.next(&packet, &length), TScTaggedStreamFramer::PACKET);
    EXPECT_EQ(Bytes(packet, packet + length), good);
}
