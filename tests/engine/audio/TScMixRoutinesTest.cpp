// Every fixed mixing routine and the interpolating loop against a plain per-frame model of the
// mixing formulas, over signedness, volume, pan and step.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/audio/TScAudioChannel.h"
#include "engine/audio/TScMixRoutines.h"

namespace {

struct Format {
    bool stereo;
    bool wide;  // 16-bit
    const char* name;
};
const Format kFormats[4] = {
    {true, true, "stereo16"}, {true, false, "stereo8"}, {false, true, "mono16"}, {false, false, "mono8"}};

// Only layout, width and signedness go in here. The loop bit is left out, so callers whose source
// must loop OR in TSCAUDIO_LOOP themselves.
uint32_t flagsOf(const Format& f, bool isSigned) {
    return (f.stereo ? TSCAUDIO_STEREO : 0u) | (f.wide ? TSCAUDIO_16BIT : 0u) |
           (isSigned ? TSCAUDIO_SIGNED : 0u);
}

// Sample storage: signed values in, stored in the format's signedness.
struct Buffer {
    // The get and set methods hide the stored signedness, so the model does its arithmetic on
    // signed values alone. Flipping the top bit converts both ways: an unsigned 0x7FFF becomes
    // 0xFFFF, which reads as -1, and set(-1) turns it back into 0x7FFF.
    Format format;
    bool isSigned;
    std::vector<uint8_t> bytes;

