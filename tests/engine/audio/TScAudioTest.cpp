// The audio interface without and with a device: neutral answers, handles, channel choice and
// the checks every control makes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/engine/audio/AudioTestSupport.h"

using tsc_test::AudioFixture;
using tsc_test::fx;
using tsc_test::makeSample;

namespace {
// Signed 16-bit stereo, so a format built from these flags has two bytes per sample and two
// channels.
const uint32_t k16Stereo = TSCAUDIO_16BIT | TSCAUDIO_STEREO | TSCAUDIO_SIGNED;

// A sample holding the constant 1000. By default it is mono and does not loop, so once mixed it
// ends after `frames` frames.
std::unique_ptr<TScAudioSample> tone(int32_t frames = 100,
                                     uint32_t flags = TSCAUDIO_16BIT | TSCAUDIO_SIGNED) {
    // makeSample divides the number of values by the channel count to get the frames, so a stereo
    // tone needs two values per frame: 100 frames take 200 values.
    std::vector<int32_t> values(size_t(frames) * tscAudioChannelCount(flags), 1000);
    // 22050 is also the output rate start() opens by default, so such a tone advances one frame
    // per output frame.
    return makeSample(22050.0f, flags, values);
}
}  // namespace

// Each interface call runs with no engine context set and must return a fixed harmless value. This
// is a plain TEST because the fixture would install a context.
TEST(TScAudio, EveryFunctionWithoutADeviceGivesItsNeutralValue) {
    TScCore::setContext(nullptr);
    std::unique_ptr<TScAudioSample> sample = tone();
    TScAudioSample* b = sample.get();
    // A well-formed handle, the one a device gives its first sound on channel 0, so the neutral
    // answers do not come from a malformed number.
    const uint32_t h = 0x100;
    struct Case {
        const char* name;
        std::function<bool()> neutral;
    };
    // The empty format still reports one byte and one channel, because flags of 0 ask for neither
    // 16-bit nor stereo.
    auto isNone = [](const TScAudioFormat& f) {
        return f.rate == 0.0f && f.flags == 0 && f.length == 0 && f.bytesPerSample == 1 && f.channels == 1;
    };
    // Marker values for the two loop point getters, which must leave their outputs unwritten. Both
    // cases share these variables, so a write made by the first would also show in the second.
    int32_t start = 7, end = 9;
    const Case cases[] = {
        {"lock", [&] { return TScAudio::lock(b) == nullptr; }},
        {"play", [&] { return TScAudio::play(b) == 0; }},
        {"playAtFrequency", [&] { return TScAudio::playAtFrequency(b, 100.0f) == 0; }},
        {"playWithVolume", [&] { return TScAudio::playWithVolume(b, 100.0f, fx(1)) == 0; }},
        {"playWithPan", [&] { return TScAudio::playWithPan(b, 100.0f, fx(1), fx(0.5)) == 0; }},
        {"playWithPriority", [&] { return TScAudio::playWithPriority(b, 100.0f, fx(1), fx(0.5), 1) == 0; }},
        {"stop", [&] { return !TScAudio::stop(h); }},
        {"stopBuffer", [&] { return !TScAudio::stopBuffer(b); }},
        {"pause", [&] { return !TScAudio::pause(h); }},
        {"pauseBuffer", [&] { return !TScAudio::pauseBuffer(b); }},
        {"resume", [&] { return !TScAudio::resume(h); }},
        {"resumeBuffer", [&] { return !TScAudio::resumeBuffer(b); }},
        {"getBufferLength", [&] { return TScAudio::getBufferLength(b) == 0; }},
        {"isLooping", [&] { return !TScAudio::isLooping(h); }},
        {"isBufferLooping", [&] { return !TScAudio::isBufferLooping(b); }},
        {"setLooping", [&] { return !TScAudio::setLooping(h, true); }},
        {"getLoopPoints",
         [&] {
             TScAudio::getLoopPoints(h, &start, &end);
             return start == 7 && end == 9;
         }},
        {"getBufferLoopPoints",
         [&] {
             TScAudio::getBufferLoopPoints(b, &start, &end);
             return start == 7 && end == 9;
         }},
        {"setLoopPoints", [&] { return !TScAudio::setLoopPoints(h, 0, 5); }},
        {"setBufferLoopPoints", [&] { return !TScAudio::setBufferLoopPoints(b, 0, 5); }},
        {"getFrequency", [&] { return TScAudio::getFrequency(h) == 0.0f; }},
        {"getBufferFrequency", [&] { return TScAudio::getBufferFrequency(b) == 0.0f; }},
        {"setFrequency", [&] { return !TScAudio::setFrequency(h, 1.0f); }},
        {"getVolume", [&] { return TScAudio::getVolume(h).raw() == 0; }},
        {"getBufferVolume", [&] { return TScAudio::getBufferVolume(b).raw() == 0; }},
        {"setVolume", [&] { return !TScAudio::setVolume(h, fx(1)); }},
        {"getMasterVolume", [&] { return TScAudio::getMasterVolume().raw() == 0; }},
        {"getPan", [&] { return TScAudio::getPan(h).raw() == 0; }},
        {"getBufferPan", [&] { return TScAudio::getBufferPan(b).raw() == 0; }},
        {"setPan", [&] { return !TScAudio::setPan(h, fx(1)); }},
        {"getPriority", [&] { return TScAudio::getPriority(h) == 0; }},
        {"getBufferPriority", [&] { return TScAudio::getBufferPriority(b) == 0; }},
        {"setPriority", [&] { return !TScAudio::setPriority(h, 3); }},
        {"getChannelCount", [&] { return TScAudio::getChannelCount() == 0; }},
        {"setChannelCount", [&] { return !TScAudio::setChannelCount(8); }},
        {"isPlaying", [&] { return !TScAudio::isPlaying(h); }},
        {"setPosition", [&] { return !TScAudio::setPosition(h, 1); }},
        {"getPosition", [&] { return TScAudio::getPosition(h) == 0; }},
        {"getBufferFormat", [&] { return isNone(TScAudio::getBufferFormat(b)); }},
        {"getOutputFormat", [&] { return isNone(TScAudio::getOutputFormat()); }},
        {"setOutputFormat", [&] { return isNone(TScAudio::setOutputFormat(nullptr, 6, 0)); }},
        {"getDefaultOutputFormat", [&] { return isNone(TScAudio::getDefaultOutputFormat()); }},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.neutral()) << c.name;
    // The setters of buffer defaults change nothing without a device.
    TScAudio::setBufferVolume(b, fx(0.25));
    TScAudio::setBufferLength(b, 3);
    TScAudio::setMasterVolume(fx(0.5));
    TScAudio::stopAll();
    TScAudio::pauseAll();
    TScAudio::resumeAll();
    TScAudio::resumeOutput();
    TScAudio::suspendOutput();
    // Read straight from the sample, since the getters answer 0 without a device. The volume is
    // still the 1.0 makeSample gave it rather than 0.25, and the length is still tone's 100 rather
    // than 3.
    EXPECT_EQ(b->getChannel()->volume.raw(), TSC_FIXED_ONE);
    EXPECT_EQ(b->getChannel()->length, 100);
}

