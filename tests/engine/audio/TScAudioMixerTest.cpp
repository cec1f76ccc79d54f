// The mixer's signal path driven block by block: one-shot ends, loops, empty samples, streams
// rendered ahead, stops from inside a render, and a mix that allocates nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/TScMixRoutines.h"
#include "tests/engine/audio/AudioTestSupport.h"
#include "tests/engine/core/AllocationProbe.h"

using tsc_test::AudioFixture;
using tsc_test::fx;
using tsc_test::makeSample;
using tsc_test::values16;

namespace {
const uint32_t kMono16 = TSCAUDIO_16BIT | TSCAUDIO_SIGNED;

// Left channel values of a signed 16-bit stereo block.
std::vector<int32_t> left(const std::vector<uint8_t>& block) {
    std::vector<int32_t> all = values16(block.data(), block.size() / 2), out;
    for (size_t i = 0; i < all.size(); i += 2) out.push_back(all[i]);
    return out;
}

std::vector<int32_t> ramp(int32_t frames, int32_t scale) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < frames; ++i) v.push_back(i * scale + 1);
    return v;
}

// What a centred mono value becomes on the left of a stereo mix at volume 1.0.
int32_t centred(int32_t s) {
    return (s * 32768) >> 16;
}

// Writes 0, 1, 2, ... as mono 16-bit frames, one number per frame asked for.
class RampStream : public TScAudioStream {
public:
    static RampStream* create(float rate) {
        RampStream* s = new RampStream();
        s->init(rate, kMono16, fx(1), fx(0.5), 0);
        return s;
    }
    int32_t render(void* data, int32_t length, int32_t position, int32_t count) override {
        int16_t* frames = static_cast<int16_t*>(data);
        for (int32_t i = 0; i < count; ++i) frames[(position + i) % length] = int16_t(next++);
        ++renders;
        onRender();
        return count;
    }
    void onStop() override { events.push_back("onStop"); }
    virtual void onRender() {}

    int32_t next = 0;
    int32_t renders = 0;
    std::vector<std::string> events;
};
}  // namespace

using TScAudioMixerSignal = AudioFixture;

TEST_F(TScAudioMixerSignal, AOneShotEndsAfterItsLastFrameAndItsHandleGoes) {
    start();
    std::unique_ptr<TScAudioSample> s = makeSample(22050.0f, kMono16, ramp(100, 10));
    const uint32_t h = TScAudio::play(s.get());
    EXPECT_EQ(left(block()), std::vector<int32_t>(64, 0));  // the ring held silence
    EXPECT_TRUE(TScAudio::isPlaying(h));
    // This block's mix ahead reaches the end of the sound.
    std::vector<int32_t> heard = left(block());
    EXPECT_FALSE(TScAudio::isPlaying(h));
    std::vector<int32_t> rest = left(block());
    heard.insert(heard.end(), rest.begin(), rest.end());
    for (int32_t i = 0; i < 128; ++i) EXPECT_EQ(heard[i], i < 100 ? centred(i * 10 + 1) : 0) << i;
    EXPECT_FALSE(TScAudio::isPlaying(h));
    EXPECT_EQ(TScAudio::getPosition(h), -1);
    EXPECT_FALSE(TScAudio::stop(h));
}

TEST_F(TScAudioMixerSignal, ALoopAtTwiceTheRateKeepsItsOvershoot) {
    start();
    std::unique_ptr<TScAudioSample> s = makeSample(22050.0f, kMono16 | TSCAUDIO_LOOP, ramp(30, 100));
    ASSERT_TRUE(TScAudio::setBufferLoopPoints(s.get(), 10, 20));
    TScAudio::playAtFrequency(s.get(), 44100.0f);
    block();
    const std::vector<int32_t> heard = left(block());
    std::vector<int32_t> frames = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18};
    for (int i = 0; frames.size() < 64; ++i) frames.push_back(10 + (i % 5) * 2);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(heard[i], centred(frames[i] * 100 + 1)) << i;
}