    // Counts single values, not frames: a stereo buffer has two per frame, which is why modelRun
    // divides by the channel count.
    int32_t count() const { return int32_t(bytes.size()) / (format.wide ? 2 : 1); }
    int64_t get(int32_t i) const {
        if (format.wide) {
            uint16_t v;
            std::memcpy(&v, &bytes[size_t(i) * 2], 2);
            return int16_t(isSigned ? v : uint16_t(v ^ 0x8000));
        }
        return int8_t(isSigned ? bytes[size_t(i)] : uint8_t(bytes[size_t(i)] ^ 0x80));
    }
    void set(int32_t i, int64_t value) {
        if (format.wide) {
            const uint16_t v = uint16_t(value) ^ (isSigned ? 0 : 0x8000);
            std::memcpy(&bytes[size_t(i) * 2], &v, 2);
        } else {
            bytes[size_t(i)] = uint8_t(uint8_t(value) ^ (isSigned ? 0 : 0x80));
        }
    }
};

// Random bytes cover the whole value range, including the extremes that make the sums clamp. The
// generator comes in by reference so that successive buffers differ, while the fixed seeds in the
// tests keep a failure repeatable.
Buffer randomBuffer(const Format& f, bool isSigned, int32_t frames, std::mt19937& random) {
    Buffer b{f, isSigned, std::vector<uint8_t>(size_t(frames) * (f.stereo ? 2 : 1) * (f.wide ? 2 : 1))};
    for (uint8_t& byte : b.bytes) byte = uint8_t(random());
    return b;
}

int64_t clampTo(int64_t v, bool wide) {
    const int64_t lo = wide ? -32768 : -128, hi = wide ? 32767 : 127;
    return v < lo ? lo : v > hi ? hi : v;
}

// The source's contribution at quality 0 as the formula table gives it, per target side.
void contributionQ0(const Format& t, const Format& s, int64_t v, int64_t p, const int64_t src[2],
                    const int64_t tgt[2], int64_t out[2]) {
    // An 8-bit source is widened by shifting right 8 instead of 16, and the result is clamped
    // before it meets the target. With src 100 and v 114688 (1.75) the product gives 44800, held
    // to 32767; over a target of -20000 the sum is 12767, not 24800.
    auto as16 = [](int64_t x) { return clampTo(x, true); };
    if (t.wide) {
        if (s.stereo == t.stereo) {
            for (int c = 0; c < (t.stereo ? 2 : 1); ++c)
                out[c] = clampTo(tgt[c] + (s.wide ? (v * src[c]) >> 16 : as16((src[c] * v) >> 8)), true);
        } else if (t.stereo) {
            // The volume is applied and rounded once, then the pan splits that result. p runs from
            // 0 (all left) to 65536 (all right), and each side rounds down separately.
            const int64_t m = s.wide ? (v * src[0]) >> 16 : as16((src[0] * v) >> 8);
            out[0] = clampTo(tgt[0] + ((m * (65536 - p)) >> 16), true);
            out[1] = clampTo(tgt[1] + ((p * m) >> 16), true);
        } else {
            // The two widths round differently. 16-bit sides are halved before the sum, so 3 and 5
            // give 1 + 2 = 3, while 8-bit sides are summed first and the halving is the ninth bit
            // of the shift, so 3 and 5 at full volume give 1024, which is 4 * 256.
            const int64_t add =
                s.wide ? (v * ((src[0] >> 1) + (src[1] >> 1))) >> 16 : as16((v * (src[0] + src[1])) >> 9);
            out[0] = clampTo(tgt[0] + add, true);
        }
        return;
    }
    // 8-bit target: a 16-bit source adds into the target widened x 256 and the high byte stays.
    auto widened = [](int64_t target8, int64_t add16) { return clampTo(target8 * 256 + add16, true) >> 8; };
    if (s.stereo == t.stereo) {
        for (int c = 0; c < (t.stereo ? 2 : 1); ++c) {
            const int64_t add = (v * src[c]) >> 16;
            out[c] = s.wide ? widened(tgt[c], add) : clampTo(tgt[c] + add, false);
        }
    } else if (t.stereo) {
        const int64_t m = (v * src[0]) >> 16;
        const int64_t l = (m * (65536 - p)) >> 16, r = (p * m) >> 16;
        out[0] = s.wide ? widened(tgt[0], l) : clampTo(tgt[0] + l, false);
        out[1] = s.wide ? widened(tgt[1], r) : clampTo(tgt[1] + r, false);
    } else {
        // With an 8-bit target both source widths halve each side before the sum, unlike the
        // 16-bit target above, where 8-bit sources are summed first.
        const int64_t add = (v * ((src[0] >> 1) + (src[1] >> 1))) >> 16;
        out[0] = s.wide ? widened(tgt[0], add) : clampTo(tgt[0] + add, false);
    }
}

// Quality 1: the interpolated value i per source side, then the width rules.
void contributionQ1(const Format& t, const Format& s, int64_t v, int64_t p, const int64_t i[2],
                    const int64_t tgt[2], int64_t out[2]) {
    // Brings a source value to the target's width and applies the volume in a single shift: 16 for
    // equal widths, 8 when widening, 24 when narrowing. The extra bit halves each side when stereo
    // folds to mono.
    auto scale = [&](int64_t x, int extra) {
        int64_t r;
        if (t.wide == s.wide)
            r = (v * x) >> (16 + extra);
        else if (t.wide)
            r = (v * x) >> (8 + extra);
        else
            r = (v * x) >> (24 + extra);
        return r;
    };
    // Applies only when 8-bit data goes to a 16-bit target: the contribution moves in steps of
    // 256, rounded down. A value of 3 at volume 0.5 scales to 384 and becomes 256; -3 scales to
    // -384 and becomes -512.
    auto lowByteCleared = [&](int64_t x) {
        return (t.wide && !s.wide) ? (clampTo(x, true) & ~int64_t(0xFF)) : x;
    };
    int64_t add[2] = {0, 0};
    if (s.stereo && !t.stereo) {
        // Each side is scaled and rounded by itself, and the clamp and the clearing act on the
        // sum.
        add[0] = lowByteCleared(scale(i[0], 1) + scale(i[1], 1));
    } else if (!s.stereo && t.stereo) {
        // The clearing comes before the pan, so the panned halves can have low bits again: m = 256
        // at centre gives 128 on each side.
        const int64_t m = lowByteCleared(scale(i[0], 0));
        add[0] = (m * (65536 - p)) >> 16;
        add[1] = (p * m) >> 16;
    } else {
        // For a mono pair i[1] is 0, so add[1] is 0 as well, and the loop below doesn't write it.
        add[0] = lowByteCleared(scale(i[0], 0));
        add[1] = lowByteCleared(scale(i[1], 0));
    }
    for (int c = 0; c < (t.stereo ? 2 : 1); ++c) out[c] = clampTo(tgt[c] + add[c], t.wide);
}

// A 16.16 source position kept in two parts: whole frames, and a fraction that modelRun brings
// back below 0x10000 after each step.
struct Walk {
    int64_t position, fraction;
};

// The whole model run: `count` target frames from `targetStart`, the source walking and looping.
bool modelRun(const Format& t, Buffer& target, int32_t targetStart, const Buffer& source,
              int32_t sourceFrames, Walk& walk, uint32_t step, int64_t v, int64_t p, int32_t loopStart,
              int32_t loopEnd, bool loops, int32_t count, int quality) {
    const Format& s = source.format;
    const int32_t tc = t.stereo ? 2 : 1, sc = s.stereo ? 2 : 1;
    // The target is a ring of this many frames, and the write index wraps round it.
    const int32_t targetFrames = target.count() / tc;
    int32_t at = targetStart;
    for (int32_t n = 0; n < count; ++n) {
        int64_t tgt[2] = {target.get(at * tc), tc == 2 ? target.get(at * tc + 1) : 0};
        int64_t src[2] = {0, 0}, out[2] = {0, 0};
        if (quality == 0) {
            // Quality 0 takes the frame at the whole position and ignores the fraction.
            for (int c = 0; c < sc; ++c) src[c] = source.get(int32_t(walk.position) * sc + c);
            contributionQ0(t, s, v, p, src, tgt, out);
        } else {
            // The neighbour wraps at the end of the buffer, not at the loop end. With the loop
            // ending at 45 in a 50-frame source, frame 44 blends with frame 45, which lies outside
            // the loop.
            const int64_t next = walk.position + 1 >= sourceFrames ? 0 : walk.position + 1;
            for (int c = 0; c < sc; ++c) {
                const int64_t s0 = source.get(int32_t(walk.position) * sc + c);
                const int64_t s1 = source.get(int32_t(next) * sc + c);
                // The weights add up to 0xFFFF, not 0x10000, so even a constant input loses a
                // little: two neighbours of 1000 give 65535000 >> 16 = 999 at any fraction.
                src[c] = (s0 * (0xFFFF - walk.fraction) + s1 * walk.fraction) >> 16;
            }
            contributionQ1(t, s, v, p, src, tgt, out);
        }
        for (int c = 0; c < tc; ++c) target.set(at * tc + c, out[c]);
        at = (at + 1) % targetFrames;
        // The carry out of the fraction moves the position: 0x1234 plus a step of 0x28000 is
        // 0x29234, so the walk goes on 2 frames and keeps 0x9234.
        walk.fraction += step;
        walk.position += walk.fraction >> 16;
        walk.fraction &= 0xFFFF;
        // Checked after the frame is written, so the last frame before the loop end is still
        // heard. A one-shot source stops here with its position at or past the end.
        if (walk.position >= loopEnd) {
            if (!loops)
                return true;
            while (walk.position >= loopEnd) walk.position -= loopEnd - loopStart;
        }
    }
    return false;
}

struct Setting {
    double volume;
    double pan;
    uint32_t step;
};

}  // namespace