using TScAudioMixerControl = AudioFixture;

// A handle is a serial shifted left by 8 with the channel in the low byte. The serial runs from 1
// to 0x7FFFFF, so a valid handle is never 0, the value that stands for a refused play.
TEST_F(TScAudioMixerControl, FirstHandleIs0x100AndTheSerialWrapsToOne) {
    // With a single channel the low byte stays 0 and each play replaces the sound before it, so
    // the handles show the serial alone.
    start(1);
    std::unique_ptr<TScAudioSample> s = tone();
    EXPECT_EQ(TScAudio::play(s.get()), 0x100u);
    EXPECT_EQ(TScAudio::play(s.get()), 0x200u);
    // 2^23 - 1 plays in all reach the last serial; the next one skips 0.
    for (uint32_t i = 2; i < 0x7FFFFF; ++i) TScAudio::play(s.get());
    // Two plays above and 0x7FFFFD in the loop make 0x7FFFFF, which uses up the serials; this one
    // starts again at 1, giving 0x100.
    EXPECT_EQ(TScAudio::play(s.get()), 0x100u);
}

// Replacing a sound makes its handle stale. Each operation must compare the serial as well as the
// channel, or a caller holding an old handle would change the sound that took its place.
TEST_F(TScAudioMixerControl, AStaleHandleIsRefusedByEveryHandleOperation) {
    start(1);
    std::unique_ptr<TScAudioSample> s = tone();
    const uint32_t old = TScAudio::play(s.get());
    const uint32_t now = TScAudio::play(s.get());
    ASSERT_NE(old, 0u);
    // Both handles name the same channel, so only their serials tell them apart.
    ASSERT_EQ(old & 0xFF, now & 0xFF);
    int32_t a = -5, b = -6;
    TScAudio::getLoopPoints(old, &a, &b);
    EXPECT_EQ(a, -5);
    EXPECT_EQ(b, -6);
    EXPECT_FALSE(TScAudio::pause(old));
    EXPECT_FALSE(TScAudio::resume(old));
    EXPECT_FALSE(TScAudio::setLooping(old, true));
    EXPECT_FALSE(TScAudio::isLooping(old));
    EXPECT_FALSE(TScAudio::setLoopPoints(old, 0, 10));
    EXPECT_FALSE(TScAudio::setFrequency(old, 1.0f));
    EXPECT_FALSE(TScAudio::setVolume(old, fx(1)));
    EXPECT_FALSE(TScAudio::setPan(old, fx(1)));
    EXPECT_FALSE(TScAudio::setPriority(old, 1));
    EXPECT_FALSE(TScAudio::isPlaying(old));
    EXPECT_FALSE(TScAudio::setPosition(old, 1));
    // With a device present, a stale handle has position -1; the 0 of the test above is the answer
    // when there is no device.
    EXPECT_EQ(TScAudio::getPosition(old), -1);
    EXPECT_EQ(TScAudio::getFrequency(old), 0.0f);
    EXPECT_EQ(TScAudio::getVolume(old).raw(), 0);
    EXPECT_EQ(TScAudio::getPan(old).raw(), 0);
    EXPECT_EQ(TScAudio::getPriority(old), 0);
    EXPECT_FALSE(TScAudio::stop(old));
    // The current sound was untouched by all of that.
    EXPECT_TRUE(TScAudio::isPlaying(now));
    EXPECT_TRUE(TScAudio::stop(now));
    // Stopping ends the handle too, so a second stop finds nothing and says so.
    EXPECT_FALSE(TScAudio::stop(now));
}