TEST_F(TScAudioMixerSignal, AStepLongerThanTheLoopStaysInsideIt) {
    start();
    std::unique_ptr<TScAudioSample> s =
        makeSample(22050.0f, kMono16 | TSCAUDIO_LOOP, {1000, 2000, 3000, 4000, 5000});
    ASSERT_TRUE(TScAudio::setBufferLoopPoints(s.get(), 2, 3));
    // Far beyond what the step can hold: held at 65535 frames per output frame.
    const uint32_t h = TScAudio::playAtFrequency(s.get(), 1.0e12f);
    block();
    const std::vector<int32_t> heard = left(block());
    EXPECT_EQ(heard[0], centred(1000));
    for (size_t i = 1; i < heard.size(); ++i) ASSERT_EQ(heard[i], centred(3000)) << i;
    EXPECT_EQ(TScAudio::getPosition(h), 2);
}

TEST_F(TScAudioMixerSignal, ASampleWithoutFramesIsSilentAndEndsAtOnce) {
    start();
    std::unique_ptr<TScAudioSample> s(TScAudioSample::create(22050.0f, kMono16 | TSCAUDIO_LOOP, 0, fx(1)));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getData(), nullptr);
    const uint32_t h = TScAudio::play(s.get());
    ASSERT_NE(h, 0u);
    block();
    EXPECT_EQ(left(block()), std::vector<int32_t>(64, 0));
    EXPECT_FALSE(TScAudio::isPlaying(h));
}

TEST_F(TScAudioMixerSignal, AStreamIsRenderedAheadInOrderAndItsBufferGrowsOnce) {
    start();
    std::unique_ptr<RampStream> stream(RampStream::create(44100.0f));
    const uint32_t h = TScAudio::play(stream.get());
    const int32_t channel = int32_t(h & 0xFF);
    block();
    TScAudioSample* intermediate = mixer->getStreamBuffer(channel);
    ASSERT_NE(intermediate, nullptr);
    EXPECT_GE(intermediate->getCapacity(), 128);
    std::vector<int32_t> heard;
    for (int i = 0; i < 8; ++i) {
        const std::vector<int32_t> b = left(block());
        heard.insert(heard.end(), b.begin(), b.end());
        EXPECT_EQ(mixer->getStreamBuffer(channel), intermediate) << "block " << i;
    }
    // Every other frame of the ramp, with nothing lost or repeated across blocks.
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], centred(int32_t(i) * 2)) << i;
}

TEST_F(TScAudioMixerSignal, AStreamAtAnOddRateStaysInOrder) {
    start();
    std::unique_ptr<RampStream> stream(RampStream::create(32000.0f));
    TScAudio::play(stream.get());
    block();
    int32_t previous = -1;
    for (int i = 0; i < 20; ++i) {
        for (int32_t v : left(block())) {
            // The ramp value read is floor(frame x 32000 / 22050); it never goes back.
            ASSERT_GE(v, previous);
            previous = v;
        }
    }
    EXPECT_GT(previous, centred(20 * 64));
}

TEST_F(TScAudioMixerSignal, AStopFromInsideRenderTakesEffectAfterTheMix) {
    start();
    class StoppingStream : public RampStream {
    public:
        void onRender() override {
            if (renders == 2) {
                events.push_back("stop asked");
                stopped = TScAudio::stop(handle);
                events.push_back("render done");
            }
        }
        uint32_t handle = 0;
        bool stopped = false;
    };
    std::unique_ptr<StoppingStream> stream(new StoppingStream());
    stream->init(22050.0f, kMono16, fx(1), fx(0.5), 0);
    stream->handle = TScAudio::play(stream.get());
    const int32_t channel = int32_t(stream->handle & 0xFF);
    block();
    block();
    EXPECT_TRUE(stream->stopped);
    EXPECT_EQ(stream->events, (std::vector<std::string>{"stop asked", "render done", "onStop"}));
    EXPECT_FALSE(TScAudio::isPlaying(stream->handle));
    EXPECT_EQ(mixer->getStreamBuffer(channel), nullptr);
    // What was rendered before the stop is still heard; then nothing.
    const std::vector<int32_t> heard = left(block());
    EXPECT_EQ(heard[0], centred(64));
    EXPECT_EQ(left(block()), std::vector<int32_t>(64, 0));
}

