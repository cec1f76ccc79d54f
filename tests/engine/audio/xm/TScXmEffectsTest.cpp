// Notes, the volume column and every effect, one case a one-channel module at speed 3 whose
// channel is compared after every tick. Expected values are worked out by hand from the effect
// arithmetic: C-4 is period 7680 - 48 x 64 = 4608, one semitone 64 periods; a volume v at full
// envelope, fade and global volume 64 gives the target v x 64 x 10; steps at 22050 Hz come from
// an independent model of the period table (4608 -> 1553).
#include <string>

#include "tests/engine/audio/xm/XmTestSupport.h"

using namespace tsc_test;

namespace {

// Feeds short patterns to the player, renders one tick at a time and compares the channel with a
// hand-made list. At speed 3 entries 0 to 2 belong to row 0, 3 to 5 to row 1 and so on, so an
// entry's place tells whether an effect acts on the row or on the ticks after it. The small
// builders below let a table line state only what its effect changes and fill in the rest from a
// plain C-4. The tests after the table cover sample offsets, vibrato waveforms and the key-off
// fade, which need other modules or fields.
struct Tick {
    int32_t period;
    int32_t volume;
    int32_t panning;
    int32_t target;
    int32_t step;
    int64_t position = -1;  // 20.12 after the tick's frames; -1 not compared
};

// The cells fill the pattern from row 0 in channel 0. The ticks run on across rows and may stop in
// the middle of one: two rows with four ticks check only the start of the second row.
struct EffectCase {
    const char* name;
    std::vector<XmWriter::Cell> rows;
    std::vector<Tick> ticks;
};

// Positions are compared after the tick has been mixed, so a note that starts on a tick shows 441
// x 1553 = 684873 at its end, not 0. A retriggered note shows the same value again.
constexpr int64_t kTickAtC4 = int64_t(441) * 1553;  // frames of one tick at C-4, in 20.12
// Notes in cells count from 1, so 49 is note 48 of the period formula. Note 51 is two semitones
// higher: 4608 - 128 = 4480.
const XmWriter::Cell kNote{49, 1, 0, 0, 0};
const Tick kPlain{4608, 64, 128, 40960, 1553};

// Volume 0 is an empty volume column. A set volume is stored with 0x10 added, so 0x30 means 32.
XmWriter::Cell fx(uint8_t effect, uint8_t parameter, uint8_t volume = 0, uint8_t note = 49,
                  uint8_t instrument = 1) {
    return {note, instrument, volume, effect, parameter};
}
// Neither note nor instrument, so the running voice carries on and only the effect acts. This is
// how the cases test memories.
XmWriter::Cell later(uint8_t effect, uint8_t parameter, uint8_t volume = 0) {
    return {0, 0, volume, effect, parameter};
}
// The step comes before the volume here. The factor 640 holds only at global volume 64, which is
// why the global volume case spells out its ticks.
Tick at(int32_t period, int32_t step, int32_t volume = 64) {
    return {period, volume, 128, volume * 640, step};
}
Tick vol(int32_t volume) {
    return {4608, volume, 128, volume * 640, 1553};
}
Tick pan(int32_t panning) {
    return {4608, 64, panning, 40960, 1553};
}
// Works on a copy, so kPlain stays as it is, and switches on the position check for this tick.
Tick pos(Tick t, int64_t position) {
    t.position = position;
    return t;
}

class TScXmEffectsTest : public XmFixture {};

}  // namespace