// A lower number is a more important sound. A free channel is taken first; otherwise a new sound
// may replace one of equal or lesser importance, and if there is none the play returns 0. No block
// is mixed here, so the sounds cannot run out by themselves.
TEST_F(TScAudioMixerControl, ChannelChoiceFollowsPriorityFromThePickCursor) {
    start(6);
    std::unique_ptr<TScAudioSample> s = tone();
    uint32_t handles[6];
    for (uint32_t& h : handles) h = TScAudio::play(s.get());
    for (int i = 0; i < 6; ++i) ASSERT_EQ(handles[i] & 0xFF, uint32_t(i));
    // All six busy at 255. The cursor is back at channel 0 after six free picks; a full round
    // moves it on by one more place each time.
    struct Case {
        int32_t priority;
        int32_t expectedChannel;  // -1: refused
    };
    // The cases run in order and depend on each other through the cursor and through the
    // priorities left in the channels. 70000 would be 4464 if cut to 16 bits, which is still above
    // 255, so it is refused either way.
    const Case cases[] = {
        {255, 0},  // equal: the first channel visited (cursor 0)
        {100, 0},  // more important: the last channel of the round (cursor was 1 -> 0)
        {256, -1},
        {70000, -1},
    };
    for (const Case& c : cases) {
        const uint32_t h = TScAudio::playWithPriority(s.get(), 22050.0f, fx(1), fx(0.5), c.priority);
        if (c.expectedChannel < 0)
            EXPECT_EQ(h, 0u) << c.priority;
        else
            EXPECT_EQ(int32_t(h & 0xFF), c.expectedChannel) << c.priority;
    }
    // A paused channel counts as free and its sound is replaced.
    EXPECT_TRUE(TScAudio::pause(handles[4]));
    // At 300 this sound is less important than the busy ones and could not replace them, so it
    // gets a handle only because channel 4 is paused.
    const uint32_t h = TScAudio::playWithPriority(s.get(), 22050.0f, fx(1), fx(0.5), 300);
    EXPECT_EQ(h & 0xFF, 4u);
    // The replaced sound's handle is stale now, so it can no longer be resumed.
    EXPECT_FALSE(TScAudio::isPlaying(handles[4]));
    EXPECT_TRUE(TScAudio::isPlaying(h));
}

