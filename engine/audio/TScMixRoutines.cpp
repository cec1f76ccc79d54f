/*
 * Resamples, scales and sums one source into a target buffer, or copies the mixed ring into an
 * output block, one target frame at a time. A caller picks a routine by format flags; at quality 0
 * that is mixLoop around one small frame struct holding the arithmetic of a format pair, at
 * quality 1 an instantiation of interpolateLoop. Both loops copy the source's cursor into a Walk,
 * advance it once per target frame and write it back at the end. That record is the state carried
 * between calls, so consecutive calls on one source continue where the last stopped.
 */
#include "engine/audio/TScMixRoutines.h"

#include <cstring>

#include "engine/audio/TScAudioChannel.h"

// Sample values are loaded and stored through memcpy (no alignment or aliasing assumptions) and
// worked on in 32 or 64 bits; products of a volume (unbounded 16.16) and a sample need 64 bits.
namespace {

// The XOR turns the stored form into two's complement before the cast: with a mask of 0x8000 a
// stored 0x8000 reads as 0 and 0x0000 as -32768, while a mask of 0 leaves signed data alone. The
// index counts samples, not frames or bytes, so stereo callers pass 2 * frame + side.
inline int32_t load16(const void* data, uint32_t index, uint32_t sign) {
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(data) + size_t(index) * 2, 2);
    return int16_t(uint16_t(v ^ sign));
}
// Just the low byte of the mask takes effect, because the XOR result is cut to 8 bits before it is
// read as signed. With a mask of 0x80 a stored 0x80 reads as 0.
inline int32_t load8(const void* data, uint32_t index, uint32_t sign) {
    return int8_t(uint8_t(static_cast<const uint8_t*>(data)[index] ^ sign));
}
// Inverse of load16 with the same mask. The value is cut to its low 16 bits, so a caller that
// needs clamping applies sat16 first: 40000 stored directly reads back as -25536.
inline void store16(void* data, uint32_t index, int32_t value, uint32_t sign) {
    const uint16_t v = uint16_t(uint32_t(value) ^ sign);
    std::memcpy(static_cast<uint8_t*>(data) + size_t(index) * 2, &v, 2);
}
// Keeps the low 8 bits, so 130 stored without sat8 reads back as -126.
inline void store8(void* data, uint32_t index, int32_t value, uint32_t sign) {
    static_cast<uint8_t*>(data)[index] = uint8_t(uint32_t(value) ^ sign);
}
// Takes 64 bits so that a large volume product plus the target value reaches the clamp intact;
// narrowing to 32 bits earlier could flip the sign.
inline int32_t sat16(int64_t v) {
    return v < -32768 ? -32768 : v > 32767 ? 32767 : int32_t(v);
}
// Same clamp for sums already on the 8-bit scale; sums on the 16-bit scale bound for an 8-bit
// target go through addWidened instead.
inline int32_t sat8(int64_t v) {
    return v < -128 ? -128 : v > 127 ? 127 : int32_t(v);
}
// x * (1.0 - pan) and pan * x, both >> 16.
inline int64_t leftOf(int64_t m, int32_t pan) {
    return (m * (TSC_FIXED_ONE - pan)) >> 16;
}
inline int64_t rightOf(int64_t m, int32_t pan) {
    return (int64_t(pan) * m) >> 16;
}
// The 8-bit target widened to 16 bits, the contribution added with 16-bit saturation, the high
// byte kept.
inline int32_t addWidened(int32_t target8, int64_t add16) {
    return sat16(int64_t(target8) * 256 + add16) >> 8;
}

// What every loop shares: the source's fields in locals, the target walk, the step and the loop.
struct Walk {
    uint32_t position;
    uint32_t fraction;
    uint32_t step;
    uint32_t loopStart;
    uint32_t loopEnd;
    bool loops;

    // Negative loop points become 0 and the step is capped, which bounds how far one next() can
    // move. The position is taken as it stands: the mixing loops read that frame before any test
    // against the loop end, so it must already name a frame of the data on entry.
    Walk(const TScAudioChannel* s, uint32_t flags)
        : position(uint32_t(s->position)),
          fraction(s->fraction & 0xFFFF),
          step(s->step > TSCAUDIO_MAX_STEP ? TSCAUDIO_MAX_STEP : s->step),
          loopStart(uint32_t(s->loopStart < 0 ? 0 : s->loopStart)),
          loopEnd(uint32_t(s->loopEnd < 0 ? 0 : s->loopEnd)),
          loops((flags & (TSCAUDIO_LOOP | TSCAUDIO_STREAM)) != 0) {}