TEST_F(TScXmEffectsTest, EveryEffectTickByTick) {
    // Some values traced. Arpeggio 037 goes up 3 and 7 semitones: 4608 - 192 = 4416 and 4608 - 448
    // = 4160. Porta 110 moves 16 x 4 = 64 on each tick but the row's first. Fine porta E12 moves 2
    // x 4 = 8 once, and E20 takes the 2 back from the shared memory. X12 moves by 2 without the
    // factor 4. H10 adds 2 to the global volume: 34 x 640 = 21760. R61 cuts 64 x 2 / 3 to 42, then
    // 28, 18, 12 and 8.
    const EffectCase cases[] = {
        {"arpeggio 037", {fx(0x0, 0x37)}, {kPlain, at(4416, 1847), at(4160, 2327)}},
        {"porta up 110", {fx(0x1, 0x10)}, {kPlain, at(4544, 1645), at(4480, 1743)}},
        {"porta down 208", {fx(0x2, 0x08)}, {kPlain, at(4640, 1509), at(4672, 1466)}},
        {"porta up memory",
         {fx(0x1, 0x10), later(0x1, 0x00)},
         {kPlain, at(4544, 1645), at(4480, 1743), at(4480, 1743), at(4416, 1847), at(4352, 1957)}},
        {"tone porta 310 to D-4",
         {kNote, fx(0x3, 0x10, 0, 51, 0)},
         {kPlain, kPlain, kPlain, pos(kPlain, 4 * kTickAtC4), at(4544, 1645), at(4480, 1743),
          at(4480, 1743)}},
        {"vibrato 448 stays on the next row",
         {fx(0x4, 0x48), later(0, 0)},
         {kPlain, kPlain, at(4632, 1520), kPlain, at(4653, 1491)}},
        {"volume slide A21 applies both nibbles", {fx(0xA, 0x21, 0x30)}, {vol(32), vol(33), vol(34)}},
        {"volume slide down to 0 and no further", {fx(0xA, 0x0F, 0x1A)}, {vol(10), vol(0), vol(0)}},
        {"tremolo 748", {fx(0x7, 0x48, 0x30)}, {vol(32), vol(32), vol(44)}},
        {"set panning 840", {fx(0x8, 0x40)}, {pan(64), pan(64), pan(64)}},
        {"set volume C20 and C50", {fx(0xC, 0x20), later(0xC, 0x50)}, {vol(32), vol(32), vol(32), vol(64)}},
        {"global volume G20 and slide H10 on the row only",
         {fx(0x10, 0x20), later(0x11, 0x10), later(0x11, 0x00)},
         {{4608, 64, 128, 20480, 1553},
          {4608, 64, 128, 20480, 1553},
          {4608, 64, 128, 20480, 1553},
          {4608, 64, 128, 21760, 1553},
          {4608, 64, 128, 21760, 1553},
          {4608, 64, 128, 21760, 1553},
          {4608, 64, 128, 23040, 1553}}},
        {"fine porta E12 then E20 with the shared memory",
         {fx(0xE, 0x12), later(0xE, 0x20)},
         {at(4600, 1564), at(4600, 1564), at(4600, 1564), kPlain}},
        {"fine volume EA3, EB2, EB0",
         {fx(0xE, 0xA3, 0x30), later(0xE, 0xB2), later(0xE, 0xB0)},
         {vol(35), vol(35), vol(35), vol(33), vol(33), vol(33), vol(31)}},
        {"note cut EC1", {fx(0xE, 0xC1)}, {kPlain, vol(0), vol(0)}},
        {"note delay ED1", {fx(0xE, 0xD1)}, {{0, 0, 0, 0, 0}, pos(kPlain, kTickAtC4), kPlain}},
        {"retrig E92",
         {fx(0xE, 0x92)},
         {pos(kPlain, kTickAtC4), pos(kPlain, 2 * kTickAtC4), pos(kPlain, kTickAtC4)}},
        {"key off without a volume envelope", {kNote, {97, 0, 0, 0, 0}}, {kPlain, kPlain, kPlain, vol(0)}},
        {"key off K05 at once", {kNote, later(20, 0x05)}, {kPlain, kPlain, kPlain, vol(0)}},
        {"multi retrig R12",
         {fx(27, 0x12)},
         {pos(kPlain, kTickAtC4), pos(kPlain, 2 * kTickAtC4), pos(vol(63), kTickAtC4)}},
        {"multi retrig R61 takes two thirds",
         {fx(27, 0x61), later(27, 0x00)},
         {vol(64), vol(42), vol(28), vol(18), vol(12), vol(8)}},
        {"tremor T11",
         {fx(29, 0x11), later(29, 0x00), later(29, 0x00)},
         {vol(64), vol(64), vol(64), vol(0), vol(0), vol(0), vol(64)}},
        {"panning slide P21 applies both nibbles", {fx(25, 0x21)}, {pan(128), pan(129), pan(130)}},
        {"extra fine porta X12, X23",
         {fx(33, 0x12), later(33, 0x23)},
         {at(4606, 1556), at(4606, 1556), at(4606, 1556), at(4609, 1552)}},
        {"instrument without a note resets the volume, not the sample",
         {fx(0xC, 0x10), {0, 1, 0, 0, 0}},
         {vol(16), vol(16), vol(16), pos(vol(64), 4 * kTickAtC4)}},
        {"volume column 6x slides down each tick", {fx(0, 0, 0x62)}, {vol(64), vol(62), vol(60)}},
        {"volume column 7x slides up each tick",
         {fx(0, 0, 0x30), later(0, 0, 0x73)},
         {vol(32), vol(32), vol(32), vol(32), vol(35), vol(38)}},
        {"volume column 8x and 9x on the row",
         {fx(0, 0, 0x84), later(0, 0, 0x95)},
         {vol(60), vol(60), vol(60), vol(64), vol(64), vol(64)}},
        {"volume column Cx, Dx and Ex",
         {fx(0, 0, 0xC4), later(0, 0, 0xD3), later(0, 0, 0xE5)},
         {pan(64), pan(64), pan(64), pan(61), pan(61), pan(61), pan(66)}},
        {"volume column Ax speed and Bx depth",
         {fx(0, 0, 0xA4), later(0, 0, 0xB8)},
         {kPlain, kPlain, kPlain, kPlain, kPlain, at(4632, 1520)}},
        {"volume column Fx tone porta",
         {kNote, {51, 0, 0xF1, 0, 0}},
         {kPlain, kPlain, kPlain, kPlain, at(4544, 1645), at(4480, 1743)}},
    };
    // Each case gets its own module and player, so no effect memory, vibrato position or volume
    // leaks into the next.
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One channel, eight rows, speed 3. The longest case lists seven ticks and so ends in its
        // third row, well before the pattern does.
        XmWriter::Module m = xmModule(1, 8, 3);
        for (size_t row = 0; row < c.rows.size(); ++row) m.patterns[0].at(int32_t(row), 0) = c.rows[row];
        std::unique_ptr<TScXmPlayer> player = load(m);
        ASSERT_TRUE(loaded);
        // Points into the player and shows its live state, so one fetch serves all the ticks.
        const TScXmChannel* ch = player->getXmChannel(0);
        for (size_t t = 0; t < c.ticks.size(); ++t) {
            SCOPED_TRACE("tick " + std::to_string(t));
            tick(player.get());
            const Tick& e = c.ticks[t];
            EXPECT_EQ(ch->period, e.period);
            EXPECT_EQ(ch->volume, e.volume);
            EXPECT_EQ(ch->panning, e.panning);
            EXPECT_EQ(ch->targetVolume.raw(), e.target);
            EXPECT_EQ(ch->step, e.step);
            // Only negative values mean "not compared"; an expected position of 0 would be
            // checked.
            if (e.position >= 0) {
                EXPECT_EQ(ch->position, e.position);
            }
        }
    }
}