// Pausing and resuming everything must touch only channels that hold a sound. If resumeAll marked
// empty channels as playing, later sounds would have to replace real ones.
TEST_F(TScAudioMixerControl, PauseAndResumeAllLeaveFreeChannelsFree) {
    start(4);
    std::unique_ptr<TScAudioSample> s = tone();
    const uint32_t a = TScAudio::play(s.get());
    TScAudio::pauseAll();
    EXPECT_FALSE(TScAudio::isPlaying(a));
    // This has to come before the new plays, because a paused channel counts as free and `a` could
    // be replaced.
    TScAudio::resumeAll();
    EXPECT_TRUE(TScAudio::isPlaying(a));
    // Three channels never held a sound: a new sound still finds one without taking `a`.
    for (int i = 0; i < 3; ++i) EXPECT_NE(TScAudio::play(s.get()), 0u);
    EXPECT_TRUE(TScAudio::isPlaying(a));
    // Resume reports whether it changed something, so it returns false for a sound that is already
    // playing.
    EXPECT_FALSE(TScAudio::resume(a));  // not paused
}

// The end point is exclusive: a pair is accepted when 0 <= start < end <= length. The same rule
// holds for a playing sound and for the sample's own defaults.
TEST_F(TScAudioMixerControl, LoopPointsAreAcceptedOnlyInsideTheSound) {
    start();
    std::unique_ptr<TScAudioSample> s = tone(100);
    const uint32_t h = TScAudio::play(s.get());
    struct Case {
        int32_t start, end;
        bool accepted;
    };
    // For 100 frames, {10, 10} is empty and {5, 101} ends one frame too late, while {99, 100}
    // loops the last frame alone and {0, 100} loops the whole sound.
    const Case cases[] = {{10, 10, false}, {-1, 5, false}, {0, 100, true}, {5, 101, false}, {99, 100, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(TScAudio::setLoopPoints(h, c.start, c.end), c.accepted) << c.start << "," << c.end;
        EXPECT_EQ(TScAudio::setBufferLoopPoints(s.get(), c.start, c.end), c.accepted)
            << c.start << "," << c.end;
    }
    int32_t a = 0, b = 0;
    TScAudio::getLoopPoints(h, &a, &b);
    // The pair accepted last is the one the channel holds.
    EXPECT_EQ(a, 99);
    EXPECT_EQ(b, 100);
}

// A refused count or quality leaves the mixer as it was, with its sounds playing. An accepted
// channel count stops them, so handles from before the change are no longer valid.
TEST_F(TScAudioMixerControl, ChannelCountAndQualityHaveTheirLimits) {
    start(6);
    std::unique_ptr<TScAudioSample> s = tone();
    const uint32_t h = TScAudio::play(s.get());
    // The channel has only the low 8 bits of a handle, which could not number 300 channels.
    EXPECT_FALSE(TScAudio::setChannelCount(300));
    EXPECT_FALSE(TScAudio::setChannelCount(0));
    EXPECT_EQ(TScAudio::getChannelCount(), 6);
    EXPECT_TRUE(TScAudio::isPlaying(h));
    EXPECT_TRUE(TScAudio::setChannelCount(8));
    EXPECT_EQ(TScAudio::getChannelCount(), 8);
    EXPECT_FALSE(TScAudio::isPlaying(h));
    // All eight channels are free after the change and picking starts again at channel 0, so the
    // plays get channels 0 to 7 in order.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(TScAudio::play(s.get()) & 0xFF, uint32_t(i));
    EXPECT_FALSE(mixer->setMixingQuality(2));
    // The refused 2 leaves the quality of 0 that start() set.
    EXPECT_EQ(mixer->getMixingQuality(), 0);
    EXPECT_TRUE(mixer->setMixingQuality(1));
    EXPECT_EQ(mixer->getMixingQuality(), 1);
}

// Suspending keeps the sounds in their channels but makes the output look closed: new plays return
// 0 and the output length reads 0. Resuming brings the same handles back.
TEST_F(TScAudioMixerControl, ASuspendedOutputRefusesPlaysUntilResumed) {
    start();
    std::unique_ptr<TScAudioSample> s = tone();
    const uint32_t h = TScAudio::play(s.get());
    TScAudio::suspendOutput();
    EXPECT_EQ(TScAudio::play(s.get()), 0u);
    // The same answer a stale handle gets, though this handle is still good and reports its
    // position again after the resume.
    EXPECT_EQ(TScAudio::getPosition(h), -1);
    EXPECT_EQ(TScAudio::getOutputFormat().length, 0);
    // The requested format keeps the 64 frames given to start(), even while the open output
    // reports none.
    EXPECT_EQ(mixer->getRequestedOutputFormat().length, 64);
    TScAudio::resumeOutput();
    // No block was mixed between the play and here, so the sound still stands at its first frame.
    EXPECT_EQ(TScAudio::getPosition(h), 0);
    EXPECT_TRUE(TScAudio::isPlaying(h));
    EXPECT_NE(TScAudio::play(s.get()), 0u);
}

// Sample size and channel count in a reported format are worked out from the flags, not from the
// numbers stored beside them.
TEST_F(TScAudioMixerControl, FormatsReportTheWordsTheFlagsGive) {
    start();
    // The two 1s claim one byte and one channel, while the flags mean two of each; the flags win
    // below.
    std::unique_ptr<TScAudioSample> s(TScAudioSample::create(11025.0f, k16Stereo, 10, 1, 1, fx(1), fx(0.5),
                                                             255));  // words disagree with flags
    ASSERT_TRUE(s);
    const TScAudioFormat f = TScAudio::getBufferFormat(s.get());
    EXPECT_EQ(f.bytesPerSample, 2);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.rate, 11025.0f);
    const TScAudioFormat d = TScAudio::getDefaultOutputFormat();
    EXPECT_EQ(d.rate, 22050.0f);
    EXPECT_EQ(d.flags, 0xE00u);
    // The default does not follow the open output, which start() made 64 frames long.
    EXPECT_EQ(d.length, 2048);
    EXPECT_EQ(d.bytesPerSample, 2);
    EXPECT_EQ(d.channels, 2);
    // A null format asks for the default one. The format returned carries the loop flag as well,
    // but getOutputFormat reports the flags without it.
    const TScAudioFormat got = TScAudio::setOutputFormat(nullptr, 6, 0);
    EXPECT_EQ(got.flags, 0xE00u | TSCAUDIO_LOOP);
    EXPECT_EQ(TScAudio::getOutputFormat().flags, 0xE00u);
}