    // Moves on one output frame; false when a one-shot source has ended (or a loop is empty).
    bool next() {
        // The carry out of the fraction moves the whole frame: fraction 0xC000 plus step 0x18000
        // is 0x24000, so the position grows by 2 and 0x4000 remains. A step below 1.0 therefore
        // repeats source frames, and a step of 0 stays on one frame.
        fraction += step;
        position += fraction >> 16;
        fraction &= 0xFFFF;
        // There is no test against loopStart, so a source that begins before its loop plays the
        // lead-in once and then stays in the loop.
        if (position < loopEnd)
            return true;
        // An empty or reversed loop has to stop here: the length below would be 0 or wrap around
        // as unsigned, and the modulo would divide by zero. The position stays at or past loopEnd
        // when this returns false.
        if (!loops || loopEnd <= loopStart)
            return false;
        // Subtracting the length keeps the overshoot, so pitch stays even across the seam. For a
        // loop of 100 to 110 and a position of 113 the result is 103. With a position of 135 one
        // subtraction leaves 125, still outside, and the modulo brings it to 100 + 25 % 10 = 105.
        const uint32_t loopLength = loopEnd - loopStart;
        position -= loopLength;
        // A step longer than the loop would otherwise leave the position past it.
        if (position >= loopEnd)
            position = loopStart + (position - loopStart) % loopLength;
        return true;
    }
    // Writes back the cursor alone; the capped step and the clamped loop points stay local, so the
    // channel keeps its own settings.
    void store(TScAudioChannel* s) const {
        s->position = int32_t(position);
        s->fraction = fraction;
    }
};

// The quality-0 loop around one frame routine F::add(target, targetFrame, data, sourceFrame,
// volume, pan, targetSign, sourceSign); the routine alone holds the formula of its pair.
template <class F>
int32_t mixLoop(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target, int32_t targetPosition,
                TScAudioChannel* source, uint32_t sourceFlags, int32_t targetLength, int32_t pan) {
    const void* data = source->data;
    // A negative volume is treated as silence instead of inverting the wave. There is no upper
    // limit, so gains above 1.0 reach the frame routines.
    const int32_t volume = source->volume.raw() < 0 ? 0 : source->volume.raw();
    Walk walk(source, sourceFlags);
    // The target position must be below the target length on entry, since the wrap test comes
    // after the first frame is written.
    uint32_t t = uint32_t(targetPosition);
    const uint32_t tEnd = uint32_t(targetLength);
    int32_t ended = 0;
    // A count of 0 or less mixes nothing and returns 0.
    for (int32_t n = count; n > 0; --n) {
        F::add(target, t, data, walk.position, volume, pan, targetSign, sourceSign);
        if (++t >= tEnd)
            t = 0;
        // The cursor moves after each frame, the last one included, so a one-shot that ends
        // exactly with the request is reported in this call: position 98, loopEnd 100, step 1.0
        // and count 2 mix frames 98 and 99 and return 1. When it ends earlier, the remaining
        // target frames are left untouched.
        if (!walk.next()) {
            ended = 1;
            break;
        }
    }
    // Runs on both exits, so after an end the channel holds a position at or past its loop end.
    walk.store(source);
    return ended;
}

// --- Ring into block: each side = (v x s) >> 16, stored without saturation -----------------------