class TScMixRoutines : public ::testing::TestWithParam<int> {};

// Parameter: quality (0 runs the sixteen tscMixAdd routines, 1 the interpolating loop).
TEST_P(TScMixRoutines, MatchThePerFrameModel) {
    const int quality = GetParam();
    std::mt19937 random(1234 + quality);
    // The steps cover exactly one frame, less than one, and several fractional ones up to just
    // under four. The pans include both hard sides, and the volumes above 1.0 push sums into the
    // clamps.
    const Setting settings[] = {{1.0, 0.5, 0x10000}, {0.5, 0.0, 0x5E00},  {1.75, 1.0, 0x28000},
                                {1.0, 0.3, 0x10000}, {3.0, 0.8, 0x1C71C}, {0.2, 0.6, 0x3FFFF}};
    for (int ti = 0; ti < 4; ++ti) {
        for (int si = 0; si < 4; ++si) {
            for (int signs = 0; signs < 4; ++signs) {
                for (const Setting& set : settings) {
                    const Format& t = kFormats[ti];
                    const Format& s = kFormats[si];
                    // Bit 0 of signs picks the target's signedness and bit 1 the source's, so the
                    // four values cover each pairing.
                    const bool tSigned = signs & 1, sSigned = signs & 2;
                    SCOPED_TRACE(std::string(t.name) + (tSigned ? " signed" : " unsigned") + " <- " + s.name +
                                 (sSigned ? " signed" : " unsigned") + " v=" + std::to_string(set.volume) +
                                 " pan=" + std::to_string(set.pan) + " step=" + std::to_string(set.step));
                    // 37 frames from frame 30 of a 40-frame ring fill 30 to 39 and then 0 to 26.
                    // Frames 27 to 29 must stay as they were.
                    const int32_t sourceFrames = 50, targetFrames = 40, count = 37, targetStart = 30;
                    Buffer source = randomBuffer(s, sSigned, sourceFrames, random);
                    Buffer target = randomBuffer(t, tSigned, targetFrames, random);
                    // Copied before any mixing, since the routine and the model both add into what
                    // the target already holds.
                    Buffer expected = target;

                    TScAudioChannel record;
                    record.reset();
                    record.data = source.bytes.data();
                    // The cast truncates to 16.16: 0.3 becomes 19660. The model takes the raw
                    // values back from the record, so both sides use the same rounding.
                    record.volume = TScFixed::fromRaw(int32_t(set.volume * 65536));
                    record.pan = TScFixed::fromRaw(int32_t(set.pan * 65536));
                    record.step = set.step;
                    // The walk starts before the loop start, so the frames from 3 to 6 play once
                    // and are not returned to. At step 0x28000 it covers 92 whole frames to 95,
                    // and two loop lengths of 38 bring it back to 19.
                    record.position = 3;
                    record.fraction = 0x1234;
                    record.loopStart = 7;
                    record.loopEnd = 45;
                    record.length = sourceFrames;
                    const uint32_t sFlags = flagsOf(s, sSigned) | TSCAUDIO_LOOP;
                    const uint32_t tFlags = flagsOf(t, tSigned);

                    Walk walk{3, 0x1234};
                    modelRun(t, expected, targetStart, source, sourceFrames, walk, set.step,
                             record.volume.raw(), record.pan.raw(), 7, 45, true, count, quality);
                    int32_t ended;
                    if (quality == 0) {
                        ended = tscMixAddRoutine(tFlags, sFlags)(
                            count, tscAudioSignMask(tFlags), tscAudioSignMask(sFlags), target.bytes.data(),
                            targetStart, &record, sFlags, targetFrames, record.pan.raw());
                    } else {
                        ended = tscMixInterpolated(count, tFlags, target.bytes.data(), targetStart, &record,
                                                   sFlags, targetFrames, record.pan.raw());
                    }
                    EXPECT_EQ(ended, 0);
                    // The routine must leave the advanced walk in the record, fraction included,
                    // so that a following call can carry on from there.
                    EXPECT_EQ(record.position, walk.position);
                    EXPECT_EQ(int64_t(record.fraction), walk.fraction);
                    // Goes over the whole ring, so a write outside the 37 mixed frames shows up
                    // too.
                    for (int32_t i = 0; i < target.count(); ++i)
                        ASSERT_EQ(target.get(i), expected.get(i)) << "value " << i;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Quality, TScMixRoutines, ::testing::Values(0, 1));

TEST(TScMixRoutinesFamily, TheWriteRoutinesCopyTheRingInTheOutputSignedness) {
    std::mt19937 random(99);
    for (int fi = 0; fi < 4; ++fi) {
        for (int signs = 0; signs < 4; ++signs) {
            const Format& f = kFormats[fi];
            const bool outSigned = signs & 1, ringSigned = signs & 2;
            SCOPED_TRACE(std::string(f.name) + " signs " + std::to_string(signs));
            const int32_t frames = 20;
            Buffer ring = randomBuffer(f, ringSigned, frames, random);
            // The block starts with random content, so matching the ring exactly proves that the
            // routine overwrites rather than adds.
            Buffer block = randomBuffer(f, outSigned, 30, random);
            TScAudioChannel record;
            record.reset();
            record.data = ring.bytes.data();
            record.step = 0x10000;
            // Thirty frames from 15 in a 20-frame ring read 15 to 19, then 0 to 19, then 0 to 4,
            // and leave the position at 5. loopStart isn't set here; the expected indices need it
            // to be 0 after reset().
            record.position = 15;
            record.loopEnd = frames;
            record.length = frames;
            const uint32_t ringFlags = flagsOf(f, ringSigned) | TSCAUDIO_LOOP;
            const int32_t ended = tscMixWriteRoutine(flagsOf(f, outSigned))(
                30, tscAudioSignMask(flagsOf(f, outSigned)), tscAudioSignMask(ringFlags), block.bytes.data(),
                &record, ringFlags);
            EXPECT_EQ(ended, 0);
            const int32_t sc = f.stereo ? 2 : 1;
            // i / sc is the frame and i % sc the side. In stereo, i = 11 is the right side of
            // frame 5, which comes from ring frame 20 % 20 = 0.
            for (int32_t i = 0; i < 30 * sc; ++i)
                EXPECT_EQ(block.get(i), ring.get(((15 + i / sc) % frames) * sc + i % sc)) << i;
            EXPECT_EQ(record.position, (15 + 30) % frames);
        }
    }
}

TEST(TScMixRoutinesFamily, FullScaleSoundsSaturateInsteadOfWrapping) {
    std::vector<int16_t> target = {30000, -30000};
    std::vector<int16_t> source = {30000, -30000};
    TScAudioChannel record;
    // No volume is set afterwards, so the expected numbers need reset() to leave it at full.
    record.reset();
    record.data = source.data();
    record.step = 0x10000;
    record.loopEnd = record.length = 1;
    const uint32_t flags = TSCAUDIO_16BIT | TSCAUDIO_STEREO | TSCAUDIO_SIGNED;
    // The sums are 60000 and -60000; wrapped to 16 bits the first would come out as -5536.
    tscMixAddStereo16Stereo16(1, 0, 0, target.data(), 0, &record, flags, 1, TSC_FIXED_HALF);
    EXPECT_EQ(target[0], 32767);
    EXPECT_EQ(target[1], -32768);
    // A mono sound fully left adds nothing on the right.
    std::vector<int16_t> stereo = {0, 0};
    std::vector<int16_t> mono = {-12345};
    record.data = mono.data();
    // The call above walked the one-frame source to its end, so the position goes back to 0 before
    // the record is used again.
    record.position = 0;
    tscMixAddStereo16Mono16(1, 0, 0, stereo.data(), 0, &record, TSCAUDIO_16BIT | TSCAUDIO_SIGNED, 1, 0);
    EXPECT_EQ(stereo[0], -12345);
    EXPECT_EQ(stereo[1], 0);
}

TEST(TScMixRoutinesFamily, AOneShotSourceEndsAtItsLoopEnd) {
    std::vector<int16_t> target(10, 0);
    std::vector<int16_t> source = {100, 200, 300, 400};
    TScAudioChannel record;
    record.reset();
    record.data = source.data();
    record.step = 0x10000;
    record.loopEnd = record.length = 4;
    // Ten frames are asked for and four exist. The routine must report the end with 1 and leave
    // the other six target frames untouched.
    const int32_t ended =
        tscMixAddMono16Mono16(10, 0, 0, target.data(), 0, &record, TSCAUDIO_16BIT | TSCAUDIO_SIGNED, 10, 0);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(target, (std::vector<int16_t>{100, 200, 300, 400, 0, 0, 0, 0, 0, 0}));
}