// Out-of-range values are brought into range when stored instead of being refused, so the calls
// still succeed. Priority is the exception: it is cut to its low 16 bits rather than limited.
TEST_F(TScAudioMixerControl, ValuesAreClampedAsTheyAreStored) {
    start();
    std::unique_ptr<TScAudioSample> s = tone(100);
    // The rate of -5 becomes 0, the volume of -1 becomes 0 and the pan of 1.5 becomes 1.0. The
    // high priority number does not matter for getting a channel, since all of them are free.
    const uint32_t h = TScAudio::playWithPriority(s.get(), -5.0f, fx(-1), fx(1.5), 0x12345);
    EXPECT_EQ(TScAudio::getFrequency(h), 0.0f);
    EXPECT_EQ(TScAudio::getVolume(h).raw(), 0);
    EXPECT_EQ(TScAudio::getPan(h).raw(), TSC_FIXED_ONE);
    EXPECT_TRUE(TScAudio::setPan(h, fx(-0.5)));
    EXPECT_EQ(TScAudio::getPan(h).raw(), 0);
    EXPECT_TRUE(TScAudio::setPriority(h, 0x12345));
    // 0x12345 loses its top digit and is kept as 0x2345.
    EXPECT_EQ(TScAudio::getPriority(h), 0x2345);
    // A sample's length never exceeds its memory; loop points and positions follow the length.
    TScAudio::setBufferLength(s.get(), 1000);
    EXPECT_EQ(TScAudio::getBufferLength(s.get()), 100);
    TScAudio::setBufferLength(s.get(), -3);
    EXPECT_EQ(TScAudio::getBufferLength(s.get()), 0);
    // The sample's length is 0 by now, so an end of 50 lies outside it even though its memory
    // still holds 100 frames.
    EXPECT_FALSE(TScAudio::setBufferLoopPoints(s.get(), 0, 50));
    EXPECT_FALSE(TScAudio::setPosition(h, 100));
    // The playing sound took its own length of 100 when it started, so frame 99 is valid although
    // the sample's length has since become 0.
    EXPECT_TRUE(TScAudio::setPosition(h, 99));
    TScAudio::setMasterVolume(fx(3));
    EXPECT_EQ(TScAudio::getMasterVolume().raw(), TSC_FIXED_ONE);
}