TEST_F(TScAudioMixerSignal, ABlockWhileSuspendedIsSilentAndNothingMoves) {
    start(6, 0, 64, TSCAUDIO_16BIT | TSCAUDIO_STEREO);  // unsigned: silence is 0x8000
    std::unique_ptr<TScAudioSample> s = makeSample(22050.0f, kMono16, ramp(100, 10));
    const uint32_t h = TScAudio::play(s.get());
    TScAudio::suspendOutput();
    const std::vector<uint8_t> b = block();
    for (size_t i = 0; i < b.size(); i += 2) ASSERT_TRUE(b[i] == 0x00 && b[i + 1] == 0x80) << i;
    TScAudio::resumeOutput();
    EXPECT_EQ(TScAudio::getPosition(h), 0);
}

TEST_F(TScAudioMixerSignal, MixingAllocatesNothingOnceStreamBuffersExist) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    start(6, 1);
    std::unique_ptr<TScAudioSample> a = makeSample(22050.0f, kMono16 | TSCAUDIO_LOOP, ramp(300, 3));
    std::unique_ptr<TScAudioSample> b = makeSample(11025.0f, TSCAUDIO_STEREO | TSCAUDIO_LOOP, ramp(400, 0));
    std::unique_ptr<RampStream> stream(RampStream::create(44100.0f));
    TScAudio::play(a.get());
    TScAudio::play(b.get());
    TScAudio::play(stream.get());
    block();
    tsc_test::AllocationProbe probe;
    for (int i = 0; i < 5; ++i) block();
    EXPECT_EQ(probe.allocations(), 0);
}

// The output thread never allocates: a stream's buffer is made when it starts and regrown when its
// rate rises, on the caller's thread, so the first blocks after either allocate nothing.
TEST_F(TScAudioMixerSignal, AStreamsBufferIsMadeBeforeItsFirstMixAndWhenItsRateRises) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    start();
    std::unique_ptr<RampStream> stream(RampStream::create(44100.0f));
    const uint32_t h = TScAudio::play(stream.get());
    ASSERT_NE(mixer->getStreamBuffer(int32_t(h & 0xFF)), nullptr);
    int32_t previous = -1;
    {
        tsc_test::AllocationProbe probe;
        for (int i = 0; i < 4; ++i) {
            for (int32_t v : left(block())) {
                ASSERT_GE(v, previous);
                previous = v;
            }
        }
        EXPECT_EQ(probe.allocations(), 0);
    }
    EXPECT_GT(previous, centred(2 * 64));

    ASSERT_TRUE(TScAudio::setFrequency(h, 88200.0f));
    tsc_test::AllocationProbe probe;
    for (int i = 0; i < 4; ++i) {
        for (int32_t v : left(block())) {
            // Four ramp frames a mixed frame now, still in order.
            ASSERT_GT(v, previous);
            previous = v;
        }
    }
    EXPECT_EQ(probe.allocations(), 0);
}

TEST_F(TScAudioMixerSignal, RenderMixAddsTheRingIntoClearedFrames) {
    start();
    std::unique_ptr<TScAudioSample> s =
        makeSample(22050.0f, kMono16 | TSCAUDIO_LOOP, std::vector<int32_t>(10, 4000));
    TScAudio::play(s.get());
    block();  // the sound is in the ring now
    std::unique_ptr<TScAudioSample> target = makeSample(
        22050.0f, TSCAUDIO_16BIT | TSCAUDIO_STEREO | TSCAUDIO_SIGNED, std::vector<int32_t>(2 * 40, 777));
    TScAudio::renderMix(target.get(), 8, 16);
    const std::vector<int32_t> v = values16(static_cast<uint8_t*>(target->getData()), 80);
    for (int32_t f = 0; f < 40; ++f) {
        const int32_t expected = (f >= 8 && f < 24) ? centred(4000) : 777;
        EXPECT_EQ(v[size_t(2 * f)], expected) << f;
        EXPECT_EQ(v[size_t(2 * f + 1)], expected) << f;
    }
    // The ring's read point did not move: the next block starts with the same frames.
    EXPECT_EQ(left(block())[0], centred(4000));
}
