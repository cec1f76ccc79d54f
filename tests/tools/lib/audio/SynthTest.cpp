// The synthesiser: envelopes, oscillators, filters, noise and seamless loops, measured on the frames
// it makes; the WAV files it writes read back by the engine and by Python's wave module; and the
// recipe compiler with the errors that name the file and key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioSample.h"
#include "tests/engine/core/FileTestSupport.h"
#include "tools/lib/audio/SoundSource.h"
#include "tools/lib/audio/Synth.h"

using namespace tsc_tools;
using tsc_test::Bytes;
using tsc_test::ScratchFileSystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Frames per second, used to turn seconds into frame positions. The helpers leave a sound's rate
// at its default, which has to equal this value for the expected counts to hold.
constexpr int32_t kRate = 22050;

// A voice of steady pitch, since both ends of the glide are the same. Fields not set here keep
// their defaults; for noise, hz is the number of new values a second, with 0 giving white noise.
SynthVoice tone(SynthWave wave, double hz, double level = 1.0) {
    SynthVoice v;
    v.wave = wave;
    v.pitchFrom = v.pitchTo = hz;
    v.level = level;
    return v;
}

// A peak of 0 switches the final scaling off, so the voices' own levels can be measured; any other
// peak used here sets the loudest frame.
SynthSound soundOf(double seconds, std::vector<SynthVoice> voices, double peak = 0.8) {
    SynthSound s;
    s.length = seconds;
    s.peak = peak;
    s.voices = std::move(voices);
    return s;
}

std::vector<int16_t> render(const SynthSound& sound) {
    SynthSamples out;
    std::string error;
    // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
    // value. After a failure the test goes on with whatever frames there are.
    EXPECT_TRUE(synthesise(sound, &out, &error)) << error;
    return out.frames;
}