struct WriteStereo16 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        store16(t, 2 * i, int32_t((int64_t(v) * load16(d, 2 * p, ss)) >> 16), ts);
        store16(t, 2 * i + 1, int32_t((int64_t(v) * load16(d, 2 * p + 1, ss)) >> 16), ts);
    }
};
// The 8-bit form of the same copy; at volume 2.0 a sample of 65 becomes 130 and wraps to -126.
struct WriteStereo8 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        store8(t, 2 * i, int32_t((int64_t(v) * load8(d, 2 * p, ss)) >> 16), ts);
        store8(t, 2 * i + 1, int32_t((int64_t(v) * load8(d, 2 * p + 1, ss)) >> 16), ts);
    }
};
// Mono has one sample per frame, so frame numbers serve directly as sample indices here and in the
// other mono accesses.
struct WriteMono16 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        store16(t, i, int32_t((int64_t(v) * load16(d, p, ss)) >> 16), ts);
    }
};
struct WriteMono8 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        store8(t, i, int32_t((int64_t(v) * load8(d, p, ss)) >> 16), ts);
    }
};

// --- Stereo 16-bit target -------------------------------------------------------------------------

struct AddS16S16 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        for (uint32_t c = 0; c < 2; ++c) {
            const int64_t s = load16(d, 2 * p + c, ss);
            store16(t, 2 * i + c, sat16(load16(t, 2 * i + c, ts) + ((int64_t(v) * s) >> 16)), ts);
        }
    }
};
// Shifting by 8 instead of 16 scales the sample up by 256: 100 at volume 1.0 adds 25600. The
// contribution is clamped before the addition as well as after, which matters for gains above 1.0:
// 100 at 2.0 is 51200, cut to 32767, so a target of -20000 ends at 12767 and not 31200.
struct AddS16S8 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        for (uint32_t c = 0; c < 2; ++c) {
            const int64_t s = load8(d, 2 * p + c, ss);
            store16(t, 2 * i + c, sat16(load16(t, 2 * i + c, ts) + sat16((s * v) >> 8)), ts);
        }
    }
};
// The volume is applied once and the result split by pan. It isn't clamped before the split, so a
// gain above 1.0 can still fit after panning: 30000 at 2.0 is 60000, and the centre adds 30000 to
// each side.
struct AddS16M16 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t pan, uint32_t ts,
                    uint32_t ss) {
        const int64_t m = (int64_t(v) * load16(d, p, ss)) >> 16;
        store16(t, 2 * i, sat16(load16(t, 2 * i, ts) + leftOf(m, pan)), ts);
        store16(t, 2 * i + 1, sat16(load16(t, 2 * i + 1, ts) + rightOf(m, pan)), ts);
    }
};
struct AddS16M8 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t pan, uint32_t ts,
                    uint32_t ss) {
        const int64_t m = sat16((int64_t(load8(d, p, ss)) * v) >> 8);
        store16(t, 2 * i, sat16(load16(t, 2 * i, ts) + leftOf(m, pan)), ts);
        store16(t, 2 * i + 1, sat16(load16(t, 2 * i + 1, ts) + rightOf(m, pan)), ts);
    }
};

// --- Stereo 8-bit target --------------------------------------------------------------------------

struct AddS8S16 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        for (uint32_t c = 0; c < 2; ++c) {
            const int64_t s = load16(d, 2 * p + c, ss);
            store8(t, 2 * i + c, addWidened(load8(t, 2 * i + c, ts), (int64_t(v) * s) >> 16), ts);
        }
    }
};
// Source and target share the 8-bit scale, so the sum is clamped directly: 100 at volume 1.0 onto
// a target of 50 gives 127.
struct AddS8S8 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        for (uint32_t c = 0; c < 2; ++c) {
            const int64_t s = load8(d, 2 * p + c, ss);
            store8(t, 2 * i + c, sat8(load8(t, 2 * i + c, ts) + ((int64_t(v) * s) >> 16)), ts);
        }
    }
};
// Panning happens on the 16-bit scale, before the low byte is dropped, so each side is rounded to
// 8 bits after its own gain.
struct AddS8M16 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t pan, uint32_t ts,
                    uint32_t ss) {
        const int64_t m = (int64_t(v) * load16(d, p, ss)) >> 16;
        store8(t, 2 * i, addWidened(load8(t, 2 * i, ts), leftOf(m, pan)), ts);
        store8(t, 2 * i + 1, addWidened(load8(t, 2 * i + 1, ts), rightOf(m, pan)), ts);
    }
};
// Panning works on whole 8-bit steps, so very quiet values round unevenly: at the centre m = 1
// adds 0 to both sides, while m = -1 adds -1 to both.
struct AddS8M8 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t pan, uint32_t ts,
                    uint32_t ss) {
        const int64_t m = (int64_t(v) * load8(d, p, ss)) >> 16;
        store8(t, 2 * i, sat8(load8(t, 2 * i, ts) + leftOf(m, pan)), ts);
        store8(t, 2 * i + 1, sat8(load8(t, 2 * i + 1, ts) + rightOf(m, pan)), ts);
    }
};

