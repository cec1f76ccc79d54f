// The per-tick channel update and the per-frame synthesis. Expected frames follow the mixing
// formula by hand: a note's first tick ramps the running volume from 0 by 40960 / 32 = 1280 per
// frame, then v = (running x sample x 256) >> 16 for 8-bit data into a 16-bit output.
#include <algorithm>

#include "tests/engine/audio/xm/XmTestSupport.h"

using namespace tsc_test;

namespace {

class TScXmSynthesisTest : public XmFixture {
protected:
    // One channel playing `sample` from C-4 (or `note`) on row 0, rendered mono at `rate`.
    std::unique_ptr<TScXmPlayer> play(const XmWriter::Sample& sample, float rate, uint8_t note = 49,
                                      uint32_t flags = kXmMono16) {
        XmWriter::Module m = xmModule(1, 4);
        m.instruments[0] = xmInstrument(sample);
        m.patterns[0].at(0, 0) = {note, 1, 0, 0, 0};
        return load(m, rate, flags);
    }
    static int32_t ramped(int32_t frame, int32_t value) {
        return int32_t((int64_t(std::min(frame, 32) * 1280) * (value * 256)) >> 16);
    }
};

}  // namespace

TEST_F(TScXmSynthesisTest, PeriodsAndSteps) {
    // Entries from an independent high-precision computation of floor(535232 x 2^(-i / 768)).
    EXPECT_EQ(TScXmPlayer::getPeriodTableEntry(0), 0x82AC0u);
    EXPECT_EQ(TScXmPlayer::getPeriodTableEntry(1), 0x828DDu);
    EXPECT_EQ(TScXmPlayer::getPeriodTableEntry(383), 378807u);
    EXPECT_EQ(TScXmPlayer::getPeriodTableEntry(384), 378466u);
    EXPECT_EQ(TScXmPlayer::getPeriodTableEntry(767), 267857u);
    EXPECT_EQ(TScXmPlayer::getLinearPeriod(48, 0), 4608);
    EXPECT_EQ(TScXmPlayer::getLinearPeriod(48, -16), 4616);
    EXPECT_EQ(TScXmPlayer::getLinearPeriod(48, 15), 4601);
    EXPECT_EQ(TScXmPlayer::getLinearPeriod(48, -1), 4609);
    EXPECT_EQ(TScXmPlayer::periodToStep(4608, 22050.0f), 1553);  // 8363 / 22050 x 4096
    EXPECT_EQ(TScXmPlayer::periodToStep(4608, 8363.0f), 4096);
    EXPECT_EQ(TScXmPlayer::periodToStep(3840, 8363.0f), 8192);  // an octave up doubles
    EXPECT_EQ(TScXmPlayer::periodToStep(768 * 32, 8363.0f), 0);
    EXPECT_EQ(TScXmPlayer::periodToStep(-64, 8363.0f), 0);  // taken as unsigned: far past 32 octaves
}

TEST_F(TScXmSynthesisTest, WaveformTables) {
    TScXmPlayer player(22050.0f, kXmStereo16, 0);
    const int16_t* sine = player.getWaveform(0);
    const int16_t* ramp = player.getWaveform(1);
    const int16_t* square = player.getWaveform(2);
    EXPECT_EQ(player.getWaveform(3), square);
    EXPECT_EQ(player.getWaveform(4), sine);  // bit 2 only keeps the position
    const int16_t quarter[17] = {0,   24,  49,  74,  97,  120, 141, 161, 180,
                                 197, 212, 224, 235, 244, 250, 253, 255};
    for (int32_t k = 0; k <= 16; ++k) {
        EXPECT_EQ(sine[k], quarter[k]);
        EXPECT_EQ(sine[32 - k], k == 0 ? 0 : quarter[k]);
        EXPECT_EQ(sine[32 + k], -quarter[k]);
    }
    EXPECT_EQ(ramp[0], -255);
    EXPECT_EQ(ramp[1], -239);
    EXPECT_EQ(ramp[16], 0);
    EXPECT_EQ(ramp[31], 239);
    EXPECT_EQ(ramp[32], -255);
    EXPECT_EQ(square[31], -255);
    EXPECT_EQ(square[32], 255);
}

TEST_F(TScXmSynthesisTest, OneShotSampleEndsAfterItsLastFrame) {
    // Step 4096 at 8363 Hz: one sample frame per output frame.
    std::unique_ptr<TScXmPlayer> player = play(xmSample(100, [](int32_t i) { return i - 50; }), 8363.0f);
    ASSERT_TRUE(loaded);
    const std::vector<int16_t> out = render(player.get(), 200);
    for (int32_t n = 0; n < 100; ++n) ASSERT_EQ(out[n], ramped(n, n - 50)) << n;
    for (int32_t n = 100; n < 200; ++n) ASSERT_EQ(out[n], 0) << n;
    EXPECT_FALSE(player->getXmChannel(0)->active);
}

TEST_F(TScXmSynthesisTest, EightBitUnsignedOutput) {
    std::unique_ptr<TScXmPlayer> player =
        play(xmSample(100, [](int32_t i) { return i - 50; }), 8363.0f, 49, 0);
    ASSERT_TRUE(loaded);
    std::vector<uint8_t> out(100);
    player->render(out.data(), 100, 0, 100);
    for (int32_t n = 0; n < 100; ++n)
        ASSERT_EQ(out[n], uint8_t(int8_t((int64_t(std::min(n, 32) * 1280) * (n - 50)) >> 16) ^ 0x80)) << n;
}

