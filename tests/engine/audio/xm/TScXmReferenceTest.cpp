// The XM player side by side with libxmp (linear interpolation, no DSP, FT2 mode, its stereo
// output added up against this player's mono) on writer-made
// modules that keep clear of this player's deliberate differences (no E3, E6 or auto-vibrato, no
// vibrato, 9xx, H, K, P or volume-column pan slides, breaks below 10, one nibble per slide, no
// notes on delayed rows, global volume up to 64). Sequencing must agree at every tick; channel
// volumes and pans within a tolerance; the sound by its loudness over 10 ms windows and by
// correlation, never sample by sample (ramps and pitch rounding differ).
#include <xmp.h>

#include <algorithm>
#include <cmath>

#include "tests/engine/audio/xm/XmTestSupport.h"

using namespace tsc_test;

namespace {

constexpr int32_t kRate = 22050;

struct Reference {
    explicit Reference(const std::vector<uint8_t>& bytes) {
        context = xmp_create_context();
        loaded = xmp_load_module_from_memory(context, bytes.data(), long(bytes.size())) == 0;
        if (!loaded)
            return;
        started = xmp_start_player(context, kRate, 0) == 0;
        xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
        xmp_set_player(context, XMP_PLAYER_DSP, 0);
        xmp_set_player(context, XMP_PLAYER_MODE, XMP_MODE_FT2);
    }
    ~Reference() {
        if (started)
            xmp_end_player(context);
        if (loaded)
            xmp_release_module(context);
        xmp_free_context(context);
    }
    // One tick; its frames, left and right added, are appended to `out`.
    xmp_frame_info tick(std::vector<int32_t>* out) {
        xmp_frame_info info{};
        xmp_play_frame(context);
        xmp_get_frame_info(context, &info);
        const int16_t* frames = static_cast<const int16_t*>(info.buffer);
        for (int32_t i = 0; out && i < info.buffer_size / 4; ++i)
            out->push_back(frames[2 * i] + frames[2 * i + 1]);
        return info;
    }
    xmp_context context;
    bool loaded = false;
    bool started = false;
};

// A looping square wave of 32 frames, a 16-bit saw with an envelope, a triangle.
void addInstruments(XmWriter::Module* m) {
    m->instruments.clear();
    XmWriter::Sample square = xmSample(64, [](int32_t i) { return (i / 16) % 2 ? 60 : -60; });
    square.loop = 1;
    square.loopLength = 64;
    square.volume = 48;
    m->instruments.push_back(xmInstrument(square));
    XmWriter::Sample saw = xmSample(
        6000, [](int32_t i) { return (i % 50) * 600 - 15000; }, true);
    saw.loop = 1;
    saw.loopStart = 1000;
    saw.loopLength = 5000;
    XmWriter::Instrument enveloped = xmInstrument(saw);
    enveloped.volume = {
        {{0, 64}, {10, 32}, {40, 48}, {80, 0}}, 2, 0, 0, TSC_XM_ENVELOPE_ON | TSC_XM_ENVELOPE_SUSTAIN};
    enveloped.fadeout = 1024;
    m->instruments.push_back(enveloped);
    XmWriter::Sample triangle = xmSample(40, [](int32_t i) { return (i < 20 ? i : 40 - i) * 5 - 50; });
    triangle.loop = 1;
    triangle.loopStart = 0;
    triangle.loopLength = 40;
    m->instruments.push_back(xmInstrument(triangle));
}

double rms(const std::vector<double>& v, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += v[i] * v[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

class TScXmReferenceTest : public XmFixture {};

}  // namespace

TEST_F(TScXmReferenceTest, SequencingAgreesAtEveryTick) {
    XmWriter::Module m = xmModule(2, 16, 6);
    m.orders = {0, 1, 2, 1};
    m.patterns.clear();
    for (int32_t i = 0; i < 3; ++i) m.patterns.emplace_back(16, 2);
    m.patterns[0].at(2, 0) = {0, 0, 0, 0xF, 0x03};  // speed 3
    m.patterns[0].at(5, 1) = {0, 0, 0, 0xF, 0x96};  // BPM 150
    m.patterns[0].at(7, 0) = {0, 0, 0, 0xE, 0xE2};  // row played three times
    m.patterns[0].at(9, 1) = {0, 0, 0, 0xD, 0x04};  // to row 4 of order 1
    m.patterns[1].at(6, 0) = {0, 0, 0, 0xB, 0x02};  // to order 2
    m.patterns[2].at(3, 1) = {0, 0, 0, 0xF, 0x05};
    m.patterns[2].at(8, 0) = {0, 0, 0, 0xF, 0x40};   // BPM 64
    m.patterns[2].at(10, 0) = {0, 0, 0, 0xD, 0x00};  // to order 3 row 0
    m.patterns[1].at(1, 0) = {49, 1, 0, 0, 0};
    const std::vector<uint8_t> bytes = XmWriter::write(m);
    Reference reference(bytes);
    ASSERT_TRUE(reference.loaded && reference.started);
    std::unique_ptr<TScXmPlayer> player = load(bytes);
    ASSERT_TRUE(loaded);
    for (int32_t t = 0; t < 300; ++t) {
        SCOPED_TRACE("tick " + std::to_string(t));
        const xmp_frame_info info = reference.tick(nullptr);
        tick(player.get());
        ASSERT_EQ(player->getPlayedOrder(), info.pos);
        ASSERT_EQ(player->getPlayedPattern(), info.pattern);
        ASSERT_EQ(player->getPlayedRow(), info.row);
        ASSERT_EQ(player->getTick(), info.frame % info.speed);  // libxmp counts on through delayed rows
        ASSERT_EQ(player->getSpeed(), info.speed);
        ASSERT_EQ(player->getBpm(), info.bpm);
    }
}

TEST_F(TScXmReferenceTest, SoundAgrees) {
    XmWriter::Module m = xmModule(4, 32, 6);
    addInstruments(&m);
    m.orders = {0, 1};
    m.patterns.emplace_back(32, 4);
    XmWriter::Pattern& a = m.patterns[0];
    XmWriter::Pattern& b = m.patterns[1];
    // Notes come often: this player's 20.12 steps round the pitch down by up to 1/step, and
    // the phase drift that builds up over a long note is not what is compared.
    for (int32_t row = 0; row < 32; row += 2) {
        a.at(row, 0) = {uint8_t(49 + (row / 2) % 5 * 2), 1, 0, 0, 0};
        b.at(row, 0) = {uint8_t(56 - (row / 2) % 3 * 3), 1, uint8_t(0x20 + row), 0, 0};
        a.at(row + 1, 2) = {uint8_t(61 + (row / 2) % 4), 3, 0x40, 0, 0};
        b.at(row + 1, 2) = {uint8_t(56 + (row / 8)), 3, 0, 0xA, 0x04};
    }
    for (int32_t row = 0; row < 32; row += 4) {
        a.at(row, 1) = {uint8_t(49 + row / 4), 2, 0, 0, 0};
        a.at(row + 3, 1) = {97, 0, 0, 0, 0};  // key off: past the sustain, then the fadeout
        b.at(row, 1) = {uint8_t(53 - row / 8), 2, uint8_t(0x30 + row), 0, 0};
        a.at(row + 2, 3) = {uint8_t(49 + row / 8), 1, 0, 0x8, uint8_t(0x20 + row * 4)};
        a.at(row + 3, 3) = {uint8_t(44 + row / 8), 0, 0, 0x3, 0x10};
        b.at(row + 2, 3) = {uint8_t(51 + row / 8), 1, 0, 0, 0};
    }
    a.at(1, 1) = {0, 0, 0, 0x1, 0x08};
    a.at(2, 1) = {0, 0, 0, 0x1, 0x00};
    a.at(13, 1) = {0, 0, 0, 0xA, 0x30};
    b.at(1, 1) = {0, 0, 0, 0x2, 0x04};
    b.at(13, 1) = {0, 0, 0, 0xC, 0x10};
    b.at(16, 1) = {37, 2, 0, 0xE, 0x13};
    b.at(26, 1) = {0, 0, 0, 0xE, 0xC3};
    a.at(24, 3) = {0, 0, 0, 0x10, 0x30};  // global volume 48
    b.at(4, 3) = {0, 0, 0, 0x10, 0x40};
    const std::vector<uint8_t> bytes = XmWriter::write(m);
    Reference reference(bytes);
    ASSERT_TRUE(reference.loaded && reference.started);
    std::unique_ptr<TScXmPlayer> player = load(bytes, float(kRate), kXmMono16);
    ASSERT_TRUE(loaded);

    std::vector<int32_t> theirs;
    std::vector<int16_t> ours;
    const int32_t ticks = 2 * 32 * 6;
    for (int32_t t = 0; t < ticks; ++t) {
        SCOPED_TRACE("tick " + std::to_string(t));
        const xmp_frame_info info = reference.tick(&theirs);
        const int32_t frames = info.buffer_size / 4;
        const std::vector<int16_t> piece = render(player.get(), frames);
        ours.insert(ours.end(), piece.begin(), piece.end());
        ASSERT_EQ(player->getPlayedRow(), info.row);
        for (int32_t c = 0; c < 4; ++c) {
            SCOPED_TRACE("channel " + std::to_string(c));
            const TScXmChannel* ch = player->getXmChannel(c);
            const xmp_channel_info& x = info.channel_info[c];
            // libxmp reports the channel volume with the envelope, fadeout and global volume applied.
            if (ch->active && x.volume > 0) {
                const double volume = double(ch->volume) * ch->volumeEnvelopeValue.raw() / 65536.0 *
                                      ch->fadeLevel.raw() / 65536.0 * player->getGlobalVolume() / 64.0;
                EXPECT_NEAR(volume, x.volume, 2.5);
                EXPECT_NEAR(ch->finalPan, x.pan, 2.0);
            }
        }
    }
    ASSERT_EQ(ours.size(), theirs.size());

    const std::vector<double> x(ours.begin(), ours.end()), y(theirs.begin(), theirs.end());
    const double level = rms(y, 0, y.size());
    ASSERT_GT(rms(x, 0, x.size()), 100.0);
    const double scale = level / rms(x, 0, x.size());  // the gains differ; the shapes must not

    // Loudness over 10 ms windows.
    const size_t window = kRate / 100;
    std::vector<double> ours10, theirs10;
    double worst = 0.0, total = 0.0;
    for (size_t from = 0; from + window <= x.size(); from += window) {
        ours10.push_back(rms(x, from, from + window) * scale);
        theirs10.push_back(rms(y, from, from + window));
        const double difference = std::fabs(ours10.back() - theirs10.back()) / level;
        worst = std::max(worst, difference);
        total += difference;
    }
    EXPECT_GT(correlation(ours10, theirs10), 0.99);
    EXPECT_LT(total / double(ours10.size()), 0.05);
    EXPECT_LT(worst, 0.25);

    // The waveforms, as a whole and over 100 ms windows.
    EXPECT_GT(correlation(x, y), 0.9);
    std::vector<double> windows;
    for (size_t from = 0; from + 10 * window <= x.size(); from += 10 * window) {
        const std::vector<double> xs(x.begin() + long(from), x.begin() + long(from + 10 * window));
        const std::vector<double> ys(y.begin() + long(from), y.begin() + long(from + 10 * window));
        windows.push_back(correlation(xs, ys));
    }
    std::sort(windows.begin(), windows.end());
    EXPECT_GT(windows[windows.size() / 2], 0.9);
    EXPECT_GT(windows[windows.size() / 10], 0.75);
}