// --- Mono 16-bit target ---------------------------------------------------------------------------

struct AddM16S16 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        const int64_t both = (load16(d, 2 * p, ss) >> 1) + (load16(d, 2 * p + 1, ss) >> 1);
        store16(t, i, sat16(load16(t, i, ts) + ((int64_t(v) * both) >> 16)), ts);
    }
};
// The sides are summed whole and the halving is folded into the shift, 9 instead of 8, which keeps
// the odd bit: 100 and 50 at volume 1.0 give 150 * 65536 >> 9 = 19200, that is 75 * 256.
struct AddM16S8 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        const int64_t both = load8(d, 2 * p, ss) + load8(d, 2 * p + 1, ss);
        store16(t, i, sat16(load16(t, i, ts) + sat16((int64_t(v) * both) >> 9)), ts);
    }
};
// With one channel on each side and equal widths, neither pan nor a scale change applies.
struct AddM16M16 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        store16(t, i, sat16(load16(t, i, ts) + ((int64_t(v) * load16(d, p, ss)) >> 16)), ts);
    }
};
// Widens by 256 through the shift of 8 and clamps the contribution before the sum, as the stereo
// 16-bit target does for 8-bit sources.
struct AddM16M8 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        store16(t, i, sat16(load16(t, i, ts) + sat16((int64_t(load8(d, p, ss)) * v) >> 8)), ts);
    }
};

// --- Mono 8-bit target ----------------------------------------------------------------------------

struct AddM8S16 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        const int64_t both = (load16(d, 2 * p, ss) >> 1) + (load16(d, 2 * p + 1, ss) >> 1);
        store8(t, i, addWidened(load8(t, i, ts), (int64_t(v) * both) >> 16), ts);
    }
};
// Halving happens before the volume, so low bits are lost per side: 3 and 3 contribute 1 + 1 = 2
// at volume 1.0.
struct AddM8S8 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        const int64_t both = (load8(d, 2 * p, ss) >> 1) + (load8(d, 2 * p + 1, ss) >> 1);
        store8(t, i, sat8(load8(t, i, ts) + ((int64_t(v) * both) >> 16)), ts);
    }
};
// The mono form of the 16-to-8 path: a sample of 25600 at volume 1.0 raises the target by 100.
struct AddM8M16 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        store8(t, i, addWidened(load8(t, i, ts), (int64_t(v) * load16(d, p, ss)) >> 16), ts);
    }
};
// The contribution is on the target's own scale, so sat8 on the sum is the one clamp needed.
struct AddM8M8 {
    static void add(void* t, uint32_t i, const void* d, uint32_t p, int32_t v, int32_t, uint32_t ts,
                    uint32_t ss) {
        store8(t, i, sat8(load8(t, i, ts) + ((int64_t(v) * load8(d, p, ss)) >> 16)), ts);
    }
};

// --- Quality 1 ------------------------------------------------------------------------------------

// One source value as the target's width sees it: (v x i) >> 16 between equal widths, >> 8 from 8
// into 16 bits (16 bits with the low byte cleared), >> 24 from 16 into 8 bits; `extra` adds one
// more shift for each half of a stereo source mixed into mono.
template <bool T16, bool S16>
int64_t scaled(int64_t volume, int64_t i, int extra) {
    if (T16 == S16)
        return (volume * i) >> (16 + extra);
    if (T16)
        return (volume * i) >> (8 + extra);
    return (volume * i) >> (24 + extra);
}
// Changes just the 8-into-16 case: 1000 becomes 768, -1 becomes -256 and anything above 32767
// becomes 32512. Other pairs pass through unclamped and rely on the clamp at the store.
template <bool T16, bool S16>
int64_t widthFixed(int64_t v) {
    return (T16 && !S16) ? int64_t(sat16(v) & ~0xFF) : v;
}