// A channel reads its sample's memory while mixing, so deleting a sample must empty each channel
// playing it. This must also work during a suspension, or the first block after the resume would
// read freed memory.
TEST_F(TScAudioMixerControl, DeletingASampleClearsItsChannelsEvenWhileSuspended) {
    start(4);
    std::unique_ptr<TScAudioSample> s = tone();
    // Looping matters here: the two blocks mixed below cover 128 frames, so a plain sound of 100
    // would have ended and the first stopBuffer would find nothing to stop.
    std::unique_ptr<TScAudioSample> other = tone(100, TSCAUDIO_16BIT | TSCAUDIO_SIGNED | TSCAUDIO_LOOP);
    const uint32_t a = TScAudio::play(s.get());
    const uint32_t b = TScAudio::play(s.get());
    const uint32_t c = TScAudio::play(other.get());
    TScAudio::suspendOutput();
    // Deletes the sample while two channels still hold it and the output is suspended.
    s.reset();
    TScAudio::resumeOutput();
    EXPECT_FALSE(TScAudio::isPlaying(a));
    EXPECT_FALSE(TScAudio::isPlaying(b));
    EXPECT_TRUE(TScAudio::isPlaying(c));
    // Mixing after the resume reads only the sample that is still there.
    block();
    block();
    EXPECT_TRUE(TScAudio::stopBuffer(other.get()));
    // The call above stopped the only channel playing this sample, so there is nothing left to
    // stop.
    EXPECT_FALSE(TScAudio::stopBuffer(other.get()));
}