TEST_F(TScXmSynthesisTest, LoopsStayInsideForAnyStep) {
    struct Case {
        const char* name;
        uint8_t loop;
        uint32_t start, length;
        uint8_t note;
        std::vector<int32_t> frames;  // sample frames played, in order
    };
    std::vector<int32_t> pingPong;
    for (int32_t i = 0; i <= 19; ++i) pingPong.push_back(i);
    for (int32_t k = 0; k < 2; ++k) {
        for (int32_t i = 19; i >= 10; --i) pingPong.push_back(i);  // the end frame twice
        for (int32_t i = 11; i <= 19; ++i) pingPong.push_back(i);  // the start frame once
    }
    const Case cases[] = {
        {"ping-pong 10..19, step 1", 2, 10, 10, 49, pingPong},
        // Step 4 (C-6 at 8363 Hz) over a loop of 3 frames.
        {"forward 10..12, step 4", 1, 10, 3, 73, {0, 4, 8, 12, 10, 11, 12, 10, 11, 12, 10}},
        {"ping-pong 10..12, step 4", 2, 10, 3, 73, {0, 4, 8, 12, 11, 10, 11, 12, 12, 11, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmWriter::Sample s = xmSample(30, [](int32_t i) { return i * 2; });
        s.loop = c.loop;
        s.loopStart = c.start;
        s.loopLength = c.length;
        std::unique_ptr<TScXmPlayer> player = play(s, 8363.0f, c.note);
        ASSERT_TRUE(loaded);
        const std::vector<int16_t> out = render(player.get(), int32_t(c.frames.size()));
        for (size_t n = 0; n < c.frames.size(); ++n)
            ASSERT_EQ(out[n], ramped(int32_t(n), c.frames[n] * 2)) << n;
    }
}

TEST_F(TScXmSynthesisTest, RampReachesTheTargetOver32FramesAcrossRenderCalls) {
    std::unique_ptr<TScXmPlayer> player = play(xmSample(1000, [](int32_t) { return 64; }), 22050.0f);
    ASSERT_TRUE(loaded);
    std::vector<int16_t> out = render(player.get(), 20);
    const std::vector<int16_t> rest = render(player.get(), 20);
    out.insert(out.end(), rest.begin(), rest.end());
    for (int32_t n = 0; n < 40; ++n) EXPECT_EQ(out[n], std::min(n, 32) * 320) << n;
    EXPECT_EQ(player->getXmChannel(0)->runningVolume.raw(), 40960);
}

TEST_F(TScXmSynthesisTest, SustainHoldsTheEnvelopeUntilKeyOff) {
    XmWriter::Module m = xmModule(1, 4);
    m.instruments[0].volume = {
        {{0, 64}, {4, 32}, {8, 0}}, 1, 0, 0, TSC_XM_ENVELOPE_ON | TSC_XM_ENVELOPE_SUSTAIN};
    m.patterns[0].at(0, 0) = {49, 1, 0, 0, 0};
    m.patterns[0].at(1, 0) = {97, 0, 0, 0, 0};
    std::unique_ptr<TScXmPlayer> player = load(m);
    ASSERT_TRUE(loaded);
    // y x 1024 along 64, 56, 48, 40, 32 (held until the key off on tick 7), then 24, 16, 8, 0.
    const int32_t expected[] = {65536, 57344, 49152, 40960, 32768, 32768, 32768, 24576, 16384, 8192, 0, 0};
    for (int32_t value : expected) {
        tick(player.get());
        EXPECT_EQ(player->getXmChannel(0)->volumeEnvelopeValue.raw(), value);
        EXPECT_EQ(player->getXmChannel(0)->targetVolume.raw(), int32_t((int64_t(value) * 40960) >> 16));
    }
}

TEST_F(TScXmSynthesisTest, FinalPan) {
    struct Case {
        uint8_t effect;
        uint8_t parameter;
        uint16_t envelope;  // the panning envelope's one value
        int32_t finalPan;
    };
    const Case cases[] = {
        {0x8, 0x00, 64, 0},    // 0 + ((32 x 0) >> 5)
        {0x0, 0x00, 64, 255},  // 128 + ((32 x 128) >> 5) = 256, clamped
        {0x8, 0xC0, 16, 160},  // 192 + ((-16 x 64) >> 5) = 160
        {0x8, 0x40, 48, 96},   // 64 + ((16 x 64) >> 5)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finalPan);
        XmWriter::Module m = xmModule(1, 4);
        m.instruments[0].panning = {{{0, c.envelope}}, 0, 0, 0, TSC_XM_ENVELOPE_ON};
        m.patterns[0].at(0, 0) = {49, 1, 0, c.effect, c.parameter};
        std::unique_ptr<TScXmPlayer> player = load(m);
        ASSERT_TRUE(loaded);
        const std::vector<int16_t> out = render(player.get(), 100);
        EXPECT_EQ(player->getXmChannel(0)->finalPan, c.finalPan);
        // Stereo: left takes 255 - pan, right pan, of each frame's value.
        const int32_t left = out[2 * 99], right = out[2 * 99 + 1];
        EXPECT_LE(std::abs(left * c.finalPan - right * (255 - c.finalPan)), 255 * 2);
    }
}