// One body serves all sixteen format pairs; the four flags are compile-time constants. Cursor,
// wrapping and return value follow mixLoop, but the source sign mask is derived from the source
// flags instead of being passed in.
template <bool TStereo, bool T16, bool SStereo, bool S16>
int32_t interpolateLoop(int32_t count, uint32_t targetSign, void* target, int32_t targetPosition,
                        TScAudioChannel* source, uint32_t sourceFlags, int32_t targetLength, int32_t pan) {
    const void* data = source->data;
    const uint32_t sourceSign = tscAudioSignMask(sourceFlags);
    const int64_t volume = source->volume.raw() < 0 ? 0 : source->volume.raw();
    // Needed for the neighbour lookup, which wraps at the end of the data and not at the loop
    // points that Walk uses. A negative length counts as 0, which makes frame 0 the neighbour.
    const uint32_t length = uint32_t(source->length < 0 ? 0 : source->length);
    const uint32_t sc = SStereo ? 2 : 1;
    Walk walk(source, sourceFlags);
    uint32_t t = uint32_t(targetPosition);
    int32_t ended = 0;
    for (int32_t n = count; n > 0; --n) {
        const uint32_t p = walk.position;
        const uint32_t q = p + 1 >= length ? 0 : p + 1;
        // Weight of the next frame, 0 to 0xFFFF. Halfway (0x8000) between 0 and 1000 the blend is
        // 500; at fraction 0 a sample of 1000 comes out as 999.
        const int64_t f = walk.fraction;
        // The second entry stays 0 for a mono source, so the mono-to-mono case can share the last
        // branch below: it computes a second output of 0 that isn't stored.
        int64_t in[2] = {0, 0};
        for (uint32_t c = 0; c < sc; ++c) {
            const int64_t s0 =
                S16 ? load16(data, p * sc + c, sourceSign) : load8(data, p * sc + c, sourceSign);
            const int64_t s1 =
                S16 ? load16(data, q * sc + c, sourceSign) : load8(data, q * sc + c, sourceSign);
            // 0xFFFF, not 0x10000: a frame is never taken whole.
            in[c] = (s0 * (0xFFFF - f) + s1 * f) >> 16;
        }
        int64_t out[2];
        // Both halves are added before widthFixed, so clamping and clearing of the low byte apply
        // to the mono sum, not to each side.
        if (SStereo && !TStereo) {
            out[0] =
                widthFixed<T16, S16>(scaled<T16, S16>(volume, in[0], 1) + scaled<T16, S16>(volume, in[1], 1));
        } else if (!SStereo && TStereo) {
            // Width handling comes before the pan, so a widened 8-bit value is clamped first and
            // then split between the sides.
            const int64_t m = widthFixed<T16, S16>(scaled<T16, S16>(volume, in[0], 0));
            out[0] = leftOf(m, pan);
            out[1] = rightOf(m, pan);
        } else {
            out[0] = widthFixed<T16, S16>(scaled<T16, S16>(volume, in[0], 0));
            out[1] = widthFixed<T16, S16>(scaled<T16, S16>(volume, in[1], 0));
        }
        // Clamping to the target's range happens here for every pair, after the existing target
        // value is added.
        for (uint32_t c = 0; c < (TStereo ? 2u : 1u); ++c) {
            const uint32_t at = TStereo ? 2 * t + c : t;
            if (T16)
                store16(target, at, sat16(load16(target, at, targetSign) + out[c]), targetSign);
            else
                store8(target, at, sat8(load8(target, at, targetSign) + out[c]), targetSign);
        }
        if (++t >= uint32_t(targetLength))
            t = 0;
        if (!walk.next()) {
            ended = 1;
            break;
        }
    }
    walk.store(source);
    return ended;
}

using TScInterpolateRoutine = int32_t (*)(int32_t, uint32_t, void*, int32_t, TScAudioChannel*, uint32_t,
                                          int32_t, int32_t);