TEST_F(TScXmEffectsTest, SampleOffsetWithoutMemory) {
    XmWriter::Module m = xmModule(1, 8, 3);
    // The parameter counts 256 frames: 2 gives 512, which is 512 x 4096 in 20.12.
    m.patterns[0].at(0, 0) = fx(0x9, 0x02);
    m.patterns[0].at(1, 0) = fx(0x9, 0x00);  // no memory: from the start
    m.patterns[0].at(2, 0) = fx(0x9, 0x10);  // 4096 frames: past the 4000-frame sample
    std::unique_ptr<TScXmPlayer> player = load(m);
    ASSERT_TRUE(loaded);
    const TScXmChannel* ch = player->getXmChannel(0);
    tick(player.get());
    EXPECT_EQ(ch->position, 512 * 4096 + kTickAtC4);
    // Three ticks lead from the first tick of one row to the first tick of the next.
    for (int32_t i = 0; i < 3; ++i) tick(player.get());
    EXPECT_EQ(ch->position, kTickAtC4);
    for (int32_t i = 0; i < 3; ++i) tick(player.get());
    // An offset past the sample's end switches the channel off; the start is not pulled back into
    // the sample.
    EXPECT_FALSE(ch->active);
}

TEST_F(TScXmEffectsTest, VibratoWaveformsPerChannel) {
    // Three channels with vibrato 4x8 (depth 32) on sine, ramp and square.
    XmWriter::Module m = xmModule(3, 4, 3);
    for (uint8_t c = 0; c < 3; ++c) {
        // The loop number is both the channel and the waveform: 0 sine, 1 ramp, 2 square. The
        // choice needs a row of its own because a cell holds one effect.
        m.patterns[0].at(0, c) = fx(0xE, uint8_t(0x40 | c));
        m.patterns[0].at(1, c) = fx(0x4, 0x48, 0, 0, 0);
    }
    std::unique_ptr<TScXmPlayer> player = load(m);
    ASSERT_TRUE(loaded);
    // Three ticks for the row that picks the waveform, then three of the vibrato row. The first of
    // these does not move the vibrato, so the last one is at position 4.
    for (int32_t i = 0; i < 6; ++i) tick(player.get());
    // Position 0 on the first tick, 4 on the second: sine 97, ramp -191, square -255.
    EXPECT_EQ(player->getXmChannel(0)->period, 4608 + ((32 * 97) >> 7));
    // The shift rounds down, also below zero: -6112 / 128 = -47.75 becomes -48, so the period is
    // 4560.
    EXPECT_EQ(player->getXmChannel(1)->period, 4608 + ((32 * -191) >> 7));
    // Here -63.75 becomes -64, which gives 4544.
    EXPECT_EQ(player->getXmChannel(2)->period, 4608 + ((32 * -255) >> 7));
}

