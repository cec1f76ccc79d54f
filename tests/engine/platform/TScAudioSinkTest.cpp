// The sound outputs end to end: WAV files played through TScAudio into the WAV sink, a stepped
// headless run that mixes the same way every time, and a tone through SDL's own "disk" driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioDevice.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/audio/TScAudioStream.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/platform/TScHeadlessPlatform.h"
#include "tests/engine/core/FileTestSupport.h"
#include "tools/lib/audio/WavWriter.h"

using tsc_test::ScratchFileSystem;

namespace {

constexpr int32_t kBlock = 2048;  // frames of the default output's blocks and ring

// An engine context holding only the audio device, over a headless platform.
class AudioRun {
public:
    explicit AudioRun(TScHeadlessPlatform* platform) {
        TScCore::setContext(&m_context);
        tscSetPlatform(platform);
    }
    ~AudioRun() {
        stop();
        TScCore::setContext(nullptr);
        tscSetPlatform(nullptr);
    }
    void start() {
        TScAudio::createDevice();
        TScAudio::setOutputFormat(nullptr, 6, 0);
    }
    // Closes the output, which finishes the file.
    void stop() {
        delete m_context.audioDevice;
        m_context.audioDevice = nullptr;
    }

private:
    TScContext m_context{};
};

// Signed 16-bit stereo frames of a WAV file the sink wrote, read back through the engine.
std::vector<int16_t> mixedFrames(const std::string& name) {
    std::unique_ptr<TScAudioSample> s(TScAudio::loadWavAs(name.c_str(), TSCAUDIO_SIGNED));
    if (!s || s->getChannel()->channels != 2 || s->getChannel()->bytesPerSample != 2)
        return {};
    const int16_t* data = static_cast<const int16_t*>(s->getData());
    return std::vector<int16_t>(data, data + size_t(s->getChannel()->length) * 2);
}

size_t firstSound(const std::vector<int16_t>& frames) {
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i] != 0)
            return i / 2;
    return SIZE_MAX;
}

// Silence that takes its time: the frames it made, counted once it is done.
class SlowStream : public TScAudioStream {
public:
    int32_t render(void* data, int32_t length, int32_t position, int32_t count) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        int16_t* frames = static_cast<int16_t*>(data);
        for (int32_t i = 0; i < count; ++i) frames[(position + i) % length] = 0;
        rendered.fetch_add(count);
        return count;
    }
    std::atomic<int64_t> rendered{0};
};

}  // namespace

TEST(TScWavAudioSink, RecordsWhatTheMixerMadeOfPlayedWavFiles) {
    ScratchFileSystem files;
    // A 16-bit mono ramp and an 8-bit stereo pair of constants, written as WAV files.
    std::vector<int16_t> ramp;
    for (int i = 0; i < 3000; ++i) ramp.push_back(int16_t(i * 4 - 6000));
    std::vector<uint8_t> pairs;
    for (int i = 0; i < 1000; ++i) {
        pairs.push_back(0x80 + 20);
        pairs.push_back(0x80 - 30);
    }
    ASSERT_TRUE(WavWriter::save(files.path("ramp.wav"), WavWriter::pcm16(1, 22050, ramp)));
    ASSERT_TRUE(WavWriter::save(files.path("pairs.wav"), WavWriter::pcm8(2, 22050, pairs)));

    TScHeadlessPlatform platform;
    platform.setAudioOutput("wav:" + files.path("mix.wav"));
    platform.setAudioPacing(TScNullAudioSink::PACING_OFFLINE);
    {
        AudioRun run(&platform);
        run.start();
        std::unique_ptr<TScAudioSample> a(TScAudio::loadWavAs("ramp.wav", TSCAUDIO_SIGNED));
        std::unique_ptr<TScAudioSample> b(TScAudio::loadWav("pairs.wav"));
        ASSERT_TRUE(a && b);
        ASSERT_NE(TScAudio::play(a.get()), 0u);
        ASSERT_NE(TScAudio::play(b.get()), 0u);
        ASSERT_NE(platform.nullAudioSink(), nullptr);
        EXPECT_EQ(platform.nullAudioSink()->runOffline(6), 6);
    }
    const std::vector<int16_t> mix = mixedFrames("mix.wav");
    ASSERT_EQ(mix.size(), size_t(6 * kBlock * 2));
    // Heard one ring length after the three blocks queued at the start.
    const size_t start = 4 * kBlock;
    for (size_t f = 0; f < mix.size() / 2; ++f) {
        int32_t left = 0, right = 0;
        if (f >= start) {
            const size_t i = f - start;
            const int32_t centred = i < ramp.size() ? (ramp[i] * 32768) >> 16 : 0;
            left = centred + (i < 1000 ? 20 * 256 : 0);
            right = centred + (i < 1000 ? -30 * 256 : 0);
        }
        ASSERT_EQ(mix[2 * f], left) << "frame " << f;
        ASSERT_EQ(mix[2 * f + 1], right) << "frame " << f;
    }
}