// Treats the ring as the source and the block as a target of exactly count frames from 0, so the
// target index wraps no earlier than after the last frame. The ring's own volume scales the copy,
// and its stored position makes the next block continue from there. Without a loop or stream flag
// the copy stops at the ring's loop end and leaves the rest of the block as it was.
template <class F>
int32_t writeLoop(int32_t count, uint32_t outputSign, uint32_t ringSign, void* block, TScAudioChannel* ring,
                  uint32_t ringFlags) {
    return mixLoop<F>(count, outputSign, ringSign, block, 0, ring, ringFlags, count, 0);
}

}  // namespace

// The exported write functions give each instantiation the plain signature of TScMixWriteRoutine,
// so that they fit in one table.
int32_t tscMixWriteStereo16(int32_t count, uint32_t outputSign, uint32_t ringSign, void* block,
                            TScAudioChannel* ring, uint32_t ringFlags) {
    return writeLoop<WriteStereo16>(count, outputSign, ringSign, block, ring, ringFlags);
}
int32_t tscMixWriteStereo8(int32_t count, uint32_t outputSign, uint32_t ringSign, void* block,
                           TScAudioChannel* ring, uint32_t ringFlags) {
    return writeLoop<WriteStereo8>(count, outputSign, ringSign, block, ring, ringFlags);
}
int32_t tscMixWriteMono16(int32_t count, uint32_t outputSign, uint32_t ringSign, void* block,
                          TScAudioChannel* ring, uint32_t ringFlags) {
    return writeLoop<WriteMono16>(count, outputSign, ringSign, block, ring, ringFlags);
}
int32_t tscMixWriteMono8(int32_t count, uint32_t outputSign, uint32_t ringSign, void* block,
                         TScAudioChannel* ring, uint32_t ringFlags) {
    return writeLoop<WriteMono8>(count, outputSign, ringSign, block, ring, ringFlags);
}

// The sixteen exported add functions differ only in the frame struct they choose. All accept a pan
// so that they share the TScMixAddRoutine type, and this pair ignores it.
int32_t tscMixAddStereo16Stereo16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                                  int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                                  int32_t targetLength, int32_t pan) {
    return mixLoop<AddS16S16>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                              targetLength, pan);
}

int32_t tscMixAddStereo16Stereo8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                                 int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                                 int32_t targetLength, int32_t pan) {
    return mixLoop<AddS16S8>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                             targetLength, pan);
}

// The pan takes effect here, since one source channel has to be spread over two.
int32_t tscMixAddStereo16Mono16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                                int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                                int32_t targetLength, int32_t pan) {
    return mixLoop<AddS16M16>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                              targetLength, pan);
}

int32_t tscMixAddStereo16Mono8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                               int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                               int32_t targetLength, int32_t pan) {
    return mixLoop<AddS16M8>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                             targetLength, pan);
}

int32_t tscMixAddStereo8Stereo16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                                 int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                                 int32_t targetLength, int32_t pan) {
    return mixLoop<AddS8S16>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                             targetLength, pan);
}

int32_t tscMixAddStereo8Stereo8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                                int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                                int32_t targetLength, int32_t pan) {
    return mixLoop<AddS8S8>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                            targetLength, pan);
}

int32_t tscMixAddStereo8Mono16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                               int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                               int32_t targetLength, int32_t pan) {
    return mixLoop<AddS8M16>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                             targetLength, pan);
}

int32_t tscMixAddStereo8Mono8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                              int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                              int32_t targetLength, int32_t pan) {
    return mixLoop<AddS8M8>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                            targetLength, pan);
}

// Folding stereo into mono halves each side inside the frame struct, so the caller doesn't lower
// the volume for it.
int32_t tscMixAddMono16Stereo16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                                int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                                int32_t targetLength, int32_t pan) {
    return mixLoop<AddM16S16>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                              targetLength, pan);
}

int32_t tscMixAddMono16Stereo8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                               int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                               int32_t targetLength, int32_t pan) {
    return mixLoop<AddM16S8>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                             targetLength, pan);
}

int32_t tscMixAddMono16Mono16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                              int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                              int32_t targetLength, int32_t pan) {
    return mixLoop<AddM16M16>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                              targetLength, pan);
}

int32_t tscMixAddMono16Mono8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                             int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                             int32_t targetLength, int32_t pan) {
    return mixLoop<AddM16M8>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                             targetLength, pan);
}