TEST_F(TScXmEffectsTest, KeyOffWithAnEnvelopeFadesOut) {
    XmWriter::Module m = xmModule(1, 8, 3);
    // Level 64 throughout, so the envelope itself changes no volume. Its being on is what makes
    // the key-off fade the note; the table above has the case without one, where the volume drops
    // to 0 at once.
    m.instruments[0].volume = {{{0, 64}, {100, 64}}, 0, 0, 0, TSC_XM_ENVELOPE_ON};
    m.instruments[0].fadeout = 4096;  // 8192 of 65536 off every tick
    m.patterns[0].at(0, 0) = kNote;
    // Note 97 is the key-off.
    m.patterns[0].at(1, 0) = {97, 0, 0, 0, 0};
    std::unique_ptr<TScXmPlayer> player = load(m);
    ASSERT_TRUE(loaded);
    const TScXmChannel* ch = player->getXmChannel(0);
    for (int32_t i = 0; i < 3; ++i) tick(player.get());
    EXPECT_EQ(ch->targetVolume.raw(), 40960);
    // The fade already counts on the key-off's own tick: i = 1 gives 57344 and a target of 40960 x
    // 7 / 8 = 35840. After eight ticks both are 0.
    for (int32_t i = 1; i <= 8; ++i) {
        tick(player.get());
        EXPECT_EQ(ch->fadeLevel.raw(), 65536 - i * 8192);
        EXPECT_EQ(ch->targetVolume.raw(), (40960 * (8 - i)) / 8);
    }
    // The fade acts on the target only; the channel's own volume keeps its value.
    EXPECT_EQ(ch->volume, 64);
}