double rms(const std::vector<int16_t>& f, size_t from = 0, size_t to = SIZE_MAX) {
    // The default end of SIZE_MAX is cut to the number of frames. An empty range gives 0 instead
    // of a division by zero.
    to = std::min(to, f.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(f[i]) * double(f[i]);
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// Sign changes per second between two frames, which for a plain wave is twice its pitch.
double crossingsPerSecond(const std::vector<int16_t>& f, size_t from, size_t to) {
    // Zero counts as positive, so a wave that passes through an exact zero adds one change and not
    // two. The caller must keep from below to and to within the frames. A 441 Hz sine gives about
    // 882.
    int32_t changes = 0;
    for (size_t i = from + 1; i < to; ++i) changes += (f[i - 1] < 0) != (f[i] < 0) ? 1 : 0;
    return double(changes) * kRate / double(to - from);
}

// Returns the largest difference between neighbouring frames. The subtraction is done in int, so
// even a swing from -32768 to 32767 fits.
int32_t largestStep(const std::vector<int16_t>& f, size_t from, size_t to) {
    int32_t step = 0;
    for (size_t i = from + 1; i < to; ++i) step = std::max(step, std::abs(f[i] - f[i - 1]));
    return step;
}

}  // namespace

TEST(SynthEnvelope, RisesDecaysHoldsAndReleases) {
    // Attack lasts 0.1 s, decay 0.2 s down to the level 0.5, and release the last 0.2 s of the
    // voice. At 0.2 s half the decay is left: 0.5 + 0.5 x 0.5 x 0.5 = 0.625. At 0.9 s of 1.0 half
    // the release is left: 0.5 x 0.25 = 0.125. In the voice of 0.15 s the attack has reached 0.75
    // when the release begins, and at 0.1 s two thirds of it are left, giving 0.75 x 4 / 9 = 1 /
    // 3.
    const SynthEnvelope e{0.1, 0.2, 0.5, 0.2};
    // Attack in a straight line, decay and release in squared curves: 1 - (1 - s) x, x = left^2.
    const struct {
        double t, length, level;
    } cases[] = {
        {-0.1, 1.0, 0.0},
        {0.0, 1.0, 0.0},
        {0.05, 1.0, 0.5},
        {0.1, 1.0, 1.0},
        {0.2, 1.0, 0.625},
        {0.3, 1.0, 0.5},
        {0.8, 1.0, 0.5},
        {0.9, 1.0, 0.125},
        {1.0, 1.0, 0.0},
        // A voice shorter than its envelope: the release takes its second half, from 0.075 s.
        {0.05, 0.15, 0.5},
        {0.1, 0.15, 0.75 * (2.0 / 3.0) * (2.0 / 3.0)},
    };
    // Times before the start and at the very end must give silence, so a voice neither begins
    // early nor ends with a remainder.
    for (const auto& c : cases) EXPECT_NEAR(e.at(c.t, c.length), c.level, 1e-9) << c.t << " of " << c.length;
}

TEST(synthesise, AToneIsItsFormulaAndThePeakScalesIt) {
    // Without a peak the level stays: 0.5 of full scale.
    const std::vector<int16_t> raw = render(soundOf(0.05, {tone(SynthWave::SINE, 441.0, 0.5)}, 0.0));
    // Rounded to the nearest frame: 1102.5 frames make 1103.
    ASSERT_EQ(raw.size(), 1103u);
    // Each frame is compared with the formula, so a wrong starting phase or a drift in pitch would
    // show; the tolerance of one step leaves room for rounding to 16 bits.
    for (size_t n = 0; n < raw.size(); ++n)
        ASSERT_NEAR(raw[n], 0.5 * 32767.0 * std::sin(2.0 * kPi * 441.0 * double(n) / kRate), 1.0) << n;

    // The voice's level of 0.3 must not matter once a peak is set: the loudest frame becomes 0.6 x
    // 32767 = 19660.2, rounded to 19660, for each wave. The crossing count of 600 a second is 120
    // changes in 0.2 s, with room for about two more or fewer.
    for (SynthWave wave : {SynthWave::SINE, SynthWave::SQUARE, SynthWave::TRIANGLE, SynthWave::SAW}) {
        const std::vector<int16_t> f = render(soundOf(0.2, {tone(wave, 300.0, 0.3)}, 0.6));
        int32_t loudest = 0;
        for (int16_t v : f) loudest = std::max(loudest, std::abs(int32_t(v)));
        EXPECT_EQ(loudest, std::lround(0.6 * 32767.0)) << int(wave);
        // Every wave shape swings through zero twice a period.
        EXPECT_NEAR(crossingsPerSecond(f, 0, f.size()), 600.0, 12.0) << int(wave);
    }
}

TEST(synthesise, PitchGlidesAndFiltersShapeTheSound) {
    // No glide time is set at first, so the pitch takes the whole second to climb two octaves from
    // 200 to 800 Hz.
    SynthVoice glide = tone(SynthWave::SAW, 200.0);
    glide.pitchTo = 800.0;
    const std::vector<int16_t> slow = render(soundOf(1.0, {glide}));
    // Equal ratios in equal times: 200 x 4^0.05 near the start, 200 x 4^0.95 near the end.
    EXPECT_NEAR(crossingsPerSecond(slow, 0, kRate / 10), 2.0 * 200.0 * std::pow(4.0, 0.05), 25.0);
    // The window covers the last tenth of a second, whose middle is at 0.95 s: 200 x 4^0.95 is
    // about 746 Hz, or 1493 crossings a second.
    EXPECT_NEAR(crossingsPerSecond(slow, kRate * 9 / 10, kRate), 2.0 * 200.0 * std::pow(4.0, 0.95), 25.0);
    // Now the climb takes 0.1 s and the pitch then holds, so the second half of the sound is a
    // plain 800 Hz with 1600 crossings a second.
    glide.glide = 0.1;
    const std::vector<int16_t> fast = render(soundOf(1.0, {glide}));
    EXPECT_NEAR(crossingsPerSecond(fast, kRate / 2, kRate), 1600.0, 20.0);

    // The gain of each filter on a sine, against the same sine unfiltered (no peak scaling).
    const struct {
        // The cases sit well inside the range a filter passes or well inside the range it stops.
        // Gains are ratios of loudness, so 1 means unchanged, and the bounds leave room for the
        // filter's slope.
        SynthFilterType type;
        double cutoff, hz, lowest, highest;
    } cases[] = {
        {SynthFilterType::LOW_PASS, 500.0, 100.0, 0.95, 1.1},
        {SynthFilterType::LOW_PASS, 500.0, 5000.0, 0.0, 0.02},
        {SynthFilterType::HIGH_PASS, 2000.0, 8000.0, 0.95, 1.1},
        {SynthFilterType::HIGH_PASS, 2000.0, 200.0, 0.0, 0.02},
        {SynthFilterType::BAND_PASS, 1000.0, 1000.0, 0.95, 1.05},
        {SynthFilterType::BAND_PASS, 1000.0, 9000.0, 0.0, 0.15},
    };
    for (const auto& c : cases) {
        SynthVoice v = tone(SynthWave::SINE, c.hz);
        // Measuring starts a tenth of a second in, after the filter has settled. The peak has to
        // be 0 in both renders: scaled to the same peak, the filtered sine would be as loud as the
        // plain one and the gain would come out near 1 whatever the filter did.
        const double plain = rms(render(soundOf(0.5, {v}, 0.0)), kRate / 10);
        v.filter.type = c.type;
        // Equal ends keep the cutoff still for the whole sound, so one number describes the gain.
        v.filter.from = v.filter.to = c.cutoff;
        const double gain = rms(render(soundOf(0.5, {v}, 0.0)), kRate / 10) / plain;
        EXPECT_GE(gain, c.lowest) << int(c.type) << " at " << c.cutoff << ", " << c.hz << " Hz";
        EXPECT_LE(gain, c.highest) << int(c.type) << " at " << c.cutoff << ", " << c.hz << " Hz";
    }
}

TEST(synthesise, NoiseFollowsItsSeedAndRate) {
    SynthSound white = soundOf(0.5, {tone(SynthWave::NOISE, 0.0)});
    const std::vector<int16_t> a = render(white);
    // The same sound rendered again must give the same frames; compiled sounds would otherwise
    // differ from build to build.
    EXPECT_EQ(render(white), a);
    // Differs from the default seed used for the first render.
    white.seed = 2;
    EXPECT_NE(render(white), a);
    double mean = 0.0;
    for (int16_t v : a) mean += v;
    // Noise must swing around zero. The mean may be off by 400 at most, while the loudest frame is
    // about 0.8 x 32767 = 26214.
    EXPECT_LT(std::fabs(mean / double(a.size())), 400.0);
    // A rate of 200 new values a second crosses zero far less often than white noise.
    const std::vector<int16_t> rumble = render(soundOf(0.5, {tone(SynthWave::NOISE, 200.0)}));
    // Independent values change sign about every second frame, near 11025 times a second, so the
    // two limits of 8000 and 400 lie far apart.
    EXPECT_GT(crossingsPerSecond(a, 0, a.size()), 8000.0);
    EXPECT_LT(crossingsPerSecond(rumble, 0, rumble.size()), 400.0);
}

TEST(synthesise, LoopsJoinWithoutAJumpOrADip) {
    // A jump shows as a step larger than any inside the sound; a dip as a quieter crossfade. A tone
    // whose loop ends half-way through a period cannot keep its loudness (the two ends cancel), but
    // joins without a jump all the same.
    const struct {
        // An end of 0 stands for the end of the sound, and a period of 0 keeps the loop's end
        // where it was asked for. With a period the end moves back to a whole number of periods:
        // 0.5 s is 11025 frames, which hold 220 periods of 50 frames, so the end goes from 15435
        // to 15410. Without one the same tone keeps 15435. White noise leaps between any two
        // frames, so just its loudness is checked; slow noise has about two new values within the
        // crossfade, too few to compare loudness.
        const char* what;
        SynthVoice voice;
        double start, end, period;
        uint32_t loopEnd;  // frames
        bool noJump, noDip;
    } cases[] = {
        // 50.19 frames a period: 439 periods end at frame 22034.9.
        {"tone from 0", tone(SynthWave::SINE, 439.3), 0.0, 0.0, 439.3, 22035, true, true},
        // 220 whole periods of 50 frames from frame 4410.
        {"tone after 0.2 s", tone(SynthWave::SINE, 441.0), 0.2, 0.7, 441.0, 4410 + 11000, true, true},
        {"tone on half a period", tone(SynthWave::SINE, 441.0), 0.2, 0.7, 0.0, 15435, true, false},
        // Half a second holds 27 periods of 400.9 frames.
        {"low tone", tone(SynthWave::SINE, 55.0), 0.0, 0.5, 55.0, 10825, true, true},
        {"smooth noise", tone(SynthWave::NOISE, 100.0), 0.0, 0.0, 0.0, 22050, true, false},
        {"white noise", tone(SynthWave::NOISE, 0.0), 0.0, 0.0, 0.0, 22050, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SynthSound s = soundOf(1.0, {c.voice});
        s.loop = true;
        s.loopStart = c.start;
        s.loopEnd = c.end;
        // Given in hertz like a pitch, not in seconds.
        s.loopPeriod = c.period;
        SynthSamples out;
        std::string error;
        ASSERT_TRUE(synthesise(s, &out, &error)) << error;
        const std::vector<int16_t>& f = out.frames;
        ASSERT_EQ(out.loopStart, uint32_t(std::lround(c.start * kRate)));
        // The ranges copied below reach up to the loop's end, so an end past the frames must stop
        // the test first. They also need loops longer than 2000 frames, which all cases have.
        ASSERT_LE(out.loopEnd, f.size());
        EXPECT_EQ(out.loopEnd, c.loopEnd);
        // Played as it loops: the loop's end, then its start.
        std::vector<int16_t> seam(f.begin() + out.loopEnd - 2000, f.begin() + out.loopEnd);
        // The join now lies in the middle of 4000 neighbouring frames, where the step from the
        // loop's last frame to its first can be measured like any other.
        seam.insert(seam.end(), f.begin() + out.loopStart, f.begin() + out.loopStart + 2000);
        if (c.noJump) {
            // The seam may exceed the largest step of the whole sound by a tenth: where that is
            // 3000, up to 3300 passes.
            EXPECT_LE(largestStep(seam, 0, seam.size()), largestStep(f, 0, f.size()) * 11 / 10);
        }
        // As loud through the crossfade (the last 441 frames of the loop) as elsewhere.
        if (c.noDip) {
            // The crossfade is left out of the reference, or a dip would lower both sides of the
            // ratio.
            const double around = rms(f, out.loopStart, out.loopEnd - 441);
            EXPECT_NEAR(rms(f, out.loopEnd - 441, out.loopEnd) / around, 1.0, 0.12);
        }
    }
}

TEST(synthesise, RefusesSoundsItCannotMake) {
    std::string error;
    SynthSamples out;
    SynthSound s = soundOf(0.0, {tone(SynthWave::SINE, 440.0)});
    EXPECT_FALSE(synthesise(s, &out, &error));
    s.length = kSynthMaxSeconds + 1.0;
    EXPECT_FALSE(synthesise(s, &out, &error));
    // A good length again, so that the loop is the one thing left to refuse.
    s.length = 1.0;
    s.loop = true;
    // One loop ends after the sound, the other before its own start; both get the same message.
    for (const auto& loop : {std::pair<double, double>{0.5, 1.5}, {0.6, 0.4}}) {
        s.loopStart = loop.first;
        s.loopEnd = loop.second;
        EXPECT_FALSE(synthesise(s, &out, &error)) << loop.first << " to " << loop.second;
        EXPECT_EQ(error, "the loop must lie inside the sound");
    }
}

TEST(encodeSynthWav, TheEngineAndPythonReadTheSameFrames) {
    ScratchFileSystem files;
    SynthVoice noise = tone(SynthWave::NOISE, 0.0, 0.5);
    // A sound with a loop, so that the file carries the loop's chunk as well as the frames. The
    // loop's end is not set and falls on the end of the sound.
    SynthSound s = soundOf(0.3, {tone(SynthWave::SAW, 330.0), noise});
    s.loop = true;
    s.loopStart = 0.1;
    SynthSamples samples;
    std::string error;
    ASSERT_TRUE(synthesise(s, &samples, &error)) << error;
    const Bytes file = encodeSynthWav(samples);
    files.put("sound.wav", file);

    std::unique_ptr<TScAudioSample> sample(TScAudio::loadWavAs("sound.wav", TSCAUDIO_SIGNED));
    ASSERT_TRUE(sample);
    const TScAudioChannel* channel = sample->getChannel();
    EXPECT_EQ(channel->frequency, float(kRate));
    // Masking both flags and expecting one of them checks for 16 bits and for a single channel at
    // once.
    EXPECT_EQ(channel->flags & (TSCAUDIO_16BIT | TSCAUDIO_STEREO), uint32_t(TSCAUDIO_16BIT));
    // Has to hold before the comparison below, which reads as many engine frames as were
    // synthesised.
    ASSERT_EQ(channel->length, int32_t(samples.frames.size()));
    const auto* engineFrames = static_cast<const int16_t*>(sample->getData());
    EXPECT_TRUE(std::equal(samples.frames.begin(), samples.frames.end(), engineFrames));

    // Python's wave module: the parameters, then the frames' bytes.
    const std::string script =
        "import sys, wave\n"
        "w = wave.open(sys.argv[1], 'rb')\n"
        "open(sys.argv[2], 'w').write('%d %d %d %d' % (w.getnchannels(), w.getsampwidth(), "
        "w.getframerate(), w.getnframes()))\n"
        "open(sys.argv[3], 'wb').write(w.readframes(w.getnframes()))\n";
    files.put("read.py", script);
    // Paths are quoted for the shell because they may contain spaces. The script gets the sound
    // file and two files to write, one for the parameters and one for the raw frames.
    const std::string command = "'" TESSERA_PYTHON "' '" + files.path("read.py") + "' '" +
                                files.path("sound.wav") + "' '" + files.path("params") + "' '" +
                                files.path("frames") + "'";
    // Python ends with a non-zero status when the script raises an error, for instance on a header
    // that the wave module rejects.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Bytes params = files.get("params");
    // One channel, 2 bytes a sample, the rate, then the number of frames: 0.3 s makes 6615.
    EXPECT_EQ(std::string(params.begin(), params.end()),
              "1 2 22050 " + std::to_string(samples.frames.size()));
    const Bytes frames = files.get("frames");
    ASSERT_EQ(frames.size(), samples.frames.size() * 2);
    // Compares the file's little-endian samples with the frames as they lie in memory, which
    // relies on a little-endian machine.
    EXPECT_EQ(0, std::memcmp(frames.data(), samples.frames.data(), frames.size()));

    // The loop is named in a sampler chunk after the data: first and last frame of loop 1.
    const size_t data = 12 + 8 + 16;
    // The sample data begins after the 12-byte RIFF header, the format chunk's 8-byte header with
    // its 16 bytes, and the data chunk's own 8-byte header. At 2 bytes a frame its size is even,
    // so no padding byte comes in between.
    const size_t smpl = data + 8 + frames.size();
    // The chunk has 36 fixed bytes and 24 for its one loop, 60 in all, and nothing follows it.
    ASSERT_EQ(file.size(), smpl + 8 + 60);
    EXPECT_EQ(std::string(file.begin() + long(smpl), file.begin() + long(smpl) + 4), "smpl");
    // Puts the number together byte by byte, as WAV files store numbers with the low byte first.
    auto le32 = [&](size_t at) {
        return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
               uint32_t(file[at + 3]) << 24;
    };
    // The number of loops; the loop's own fields begin at byte 36, with its start 8 bytes in and
    // its end 12 bytes in.
    EXPECT_EQ(le32(smpl + 8 + 28), 1u);
    EXPECT_EQ(le32(smpl + 8 + 36 + 8), samples.loopStart);
    // The chunk names the last frame played, while loopEnd is the frame after it: 6615 is written
    // as 6614.
    EXPECT_EQ(le32(smpl + 8 + 36 + 12), samples.loopEnd - 1);
    EXPECT_EQ(samples.loopStart, uint32_t(0.1 * kRate));
    EXPECT_EQ(samples.loopEnd, samples.frames.size());
}

TEST(parsePitch, TakesNotesAndHertz) {
    // Notes count from A-4 in steps of 2^(1/12): C-4 is nine steps below, 440 x 2^(-9/12) =
    // 261.63. Refused are letters in lower case or outside A to G, a sharp on E, plain numbers too
    // low or too high, and forms such as "0x20" and "inf" that a general number parser may accept.
    const struct {
        const char* text;
        bool ok;
        double hz;
    } cases[] = {
        {"A-4", true, 440.0},      {"C-4", true, 261.6255653}, {"A#3", true, 233.0818808},
        {"C-0", true, 16.3515978}, {"440", true, 440.0},       {"27.5", true, 27.5},
        {"E#4", false, 0.0},       {"H-4", false, 0.0},        {"a-4", false, 0.0},
        {"0.5", false, 0.0},       {"30000", false, 0.0},      {"0x20", false, 0.0},
        {"inf", false, 0.0},       {"", false, 0.0},
    };
    for (const auto& c : cases) {
        double hz = 0.0;
        EXPECT_EQ(parsePitch(c.text, &hz), c.ok) << c.text;
        // The result is compared just on success, so nothing is asked of it after a refusal.
        if (c.ok) {
            EXPECT_NEAR(hz, c.hz, 1e-6) << c.text;
        }
    }
}

TEST(compileSoundSource, WritesTheRecipeAndNamesTheKeyOfAMistake) {
    ScratchFileSystem files;
    const ContentOptions options;
    // Returns the error, or an empty string on success. Each call overwrites the same source file.
    auto compile = [&](const std::string& text) {
        files.put("source.sound", text);
        std::string error;
        return compileSoundSource(options, files.path("source.sound"), files.path("out.wav"), &error) ? ""
                                                                                                      : error;
    };
    // Uses most kinds of key in one recipe: two voices, a glide between two notes, a sweeping
    // filter and a loop given by its start alone.
    ASSERT_EQ(compile("length = 0.1\nrate = 11025\n0.wave = square\n0.pitch = A-4, A-5\n0.duty = 0.25\n"
                      "0.decay = 0.05\n0.sustain = 0.5\n0.filter = lowpass\n0.cutoff = 2000, 500\n"
                      "1.wave = noise\n1.level = 0.2\nloop = 0.05\n"),
              "");
    std::unique_ptr<TScAudioSample> sample(TScAudio::loadWav("out.wav"));
    ASSERT_TRUE(sample);
    // 0.1 s at 11025 frames a second is 1102.5 frames, rounded to 1103.
    EXPECT_EQ(sample->getChannel()->length, 1103);
    EXPECT_EQ(sample->getChannel()->frequency, 11025.0f);

    // A recipe that compiles as it stands; the cases built on it add one or two lines to cause the
    // error.
    const std::string v = "length = 0.1\n0.wave = sine\n0.pitch = 440\n";
    // A key that has no use in its recipe is an error as well: a cutoff without a filter, or a
    // loop period without a loop. Voices are numbered from 0 without gaps, so with voice 1 absent
    // the keys of voice 2 are reported as unknown.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"0.wave = sine\n0.pitch = 440\n", "length: missing"},
        {"length = 0.1\n", "0.wave: missing; a sound needs at least one voice"},
        {"length = 0.1\n0.wave = buzz\n", "0.wave: \"buzz\" is not one of"},
        {"length = 0.1\n0.wave = saw\n", "0.pitch: missing"},
        {"length = 0.1\n0.wave = saw\n0.pitch = H-4\n", "0.pitch: expected one or two pitches"},
        {v + "0.filter = lowpass\n", "0.cutoff: missing"},
        {v + "0.cutoff = 300\n", "0.cutoff: unknown key"},
        {v + "0.vibrato = 5\n", "0.vibrato: expected 2 items"},
        {v + "0.sustain = 2\n", "0.sustain: expected a number from 0 to 1"},
        {v + "loop = 0.05, 0.2\n", "the loop must lie inside the sound"},
        {v + "loop.period = 55\n", "loop.period: unknown key"},
        {v + "2.wave = sine\n2.pitch = 440\n", "2.wave: unknown key"},
    };
    for (const auto& c : cases) {
        const std::string error = compile(c.text);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "gave: " << error;
        // Searching backwards from position 0 can match at the very start alone, so the message
        // must begin with the source's path.
        EXPECT_EQ(error.rfind(files.path("source.sound"), 0), 0u) << error;
    }
}