int32_t tscMixAddMono8Stereo16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                               int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                               int32_t targetLength, int32_t pan) {
    return mixLoop<AddM8S16>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                             targetLength, pan);
}

int32_t tscMixAddMono8Stereo8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                              int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                              int32_t targetLength, int32_t pan) {
    return mixLoop<AddM8S8>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                            targetLength, pan);
}

int32_t tscMixAddMono8Mono16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                             int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                             int32_t targetLength, int32_t pan) {
    return mixLoop<AddM8M16>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                             targetLength, pan);
}

int32_t tscMixAddMono8Mono8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                            int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                            int32_t targetLength, int32_t pan) {
    return mixLoop<AddM8M8>(count, targetSign, sourceSign, target, targetPosition, source, sourceFlags,
                            targetLength, pan);
}

// A set bit gives the lower index, so stereo 16-bit is 0 and mono 8-bit is 3. The tables below are
// laid out in this order; changing it means reordering all three.
int32_t tscMixFormatIndex(uint32_t flags) {
    return ((flags & TSCAUDIO_STEREO) ? 0 : 2) + ((flags & TSCAUDIO_16BIT) ? 0 : 1);
}

// Selects by the output format alone, which is correct when the ring has the same channel count
// and sample width; a difference in sign is covered by the two masks.
TScMixWriteRoutine tscMixWriteRoutine(uint32_t outputFlags) {
    static const TScMixWriteRoutine routines[4] = {tscMixWriteStereo16, tscMixWriteStereo8, tscMixWriteMono16,
                                                   tscMixWriteMono8};
    return routines[tscMixFormatIndex(outputFlags)];
}

// Rows are targets and columns are sources: mono 16-bit (2) with a stereo 8-bit source (1) gives 2
// * 4 + 1 = 9, tscMixAddMono16Stereo8.
TScMixAddRoutine tscMixAddRoutine(uint32_t targetFlags, uint32_t sourceFlags) {
    static const TScMixAddRoutine routines[16] = {
        tscMixAddStereo16Stereo16, tscMixAddStereo16Stereo8, tscMixAddStereo16Mono16, tscMixAddStereo16Mono8,
        tscMixAddStereo8Stereo16,  tscMixAddStereo8Stereo8,  tscMixAddStereo8Mono16,  tscMixAddStereo8Mono8,
        tscMixAddMono16Stereo16,   tscMixAddMono16Stereo8,   tscMixAddMono16Mono16,   tscMixAddMono16Mono8,
        tscMixAddMono8Stereo16,    tscMixAddMono8Stereo8,    tscMixAddMono8Mono16,    tscMixAddMono8Mono8};
    return routines[tscMixFormatIndex(targetFlags) * 4 + tscMixFormatIndex(sourceFlags)];
}

// Uses the same row and column order as tscMixAddRoutine, but calls the routine directly instead
// of returning it. Template arguments read target stereo, target 16-bit, source stereo, source
// 16-bit, so entry 9 is <false, true, true, false>.
int32_t tscMixInterpolated(int32_t count, uint32_t targetFlags, void* target, int32_t targetPosition,
                           TScAudioChannel* source, uint32_t sourceFlags, int32_t targetLength, int32_t pan) {
    static const TScInterpolateRoutine routines[16] = {
        interpolateLoop<true, true, true, true>,    interpolateLoop<true, true, true, false>,
        interpolateLoop<true, true, false, true>,   interpolateLoop<true, true, false, false>,
        interpolateLoop<true, false, true, true>,   interpolateLoop<true, false, true, false>,
        interpolateLoop<true, false, false, true>,  interpolateLoop<true, false, false, false>,
        interpolateLoop<false, true, true, true>,   interpolateLoop<false, true, true, false>,
        interpolateLoop<false, true, false, true>,  interpolateLoop<false, true, false, false>,
        interpolateLoop<false, false, true, true>,  interpolateLoop<false, false, true, false>,
        interpolateLoop<false, false, false, true>, interpolateLoop<false, false, false, false>,
    };
    const int32_t index = tscMixFormatIndex(targetFlags) * 4 + tscMixFormatIndex(sourceFlags);
    return routines[index](count, tscAudioSignMask(targetFlags), target, targetPosition, source, sourceFlags,
                           targetLength, pan);
}