TEST(TScWavAudioSink, AStepHeadlessRunMixesTheSameWayEveryTime) {
    ScratchFileSystem files;
    std::vector<int16_t> click(500, 12000);
    ASSERT_TRUE(WavWriter::save(files.path("click.wav"), WavWriter::pcm16(1, 22050, click)));
    auto runOnce = [&](const std::string& out) {
        TScHeadlessPlatform platform(16);
        platform.setAudioOutput("wav:" + files.path(out));
        AudioRun run(&platform);
        run.start();
        std::unique_ptr<TScAudioSample> s(TScAudio::loadWavAs("click.wav", TSCAUDIO_SIGNED));
        for (int frame = 0; frame < 60; ++frame) {
            if (frame == 10)
                TScAudio::play(s.get());
            platform.onFrameEnd();
        }
        run.stop();
    };
    runOnce("a.wav");
    runOnce("b.wav");
    const tsc_test::Bytes a = files.get("a.wav"), b = files.get("b.wav");
    ASSERT_GT(a.size(), 44u);
    EXPECT_EQ(a, b);
    // 60 frames of 16 ms are 21168 frames of sound: ten whole blocks finished. The play in frame 10
    // is mixed at the block finished in frame 12, into the block queued next, which plays fifth.
    const std::vector<int16_t> mix = mixedFrames("a.wav");
    EXPECT_EQ(mix.size(), size_t(10 * kBlock * 2));
    EXPECT_EQ(firstSound(mix), size_t(5 * kBlock));
}

TEST(TScSdlAudioSink, ATonePlayedThroughSdlComesOutAtItsPitch) {
    ScratchFileSystem files;
    const std::string raw = files.path("sdl.raw");
    // SDL's "disk" driver writes what it would play to a file, in the format it was opened with.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    std::vector<int16_t> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(8000 * std::sin(2 * M_PI * 440.0 * double(i) / 22050));
    ASSERT_TRUE(WavWriter::save(files.path("tone.wav"), WavWriter::pcm16(1, 22050, tone)));

    TScHeadlessPlatform platform;
    platform.setAudioOutput("sdl");
    {
        AudioRun run(&platform);
        run.start();
        ASSERT_EQ(TScAudio::getOutputFormat().rate, 22050.0f) << "SDL's disk driver did not open";
        std::unique_ptr<TScAudioSample> s(TScAudio::loadWavAs("tone.wav", TSCAUDIO_SIGNED));
        TScAudio::play(s.get());
        platform.sleep(700);
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    const tsc_test::Bytes bytes = files.get("sdl.raw");
    std::vector<int16_t> left;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) left.push_back(int16_t(bytes[i] | (bytes[i + 1] << 8)));
    size_t first = 0, last = left.size();
    while (first < left.size() && left[first] == 0) ++first;
    while (last > first && left[last - 1] == 0) --last;
    ASSERT_GT(last - first, size_t(4000)) << "too little of the tone reached the device";
    // Upward zero crossings over the sounding stretch.
    int crossings = 0;
    size_t firstCrossing = 0, lastCrossing = 0;
    for (size_t i = first + 1; i < last; ++i) {
        if (left[i - 1] < 0 && left[i] >= 0) {
            if (crossings++ == 0)
                firstCrossing = i;
            lastCrossing = i;
        }
    }
    ASSERT_GT(crossings, 10);
    const double hz = double(crossings - 1) * 22050.0 / double(lastCrossing - firstCrossing);
    EXPECT_NEAR(hz, 440.0, 440.0 * 0.01);
}

TEST(TScNullAudioSink, AStepReturnsOnlyOnceTheOutputThreadHasMixedAhead) {
    TScHeadlessPlatform platform(16);
    platform.setAudioOutput("null");
    AudioRun run(&platform);
    run.start();
    SlowStream stream;
    ASSERT_TRUE(stream.init(22050.0f, TSCAUDIO_16BIT | TSCAUDIO_SIGNED, TScFixed::fromRaw(TSC_FIXED_ONE),
                            TScFixed::fromRaw(TSC_FIXED_HALF), 0));
    ASSERT_NE(TScAudio::play(&stream), 0u);
    int64_t before = 0;
    int32_t steps = 0;  // that made the stream render
    for (int32_t frame = 0; frame < 30; ++frame) {
        platform.onFrameEnd();
        const int64_t seen = stream.rendered.load();
        // Whatever the output thread does for this step is done when the step returns.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        EXPECT_EQ(stream.rendered.load(), seen) << "frame " << frame;
        steps += seen != before;
        before = seen;
    }
    EXPECT_GE(steps, 3);
    TScAudio::stopBuffer(&stream);
}
